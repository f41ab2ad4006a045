#pragma once

#include "host/linux/engine_window.h"
#include "tests/engine/test_app/test_app_state.h"

#include <QFileInfo>
#include <QLibrary>
#include <QPointer>
#include <QTest>

#include <memory>

// The host's real window running the stand-in application, with every host plug-in registered
// the way the program registers them; messenger() is the application's end of the channels.
struct HostWindowFixture
{
    std::unique_ptr<EngineWindow> window;
    QPointer<QWidget> view;

    static TestAppState *appState()
    {
        QLibrary library(QStringLiteral(TEST_APP_LIBRARY));
        auto state =
            reinterpret_cast<TestAppStateFunction>(library.resolve("kivora_test_app_state"));
        return state ? state() : nullptr;
    }

    // Opens the window and waits until the engine has shown it.
    bool open()
    {
        // What an earlier engine left in the stand-in application's record must not be read as
        // this one's.
        if (TestAppState *state = appState())
            *state = TestAppState{};
        // The project folder is the one holding app.so.
        const QString folder = QFileInfo(QStringLiteral(TEST_APP_LIBRARY)).absolutePath();
        window = std::make_unique<EngineWindow>(engine::EngineProject(folder.toStdWString()));
        if (!window->Open(QStringLiteral("Kivora"), {10, 10}, {1280, 720}))
            return false;
        if (!QTest::qWaitFor([this] { return window->window() && window->window()->isVisible(); },
                             30000))
            return false;
        if (!QTest::qWaitFor([] { return appState() && appState()->calls == "register,main"; },
                             30000))
            return false;
        view = static_cast<QWidget *>(KivoraAppContextGetRootWidget(appState()->context));
        return view != nullptr;
    }

    engine::BinaryMessenger messenger() const
    {
        return engine::BinaryMessenger(KivoraAppContextGetMessenger(appState()->context));
    }

    QWidget *topLevel() const { return window ? window->window() : nullptr; }
};
