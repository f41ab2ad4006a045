// The signed-in account's state against the seeded local backend: owner and employee logins,
// the records that fail a load, an account's own login that a record names, the employee
// query's one retry, the sign-in state's effects, and the account's message channels.

#include "account_backend.h"
#include "helper/der.h"
#include "models/app_exception.h"
#include "models/message_channel.h"
#include "platform/firestore/backend_exception.h"
#include "providers/user_data_provider.h"
#include "providers/user_data_wait.h"

#include <QPointer>
#include <QTest>

#include <memory>

using test_support::awaitTask;

namespace {

// Waits until the provider has finished a load started for the present sign-in.
bool loaded(UserDataProvider *provider)
{
    // qWaitFor keeps processing events and polls both conditions for up to 20000 ms. Requiring
    // hasAttemptedLoad means a load that has not started yet does not count as finished. A timeout
    // returns false, which the callers' QVERIFY turns into a failure.
    return QTest::qWaitFor([&] { return provider->hasAttemptedLoad() && !provider->isLoading(); },
                           20000);
}

// Renders each channel as TYPE:order in list order, adding -off when it is disabled; a disabled
// SMS channel at order 2 becomes SMS:2-off. One string compare then checks type, order, enabled
// flag and position together.
QString channelOrder(const QList<MessageChannel> &channels)
{
    QStringList names;
    for (const MessageChannel &channel : channels)
        names.append(messageChannelTypeUpperName(channel.type()) + QLatin1Char(':') +
                     QString::number(channel.order()) + (channel.enabled() ? "" : "-off"));
    return names.join(QLatin1Char(' '));
}

} // namespace

// Each test signs in through _backend before it reads from provider(). Then cleanup disarms the
// fault, signs out and drops the provider, so every test starts signed out with no provider.
class TestUserDataProvider : public QObject
{
    Q_OBJECT

    AccountBackend _backend;
    // Empty until provider() first runs; cleanup resets it, so each test builds its own provider.
    std::unique_ptr<UserDataProvider> _provider;

    UserDataProvider *provider()
    {
        // Built on first use, usually after the test's sign-in. In
        // aWaitBeforeTheLoadStartsWaitsForIt, building it in the same turn as the sign-in is what
        // leaves a load pending but not yet started.
        if (!_provider)
            _provider = std::make_unique<UserDataProvider>(_backend.auth(), _backend.store());
        return _provider.get();
    }

    QString employeeRecordId(const QString &email)
    {
        // Queries the employees collection by email straight through the store and awaits the
        // answer. The result is the first match's document id, or an empty string when nothing
        // matches.
        const auto found =
            awaitTask(_backend.store()->collection("employees").whereEqualTo("email", email).get());
        return found.empty() ? QString() : found.docs.first().id();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        // The backend reports its failure reason through why; without a running backend no test
        // can run.
        QVERIFY2(_backend.start(&why), qPrintable(why));
    }

    void cleanup()
    {
        // A count of 0 disarms the query fault, so failures armed but not used by one test cannot
        // reach the next.
        _backend.armFault("denyQueries", "employees", 0);
        _backend.signOut();
        _provider.reset();
    }

    void ownerAndEmployeeResolveToTheOwnersAccount_data()
    {
        // The same checks run once for the owner login and once for the employee login.
        QTest::addColumn<bool>("employee");
        QTest::newRow("owner") << false;
        QTest::newRow("employee") << true;
    }

