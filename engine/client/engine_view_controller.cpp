/*
 * Wraps the engine's C view-controller API. The constructor turns an EngineProject into a
 * properties struct, creates the controller and takes the engine and view handles from it. The
 * other methods forward to the C calls and do nothing when the handle they need is null.
 */
#include "engine/client/engine_view_controller.h"

#include <vector>

namespace engine {

EngineViewController::EngineViewController(int width, int height, const EngineProject &project)
{
    // argv holds pointers into the project's argument strings and lives only until the constructor
    // returns.
    std::vector<const char *> argv;
    for (const auto &argument : project.entrypointArguments())
        argv.push_back(argument.c_str());
    KivoraEngineProperties properties{};
    properties.assets_path = project.assetsPath().c_str();
    properties.icu_data_path = project.icuDataPath().c_str();
    properties.app_library_path = project.appLibraryPath().c_str();
    properties.entrypoint = project.entrypoint().c_str();
    properties.entrypoint_argc = int(argv.size());
    properties.entrypoint_argv = argv.data();
    _controller = KivoraViewControllerCreate(&properties, width, height);
    // When creation fails, all three handles stay null, and every method checks for that.
    if (_controller) {
        _engine = KivoraViewControllerGetEngine(_controller);
        _view = KivoraViewControllerGetView(_controller);
    }
}

EngineViewController::~EngineViewController()
{
    if (_controller)
        KivoraViewControllerDestroy(_controller);
}

uintptr_t EngineViewController::nativeWindow() const
{
    // Gives 0 when creation produced no view.
    return _view ? KivoraViewGetNativeWindow(_view) : 0;
}

std::optional<intptr_t> EngineViewController::handleTopLevelWindowMessage(void *window,
                                                                          unsigned int message,
                                                                          uintptr_t wparam,
                                                                          intptr_t lparam)
{
    // Returns nullopt when there is no controller or the engine did not handle the message; only a
    // handled message carries a result.
    intptr_t result = 0;
    if (_controller
        && KivoraViewControllerHandleTopLevelWindowMessage(_controller, window, message, wparam,
                                                           lparam, &result)) {
        return result;
    }
    return std::nullopt;
}

void EngineViewController::forceRedraw()
{
    if (_controller)
        KivoraViewControllerForceRedraw(_controller);
}

void EngineViewController::reloadSystemFonts()
{
    if (_engine)
        KivoraEngineReloadSystemFonts(_engine);
}

void EngineViewController::setNextFrameCallback(void (*callback)(void *), void *userData)
{
    if (_engine)
        KivoraEngineSetNextFrameCallback(_engine, callback, userData);
}

} // namespace engine
