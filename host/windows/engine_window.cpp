#include "host/windows/engine_window.h"

#include "host/generated_plugin_registrant.h"

EngineWindow::EngineWindow(const engine::EngineProject &project)
    : _project(project) {}

EngineWindow::~EngineWindow() {
    // The view is a child of the window the base destructor destroys: the engine goes first.
    _viewController.reset();
}

bool EngineWindow::AfterCreate() {
    if (!Win32Window::AfterCreate())
        return false;

    RECT frame = ClientArea();
    _viewController = std::make_unique<engine::EngineViewController>(
        frame.right - frame.left, frame.bottom - frame.top, _project);
    if (!_viewController->engine() || !_viewController->view())
        return false;

    RegisterAllPlugins(_viewController->engine());
    AttachContent(reinterpret_cast<HWND>(_viewController->nativeWindow()));

    // Created hidden: the window appears with the engine's first frame, never empty.
    _viewController->setNextFrameCallback(
        [](void *self) { static_cast<EngineWindow *>(self)->Reveal(); }, this);
    _viewController->forceRedraw();
    return true;
}

LRESULT EngineWindow::HandleMessage(HWND window, UINT message, WPARAM wparam,
                                    LPARAM lparam) noexcept {
    if (_viewController) {
        std::optional<intptr_t> result = _viewController->handleTopLevelWindowMessage(
            window, message, static_cast<uintptr_t>(wparam), static_cast<intptr_t>(lparam));
        if (result)
            return static_cast<LRESULT>(*result);
    }

    if (message == WM_FONTCHANGE && _viewController)
        _viewController->reloadSystemFonts();

    return Win32Window::HandleMessage(window, message, wparam, lparam);
}

void EngineWindow::BeforeDestroy() {
    // Cleared before the delete: shutting the engine down can deliver messages to this window,
    // and those must not reach a controller half gone.
    if (_viewController) {
        auto controller = std::move(_viewController);
        controller.reset();
    }
}
