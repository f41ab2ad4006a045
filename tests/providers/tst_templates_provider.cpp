// The account's live templates and the desk's automatic default against the seeded local
// backend.

#include "account_backend.h"
#include "platform/firestore/backend_exception.h"
#include "platform/firestore/listener_registration.h"
#include "providers/templates_provider.h"
#include "providers/user_data_provider.h"
#include "services/default_template_service.h"
#include "toolkit/coro.h"

#include <QTest>

#include <memory>

using test_support::awaitTask;

// One backend is shared by every test, so a test that edits the seeded templates puts them back
// before it ends.
class TestTemplatesProvider : public QObject
{
    Q_OBJECT

    AccountBackend _backend;
    std::unique_ptr<UserDataProvider> _userData;
    std::unique_ptr<TemplatesProvider> _templates;

    // The names are sorted because the provider's order is not what these tests check.
    QStringList names() const
    {
        QStringList out;
        for (const QVariantMap &entry : _templates->templates())
            out.append(entry.value("name").toString());
        out.sort();
        return out;
    }

    // Reads the default id from the preferences through the service, not from the provider.
    static std::optional<QString> defaultId()
    {
        return awaitTask(DefaultTemplateService::getDefaultTemplateId());
    }

    // Counts the provider's child ListenerRegistration objects that are still active. A result
    // above 1 would show a live query left open.
    int activeSubscriptions() const
    {
        int n = 0;
        for (auto *registration : _templates->findChildren<platform::ListenerRegistration *>())
            n += registration->active() ? 1 : 0;
        return n;
    }

    // Signs in (owner unless told), and initialises the templates while the user data loads.
    void start(const QString &email = {}, const QString &password = {})
    {
        // An empty email means the seeded owner.
        if (email.isEmpty())
            _backend.signIn(_backend.ownerEmail(), _backend.ownerPassword());
        else
            _backend.signIn(email, password);
        _userData = std::make_unique<UserDataProvider>(_backend.auth(), _backend.store());
        _templates = std::make_unique<TemplatesProvider>(_backend.store());
        // A new provider reports loading even before initialize() is called.
        QVERIFY(_templates->isLoading());
        // The load starts before initialize(), so the provider sees user data that is still
        // loading.
        auto load = _userData->loadUserData();
        _templates->initialize(_userData.get());
        awaitTask(std::move(load));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        QVERIFY2(_backend.start(&why), qPrintable(why));
    }

    void init() { AccountBackend::clearPreferences(); }

    void cleanup()
    {
        _templates.reset();
        _userData.reset();
        _backend.signOut();
        // Puts the count of failing templates queries back to zero, so failures set by one test do
        // not reach the next.
        _backend.failQueries("templates", 0);
    }

