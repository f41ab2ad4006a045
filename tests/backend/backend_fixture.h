#pragma once

#include "backend/backend_app.h"
#include "backend/backend_options.h"
#include "backend/file_session_store.h"
#include "devserver_harness.h"

#include <QTemporaryDir>

#include <memory>

// A devserver on loopback with one signed-up user, and options that point the kit at it.
struct BackendFixture
{
    static constexpr const char *kEmail = "desk@example.com";
    static constexpr const char *kPassword = "correct horse battery";

    // Open: the store's security rules are off, for the tests of the kit's and the bridges'
    // protocol mechanics, which use collections of their own. On: the rules hold, for tests of
    // the application.
    enum class Rules { Open, On };

    explicit BackendFixture(QStringList serverArguments = {}, Rules rules = Rules::Open)
        : server((rules == Rules::Open ? QStringList{"--test-open-rules"} : QStringList()) +
                 QStringList{"--project", kTestProject, "--web-api-key", kTestWebApiKey} +
                 serverArguments)
    {
        // The kit's local persistence lives with the session, away from the user's own.
        qputenv("KIVORA_BACKEND_DATA_DIR", sessionDir.filePath(QStringLiteral("backend")).toUtf8());
    }

    bool start()
    {
        if (!server.start())
            return false;
        StoreClient client(server.baseUrl(), kTestProject, kTestWebApiKey);
        HttpReply reply = client.signIn(kEmail, kPassword, true);
        return reply.status == 200;
    }

    backend::BackendOptions options() const
    {
        backend::BackendOptions o;
        o.apiKey = QString::fromLatin1(kTestWebApiKey);
        o.projectId = QString::fromLatin1(kTestProject);
        o.firestoreEmulatorHost = QStringLiteral("127.0.0.1:%1").arg(server.port());
        o.authEmulatorHost = o.firestoreEmulatorHost;
        return o;
    }

    QString sessionFile() const { return sessionDir.filePath(QStringLiteral("session.json")); }

    // A fresh client, as a new run of the program would make it, on the same session file.
    std::unique_ptr<backend::BackendApp> newApp() const { return newApp(options()); }
    std::unique_ptr<backend::BackendApp> newApp(const backend::BackendOptions &o) const
    {
        return std::make_unique<backend::BackendApp>(
            o, std::make_unique<backend::FileSessionStore>(sessionFile()));
    }

    DevServerProcess server;
    QTemporaryDir sessionDir;
};
