#pragma once

#include "await_task.h"
#include "backend/auth_client.h"
#include "backend/backend_app.h"
#include "backend/backend_options.h"
#include "backend/field_delete.h"
#include "backend/file_session_store.h"
#include "backend/firestore_client.h"
#include "channel_setup.h"
#include "devserver_harness.h"
#include "platform/auth/auth.h"
#include "platform/auth/backend_core.h"
#include "platform/firestore/firestore.h"
#include "platform/preferences_store.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The seeded demo business on a local backend (with its test fault switch), reached the way the
// desk reaches it: the app-side sign-in and document store through the engine's channels, the
// host's bridges and the backend kit. other() is a second client, the kit used directly and
// signed in as the demo owner, for changes "made elsewhere". The desk's preferences go to a
// file of their own. Nobody is signed in on the desk after start().
class AccountBackend
{
public:
    // Starts everything; false with the reason in `why`. Call once, from initTestCase().
    bool start(QString *why)
    {
        auto fail = [why](const char *text) {
            *why = QString::fromLatin1(text);
            return false;
        };
        // No secret store here: sessions go to private files below this folder.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("XDG_DATA_HOME", _home.path().toUtf8());
        qputenv("KIVORA_PREFERENCES_FILE", _home.filePath("preferences.json").toUtf8());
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
        if (!_channels.start())
            return fail("the engine and its bridges did not start");
        _store = new platform::Firestore(_channels.appMessenger(), &_objects);
        _store->setDefaultPollInterval(50);
        _auth = new platform::Auth(_channels.appMessenger(), &_objects);
        platform::BackendOptions options;
        options.apiKey = text(_account["webApiKey"]);
        options.projectId = text(_account["projectId"]);
        test_support::awaitTask(
            platform::BackendCore::initializeApp(options, _channels.appMessenger(), _auth));
        _other = clientSignedInAs(ownerEmail(), ownerPassword());
        return true;
    }

    platform::Auth *auth() const { return _auth; }
    platform::Firestore *store() const { return _store; }
    backend::FirestoreClient *other() const { return _other->firestore(); }

    QString ownerEmail() const { return text(_account["owner"]["email"]); }
    QString ownerPassword() const { return text(_account["owner"]["password"]); }
    QString ownerUid() const { return text(_account["owner"]["uid"]); }
    QString employeeEmail() const { return text(_account["employee"]["email"]); }
    QString employeePassword() const { return text(_account["employee"]["password"]); }
    QString employeeUid() const { return text(_account["employee"]["uid"]); }
    QString passApiKey() const { return text(_account["passApiKey"]); }
    QString privateKeyPem() const { return text(_account["privateKeyPem"]); }
    QString collectorId() const { return text(_account["collectorId"]); }