    void ownerAndEmployeeResolveToTheOwnersAccount()
    {
        QFETCH(bool, employee);
        // Captures log lines for the message checks and for the check that no secret is written to
        // the log.
        LogCapture log;
        if (employee)
            _backend.signIn(_backend.employeeEmail(), _backend.employeePassword());
        else
            _backend.signIn(_backend.ownerEmail(), _backend.ownerPassword());
        // The sign-in state (reported once at the subscription) starts the load by itself.
        QVERIFY(loaded(provider()));

        QCOMPARE(provider()->error(), std::nullopt);
        QCOMPARE(provider()->isEmployee(), employee);
        // Both logins resolve to the owner's uid: an employee works in the account its record
        // names.
        QCOMPARE(provider()->effectiveUserId(), _backend.ownerUid());
        // For the employee, userId is the employee record's document id, found by email, not the
        // login's auth uid.
        QCOMPARE(provider()->userId(),
                 employee ? employeeRecordId(_backend.employeeEmail()) : _backend.ownerUid());
        QVERIFY(!provider()->userId()->isEmpty());
        // userData is the login's own document, so the employee sees the record's displayName.
        QCOMPARE(provider()->userData().value("displayName").toString(),
                 employee ? QString("Front desk") : QString("Demo Fitness Studio"));
        // The account's own document, whichever login: what billing reads.
        QCOMPARE(provider()->accountData().value("displayName").toString(),
                 QString("Demo Fitness Studio"));
        // The API key comes from the account document, so both logins get the owner's credentials.
        QCOMPARE(provider()->accountData().value("apiKey").toString(), _backend.passApiKey());
        QCOMPARE(provider()->apiKey(), _backend.passApiKey());
        QCOMPARE(provider()->privateKeyPem(), _backend.privateKeyPem());
        // The seeded account's wallet key is one the wallet code reads.
        QVERIFY(der::ecPrivateKeyFromPem(*provider()->privateKeyPem()));
        QCOMPARE(provider()->collectorId(), _backend.collectorId());

        // The log reports only whether each credential is present, as true or false.
        QVERIFY(
            log.contains("UserDataProvider: Credentials extracted - APIKey: true PrivateKey: true "
                         "CollectorId: true"));
        QVERIFY(log.contains("UserDataProvider: User data loaded successfully. IsEmployee:"));
        // The API key, the collector id and the PEM's second line (its first body line after the
        // header) must appear in no captured line. QVERIFY2 prints the line that leaks one.
        for (const QString &secret :
             {_backend.passApiKey(), _backend.privateKeyPem().section('\n', 1, 1),
              _backend.collectorId()}) {
            for (const QString &line : log.lines())
                QVERIFY2(!line.contains(secret), qPrintable(line));
        }
    }

    void recordsThatFailOrLackTheAccount_data()
    {
        QTest::addColumn<QString>("email");
        // A null variant plants a record without the field; any other valid value is written as
        // the field.
        QTest::addColumn<QVariant>("mainUserId"); // invalid: no employee record at all
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("isEmployee");
        QTest::addColumn<QString>("effectiveUserId");

        // A variant holding nullptr is valid but null, so the record is planted without
        // mainUserId.
        QTest::newRow("employee without mainUserId")
            << "no-main@example.com" << QVariant(QVariant::fromValue(nullptr))
            << "Exception: Employee record is missing mainUserId." << false << "";
        QTest::newRow("employee with an empty mainUserId")
            << "empty-main@example.com" << QVariant("")
            << "Exception: Employee record is missing mainUserId." << false << "";
        // No error and still an employee: the record's mainUserId becomes the effective id even
        // though no users document exists for it.
        QTest::newRow("owner's users document missing")
            << "orphan@example.com" << QVariant("no-such-owner") << "" << true << "no-such-owner";
        // The %1 is replaced with the signed-up uid before the compare.
        QTest::newRow("in neither collection")
            << "stranger@example.com" << QVariant()
            << "Exception: User account not found in users collection (UID: %1)." << false << "";
    }

    void recordsThatFailOrLackTheAccount()
    {
        QFETCH(QString, email);
        QFETCH(QVariant, mainUserId);
        QFETCH(QString, error);
        QFETCH(bool, isEmployee);
        QFETCH(QString, effectiveUserId);

        // Each row signs up a distinct address, so a row's records cannot match another row's
        // login.
        const QString uid = _backend.signUp(email, "a fine password");
        QVERIFY(!uid.isEmpty());
        QString recordId;
        if (mainUserId.isValid()) {
            QVariantMap record{{"email", email}, {"displayName", "Desk 2"}};
            if (!mainUserId.isNull())
                record.insert("mainUserId", mainUserId);
            recordId = _backend.plant("employees", record);
            QVERIFY(!recordId.isEmpty());
        }
        _backend.signIn(email, "a fine password");
        QVERIFY(loaded(provider()));

        // A missing error reads as an empty string, which matches the rows whose expected text is
        // empty.
        QCOMPARE(provider()->error().value_or(QString()), QString(error).replace("%1", uid));
        QCOMPARE(provider()->isEmployee(), isEmployee);
        QCOMPARE(provider()->effectiveUserId().value_or(QString()), effectiveUserId);
        // No row yields credentials, including the row whose owner document is absent.
        QCOMPARE(provider()->apiKey(), std::nullopt);
        QCOMPARE(provider()->privateKeyPem(), std::nullopt);
        QCOMPARE(provider()->collectorId(), std::nullopt);
        if (mainUserId.isValid()) {
            // The employee record stays loaded, failed or not.
            QCOMPARE(provider()->userId(), recordId);
            QCOMPARE(provider()->userData().value("email").toString(), email);
        } else {
            // With no employee record, nothing is loaded at all.
            QCOMPARE(provider()->userId(), std::nullopt);
            QVERIFY(!provider()->hasUserData());
        }
    }

