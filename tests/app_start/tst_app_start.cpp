/*
 * Runs Kivora's start-up steps one at a time in a single host window and checks what each leaves
 * behind: the language choice, the window's size, flags and position, and the tray menu before and
 * after the root runs. The slots run in the order written and share state. initTestCase swaps in
 * RecordingNotifications, the tray test creates the root that the next two slots use, and the last
 * slot ends the program through the tray's exit entry.
 */
#include "host_window_fixture.h"
#include "l10n/localization_provider.h"
#include "main/kivora.h"
#include "main/start_up.h"
#include "platform/app_context.h"
#include "platform/desktop_notifications.h"
#include "platform/platform_exception.h"
#include "platform/system_tray.h"
#include "platform/window_manager.h"
#include "plugins/system_tray/system_tray_plugin.h"
#include "tests/backend/await_task.h"

#include <QGuiApplication>
#include <QLayout>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>

using test_support::awaitTask;

namespace {

// Takes the place of the desktop's notification service: records what would be shown.
class RecordingNotifications : public platform::DesktopNotifications
{
public:
    struct Shown
    {
        int id;
        QString title;
        QString body;
    };
    QList<Shown> shown;
    bool failing = false;

    // With failing set it throws as an unavailable service would, before recording anything;
    // otherwise it appends the call and finishes at once.
    QCoro::Task<void> show(int id, QString title, QString body, QString, bool) override
    {
        if (failing)
            throw platform::PlatformException(QStringLiteral("unavailable"),
                                              QStringLiteral("no service"));
        shown.append({id, title, body});
        co_return;
    }
};

// A function-local static, because the message handler is a plain function pointer and cannot
// capture; callers clear it before each capture.
QStringList &printed()
{
    static QStringList lines;
    return lines;
}

// Keeps only the text of each message, whatever its type, so a test can compare the exact lines
// printed.
void recordMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    printed() << message;
}

// The last QSystemTrayIcon child of the application object, or null once the tray has gone.
QSystemTrayIcon *trayIcon()
{
    const auto icons = QCoreApplication::instance()->findChildren<QSystemTrayIcon *>();
    return icons.isEmpty() ? nullptr : icons.last();
}

// Finds the top-level widget named as the tray plug-in's menu and gives its action texts in order;
// an empty list if no such widget exists.
QStringList hostMenuLabels()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String(plugins::SystemTrayPlugin::kMenuObjectName)) {
            QStringList labels;
            for (QAction *action : widget->actions())
                labels << action->text();
            return labels;
        }
    }
    return {};
}

// The same search as hostMenuLabels, returning the first action whose text matches exactly, or
// null.
QAction *hostMenuAction(const QString &label)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String(plugins::SystemTrayPlugin::kMenuObjectName)) {
            for (QAction *action : widget->actions()) {
                if (action->text() == label)
                    return action;
            }
        }
    }
    return nullptr;
}

} // namespace

// One host window for the whole run: the process-wide clients bind to the first engine.
class TestAppStart : public QObject
{
    Q_OBJECT

private:
    HostWindowFixture _host;
    RecordingNotifications _notifications;
    // A QPointer, so it reads as null if the root is deleted.
    QPointer<Kivora> _root;
    // Taken before windowSetUp resizes the window; the expected size is derived from it.
    QSize _sizeBeforeSetUp;

private Q_SLOTS:
    // The host must be open before AppContext takes its context, and the recording service must be
    // in place before any start-up step looks for one.
    void initTestCase()
    {
        QVERIFY(_host.open());
        platform::AppContext::initialize(HostWindowFixture::appState()->context);
        platform::DesktopNotifications::setInstance(&_notifications);
        _sizeBeforeSetUp = _host.topLevel()->size();
    }

    void cleanupTestCase() { platform::DesktopNotifications::setInstance(nullptr); }

    void languageChoice_data()
    {
        QTest::addColumn<QVariant>("preference");
        QTest::addColumn<QString>("systemLocale");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("detectedLine");
        // A stored hr or en is used as is with no detected-locale line; a stored de, or none,
        // falls to the system's language where supported, else en, and prints the line.
        QTest::newRow("hr on a German system") << QVariant("hr") << "de_DE"
                                               << "hr" << false;
        QTest::newRow("en on a Croatian system") << QVariant("en") << "hr_HR"
                                                 << "en" << false;
        QTest::newRow("de: the system language") << QVariant("de") << "hr_HR"
                                                 << "hr" << true;
        QTest::newRow("de on an English system") << QVariant("de") << "en_US"
                                                 << "en" << true;
        QTest::newRow("absent on en_US") << QVariant() << "en_US"
                                         << "en" << true;
        QTest::newRow("absent on de_DE") << QVariant() << "de_DE"
                                         << "en" << true;
        QTest::newRow("absent on the C locale") << QVariant() << "C"
                                                << "en" << true;
        QTest::newRow("a country in the preference") << QVariant("hr_HR") << "en_US"
                                                     << "hr" << false;
    }

