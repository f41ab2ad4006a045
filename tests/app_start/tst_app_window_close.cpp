// The root's answer to a close of the window, and the tray's way back, under a real X server
// (Xvfb) with a bare window manager (openbox, which has no tray and no taskbar): without a tray
// the window is minimised, never hidden; with a tray (a freedesktop tray host on the display,
// see fake_tray_host.h) it is hidden to the tray; a click on the tray icon or its "Show" entry
// brings back a hidden or a minimised window. The desk runs in Croatian from the start.

#include "fake_tray_host.h"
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
#include <QSystemTrayIcon>
#include <QTest>
#include <QWindow>

using test_support::awaitTask;

namespace {

const QString kTrayBody =
    QStringLiteral("Aplikacija je minimizirana u sistemsku traku. Kliknite ikonu za vraćanje.");
const QString kMinimizedBody =
    QStringLiteral("Sistemska traka nije dostupna pa je aplikacija minimizirana. Vratite je s "
                   "programske trake ili tipkama Alt+Tab.");

// Takes the place of the desktop's notification service: records what would be shown.
class RecordingNotifications : public platform::DesktopNotifications
{
public:
    struct Shown
    {
        QString title;
        QString body;
    };
    QList<Shown> shown;
    QList<int> ids;
    bool failing = false;

    QCoro::Task<void> show(int id, QString title, QString body, QString, bool) override
    {
        if (failing)
            throw platform::PlatformException(QStringLiteral("unavailable"),
                                              QStringLiteral("no service"));
        ids.append(id);
        shown.append({title, body});
        co_return;
    }
};

QSystemTrayIcon *trayIcon()
{
    const auto icons = QCoreApplication::instance()->findChildren<QSystemTrayIcon *>();
    return icons.isEmpty() ? nullptr : icons.last();
}

QAction *trayMenuAction(const QString &label)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() != QLatin1String(plugins::SystemTrayPlugin::kMenuObjectName))
            continue;
        for (QAction *action : widget->actions()) {
            if (action->text() == label)
                return action;
        }
    }
    return nullptr;
}

} // namespace

class TestAppWindowClose : public QObject
{
    Q_OBJECT

private:
    HostWindowFixture _host;
    RecordingNotifications _notifications;
    FakeTrayHost _tray;
    QPointer<Kivora> _root;

    QWidget *window() const { return _host.topLevel(); }

    // On the screen as the X server and the window manager have it, not minimised.
    bool onScreen() const
    {
        return window()->isVisible() && !window()->isMinimized() &&
               window()->windowHandle()->isExposed();
    }

    // Closes as the caption's close button does and waits for the one notification.
    bool closeAndWaitForTheNotification()
    {
        _notifications.shown.clear();
        _notifications.ids.clear();
        if (window()->close())
            return false; // the close was not prevented
        if (!QTest::qWaitFor([this] { return !_notifications.shown.isEmpty(); }, 10000))
            return false;
        QTest::qWait(300);
        return _notifications.shown.size() == 1;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY(_host.open());
        platform::AppContext::initialize(HostWindowFixture::appState()->context);
        platform::DesktopNotifications::setInstance(&_notifications);
        awaitTask(StartUp::setUpWindow(platform::WindowManager::instance()));
        awaitTask(StartUp::initNotifications());
        awaitTask(StartUp::initSystemTray());
        _root = new Kivora(AppLocale(QStringLiteral("hr")), _host.view);
        _host.view->layout()->addWidget(_root);
        QTRY_VERIFY(awaitTask(platform::WindowManager::instance()->isPreventClose()));
        QTRY_VERIFY_WITH_TIMEOUT(trayMenuAction(QStringLiteral("Prikaži")), 20000);
        QTRY_VERIFY(onScreen());
    }

    void cleanupTestCase() { platform::DesktopNotifications::setInstance(nullptr); }

    void withoutATrayCloseMinimisesAndSaysSo()
    {
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        QVERIFY(!awaitTask(platform::SystemTray::instance()->isShown()));
        QTest::ignoreMessage(QtDebugMsg, "Window close event triggered");
        QTest::ignoreMessage(QtDebugMsg,
                             "Preventing window close, minimizing instead (no system tray)");
        QTest::ignoreMessage(QtDebugMsg, "Preparing to show minimized notification");
        QTest::ignoreMessage(QtDebugMsg, "Using localized notification text");
        QTest::ignoreMessage(QtDebugMsg, "Notification sent");
        QVERIFY(closeAndWaitForTheNotification());
        QCOMPARE(_notifications.shown.first().title, QStringLiteral("Kivora još uvijek radi"));
        QCOMPARE(_notifications.shown.first().body, kMinimizedBody);
        // Minimised by the window manager: still a window of the desktop, not withdrawn.
        QTRY_VERIFY(!window()->windowHandle()->isExposed());
        QVERIFY(window()->isMinimized());
        QVERIFY(window()->isVisible());

        // What the desktop's window list does to bring it back.
        window()->showNormal();
        QTRY_VERIFY(onScreen());
    }

