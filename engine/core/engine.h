#pragma once

#include "engine/core/messenger_hub.h"
#include "engine/kivora_engine.h"

#include <QLibrary>
#include <QObject>
#include <QPointer>
#include <QString>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Engine;
}

struct KivoraPluginRegistrar
{
    engine::Engine *engine;
    std::string name;
};

namespace engine {

class EngineView;

// One running application: its library, its channels and the plug-in registrars. Created and
// owned by the view controller, on the main thread.
class Engine : public QObject
{
    Q_OBJECT
public:
    using RegisterPlugins = void (*)(KivoraAppContextRef);
    using Entry = void (*)(KivoraAppContextRef, int, const char **);

    // Loads the application library; returns nullptr (and logs why) when it is missing or lacks
    // one of its two functions.
    static std::unique_ptr<Engine> create(const KivoraEngineProperties &properties);
    ~Engine() override;

    // Runs the application's plug-in registrant, then its entry, at the next turn of the loop.
    void start(EngineView *view);

    MessengerHub &hub() { return _hub; }
    EngineView *view() const;
    const QByteArray &assetsPath() const { return _assetsPath; }

    KivoraPluginRegistrarRef registrar(const char *pluginName);
    void setNextFrameCallback(void (*callback)(void *), void *userData);
    void reloadSystemFonts();

    // Resolves a path of the project against the program's folder; accepts both separators.
    static QString resolvePath(const wchar_t *path);

private:
    Engine() = default;
    void _onFramePainted();

    QLibrary _library;
    RegisterPlugins _registerPlugins = nullptr;
    Entry _entry = nullptr;
    std::vector<std::string> _arguments;
    QByteArray _assetsPath;
    MessengerHub _hub;
    QPointer<EngineView> _view;
    std::map<std::string, std::unique_ptr<KivoraPluginRegistrar>> _registrars;
    void (*_frameCallback)(void *) = nullptr;
    void *_frameUserData = nullptr;
};

} // namespace engine
