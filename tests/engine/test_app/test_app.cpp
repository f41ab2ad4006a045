// A stand-in application for the engine and host tests: it records what the engine handed it,
// answers an echo channel, and (when asked through the environment) closes its window as soon
// as it has been shown.

#include "engine/client/method_channel.h"
#include "test_app_state.h"

#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

// One instance shared by the exported functions and the paint counter; kivora_test_app_state
// returns its address, so the tests read the very object the application writes.
TestAppState state;

class CountingRoot : public QLabel
{
public:
    CountingRoot()
        : QLabel(QStringLiteral("test application"))
    {
    }

protected:
    // Counts every paint of the root before drawing the label as usual, which lets a test tell
    // whether the application's widget took part in a frame.
    void paintEvent(QPaintEvent *event) override
    {
        ++state.paints;
        QLabel::paintEvent(event);
    }
};

void watchForShow(QWidget *root)
{
    // Parented to root, so the timer is deleted with it. It polls every 10 ms; the first tick that
    // finds the window visible stops it, copies paints into paintsBeforeShown and, when the
    // variable is set, closes the window 50 ms later.
    auto *timer = new QTimer(root);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, root, [root, timer] {
        if (!root->window()->isVisible())
            return;
        timer->stop();
        state.paintsBeforeShown = state.paints;
        std::printf("test app: shown after %d frame(s)\n", state.paintsBeforeShown);
        std::fflush(stdout);
        if (qEnvironmentVariableIsSet("KIVORA_TEST_APP_CLOSE_WHEN_SHOWN"))
            QTimer::singleShot(50, root, [root] { root->window()->close(); });
    });
    timer->start();
}

} // namespace

extern "C" __attribute__((visibility("default"))) TestAppState *kivora_test_app_state()
{
    return &state;
}

extern "C" __attribute__((visibility("default"))) void
kivora_app_register_plugins(KivoraAppContextRef context)
{
    // Resets everything first, so a second load in the same process starts calls afresh at
    // "register" instead of appending to the previous run.
    state = TestAppState{};
    state.context = context;
    state.calls = "register";
}

extern "C" __attribute__((visibility("default"))) void
kivora_app_main(KivoraAppContextRef context, int argc, const char **argv)
{
    state.calls += ",main";
    // Copies exactly argc strings from argv, empty ones kept in their place.
    state.arguments.assign(argv, argv + argc);
    auto *view = static_cast<QWidget *>(KivoraAppContextGetRootWidget(context));
    state.windowVisibleAtEntry = view->window()->isVisible();
    std::string line = "test app: arguments";
    for (const auto &argument : state.arguments)
        line += " [" + argument + "]";
    std::printf("%s\ntest app: window visible at entry: %s\n", line.c_str(),
                state.windowVisibleAtEntry ? "yes" : "no");
    std::fflush(stdout);
    auto *root = new CountingRoot;
    // layout() is used without a check, so the engine's root view must already carry a layout for
    // the root to be added.
    view->layout()->addWidget(root);

    engine::MethodChannel echo(engine::BinaryMessenger(KivoraAppContextGetMessenger(context)),
                               "test/echo");
    // Answers by method name: "echo" returns the arguments, "fail" reports error "failed" with the
    // arguments as details, "drop" returns without answering, anything else is not implemented.
    echo.setMethodCallHandler([](const engine::MethodCall &call, engine::MethodResult result) {
        if (call.method == "echo")
            result.success(call.arguments);
        else if (call.method == "fail")
            result.error("failed", "as asked", call.arguments);
        else if (call.method == "drop")
            return;
        else
            result.notImplemented();
    });
    watchForShow(root);
}