    void liveTemplatesAndTheDesksDefault()
    {
        start();
        QTRY_VERIFY_WITH_TIMEOUT(!_templates->isLoading(), 20000);
        QCOMPARE(_templates->error(), std::nullopt);
        QCOMPARE(names(), (QStringList{"Gym membership", "Summer camp"}));
        for (const QVariantMap &entry : _templates->templates())
            QVERIFY(!entry.value("id").toString().isEmpty());
        // Two seeded templates, only one of them active.
        QCOMPARE(_templates->activeTemplates().size(), 1);
        const QString gym = _templates->activeTemplates().first().value("id").toString();

        // One active template and no default yet: it becomes the default, "created" in ms.
        QTRY_VERIFY_WITH_TIMEOUT(awaitTask(DefaultTemplateService::hasSelectedDefaultTemplate()),
                                 10000);
        QCOMPARE(defaultId(), gym);
        const auto stored = awaitTask(DefaultTemplateService::getDefaultTemplateData());
        // The stored "created" is an integer in milliseconds, not a Timestamp.
        QCOMPARE(stored->value("created").typeId(), QMetaType::LongLong);

        // Another client adds a second active template: it arrives without a reload, and with
        // two active templates and no default nothing is chosen.
        AccountBackend::clearPreferences();
        // The write goes through a second client, so the change can only reach the provider
        // through its live subscription.
        const QString added = awaitTask(_backend.other()->addDocument(
            "templates", {{"userId", _backend.ownerUid()},
                          {"name", "Yoga"},
                          {"status", "active"},
                          {"created", QDateTime::currentMSecsSinceEpoch()}}));
        QTRY_COMPARE_WITH_TIMEOUT(_templates->templates().size(), 3, 10000);
        QCOMPARE(_templates->activeTemplates().size(), 2);
        // The pause gives the provider time to choose a default if it were going to; the check
        // after it shows that nothing was chosen.
        QTest::qWait(300);
        QCOMPARE(defaultId(), std::nullopt);
        QVERIFY(!awaitTask(DefaultTemplateService::hasSelectedDefaultTemplate()));

        // Back to one active template: chosen again on that answer.
        awaitTask(_backend.other()->updateDocument(added, {{"status", "draft"}}));
        QTRY_COMPARE_WITH_TIMEOUT(_templates->activeTemplates().size(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(defaultId(), gym, 10000);

        // A default already chosen is kept when another template becomes the one active.
        awaitTask(_backend.other()->updateDocument(added, {{"status", "active"}}));
        // Yoga is now the only active template, but gym was already the default.
        awaitTask(_backend.other()->updateDocument("templates/" + gym, {{"status", "draft"}}));
        QTRY_VERIFY_WITH_TIMEOUT(_templates->activeTemplates().size() == 1 &&
                                     _templates->activeTemplates().first().value("name") == "Yoga",
                                 10000);
        QTest::qWait(300);
        QCOMPARE(defaultId(), gym);

        // Restores the seeded state: gym active and Yoga deleted, back to two templates.
        awaitTask(_backend.other()->updateDocument("templates/" + gym, {{"status", "active"}}));
        awaitTask(_backend.other()->deleteDocument(added));
        QTRY_COMPARE_WITH_TIMEOUT(_templates->templates().size(), 2, 10000);
    }

    // The provider follows the user data as the root feeds it: cleared before a load's first
    // answer, that load ends (it waits for no query), and loaded again, a new query answers the
    // account's next load with one live subscription.
    void aClearBeforeTheFirstAnswerEndsTheLoadAndTheNextOneIsAnswered()
    {
        start();
        QTRY_VERIFY_WITH_TIMEOUT(!_templates->isLoading() && _templates->accountId(), 20000);
        // Each change of the user data initialises the provider again, as the root does. The
        // listener's lifetime is tied to the provider.
        _userData->addListener([this] { _templates->initialize(_userData.get()); },
                               _templates.get());
        // The answer to the first load is in: a refresh waits for a new first answer.
        bool ended = false;
        bool failed = false;
        // The refresh runs as a coroutine so the test can clear the user data while the refresh
        // still waits for its first answer.
        toolkit::launch(
            _templates.get(),
            [](TemplatesProvider *templates, bool *ended, bool *failed) -> QCoro::Task<> {
                try {
                    auto refresh = templates->refreshTemplates();
                    co_await refresh;
                } catch (...) {
                    *failed = true;
                }
                *ended = true;
            }(_templates.get(), &ended, &failed));
        // Clearing here, before the refresh's first answer, makes the refresh end with an
        // exception instead of waiting.
        _userData->clear();
        QTRY_VERIFY_WITH_TIMEOUT(ended, 10000);
        QVERIFY(failed);
        QVERIFY(_templates->templates().isEmpty());

        // Loading again triggers the listener, which initialises the provider with a new query,
        // and that query answers.
        awaitTask(_userData->loadUserData());
        QTRY_COMPARE_WITH_TIMEOUT(_templates->templates().size(), 2, 20000);
        awaitTask(_templates->loadTemplates());
        // After the clear and the reload, exactly one live subscription is left.
        QCOMPARE(activeSubscriptions(), 1);
        QCOMPARE(_templates->accountId(), _backend.ownerUid());
    }

    void loadsBeforeTheFirstAnswerShareOneSubscription()
    {
        start();
        QTRY_VERIFY_WITH_TIMEOUT(!_templates->isLoading(), 20000);
        // Both loads start before any answer, and the provider is still loading at that point.
        auto first = _templates->loadTemplates();
        auto second = _templates->loadTemplates();
        QVERIFY(_templates->isLoading());
        awaitTask(std::move(first));
        awaitTask(std::move(second));
        QCOMPARE(activeSubscriptions(), 1);
        QCOMPARE(_templates->templates().size(), 2);
        // After the answer a new load replaces the subscription.
        awaitTask(_templates->refreshTemplates());
        QCOMPARE(activeSubscriptions(), 1);
        QCOMPARE(_templates->templates().size(), 2);
    }

    void aFailingLiveQueryIsReportedAndRecovers()
    {
        start();
        QTRY_VERIFY_WITH_TIMEOUT(!_templates->isLoading(), 20000);
        // The next two templates queries fail.
        QVERIFY(_backend.failQueries("templates", 2));
        QVERIFY_THROWS_EXCEPTION(platform::BackendException,
                                 awaitTask(_templates->refreshTemplates()));
        QVERIFY2(_templates->error().value_or(QString()).startsWith("Error loading templates: "),
                 qPrintable(_templates->error().value_or(QString())));
        QVERIFY(!_templates->isLoading());
        // The error clears later without another call from the test, and the list still holds both
        // templates.
        QTRY_COMPARE_WITH_TIMEOUT(_templates->error(), std::nullopt, 10000);
        QCOMPARE(_templates->templates().size(), 2);
    }

    void errorsWithoutTheAccount()
    {
        // Signed out: initialisation and a load each say why.
        _userData = std::make_unique<UserDataProvider>(_backend.auth(), _backend.store());
        _templates = std::make_unique<TemplatesProvider>(_backend.store());
        _templates->initialize(_userData.get());
        // initialize() reports the missing user id through error() and does not throw.
        QTRY_COMPARE(_templates->error(), QString("Effective user ID not available"));
        QVERIFY(!_templates->isLoading());
        // A load without an account does not throw either; it replaces the error with the login
        // message.
        awaitTask(_templates->loadTemplates());
        QCOMPARE(_templates->error(),
                 QString("User authentication required. Please log in and try again."));
        QVERIFY(_templates->templates().isEmpty());
        // Called mid-test to reset before the second case; the framework calls it again after the
        // test.
        cleanup();

        // A load of the user data that failed.
        const QString email = "no-account@example.com";
        // No users document is planted for this account, so its user data load fails and the
        // provider reports that failure.
        const QString uid = _backend.signUp(email, "a fine password");
        start(email, "a fine password");
        QTRY_COMPARE(_templates->error(), "Failed to load user data: Exception: User account not "
                                          "found in users collection (UID: " +
                                              uid + ").");
        QVERIFY(_templates->templates().isEmpty());
    }

    void aLoadWaitsForTheUserData()
    {
        _backend.signIn(_backend.ownerEmail(), _backend.ownerPassword());
        _userData = std::make_unique<UserDataProvider>(_backend.auth(), _backend.store());
        _templates = std::make_unique<TemplatesProvider>(_backend.store());
        auto userData = _userData->loadUserData();
        _templates->initialize(_userData.get());
        LogCapture log;
        // The user data load is still in flight here, so loadTemplates waits for it, logs that it
        // is waiting, and then answers with both templates.
        awaitTask(_templates->loadTemplates());
        QVERIFY(log.contains("TemplatesProvider: UserDataProvider is still loading, waiting..."));
        QCOMPARE(_templates->templates().size(), 2);
        // The user data task is awaited last, so it finishes before cleanup() resets the
        // providers.
        awaitTask(std::move(userData));
    }
};

QTEST_MAIN(TestTemplatesProvider)
#include "tst_templates_provider.moc"
