#pragma once

#include "engine/client/binary_messenger.h"
#include "engine/client/engine_project.h"
#include "engine/kivora_engine.h"

#include <cstdint>
#include <optional>
#include <string>

namespace engine {

// Owns the engine and its view for the host window. Either may be missing when creation failed
// (see engine() and view()); the destructor shuts both down.
class EngineViewController
{
public:
    EngineViewController(int width, int height, const EngineProject &project);
    ~EngineViewController();
    EngineViewController(const EngineViewController &) = delete;
    EngineViewController &operator=(const EngineViewController &) = delete;

    KivoraEngineRef engine() const { return _engine; }
    KivoraViewRef view() const { return _view; }
    uintptr_t nativeWindow() const;

    std::optional<intptr_t> handleTopLevelWindowMessage(void *window, unsigned int message,
                                                        uintptr_t wparam, intptr_t lparam);
    void forceRedraw();
    void reloadSystemFonts();

    // One-shot; runs on the main thread after the next frame.
    void setNextFrameCallback(void (*callback)(void *), void *userData);

private:
    KivoraViewControllerRef _controller = nullptr;
    KivoraEngineRef _engine = nullptr;
    KivoraViewRef _view = nullptr;
};

} // namespace engine
