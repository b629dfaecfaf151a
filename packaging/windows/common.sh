# Shared by the Windows scripts beside this file: where the cross-built libraries live, and the
# Debian packages the scripts need. Sourced, not run; expects $root (the tree) to be set.

cache=${QUORLITH_WINDOWS_CACHE:-$HOME/.cache/quorlith-windows}/mingw-$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix 2>/dev/null || echo none)
prefix=$cache/prefix

# The cross compilers, the installer maker, Wine and what its tests need, through the tree's one
# list of packages.
install_cross_tools() {
    "$root/scripts/install-deps" g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix \
        mingw-w64-tools binutils-mingw-w64-x86-64 nsis zip unzip wine wine64 dpkg-dev \
        autoconf automake libtool-bin gettext autopoint icoutils xvfb xdotool
    # The cache is named after the compiler's version, known only once it is installed.
    cache=${QUORLITH_WINDOWS_CACHE:-$HOME/.cache/quorlith-windows}/mingw-$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)
    prefix=$cache/prefix
}

# Source packages come from the same Debian release as the binaries: a deb-src line beside each
# deb line of the machine's own sources.
ensure_deb_src() {
    if apt-get source --print-uris -qq qt6-base >/dev/null 2>&1 &&
        [ -n "$(apt-get source --print-uris -qq qt6-base 2>/dev/null)" ]; then
        return 0
    fi
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    local f=/etc/apt/sources.list.d/debian.sources
    if [ -f "$f" ] && ! grep -q 'deb-src' "$f"; then
        $sudo sed -i 's/^Types: deb$/Types: deb deb-src/' "$f"
    elif [ -f /etc/apt/sources.list ] && ! grep -q '^deb-src' /etc/apt/sources.list; then
        sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | $sudo tee -a /etc/apt/sources.list >/dev/null
    fi
    $sudo apt-get update -qq
}

# installed_version PACKAGE: the Debian version of source package PACKAGE whose binaries are
# installed here (empty when none is); the cache is keyed by it.
installed_version() {
    case $1 in
    qt6-base) dpkg-query -W -f='${source:Version}' qt6-base-dev ;;
    curl) dpkg-query -W -f='${source:Version}' libcurl4-openssl-dev ;;
    libxml2) dpkg-query -W -f='${source:Version}' libxml2-dev ;;
    graphicsmagick) dpkg-query -W -f='${source:Version}' libgraphicsmagick++1-dev ;;
    zlib) dpkg-query -W -f='${source:Version}' zlib1g-dev ;;
    libpng1.6) dpkg-query -W -f='${source:Version}' libpng-dev ;;
    libjpeg-turbo) dpkg-query -W -f='${source:Version}' libjpeg62-turbo-dev ;;
    tiff) dpkg-query -W -f='${source:Version}' libtiff-dev 2>/dev/null ||
        dpkg-query -W -f='${source:Version}' libtiff6 ;;
    googletest) dpkg-query -W -f='${source:Version}' googletest ;;
    cpp-httplib) dpkg-query -W -f='${source:Version}' libcpp-httplib-dev ;;
    opencc) dpkg-query -W -f='${source:Version}' libopencc-dev ;;
    icu) dpkg-query -W -f='${source:Version}' libicu-dev 2>/dev/null ||
        dpkg-query -W -f='${source:Version}' 'libicu72' ;;
    # Not built by build-deps, carried all the same: the licence page names their versions.
    qt6-translations) dpkg-query -W -f='${source:Version}' qt6-translations-l10n ;;
    gcc-mingw-w64) dpkg-query -W -f='${source:Version}' g++-mingw-w64-x86-64-posix ;;
    mingw-w64) dpkg-query -W -f='${source:Version}' mingw-w64-x86-64-dev ;;
    esac
}

