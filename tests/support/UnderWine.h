// Whether the test runs under Wine (the Windows build's tests run under it on Linux): what Wine
// cannot do is skipped there, and there alone.
#pragma once

#ifdef _WIN32
#include <windows.h>
#endif

namespace quorlith::support {

inline bool UnderWine() {
#ifdef _WIN32
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

}  // namespace quorlith::support
