// A start-up that fails before the root runs (here: the backend options name no project id), in
// the host's real window with its plug-ins: the failure is shown in the window, in the language
// chosen at start (Croatian: the system's, set by the test's environment), closes are not
// prevented, and the window closes.

#include "host_window_fixture.h"
#include "main/main.h"
#include "main/start_failure_view.h"
#include "platform/app_context.h"
#include "platform/window_manager.h"
#include "tests/backend/await_task.h"
#include "toolkit/button.h"

#include <QDir>
#include <QLayout>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <QTemporaryDir>

using test_support::awaitTask;

class TestAppStartFailure : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir _home;
    HostWindowFixture _host;

private Q_SLOTS:
    void initTestCase()
    {
        // No stored language: the system's (hr_HR) is chosen. No project id: the backend fails.
        qputenv("KIVORA_PREFERENCES_FILE", _home.filePath("preferences.json").toUtf8());
        qputenv("KIVORA_BACKEND_PROJECT_ID", QByteArray(""));
        QVERIFY(_host.open());
        platform::AppContext::initialize(HostWindowFixture::appState()->context);
    }

    void failureTexts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("close");
        QTest::newRow("en") << "en"
                            << "Kivora could not start"
                            << "Close";
        QTest::newRow("hr") << "hr"
                            << "Kivora se nije mogla pokrenuti"
                            << "Zatvori";
    }
    void failureTexts()
    {
        QFETCH(QString, language);
        QFETCH(QString, title);
        QFETCH(QString, close);
        const StartFailureView view(AppLocale(language), QStringLiteral("the reason"));
        QCOMPARE(view.title(), title);
        QCOMPARE(view.closeButton()->text(), close);
        QCOMPARE(view.failure(), QStringLiteral("the reason"));
    }

    // Last: it ends the host.
    void failedStartIsShownAndTheWindowCloses()
    {
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^Start-up failed: .*project id")));
        awaitTask(runMain());
        QWidget *window = _host.topLevel();
        QVERIFY(window);
        const auto *failure = _host.view->findChild<StartFailureView *>();
        QVERIFY(failure);
        QCOMPARE(failure->title(), QStringLiteral("Kivora se nije mogla pokrenuti"));
        QVERIFY2(failure->failure().contains(QStringLiteral("project id")),
                 qPrintable(failure->failure()));

        // The window set-up runs on beside the failure; closes stay allowed through it.
        QTRY_COMPARE(window->minimumSize(), QSize(1024, 768));
        QTRY_VERIFY(window->isVisible());
        QTest::qWait(300);
        QVERIFY(failure->isVisible());
        QVERIFY(!awaitTask(platform::WindowManager::instance()->isPreventClose()));
        QVERIFY(QCoreApplication::instance()->findChildren<QSystemTrayIcon *>().isEmpty());
        // For review: the window as the user sees it.
        QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
        window->grab().save(QStringLiteral(SCREENSHOT_DIR "/start_failure_hr.png"));

        failure->closeButton()->click();
        QTRY_VERIFY(!_host.topLevel());
    }
};

QTEST_MAIN(TestAppStartFailure)
#include "tst_app_start_failure.moc"
