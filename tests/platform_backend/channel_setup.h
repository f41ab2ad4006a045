/*
 * Starts an engine view controller on the folder that holds the test application library,
 * registers the document store, auth and core bridges on the host side, and waits until the
 * application reports that it has registered and run main. start must return true before
 * appMessenger is used, because appMessenger dereferences appState() unchecked.
 */
#pragma once

#include "engine/client/engine_project.h"
#include "engine/client/engine_view_controller.h"
#include "plugins/plugin_registrations.h"
#include "test_app/test_app_state.h"

#include <QLibrary>
#include <QTest>

#include <memory>

// An engine running the stand-in application, with the three backend bridges registered on the
// host end; appMessenger() is the application's end.
struct ChannelSetup
{
    std::unique_ptr<engine::EngineViewController> controller;

    static TestAppState *appState()
    {
        // Loads the library and looks up the symbol on every call; this returns null while the
        // symbol cannot be resolved.
        QLibrary library(QString::fromUtf8(TEST_APP_LIBRARY));
        auto state = reinterpret_cast<TestAppStateFunction>(library.resolve("kivora_test_app_state"));
        return state ? state() : nullptr;
    }

    bool start()
    {
        // Drops the last path component: "/a/b/libapp.so" gives "/a/b".
        const QString folder = QString::fromUtf8(TEST_APP_LIBRARY).section(QLatin1Char('/'), 0, -2);
        controller = std::make_unique<engine::EngineViewController>(
            100, 100, engine::EngineProject(folder.toStdWString()));
        if (!controller->engine())
            return false;
        KivoraEngineRef engine = controller->engine();
        BackendDocumentStoreBridgeRegisterWithRegistrar(
            KivoraEngineGetPluginRegistrar(engine, "backend_document_store"));
        BackendAuthBridgeRegisterWithRegistrar(KivoraEngineGetPluginRegistrar(engine, "backend_auth"));
        BackendCoreBridgeRegisterWithRegistrar(KivoraEngineGetPluginRegistrar(engine, "backend_core"));
        // Polls for up to 10000 ms until the application's call record is exactly "register,main".
        return QTest::qWaitFor([] { return appState() && appState()->calls == "register,main"; },
                               10000);
    }

    engine::BinaryMessenger appMessenger() const
    {
        return engine::BinaryMessenger(KivoraAppContextGetMessenger(appState()->context));
    }
};
