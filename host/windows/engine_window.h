#pragma once

#include "engine/client/engine_project.h"
#include "engine/client/engine_view_controller.h"
#include "host/windows/win32_window.h"

#include <memory>

// The main window: starts the engine on the project once the window exists, registers the
// plug-ins, holds the engine's view as its only child, offers every message to the engine first
// and shows itself only when the engine has drawn its first frame. Main thread only.
class EngineWindow : public Win32Window {
public:
    explicit EngineWindow(const engine::EngineProject &project);
    ~EngineWindow() override;

protected:
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam,
                          LPARAM lparam) noexcept override;
    bool AfterCreate() override;
    void BeforeDestroy() override;

private:
    engine::EngineProject _project;
    // Owns the engine and its view; none before AfterCreate and after BeforeDestroy.
    std::unique_ptr<engine::EngineViewController> _viewController;
};