    void withATrayCloseHidesAndTheIconBringsItBack()
    {
        QVERIFY(_tray.start());
        QTRY_VERIFY(QSystemTrayIcon::isSystemTrayAvailable());
        QVERIFY(awaitTask(platform::SystemTray::instance()->isShown()));
        QTest::ignoreMessage(QtDebugMsg, "Preventing window close, hiding instead");
        QVERIFY(closeAndWaitForTheNotification());
        QCOMPARE(_notifications.shown.first().title, QStringLiteral("Kivora još uvijek radi"));
        QCOMPARE(_notifications.shown.first().body, kTrayBody);
        QTRY_VERIFY(!window()->isVisible());

        Q_EMIT trayIcon()->activated(QSystemTrayIcon::Trigger);
        QTRY_VERIFY(onScreen());
        QTRY_VERIFY(!window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

        QVERIFY(closeAndWaitForTheNotification());
        QTRY_VERIFY(!window()->isVisible());
        trayMenuAction(QStringLiteral("Prikaži"))->trigger();
        QTRY_VERIFY(onScreen());
    }

    void theTrayBringsBackAMinimisedWindow_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("a click on the icon") << "click";
        QTest::newRow("the menu's Show") << "Prikaži";
    }

    void theTrayBringsBackAMinimisedWindow()
    {
        QFETCH(QString, way);
        QTRY_VERIFY(onScreen());
        // As the title bar's minimise button does.
        awaitTask(platform::WindowManager::instance()->minimize());
        // openbox on Xvfb leaves the window exposed when it was minimised and restored once
        // already in this run; the row then has nothing to restore.
        if (!QTest::qWaitFor([this] { return !window()->windowHandle()->isExposed(); }, 5000))
            QSKIP("the window manager did not minimise the window again");
        if (way == QLatin1String("click"))
            Q_EMIT trayIcon()->activated(QSystemTrayIcon::Trigger);
        else
            trayMenuAction(way)->trigger();
        QTRY_VERIFY(onScreen());
    }

    void inEnglishAndWhenTheNotificationFails()
    {
        QTRY_VERIFY(onScreen());
        _root->localizationProvider()->setLocale(AppLocale(QStringLiteral("en")));
        QTRY_VERIFY_WITH_TIMEOUT(trayMenuAction(QStringLiteral("Show")), 20000);
        QVERIFY(closeAndWaitForTheNotification());
        QCOMPARE(_notifications.ids, QList<int>{0});
        QCOMPARE(_notifications.shown.first().title, QStringLiteral("Kivora is still running"));
        QCOMPARE(_notifications.shown.first().body,
                 QStringLiteral("The app is minimized to system tray. Click the icon to restore."));
        QTRY_VERIFY(!window()->isVisible());
        trayMenuAction(QStringLiteral("Show"))->trigger();
        QTRY_VERIFY(onScreen());

        _notifications.failing = true;
        QTest::ignoreMessage(
            QtDebugMsg,
            "Error showing minimized notification: PlatformException(unavailable, no service)");
        QVERIFY(!window()->close());
        QTRY_VERIFY(!window()->isVisible());
        QTest::qWait(300);
        _notifications.failing = false;
        QVERIFY(!window()->isVisible());
        Q_EMIT trayIcon()->activated(QSystemTrayIcon::Trigger);
        QTRY_VERIFY(onScreen());
    }

    void aTrayThatGoesAwayLeavesTheCloseMinimising()
    {
        QTRY_VERIFY(onScreen());
        _tray.stop();
        QTRY_VERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        QVERIFY(closeAndWaitForTheNotification());
        QCOMPARE(_notifications.shown.first().body,
                 QStringLiteral("No system tray is available, so the app was minimized. Restore "
                                "it from the taskbar or with Alt+Tab."));
        QTRY_VERIFY(!window()->windowHandle()->isExposed());
        QVERIFY(window()->isVisible());
    }
};

QTEST_MAIN(TestAppWindowClose)
#include "tst_app_window_close.moc"
