// The host program on Windows: gives the UI engine a window and a message loop. Exit code 0 once
// the main window was destroyed, 1 when the window, the engine or its view could not be created.

#include "engine/client/engine_project.h"
#include "host/windows/command_line.h"
#include "host/windows/console.h"
#include "host/windows/engine_window.h"

#include <windows.h>

#include <objbase.h>

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t *, int) {
    // Started from a prompt the program writes to the prompt's console; only a debugging session
    // without one gets a console of its own.
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent())
        AttachOrCreateConsole();

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    engine::EngineProject project(L"data");
    project.setEntrypointArguments(CommandLineArgumentsUtf8());

    EngineWindow window(project);
    if (!window.Open(L"Kivora", {10, 10}, {1280, 720}))
        return 1;
    window.SetExitOnClose(true);

    // Zero is the quit message; -1 (an invalid call) ends the loop as well instead of spinning.
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }

    CoUninitialize();
    return 0;
}
