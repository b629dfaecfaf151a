; The Windows installer, made by packaging/windows/build, which defines VERSION, STAGE (the
; folder holding quorlith-VERSION/ and the file lists install-files.nsh and
; uninstall-files.nsh), OUTFILE and ICON. "setup.exe /S" installs without asking; "/D=folder",
; last on the command line, chooses the folder.
; A 64-bit installer, as the program is: it runs where the program can (and in a 64-bit Wine).
Target amd64-unicode

Name "Quorlith"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$PROGRAMFILES64\Quorlith"
InstallDirRegKey HKLM "Software\Quorlith" "InstallFolder"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
ShowInstDetails show

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey "ProductName" "Quorlith"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "Quorlith setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "The Quorlith maintainers"

; Quorlith's licence and every library installed with it, with theirs: shown, nothing to accept.
LicenseData "${STAGE}\quorlith-${VERSION}\copyright.txt"
LicenseText "Quorlith is released under the MIT licence. The libraries installed with it, each under its own licence, are listed below." "$(^NextBtn)"
Page license
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorlith"

Section "Quorlith"
    !include "${STAGE}\install-files.nsh"
    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    SetShellVarContext all
    CreateShortcut "$SMPROGRAMS\Quorlith.lnk" "$INSTDIR\quorlith.exe" "" "$INSTDIR\quorlith.exe" 0
    WriteRegStr HKLM "Software\Quorlith" "InstallFolder" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Quorlith"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "The Quorlith maintainers"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quorlith.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The installed files alone, by name, and the folders they were in once empty: nothing else
; that may have been put in the folder goes with them.
Section "Uninstall"
    SetShellVarContext all
    Delete "$SMPROGRAMS\Quorlith.lnk"
    !include "${STAGE}\uninstall-files.nsh"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    DeleteRegKey HKLM "Software\Quorlith"
SectionEnd
