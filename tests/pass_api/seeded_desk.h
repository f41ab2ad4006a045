#pragma once

#include "await_task.h"
#include "channel_setup.h"
#include "devserver_harness.h"
#include "fixed_account.h"
#include "platform/app_context.h"
#include "platform/auth/auth.h"
#include "platform/auth/backend_core.h"
#include "platform/firestore/document_snapshot.h"
#include "platform/firestore/firestore.h"
#include "platform/firestore/query.h"
#include "services/pass_creation.h"

#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>

// The seeded demo business on a local backend, reached the way the desk reaches it: the app-side
// document store through the engine's channels, the host's bridges and the backend kit, signed
// in as the demo owner. The process's document store (platform::Firestore::instance()) is this
// one, and the pass web API's two base addresses point at the same server.
class SeededDesk
{
public:
    // More arguments for the server (such as "--test-faults").
    explicit SeededDesk(const QStringList &serverArguments = {})
        : _server(QStringList{QStringLiteral("--seed-demo")} + serverArguments)
    {}

    // Starts everything; false with a test failure message in `why`.
    bool start(QString *why)
    {
        auto fail = [why](const char *text) {
            *why = QString::fromLatin1(text);
            return false;
        };
        // No secret store here: the session goes to the private file below this folder.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("XDG_DATA_HOME", _home.path().toUtf8());
        if (!_server.start())
            return fail("the local backend did not start");
        QFile file(_server.dataDir() + QStringLiteral("/demo-account.json"));
        if (!file.open(QIODevice::ReadOnly))
            return fail("no demo account file");
        _account = Json::parse(file.readAll().toStdString(), nullptr, false);
        if (!_account.is_object())
            return fail("the demo account file is not JSON");

        const QByteArray host = QStringLiteral("127.0.0.1:%1").arg(_server.port()).toUtf8();
        qputenv("FIRESTORE_EMULATOR_HOST", host);
        qputenv("FIREBASE_AUTH_EMULATOR_HOST", host);
        qputenv("KIVORA_PASS_API_BASE_ADDRESS", _server.baseUrl().toUtf8());
        qputenv("KIVORA_PASS_SITE_BASE_ADDRESS", _server.baseUrl().toUtf8());
        if (!_channels.start())
            return fail("the engine and its bridges did not start");
        platform::AppContext::initialize(ChannelSetup::appState()->context);
        _store = platform::Firestore::instance();
        _auth = new platform::Auth(_channels.appMessenger(), &_owner);

        platform::BackendOptions options;
        options.apiKey = text(_account["webApiKey"]);
        options.projectId = text(_account["projectId"]);
        test_support::awaitTask(
            platform::BackendCore::initializeApp(options, _channels.appMessenger(), _auth));
        test_support::awaitTask(_auth->signInWithEmailAndPassword(
            text(_account["owner"]["email"]), text(_account["owner"]["password"])));

        const platform::QuerySnapshot active = test_support::awaitTask(
            _store->collection(QStringLiteral("templates"))
                .whereEqualTo(QStringLiteral("userId"), ownerUid())
                .whereEqualTo(QStringLiteral("status"), QStringLiteral("active"))
                .get());
        if (active.empty())
            return fail("the demo business has no active template");
        _activeTemplate = active.docs.first().id();
        return true;
    }

    platform::Firestore *store() const { return _store; }
    platform::Auth *auth() const { return _auth; }
    DevServerProcess &server() { return _server; }
    // The engine and its host end, for a test that answers a plug-in's channel itself.
    ChannelSetup &channels() { return _channels; }
    const Json &account() const { return _account; }
    QString passApiKey() const { return text(_account["passApiKey"]); }
    QString ownerUid() const { return text(_account["owner"]["uid"]); }
    QString activeTemplate() const { return _activeTemplate; }

    // A new digital pass of the active template for memberId, created through the pass web API,
    // whose "customFields" are then exactly custom; its id, or empty when it was not found.
    QString passWith(const QString &memberId, const QVariantMap &custom)
    {
        QVariantMap fields, templateFields;
        test_support::awaitTask(PassService::createPass(
            FixedAccount(passApiKey()), fields, QDateTime(QDate(2025, 3, 31), QTime(10, 0)),
            QStringLiteral("en"), {{"id", memberId}}, std::nullopt, std::nullopt,
            QStringLiteral("digital"), templateFields, _activeTemplate));
        const platform::QuerySnapshot found =
            test_support::awaitTask(_store->collection("passes")
                                        .whereEqualTo("userId", ownerUid())
                                        .whereEqualTo("memberId", memberId)
                                        .get());
        if (found.size() != 1)
            return QString();
        const QString id = found.docs.first().id();
        test_support::awaitTask(_store->doc("passes/" + id).update({{"customFields", custom}}));
        return id;
    }

    // Sets one string field of a document past the store's rules, as the server would (the
    // credentials in "users" are the server's to write). Needs the server's "--test-faults".
    bool setFieldAsServer(const QString &path, const QString &field, const QString &value)
    {
        StoreClient admin(_server.baseUrl(), text(_account["projectId"]).toStdString(),
                          text(_account["webApiKey"]).toStdString());
        admin.setToken("owner");
        const QString url = admin.documentsUrl("/" + path.toStdString()) +
                            QStringLiteral("?updateMask.fieldPaths=") + field;
        const Json body = {
            {"fields", {{field.toStdString(), {{"stringValue", value.toStdString()}}}}}};
        return admin.call("PATCH", url, body).status == 200;
    }

    // Sets fields of a document past the store's rules, as the server would; `fields` in the
    // store's wire form ({"passCount": {"integerValue": "3"}}). Needs "--test-faults".
    bool setFieldsAsServer(const QString &path, const Json &fields)
    {
        StoreClient admin(_server.baseUrl(), text(_account["projectId"]).toStdString(),
                          text(_account["webApiKey"]).toStdString());
        admin.setToken("owner");
        QString url = admin.documentsUrl("/" + path.toStdString());
        QChar separator = QLatin1Char('?');
        for (const auto &[field, value] : fields.items()) {
            url += separator + QStringLiteral("updateMask.fieldPaths=") +
                   QString::fromStdString(field);
            separator = QLatin1Char('&');
        }
        return admin.call("PATCH", url, Json{{"fields", fields}}).status == 200;
    }

    // A stored document's data; empty when it is missing.
    QVariantMap data(const QString &path) const
    {
        return test_support::awaitTask(_store->doc(path).get()).data();
    }

    static QString text(const Json &value)
    {
        return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
    }

private:
    QTemporaryDir _home;
    DevServerProcess _server;
    ChannelSetup _channels;
    QObject _owner; // of the Auth
    Json _account;
    platform::Firestore *_store = nullptr;
    platform::Auth *_auth = nullptr;
    QString _activeTemplate;
};
