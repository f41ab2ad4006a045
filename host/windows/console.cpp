#include "host/windows/console.h"

#include "engine/kivora_engine.h"

#include <windows.h>

#include <cstdio>
#include <io.h>
#include <iostream>

void AttachOrCreateConsole() {
    if (!AllocConsole())
        return;

    FILE *reopened = nullptr;
    if (freopen_s(&reopened, "CONOUT$", "w", stdout) != 0)
        _dup2(_fileno(stdout), 1);
    if (freopen_s(&reopened, "CONOUT$", "w", stderr) != 0)
        _dup2(_fileno(stdout), 2);

    // The C++ streams write through the reopened C streams; a write that failed before the
    // console existed must not leave them in the failed state.
    std::cout.clear();
    std::cerr.clear();
    std::wcout.clear();
    std::wcerr.clear();
    KivoraResyncOutputStreams();
}