    void languageChoice()
    {
        QFETCH(QVariant, preference);
        QFETCH(QString, systemLocale);
        QFETCH(QString, chosen);
        QFETCH(bool, detectedLine);
        const std::optional<QString> stored =
            preference.isValid() ? std::optional<QString>(preference.toString()) : std::nullopt;
        printed().clear();
        // Installed only around chooseLanguage, so only its messages are captured, and restored
        // before any QCOMPARE can return early.
        const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
        const AppLocale language = StartUp::chooseLanguage(stored, systemLocale);
        qInstallMessageHandler(previous);
        QCOMPARE(language.name(), chosen);
        // For example, hr_HR gives "Detected system locale: hr_HR (using code: hr)", and C, having
        // no underscore, gives the code C.
        const QString line = "Detected system locale: " + systemLocale +
                             " (using code: " + systemLocale.section('_', 0, 0) + ")";
        QCOMPARE(printed(), detectedLine ? QStringList{line} : QStringList());
        QVERIFY(LocalizationProvider::supportedLocales().contains(language));
    }

    void windowSetUp()
    {
        QCursor::setPos(QGuiApplication::primaryScreen()->geometry().center());
        awaitTask(StartUp::setUpWindow(platform::WindowManager::instance()));
        QWidget *window = _host.topLevel();
        // Ninety percent of the size before set-up, rounded, but not below the start-up minimums:
        // a 1600 by 1000 host expects 1440 by 900 if both clear them.
        const int expectedWidth =
            std::max(qRound(_sizeBeforeSetUp.width() * 0.9), StartUp::kMinimumWidth);
        const int expectedHeight =
            std::max(qRound(_sizeBeforeSetUp.height() * 0.9), StartUp::kMinimumHeight);
        QCOMPARE(window->size(), QSize(expectedWidth, expectedHeight));
        QCOMPARE(window->minimumSize(), QSize(1024, 768));
        QVERIFY(window->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(window->isVisible());
        // Closes are prevented only once the root runs.
        QVERIFY(!awaitTask(platform::WindowManager::instance()->isPreventClose()));
        // Centred on its screen with its final size, after the minimum size grew it.
        const QPoint centre = window->screen()->availableGeometry().center();
        // Within 2 pixels of the available area's centre, allowing for rounding; the message gives
        // the position on failure.
        QVERIFY2((window->frameGeometry().center() - centre).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("%1,%2").arg(window->x()).arg(window->y())));
        // Never smaller than 1024 by 768.
        window->resize(640, 480);
        QCOMPARE(window->size(), QSize(1024, 768));
    }

    void trayStartsInEnglishAndTakesTheLanguageAfterTwoSeconds()
    {
        // Notifications are set up before the tray; the identity they register is read back from
        // the recording service.
        awaitTask(StartUp::initNotifications());
        QCOMPARE(_notifications.identity().appName, QStringLiteral("Kivora"));
        QCOMPARE(_notifications.identity().appUserModelId, QStringLiteral("Update.Kivora.Io"));
        awaitTask(StartUp::initSystemTray());
        QVERIFY(trayIcon());
        QCOMPARE(trayIcon()->toolTip(), QStringLiteral("Kivora"));
        QCOMPARE(hostMenuLabels(), (QStringList{"Show", "Exit"}));

        _root = new Kivora(AppLocale(QStringLiteral("hr")), _host.view);
        _host.view->layout()->addWidget(_root);
        // Prevent-close turns on only once the root runs, so this waits for the root.
        QTRY_VERIFY(awaitTask(platform::WindowManager::instance()->isPreventClose()));
        QCOMPARE(_root->localizationProvider()->locale().name(), QStringLiteral("hr"));
        // Half a second in, the menu must still be English; the Croatian labels are then awaited
        // with a 20-second limit.
        QTest::qWait(500);
        QCOMPARE(hostMenuLabels(), (QStringList{"Show", "Exit"}));
        QTRY_COMPARE_WITH_TIMEOUT(hostMenuLabels(), (QStringList{"Prikaži", "Izađi"}), 20000);
    }

    void trayMenuFollowsTheLanguage()
    {
        QVERIFY(_root);
        _root->localizationProvider()->setLocale(AppLocale(QStringLiteral("en")));
        QTRY_COMPARE_WITH_TIMEOUT(hostMenuLabels(), (QStringList{"Show", "Exit"}), 20000);
        _root->localizationProvider()->setLocale(AppLocale(QStringLiteral("hr")));
        QTRY_COMPARE_WITH_TIMEOUT(hostMenuLabels(), (QStringList{"Prikaži", "Izađi"}), 20000);
    }

    // The close itself, with and without a tray, is tst_app_window_close's (under Xvfb).

    // Last: it ends the host.
    void trayExitEndsTheProgramDespitePreventClose()
    {
        QVERIFY(awaitTask(platform::WindowManager::instance()->isPreventClose()));
        _notifications.shown.clear();
        // The previous slot left the language Croatian, so the exit entry carries its Croatian
        // label.
        QAction *exit = hostMenuAction(QStringLiteral("Izađi"));
        QVERIFY(exit);
        exit->trigger();
        // Exit must end the window and remove the tray icon although closes are prevented, with no
        // notification shown.
        QTRY_VERIFY(!_host.topLevel());
        QTRY_VERIFY(!trayIcon());
        QCOMPARE(_notifications.shown.size(), 0);
    }
};

QTEST_MAIN(TestAppStart)
#include "tst_app_start.moc"