    void theEmployeeQueryIsRetriedOnce_data()
    {
        // How many employee queries the backend refuses in a row.
        QTest::addColumn<int>("failures");
        QTest::newRow("fails once") << 1;
        QTest::newRow("fails twice") << 2;
    }

    void theEmployeeQueryIsRetriedOnce()
    {
        QFETCH(int, failures);
        LogCapture log;
        _backend.signIn(_backend.employeeEmail(), _backend.employeePassword());
        // Refused rather than unavailable: the store client answers an unavailable store's
        // queries from its cache, so only a refusal reaches the provider.
        QVERIFY(_backend.armFault("denyQueries", "employees", failures));
        // A load of its own, so that the armed failures meet this one.
        awaitTask(provider()->loadUserData());
        // Waits until no load is running, so the checks below see the final state.
        QVERIFY(loaded(provider()));

        // The query error is logged exactly once in both rows. With one refusal the retry
        // succeeds. With two, the retry's failure surfaces as the load's error instead.
        QCOMPARE(log.count("UserDataProvider: Error querying employees collection:"), 1);
        if (failures == 1) {
            QCOMPARE(provider()->error(), std::nullopt);
            QVERIFY(provider()->isEmployee());
            QCOMPARE(provider()->effectiveUserId(), _backend.ownerUid());
            QCOMPARE(provider()->apiKey(), _backend.passApiKey());
        } else {
            // The load's error carries the injected fault's text.
            QVERIFY2(provider()->error().value_or(QString()).contains("Injected test fault"),
                     qPrintable(provider()->error().value_or(QString())));
            QVERIFY(!provider()->isEmployee());
            QCOMPARE(provider()->effectiveUserId(), std::nullopt);
            QCOMPARE(provider()->apiKey(), std::nullopt);
            QVERIFY(log.contains("UserDataProvider: Error loading user data:"));
        }
    }

    void aLoadRunsOnceAndNotifiesOnALaterTurn()
    {
        _backend.signIn(_backend.ownerEmail(), _backend.ownerPassword());
        QVERIFY(loaded(provider()));
        LogCapture log;
        int notifications = 0;
        // The listener is tied to this object, so it goes away when the test returns.
        QObject listening;
        provider()->addListener([&] { ++notifications; }, &listening);

        // The load marks itself as loading at once, but listeners hear of it only on a later
        // event-loop turn, so the count is still 0.
        auto first = provider()->loadUserData();
        QVERIFY(provider()->isLoading());
        QCOMPARE(notifications, 0);
        // A second call while a load runs returns at once and is only logged.
        awaitTask(provider()->loadUserData());
        QVERIFY(log.contains("UserDataProvider: Already loading, skipping."));
        awaitTask(std::move(first));
        // QTRY polls because notifications arrive on later turns.
        QTRY_VERIFY(notifications >= 2);
        // Only one of the two calls actually loaded.
        QCOMPARE(log.count("User data loaded successfully"), 1);
        QCOMPARE(provider()->effectiveUserId(), _backend.ownerUid());
    }