# licence_page STAGE VERSION: writes STAGE/copyright.txt, the installer's licence page: Quorlith's
# licence and the libraries' (licences.txt), then every file in STAGE with the library it belongs
# to and that library's Debian source package and version (dll-libraries). Fails, naming it, on
# a file that no line of dll-libraries names. Windows' line ends.
licence_page() {
    local stage=$1 version=$2 file pattern library package rest found unnamed=0 page
    local -a table=() files=()
    while read -r pattern rest; do
        case $pattern in '' | '#'*) continue ;; esac
        table+=("$pattern"$'\t'"$rest")
    done <"$here/dll-libraries"
    mapfile -t files < <(cd "$stage" && find . -type f ! -name copyright.txt | sed 's|^\./||' | sort)
    files+=(copyright.txt)
    page=$(mktemp)
    cat "$here/licences.txt" >"$page"
    for file in "${files[@]}"; do
        case $file in
        quorlith.exe | qt.conf | copyright.txt)
            printf '  %-40s Quorlith %s\n' "$file" "$version" >>"$page"
            continue ;;
        esac
        found=""
        for rest in "${table[@]}"; do
            pattern=${rest%%$'\t'*}
            rest=${rest#*$'\t'}
            # shellcheck disable=SC2053 # the pattern is a glob
            if [[ $file == $pattern ]]; then
                package=${rest##* }
                library=$(echo "${rest% *}" | sed 's/[[:space:]]*$//')
                found="$library, source package $package $(installed_version "$package" 2>/dev/null || true)"
                break
            fi
        done
        if [ -z "$found" ]; then
            echo "licence_page: no library named for $file (packaging/windows/dll-libraries)" >&2
            unnamed=1
        fi
        printf '  %-40s %s\n' "$file" "$found" >>"$page"
    done
    if [ $unnamed -ne 0 ]; then
        rm -f "$page"
        return 1
    fi
    sed 's/$/\r/' "$page" >"$stage/copyright.txt"
    rm -f "$page"
}

# source_versions PACKAGE: the versions of source package PACKAGE to try, best first: the
# installed one, then the others the archive lists, newest first (a mirror may have dropped the
# one installed, or not carry the security archive's sources).
source_versions() {
    local installed
    installed=$(installed_version "$1")
    { apt-cache showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p'; } |
        sort -u | while read -r v; do
            if [ "$v" = "$installed" ]; then echo "0 $v"; else echo "1 $v"; fi
        done | sort -k1,1n -k2,2Vr | cut -d' ' -f2
}

# The folders of the MinGW runtime DLLs (libstdc++, libgcc, winpthread), one per line.
runtime_dirs() {
    dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)"
    dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libwinpthread-1.dll)"
}

# needed_dlls FILE...: every DLL the files load, and those load in turn, that is not Windows'
# own (found in the prefix or beside the compiler's runtime), one path per line.
needed_dlls() {
    local dirs=() queue=("$@") file name dir
    local -A seen=()
    mapfile -t -O 1 dirs < <(runtime_dirs)
    dirs[0]="$prefix/bin"
    while [ ${#queue[@]} -gt 0 ]; do
        file=${queue[0]}
        queue=("${queue[@]:1}")
        while read -r name; do
            [ -z "${seen[${name,,}]:-}" ] || continue
            seen[${name,,}]=1
            for dir in "${dirs[@]}"; do
                if [ -f "$dir/$name" ]; then
                    echo "$dir/$name"
                    queue+=("$dir/$name")
                    break
                fi
            done
        done < <(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p')
    done
}

# configure_windows_build FOLDER: configures Quorlith for Windows there, through Qt's qt-cmake
# (which finds Qt's packages in the prefix) with this folder's toolchain file; tests on, run by
# Wine; a warning is an error, as in ./test. Optimised as Debian builds (-O2; GCC 12's -O3
# also warns of overlapping copies inside std::string that cannot happen). QUORLITH_SITE_HOST,
# when set, is the site built in.
configure_windows_build() {
    local site=()
    [ -z "${QUORLITH_SITE_HOST:-}" ] || site=("-DQUORLITH_SITE_HOST=$QUORLITH_SITE_HOST")
    mkdir -p "$1"
    # pkg-config looks in the cross prefix only (for this configuration alone: the tests
    # configure a build for this machine too).
    PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" PKG_CONFIG_PATH="" QUORLITH_WINDOWS_PREFIX=$prefix \
        "$prefix/bin/qt-cmake" -S "$root" -B "$1" -G Ninja \
        -DQT_CHAINLOAD_TOOLCHAIN_FILE="$root/packaging/windows/toolchain-mingw64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
        -DCMAKE_PREFIX_PATH="$prefix" -DQUORLITH_BUILD_BENCH=OFF \
        -DQUORLITH_TEST_PROCESSES=shard -DCMAKE_CROSSCOMPILING_EMULATOR=wine -DQUORLITH_WERROR=ON \
        "${site[@]}" \
        >"$1/configure.log" || { tail -n 40 "$1/configure.log"; return 1; }
}
