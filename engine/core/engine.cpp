/*
 * Loads an application's shared library, finds its plug-in registration function and its entry
 * function, and calls both once the event loop next turns after start. create resolves paths,
 * loads the library, resolves both symbols and copies the entry arguments. start remembers the
 * view, connects its framePainted signal and schedules the two calls. The engine also hands out
 * one registrar per plug-in name and runs a one-shot callback after the next painted frame.
 */
#include "engine/core/engine.h"

#include "engine/core/engine_view.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QTimer>

#include <fontconfig/fontconfig.h>

namespace engine {

QString Engine::resolvePath(const wchar_t *path)
{
    // A null path becomes empty. Backslashes become slashes, so a relative "data\app.so" resolves
    // to the program's folder plus "/data/app.so".
    QString text = path ? QString::fromWCharArray(path) : QString();
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // An empty text is returned unchanged so that create can report a missing library.
    if (text.isEmpty() || QDir::isAbsolutePath(text))
        return text;
    return QDir(QCoreApplication::applicationDirPath()).filePath(text);
}

std::unique_ptr<Engine> Engine::create(const KivoraEngineProperties &properties)
{
    std::unique_ptr<Engine> engine(new Engine);
    QString libraryPath = resolvePath(properties.app_library_path);
    if (libraryPath.isEmpty() || !QFileInfo::exists(libraryPath)) {
        qWarning().noquote() << "Engine: the application library" << libraryPath
                             << "does not exist";
        return nullptr;
    }
    engine->_library.setFileName(libraryPath);
    if (!engine->_library.load()) {
        qWarning().noquote() << "Engine: cannot load the application library:"
                             << engine->_library.errorString();
        return nullptr;
    }
    // For example, entrypoint "run" gives "kivora_app_run"; a null or empty entrypoint gives
    // "kivora_app_main".
    std::string entryName = "kivora_app_";
    entryName += (properties.entrypoint && *properties.entrypoint) ? properties.entrypoint
                                                                   : "main";
    engine->_registerPlugins = reinterpret_cast<RegisterPlugins>(
        engine->_library.resolve("kivora_app_register_plugins"));
    engine->_entry = reinterpret_cast<Entry>(engine->_library.resolve(entryName.c_str()));
    if (!engine->_registerPlugins || !engine->_entry) {
        // Names the registration function only when the entry resolved; otherwise, including when
        // both are missing, it names the entry.
        qWarning().noquote() << "Engine: the application library" << libraryPath << "has no"
                             << (engine->_entry ? "kivora_app_register_plugins"
                                                : entryName.c_str())
                             << "function";
        return nullptr;
    }
    for (int i = 0; i < properties.entrypoint_argc; ++i) {
        // A null argv still yields argc empty strings; a zero or negative argc yields none.
        const char *argument = properties.entrypoint_argv ? properties.entrypoint_argv[i] : nullptr;
        engine->_arguments.emplace_back(argument ? argument : "");
    }
    // Kept as UTF-8 bytes so that assetsPath().constData() can be handed to C callers for as long
    // as the engine lives.
    engine->_assetsPath = resolvePath(properties.assets_path).toUtf8();
    return engine;
}

Engine::~Engine()
{
    // The library stays mapped: code of the application may still be referenced by objects
    // that Qt deletes later (widgets, queued calls), and unloading it under them would crash.
}

EngineView *Engine::view() const
{
    return _view.data();
}

void Engine::start(EngineView *view)
{
    _view = view;
    // Queued, so the frame callback runs after paintEvent has returned rather than inside
    // painting.
    connect(view, &EngineView::framePainted, this, &Engine::_onFramePainted,
            Qt::QueuedConnection);
    QTimer::singleShot(0, this, [this] {
        // The context handle is the engine's own address, which the C interface casts back.
        auto context = reinterpret_cast<KivoraAppContextRef>(this);
        _registerPlugins(context);
        // The pointers point into _arguments, which outlive the call; no null terminator is
        // appended, since the count is passed separately.
        std::vector<const char *> argv;
        for (const auto &argument : _arguments)
            argv.push_back(argument.c_str());
        _entry(context, int(argv.size()), argv.data());
    });
}

KivoraPluginRegistrarRef Engine::registrar(const char *pluginName)
{
    std::string name = pluginName ? pluginName : "";
    // operator[] creates an empty slot for a new name; asking again with the same name returns the
    // same registrar.
    auto &slot = _registrars[name];
    if (!slot)
        slot.reset(new KivoraPluginRegistrar{this, name});
    return slot.get();
}

void Engine::setNextFrameCallback(void (*callback)(void *), void *userData)
{
    _frameCallback = callback;
    _frameUserData = userData;
}

void Engine::_onFramePainted()
{
    // Cleared before the call, so each callback runs once, after the first frame painted after it
    // was set, and may set a new one.
    auto callback = std::exchange(_frameCallback, nullptr);
    if (callback)
        callback(std::exchange(_frameUserData, nullptr));
}

void Engine::reloadSystemFonts()
{
    // Fontconfig rescans its folders; widgets then lay out again with the new font set.
    FcInitBringUptoDate();
    // Sent synchronously, so widgets receive the font change before this returns.
    QEvent change(QEvent::ApplicationFontChange);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
}

} // namespace engine