    // A screen built in the same turn as the sign-in, before the provider's load has started,
    // waits for that load instead of taking the account as missing.
    void aWaitBeforeTheLoadStartsWaitsForIt()
    {
        _backend.signIn(_backend.ownerEmail(), _backend.ownerPassword());
        UserDataProvider *userData = provider();
        QVERIFY(!userData->isLoading());
        QVERIFY(!userData->hasAttemptedLoad());
        // Signed in and the provider subscribed, but the load is only scheduled: this is the gap
        // the wait must cover.
        QVERIFY(userData->isLoadPending());
        QObject waiting;
        // The wait resolves true once the pending load has finished.
        QVERIFY(awaitTask(waitForUserDataLoad(userData, &waiting)));
        QCOMPARE(userData->effectiveUserId(), _backend.ownerUid());
        QVERIFY(!userData->isLoadPending());

        // Nobody signed in: nothing is pending and a wait ends at once.
        _backend.signOut();
        // Sign-out reaches the provider asynchronously, hence the polled wait.
        QTRY_VERIFY_WITH_TIMEOUT(!userData->hasAttemptedLoad(), 10000);
        QVERIFY(!userData->isLoadPending());
        QVERIFY(awaitTask(waitForUserDataLoad(userData, &waiting)));
        QCOMPARE(userData->effectiveUserId(), std::nullopt);
    }

    void signingOutClearsEverythingAndDropsALoadUnderWay()
    {
        _backend.signIn(_backend.ownerEmail(), _backend.ownerPassword());
        QVERIFY(loaded(provider()));
        // Saving fills the channel cache.
        awaitTask(provider()->saveMessageChannels(MessageChannel::defaultChannels()));
        // Deleting the stored field through the second client leaves the cache as the only copy. A
        // cleared cache below then shows the sign-out's work rather than the store's contents.
        awaitTask(_backend.other()->updateDocument(
            "users/" + _backend.ownerUid(),
            {{"messageChannels", QVariant::fromValue(backend::FieldDelete{})}}));
        QVERIFY(provider()->messageChannels());

        _backend.signOut();
        QTRY_VERIFY_WITH_TIMEOUT(!provider()->hasAttemptedLoad(), 10000);
        QCOMPARE(provider()->effectiveUserId(), std::nullopt);
        QCOMPARE(provider()->userId(), std::nullopt);
        QCOMPARE(provider()->apiKey(), std::nullopt);
        QCOMPARE(provider()->messageChannels(), std::nullopt);
        QVERIFY(!provider()->hasUserData());

        // A load without a signed-in user ends at once with its own text.
        awaitTask(provider()->loadUserData());
        // A load with nobody signed in sets this exact error text.
        QCOMPARE(provider()->error(), QString("No authenticated user found."));

        // A clear while a load waits for the store wins: the load's late answer is dropped.
        _backend.signIn(_backend.ownerEmail(), _backend.ownerPassword());
        QVERIFY(loaded(provider()));
        // Started after the earlier load finished, so this one does real work that the clear cuts
        // short.
        auto load = provider()->loadUserData();
        provider()->clear();
        awaitTask(std::move(load));
        // Gives a late store answer time to arrive before the state is checked.
        QTest::qWait(100);
        QVERIFY(!provider()->isLoading());
        QCOMPARE(provider()->effectiveUserId(), std::nullopt);
        QCOMPARE(provider()->error(), std::nullopt);
        QVERIFY(!provider()->hasUserData());
    }

