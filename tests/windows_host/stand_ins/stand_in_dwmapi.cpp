// A stand-in for the system's dwmapi.dll, loaded instead of Wine's own (WINEDLLOVERRIDES
// "dwmapi=n,b") so that the tests see which frame attributes the host sets.

#include "tests/windows_host/test_engine/test_engine_control.h"

#include <windows.h>

#include <cstdio>

extern "C" __declspec(dllexport) HRESULT WINAPI
    DwmSetWindowAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size) {
    unsigned long number = 0;
    if (value && size == sizeof(DWORD))
        number = *static_cast<const DWORD *>(value);
    char line[96];
    std::snprintf(line, sizeof(line), "dwm attribute=%lu value=%lu size=%lu window=%d",
                  static_cast<unsigned long>(attribute), number, static_cast<unsigned long>(size),
                  window ? 1 : 0);
    KivoraTestEngineRecord(line);
    return S_OK;
}
