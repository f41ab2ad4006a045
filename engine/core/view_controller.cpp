#include "engine/core/view_controller.h"

#include "engine/core/engine.h"
#include "engine/core/engine_view.h"

#include <QApplication>
#include <QTimer>

namespace engine {

namespace {
// A host without Qt of its own (the Windows one) gets the application object from the engine;
// it lives for the rest of the process.
void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "kivora_desktop";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv);
}
} // namespace

ViewController::ViewController(const KivoraEngineProperties &properties, int width, int height)
{
    ensureApplication();
    _engine = Engine::create(properties);
    if (!_engine)
        return;
    auto *view = new EngineView;
    view->resize(qMax(width, 1), qMax(height, 1));
    _view = view;
    _engine->start(view);
}

ViewController::~ViewController()
{
    // The view may have been re-parented into the host's window; deleting it removes it there.
    delete _view.data();
    _engine.reset();
}

void ViewController::forceRedraw()
{
    if (!_view)
        return;
    QTimer::singleShot(0, _view.data(), [view = _view] {
        if (view)
            view->renderFrame();
    });
}

} // namespace engine