    void messageChannelsAsStored_data()
    {
        QTest::addColumn<QVariant>("stored"); // invalid: the key is absent
        QTest::addColumn<QString>("channels");
        QTest::addColumn<bool>("cached");
        QTest::addColumn<QStringList>("api");

        // The default channels are all enabled and numbered 0, 1, 2.
        const QString defaults = "WHATSAPP:0 VIBER:1 SMS:2";
        const QStringList all{"WHATSAPP", "VIBER", "SMS"};
        // Absent or empty falls back to the defaults without caching them.
        QTest::newRow("absent") << QVariant() << defaults << false << all;
        QTest::newRow("empty") << QVariant(QVariantList()) << defaults << false << all;
        // Types match regardless of case and are sorted by order. A channel with no enabled key
        // counts as enabled, and the disabled SMS channel drops out of the API list.
        QTest::newRow("unsorted")
            << QVariant(QVariantList{
                   QVariantMap{{"type", "SMS"}, {"order", qint64(2)}, {"enabled", false}},
                   QVariantMap{{"type", "whatsapp"}, {"order", qint64(0)}},
                   QVariantMap{{"type", "Viber"}, {"order", qint64(1)}, {"enabled", true}}})
            << "WHATSAPP:0 VIBER:1 SMS:2-off" << true << QStringList{"WHATSAPP", "VIBER"};
        // A missing order reads as 0, and with no enabled channel the API list is empty.
        QTest::newRow("none enabled")
            << QVariant(QVariantList{QVariantMap{{"type", "SMS"}, {"enabled", false}}})
            << "SMS:0-off" << true << QStringList();
        // Malformed data also yields the defaults, but unlike the absent case they are cached.
        QTest::newRow("not a list") << QVariant("WHATSAPP") << defaults << true << all;
        QTest::newRow("an element not a map")
            << QVariant(QVariantList{QVariantMap{{"type", "SMS"}}, "VIBER"}) << defaults << true
            << all;
        QTest::newRow("order not an integer")
            << QVariant(QVariantList{QVariantMap{{"type", "SMS"}, {"order", "first"}}}) << defaults
            << true << all;
    }

