/*
 * Starts the engine when the window is created and shuts it down before the window goes.
 * AfterCreate creates the controller at the client-area size, registers the plug-ins, attaches the
 * view, reveals the window on the first frame and starts the font watcher. Both teardown paths
 * drop the watcher before the controller, so its callback never reaches a controller that is being
 * destroyed.
 */
#include "host/linux/engine_window.h"

#include "host/generated_plugin_registrant.h"

EngineWindow::EngineWindow(const engine::EngineProject &project)
    : _project(project)
{
}

EngineWindow::~EngineWindow()
{
    // The base destructor closes the window; the view controller must go before the window that
    // holds its view.
    _fontWatcher.reset();
    _viewController.reset();
}

bool EngineWindow::AfterCreate()
{
    if (!QtWindow::AfterCreate())
        return false;
    QRect frame = ClientArea();
    _viewController = std::make_unique<engine::EngineViewController>(frame.width(), frame.height(),
                                                                     _project);
    // Returning false makes Open fail, and main then exits with 1.
    if (!_viewController->engine() || !_viewController->view())
        return false;
    RegisterAllPlugins(_viewController->engine());
    AttachContent(reinterpret_cast<QWidget *>(_viewController->nativeWindow()));
    _viewController->setNextFrameCallback(
        [](void *self) { static_cast<EngineWindow *>(self)->Reveal(); }, this);
    _viewController->forceRedraw();
    _fontWatcher = std::make_unique<FontChangeWatcher>([this] {
        if (_viewController)
            _viewController->reloadSystemFonts();
    });
    return true;
}

void EngineWindow::BeforeDestroy()
{
    _fontWatcher.reset();
    if (_viewController) {
        // The controller is moved out first, so _viewController is already null while the
        // controller is being destroyed, and anything that checks it sees no controller.
        auto controller = std::move(_viewController);
        controller.reset();
    }
}