    void signIn(const QString &email, const QString &password)
    {
        test_support::awaitTask(_auth->signInWithEmailAndPassword(email, password));
    }
    void signOut()
    {
        if (_auth->currentUser())
            test_support::awaitTask(_auth->signOut());
    }
    // A new login on the backend with no document anywhere; its uid.
    QString signUp(const QString &email, const QString &password)
    {
        StoreClient client(_server.baseUrl(), text(_account["projectId"]).toStdString(),
                           text(_account["webApiKey"]).toStdString());
        const HttpReply reply = client.signIn(email.toStdString(), password.toStdString(), true);
        return QString::fromStdString(reply.json.value("localId", std::string()));
    }
    // One more client, the kit used directly and signed in as the given login (one made with
    // signUp(), say), for changes an account makes elsewhere; its session has a file of its
    // own. Owned by the caller; use it before this backend stops.
    std::unique_ptr<backend::BackendApp> clientSignedInAs(const QString &email,
                                                          const QString &password)
    {
        backend::BackendOptions kit;
        kit.apiKey = text(_account["webApiKey"]);
        kit.projectId = text(_account["projectId"]);
        kit.firestoreEmulatorHost = QStringLiteral("127.0.0.1:%1").arg(_server.port());
        kit.authEmulatorHost = kit.firestoreEmulatorHost;
        auto client = std::make_unique<backend::BackendApp>(
            kit, std::make_unique<backend::FileSessionStore>(
                     _home.filePath(QStringLiteral("client-%1-session.json").arg(++_clients))));
        test_support::awaitTask(client->auth()->signInWithEmailAndPassword(email, password));
        return client;
    }
    // Writes a document past the store's rules, as the business's own tools do (data the desk
    // does not write, for other accounts or malformed); `id` empty lets the store pick one.
    // Texts, integers, booleans and null only. The document's id, empty on failure.
    QString plant(const QString &collection, const QVariantMap &fields, const QString &id = {})
    {
        StoreClient admin(_server.baseUrl(), text(_account["projectId"]).toStdString(),
                          text(_account["webApiKey"]).toStdString());
        admin.setToken("owner"); // the administrator, with test faults armed
        Json values = Json::object();
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            const QVariant &v = it.value();
            Json &value = values[it.key().toStdString()];
            if (v.isNull() || v.typeId() == QMetaType::Nullptr)
                value = {{"nullValue", nullptr}};
            else if (v.typeId() == QMetaType::Bool)
                value = {{"booleanValue", v.toBool()}};
            else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
                value = {{"integerValue", std::to_string(v.toLongLong())}};
            else
                value = {{"stringValue", v.toString().toStdString()}};
        }
        const QString docId = id.isEmpty() ? QStringLiteral("planted%1").arg(++_planted) : id;
        const HttpReply reply =
            admin.put((collection + QLatin1Char('/') + docId).toStdString(), values);
        return reply.status == 200 ? docId : QString();
    }
    // A stored document's fields in the store's JSON form, read past the rules; empty when it
    // is missing.
    Json adminFields(const QString &path) const
    {
        StoreClient admin(_server.baseUrl(), text(_account["projectId"]).toStdString(),
                          text(_account["webApiKey"]).toStdString());
        admin.setToken("owner");
        const HttpReply reply = admin.get(path.toStdString());
        return reply.status == 200 ? reply.json.value("fields", Json::object()) : Json::object();
    }
    // The next `count` queries on the collection fail with UNAVAILABLE.
    bool failQueries(const QString &collection, int count)
    {
        return armFault("failQueries", collection, count);
    }
    // The same for count aggregations.
    bool failAggregations(const QString &collection, int count)
    {
        return armFault("failAggregations", collection, count);
    }
    // The next `count` commits writing a document of the collection fail whole, writing nothing.
    bool failCommits(const QString &collection, int count)
    {
        return armFault("failCommits", collection, count);
    }
    // Arms one fault of the server's switch (devserver/test_faults.h); false when refused.
    bool armFault(const char *fault, const QString &collection, int count)
    {
        TestHttp http;
        const HttpReply reply = http.postJson(
            _server.baseUrl() + QStringLiteral("/__test__/faults"),
            Json{{fault, {{"collection", collection.toStdString()}, {"count", count}}}});
        return reply.status == 200;
    }
    // Writes members/<id> as the demo owner's member, through the other client: the store's
    // rules give a member's sub-records (employee sessions) to the account owning the member.
    void addOwnersMember(const QString &id, const QVariantMap &fields = {})
    {
        QVariantMap data = fields;
        data[QStringLiteral("userId")] = ownerUid();
        test_support::awaitTask(
            _other->firestore()->setDocument(QStringLiteral("members/") + id, data));
    }
    // A stored document's data as the other client reads it; empty when it is missing.
    QVariantMap data(const QString &path) const
    {
        return test_support::awaitTask(_other->firestore()->getDocument(path)).data;
    }
    static void clearPreferences()
    {
        test_support::awaitTask(platform::PreferencesStore::instance().clear());
    }

    static QString text(const Json &value)
    {
        return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
    }

private:
    QTemporaryDir _home;
    DevServerProcess _server{{"--seed-demo", "--test-faults"}};
    ChannelSetup _channels;
    QObject _objects; // owns the Auth and the Firestore
    Json _account;
    platform::Firestore *_store = nullptr;
    platform::Auth *_auth = nullptr;
    std::unique_ptr<backend::BackendApp> _other;
    int _planted = 0;
    int _clients = 0;
};

// While it lives, the preferences file of `store` cannot be written: a folder takes its place,
// which no save can replace (not even as root). The values in memory stay as they were.
class UnwritablePreferences
{
public:
    explicit UnwritablePreferences(const platform::PreferencesStore &store)
        : _path(store.path())
    {
        QFile::remove(_path);
        QDir().mkpath(_path);
    }
    ~UnwritablePreferences() { QDir(_path).removeRecursively(); }

private:
    QString _path;
};

// Collects the log lines of the process while it lives (one at a time).
class LogCapture
{
public:
    LogCapture()
    {
        _current = this;
        _previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(_previous);
        _current = nullptr;
    }
    const QStringList &lines() const { return _lines; }
    bool contains(const QString &text) const
    {
        for (const QString &line : _lines) {
            if (line.contains(text))
                return true;
        }
        return false;
    }
    int count(const QString &text) const
    {
        int n = 0;
        for (const QString &line : _lines)
            n += line.contains(text) ? 1 : 0;
        return n;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (_current)
            _current->_lines.append(message);
        if (_current && _current->_previous)
            _current->_previous(type, context, message);
    }
    static inline LogCapture *_current = nullptr;
    QtMessageHandler _previous = nullptr;
    QStringList _lines;
};
