#pragma once

// The application's side of a run against the local backend: the devserver with one signed-up
// owner and his "users" document, the engine running the stand-in application with the three
// backend bridges, the app-side Auth and Firestore over the application's end of the channels,
// and a root window holding the router's view inside a localisation scope. The devserver runs
// with its security rules and its test fault switch, whose administrator writes what only the
// server may.

#include "await_task.h"
#include "backend_fixture.h"
#include "channel_setup.h"
#include "l10n/app_localizations.h"
#include "l10n/localization_provider.h"
#include "platform/app_context.h"
#include "platform/auth/auth.h"
#include "platform/auth/backend_core.h"
#include "providers/app_providers.h"
#include "providers/user_data_provider.h"
#include "router/app_router.h"
#include "shell/main_shell.h"
#include "toolkit/route_outlet.h"
#include "toolkit/router.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

struct RouterShellFixture
{
    QTemporaryDir home;
    BackendFixture backend{QStringList{QStringLiteral("--test-faults")}, BackendFixture::Rules::On};
    ChannelSetup channels;
    std::string ownerUid;
    StoreClient *store = nullptr; // signed in as the owner
    std::unique_ptr<StoreClient> storeClient;
    std::unique_ptr<StoreClient> admin; // past the rules: the fields only the server writes

    LocalizationProvider localization;
    std::unique_ptr<QWidget> root;
    QPointer<toolkit::Router> router;
    std::unique_ptr<AppProviders> providers;

    // Environment first: the preferences file and the backend's addresses are read at first use.
    bool start()
    {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("XDG_DATA_HOME", home.path().toUtf8());
        qputenv("KIVORA_PREFERENCES_FILE", home.filePath(QStringLiteral("prefs.json")).toUtf8());
        if (!backend.start())
            return false;
        const QByteArray host = backend.options().firestoreEmulatorHost.toUtf8();
        qputenv("FIRESTORE_EMULATOR_HOST", host);
        qputenv("FIREBASE_AUTH_EMULATOR_HOST", host);

        storeClient =
            std::make_unique<StoreClient>(backend.server.baseUrl(), kTestProject, kTestWebApiKey);
        store = storeClient.get();
        HttpReply reply = store->signIn(BackendFixture::kEmail, BackendFixture::kPassword, false);
        if (reply.status != 200)
            return false;
        ownerUid = reply.json["localId"].get<std::string>();
        admin =
            std::make_unique<StoreClient>(backend.server.baseUrl(), kTestProject, kTestWebApiKey);
        admin->setToken("owner");
        if (!putOwnerDocument())
            return false;

        if (!channels.start())
            return false;
        platform::AppContext::initialize(ChannelSetup::appState()->context);
        return true;
    }

    static Json ownerFields()
    {
        return {{"displayName", {{"stringValue", "Ana Horvat"}}},
                {"email", {{"stringValue", BackendFixture::kEmail}}}};
    }
    // The owner's document as the owner writes it; `as` another client (the administrator, to
    // take away credentials the server wrote).
    bool putOwnerDocument(StoreClient *as = nullptr)
    {
        return (as ? as : store)->put("users/" + ownerUid, ownerFields()).status == 200;
    }

    // A template of the owner; an empty `pass` or `name` leaves that field out. Not "active", so
    // that the templates provider never picks a default by itself.
    bool putTemplate(const std::string &id, const std::string &name, const std::string &pass,
                     const std::string &created = "2026-03-01T10:00:00Z")
    {
        Json fields = {{"userId", {{"stringValue", ownerUid}}},
                       {"status", {{"stringValue", "draft"}}},
                       {"created", {{"timestampValue", created}}}};
        if (!name.empty())
            fields["name"] = {{"stringValue", name}};
        if (!pass.empty())
            fields["pass"] = {{"stringValue", pass}};
        return store->put("templates/" + id, fields).status == 200;
    }

    bool deleteTemplate(const std::string &id)
    {
        return store->call("DELETE", store->documentsUrl("/templates/" + id)).status == 200;
    }

    // Arms a fault of the devserver's switch (devserver/test_faults.h) on a collection.
    bool armFault(const char *fault, const std::string &collection, int count)
    {
        const Json body = {{fault, {{"collection", collection}, {"count", count}}}};
        return store
                   ->call("POST", backend.server.baseUrl() + QStringLiteral("/__test__/faults"),
                          body)
                   .status == 200;
    }

    // As the server's administrator: the account document holds the search key the server
    // issued, which is not the owner's to delete.
    bool deleteOwnerDocument()
    {
        StoreClient admin(backend.server.baseUrl(), kTestProject, kTestWebApiKey);
        admin.setToken("owner");
        return admin.call("DELETE", admin.documentsUrl("/users/" + ownerUid)).status == 200;
    }

    // A new run of the application over the same host: a fresh Auth reading the kept session,
    // fresh providers, and a router in a new root window.
    void startApp()
    {
        stopApp();
        delete platform::Auth::instance();
        backend::BackendOptions o = backend.options();
        platform::BackendOptions options;
        options.apiKey = o.apiKey;
        options.projectId = o.projectId;
        test_support::awaitTask(platform::BackendCore::initializeApp(
            options, channels.appMessenger(), platform::Auth::instance()));
        providers = std::make_unique<AppProviders>();
        AppProviders::setInstance(providers.get());
        root = std::make_unique<QWidget>();
        localization.setLocale(localization.locale());
        auto *layout = new QVBoxLayout(root.get());
        layout->setContentsMargins(0, 0, 0, 0);
        router = AppRouter::create(platform::Auth::instance(), root.get());
        layout->addWidget(router->view());
        root->resize(1280, 800);
        root->show();
    }

    void stopApp()
    {
        root.reset();
        AppProviders::setInstance(nullptr);
        providers.reset();
    }

    UserDataProvider *userData() const { return providers->userData(); }
    // The shell around the current page, or null.
    MainShell *shell() const
    {
        QWidget *page = router ? router->currentPage() : nullptr;
        for (QWidget *w = page; w; w = w->parentWidget()) {
            if (auto *s = qobject_cast<MainShell *>(w))
                return s;
        }
        return nullptr;
    }
    bool signedIn() const { return platform::Auth::instance()->currentUser().has_value(); }
};