    void messageChannelsAsStored()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, channels);
        QFETCH(bool, cached);
        QFETCH(QStringList, api);

        const QString account = "users/" + _backend.ownerUid();
        // Written through the second client before sign-in, so the provider reads it fresh.
        awaitTask(_backend.other()->updateDocument(
            account, {{"messageChannels",
                       stored.isValid() ? stored : QVariant::fromValue(backend::FieldDelete{})}}));
        _backend.signIn(_backend.ownerEmail(), _backend.ownerPassword());
        QVERIFY(loaded(provider()));
        // Before the channels are read, the API list is all three types whatever is stored.
        QCOMPARE(provider()->getEnabledMessageChannelsForApi(),
                 (QStringList{"WHATSAPP", "VIBER", "SMS"}));

        QCOMPARE(channelOrder(awaitTask(provider()->getMessageChannels())), channels);
        QCOMPARE(provider()->messageChannels().has_value(), cached);
        QCOMPARE(provider()->getEnabledMessageChannelsForApi(), api);
        // Removes the field so later tests find it absent.
        awaitTask(_backend.other()->updateDocument(
            account, {{"messageChannels", QVariant::fromValue(backend::FieldDelete{})}}));
    }

    void savingRenumbersTheChannelsInTheirNewOrder()
    {
        const QString account = "users/" + _backend.ownerUid();
        // No one is signed in yet, so saving throws.
        QVERIFY_THROWS_EXCEPTION(AppException, awaitTask(provider()->saveMessageChannels({})));

        _backend.signIn(_backend.ownerEmail(), _backend.ownerPassword());
        QVERIFY(loaded(provider()));
        // The given orders (1, then 0) are ignored. Saving renumbers by list position, so viber
        // becomes 0 and whatsapp 1.
        awaitTask(provider()->saveMessageChannels(
            {MessageChannel(MessageChannelType::viber, true, 1),
             MessageChannel(MessageChannelType::whatsapp, false, 0)}));
        // Reads the stored document back to check the exact saved fields.
        const QVariantList stored = _backend.data(account).value("messageChannels").toList();
        QCOMPARE(stored.size(), 2);
        QCOMPARE(stored[0].toMap(),
                 (QVariantMap{{"type", "VIBER"}, {"enabled", true}, {"order", qint64(0)}}));
        QCOMPARE(stored[1].toMap(),
                 (QVariantMap{{"type", "WHATSAPP"}, {"enabled", false}, {"order", qint64(1)}}));
        QCOMPARE(channelOrder(*provider()->messageChannels()), QString("VIBER:0 WHATSAPP:1-off"));
        QCOMPARE(provider()->getEnabledMessageChannelsForApi(), QStringList{"VIBER"});
        QCOMPARE(channelOrder(awaitTask(provider()->getMessageChannels())),
                 QString("VIBER:0 WHATSAPP:1-off"));
        awaitTask(_backend.other()->updateDocument(
            account, {{"messageChannels", QVariant::fromValue(backend::FieldDelete{})}}));
    }

    // A sign-out while the channels are read or saved leaves the cache clear: the old account's
    // channels are not put back into it.
    void aSignOutDuringTheChannelsLeavesTheCacheClear_data()
    {
        QTest::addColumn<bool>("save");
        QTest::newRow("read") << false;
        QTest::newRow("save") << true;
    }

    void aSignOutDuringTheChannelsLeavesTheCacheClear()
    {
        QFETCH(bool, save);
        const QString account = "users/" + _backend.ownerUid();
        // Stores a single SMS channel, so a read returns something other than the defaults.
        awaitTask(_backend.other()->updateDocument(
            account, {{"messageChannels",
                       QVariantList{QVariantMap{{"type", "SMS"}, {"order", qint64(0)}}}}}));
        _backend.signIn(_backend.ownerEmail(), _backend.ownerPassword());
        QVERIFY(loaded(provider()));
        if (save) {
            // The clear runs while the save is still under way.
            auto write = provider()->saveMessageChannels(MessageChannel::defaultChannels());
            provider()->clear();
            awaitTask(std::move(write));
        } else {
            auto read = provider()->getMessageChannels();
            provider()->clear();
            // The caller still gets the stored SMS channel, yet the cache stays empty.
            QCOMPARE(channelOrder(awaitTask(std::move(read))), QString("SMS:0"));
        }
        QCOMPARE(provider()->messageChannels(), std::nullopt);
        // With the cache empty, the API list falls back to all three types.
        QCOMPARE(provider()->getEnabledMessageChannelsForApi(),
                 (QStringList{"WHATSAPP", "VIBER", "SMS"}));
        awaitTask(_backend.other()->updateDocument(
            account, {{"messageChannels", QVariant::fromValue(backend::FieldDelete{})}}));
    }

    void aLoginWithItsOwnAccountIsNobodysEmployee()
    {
        // A record naming the address of a login that has its own account document (as
        // another account may have written it before the rules refused such records).
        const QString email = "own-business@example.com";
        const QString uid = _backend.signUp(email, "a fine password");
        QVERIFY(!uid.isEmpty());
        // Plants the users document under the login's own uid.
        QVERIFY(!_backend.plant("users", {{"displayName", "Own business"}}, uid).isEmpty());
        QVERIFY(!_backend.plant("employees", {{"email", email}, {"mainUserId", "other-owner"}})
                     .isEmpty());
        _backend.signIn(email, "a fine password");
        QVERIFY(loaded(provider()));
        QCOMPARE(provider()->error(), std::nullopt);
        QVERIFY(!provider()->isEmployee());
        // The login's own account document wins over the employee record naming it.
        QCOMPARE(provider()->effectiveUserId(), uid);
        QCOMPARE(provider()->userId(), uid);
        QCOMPARE(provider()->userData().value("displayName").toString(), QString("Own business"));
    }

    void savingFailsWhenTheAccountDocumentIsMissing()
    {
        const QString email = "orphan-save@example.com";
        QVERIFY(!_backend.signUp(email, "a fine password").isEmpty());
        QVERIFY(!_backend.plant("employees", {{"email", email}, {"mainUserId", "gone-owner"}})
                     .isEmpty());
        _backend.signIn(email, "a fine password");
        QVERIFY(loaded(provider()));
        // The record's mainUserId is used even though no such users document exists.
        QCOMPARE(provider()->effectiveUserId(), QString("gone-owner"));
        // With no account document to read, the defaults come back.
        QCOMPARE(channelOrder(awaitTask(provider()->getMessageChannels())),
                 QString("WHATSAPP:0 VIBER:1 SMS:2"));
        LogCapture log;
        // Updating a document that does not exist fails in the store, and the error propagates as
        // BackendException.
        QVERIFY_THROWS_EXCEPTION(
            platform::BackendException,
            awaitTask(provider()->saveMessageChannels(MessageChannel::defaultChannels())));
        QVERIFY(log.contains("Error saving message channels:"));
        // The failed save created no messageChannels field under that path.
        QVERIFY(!_backend.adminFields("users/gone-owner").contains("messageChannels"));
    }
};

// The moc include below is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestUserDataProvider)
#include "tst_user_data_provider.moc"
