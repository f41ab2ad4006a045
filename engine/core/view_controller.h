#pragma once

#include "engine/kivora_engine.h"

#include <QPointer>

#include <memory>

namespace engine {

class Engine;
class EngineView;

// The C interface's view controller: owns the engine and the view it draws into. Either is null
// when creation failed.
class ViewController
{
public:
    ViewController(const KivoraEngineProperties &properties, int width, int height);
    ~ViewController();

    Engine *engine() const { return _engine.get(); }
    EngineView *view() const { return _view.data(); }

    // Queued, so that it runs after whatever the application's start has queued before it.
    void forceRedraw();

private:
    std::unique_ptr<Engine> _engine;
    QPointer<EngineView> _view;
};

} // namespace engine
