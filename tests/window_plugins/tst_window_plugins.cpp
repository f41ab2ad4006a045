/*
 * Exercises each host plug-in through the real host window, mostly via the client classes that
 * talk over the messenger's channels and sometimes by calling a channel directly with hand-built
 * arguments. Each test gets a freshly opened host and window manager from init, because several
 * tests close or destroy the window. cleanup drops the manager before the window and then waits
 * for any tray icon to go away, so no icon left behind can be picked up by the next test's
 * lookups. Results are read back from the Qt widgets, the tray icon and its menu, and from the
 * codes carried by PlatformException.
 */
#include "host_window_fixture.h"
#include "platform/channel_call.h"
#include "platform/platform_exception.h"
#include "platform/screen_retriever.h"
#include "platform/system_tray.h"
#include "platform/url_launcher.h"
#include "platform/window_effects.h"
#include "platform/window_manager.h"
#include "plugins/system_tray/system_tray_plugin.h"
#include "tests/backend/await_task.h"
#include "tests/support/fake_url_opener.h"

#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

using test_support::awaitTask;

namespace {

// The tray icon is found as a child of the application object; with more than one, the last found
// is taken as the newest.
QSystemTrayIcon *trayIcon()
{
    const auto icons = QCoreApplication::instance()->findChildren<QSystemTrayIcon *>();
    return icons.isEmpty() ? nullptr : icons.last();
}

// The tray plug-in names its menu with kMenuObjectName, so it is found by that name among the
// top-level widgets; a widget with the name that is not a QMenu yields null.
QMenu *trayMenu()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String(plugins::SystemTrayPlugin::kMenuObjectName))
            return qobject_cast<QMenu *>(widget);
    }
    return nullptr;
}

// Returns the thrown PlatformException's code, or an empty string when the call completes.
QString platformCode(const std::function<void()> &call)
{
    try {
        call();
    } catch (const platform::PlatformException &error) {
        return error.code();
    }
    return QString();
}

} // namespace

class TestWindowPlugins : public QObject
{
    Q_OBJECT

private:
    HostWindowFixture _host;
    std::unique_ptr<platform::WindowManager> _windowManager;

private Q_SLOTS:
    // A new host for every test: tests that close or destroy the window would otherwise leave the
    // next one without a window.
    void init()
    {
        QVERIFY(_host.open());
        _windowManager = std::make_unique<platform::WindowManager>(_host.messenger());
        awaitTask(_windowManager->ensureInitialized());
    }

    void cleanup()
    {
        // The manager goes first so nothing is left talking to a host that is already gone.
        _windowManager.reset();
        _host.window.reset();
        // The tray icon may be removed some time after the host goes, so this waits for it rather
        // than checking once.
        QTRY_VERIFY(!trayIcon());
    }

    void sizePositionAndMinimumSize()
    {
        QWidget *window = _host.topLevel();
        QCOMPARE(awaitTask(_windowManager->getSize()), QSizeF(window->size()));
        awaitTask(_windowManager->waitUntilReadyToShow());

        awaitTask(_windowManager->setSize(QSizeF(900.4, 700.6)));
        // Fractional sizes are rounded to the nearest pixel: 900.4 gives 900 and 700.6 gives 701.
        QCOMPARE(window->size(), QSize(900, 701));
        awaitTask(_windowManager->setPosition(QPointF(40, 30)));
        QCOMPARE(awaitTask(_windowManager->getBounds()).topLeft(), QPointF(40, 30));

        awaitTask(_windowManager->setMinimumSize(QSizeF(1024, 768)));
        QCOMPARE(window->minimumSize(), QSize(1024, 768));
        awaitTask(_windowManager->setSize(QSizeF(800, 600)));
        // A size below the minimum is raised to it: 800 by 600 asked for, 1024 by 768 kept.
        QCOMPARE(window->size(), QSize(1024, 768));

        // Not resizable pins the size; resizable again keeps the minimum.
        awaitTask(_windowManager->setResizable(false));
        QCOMPARE(window->minimumSize(), window->maximumSize());
        awaitTask(_windowManager->setResizable(true));
        QCOMPARE(window->minimumSize(), QSize(1024, 768));
        // Turning resizing back on restores the earlier minimum and lifts the maximum to Qt's
        // unbounded value.
        QCOMPARE(window->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    }

    void centresOnTheWindowsOwnDisplay()
    {
        QWidget *window = _host.topLevel();
        awaitTask(_windowManager->setSize(QSizeF(600, 400)));
        QScreen *screen = QGuiApplication::primaryScreen();
        // The pointer is put on the primary screen so that screen is the one the window is centred
        // on.
        QCursor::setPos(screen->geometry().center());
        awaitTask(_windowManager->center());
        const QPoint expected = screen->availableGeometry().center();
        // Rounding the centre of an odd-sized area can move it by a pixel on each axis, hence the
        // tolerance of two.
        QVERIFY2((window->frameGeometry().center() - expected).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("frame centre %1,%2")
                                .arg(window->frameGeometry().center().x())
                                .arg(window->frameGeometry().center().y())));
    }

    void titleBarFlagsAndStates()
    {
        QWidget *window = _host.topLevel();
        awaitTask(_windowManager->setTitleBarStyle(platform::TitleBarStyle::Hidden, true));
        // Changing window flags in Qt hides a shown widget, so visibility is checked again after
        // each change.
        QVERIFY(window->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(window->isVisible());

        awaitTask(_windowManager->setAlwaysOnTop(true));
        QVERIFY(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        awaitTask(_windowManager->setAlwaysOnTop(false));
        QVERIFY(!window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(window->isVisible());
        awaitTask(_windowManager->setSkipTaskbar(false));
        QVERIFY(!window->windowFlags().testFlag(Qt::Tool));

        awaitTask(_windowManager->hide());
        QVERIFY(!awaitTask(_windowManager->isVisible()));
        awaitTask(_windowManager->show());
        awaitTask(_windowManager->focus());
        QVERIFY(awaitTask(_windowManager->isVisible()));

        awaitTask(_windowManager->maximize());
        QVERIFY(awaitTask(_windowManager->isMaximized()));
        awaitTask(_windowManager->unmaximize());
        QVERIFY(!awaitTask(_windowManager->isMaximized()));
        awaitTask(_windowManager->minimize());
        QVERIFY(awaitTask(_windowManager->isMinimized()));
        awaitTask(_windowManager->restore());
        QVERIFY(!awaitTask(_windowManager->isMinimized()));
        QVERIFY(window->isVisible());
        // With no button held this only shows the call completes without an error.
        awaitTask(_windowManager->startDragging());
    }

    void badArgumentsAreRefusedWithoutHarm()
    {
        const engine::MethodChannel channel(_host.messenger(), platform::WindowManager::kChannel);
        const QSize before = _host.topLevel()->size();
        QCOMPARE(platformCode([&] {
                     // A string where a number belongs is refused as invalid_argument before
                     // anything is changed.
                     awaitTask(platform::callPlugin(channel, "setSize",
                                                    engine::EncodableMap{{"width", "wide"}}));
                 }),
                 QStringLiteral("invalid_argument"));
        QCOMPARE(platformCode([&] {
                     awaitTask(
                         platform::callPlugin(channel, "setTitleBarStyle",
                                              engine::EncodableMap{{"titleBarStyle", "glass"}}));
                 }),
                 QStringLiteral("invalid_argument"));
        // A method the plug-in does not handle comes back as unimplemented rather than a silent
        // success.
        QCOMPARE(platformCode([&] { awaitTask(platform::callPlugin(channel, "setFullScreen")); }),
                 QStringLiteral("unimplemented"));
        // None of the refused calls may have touched the window.
        QCOMPARE(_host.topLevel()->size(), before);
    }

    void preventCloseTurnsACloseIntoTheEvent()
    {
        QWidget *window = _host.topLevel();
        QSignalSpy closes(_windowManager.get(), &platform::WindowManager::closeRequested);
        QVERIFY(!awaitTask(_windowManager->isPreventClose()));
        awaitTask(_windowManager->setPreventClose(true));
        QVERIFY(awaitTask(_windowManager->isPreventClose()));
        // Hiding the window instead must not end the program either.
        QVERIFY(!QGuiApplication::quitOnLastWindowClosed());

        // The caption's close button and the application's own close request alike.
        QVERIFY(!window->close());
        // close() returns false because the close event was ignored, and the request comes back as
        // exactly one closeRequested signal.
        QTRY_COMPARE(closes.count(), 1);
        awaitTask(_windowManager->close());
        QTRY_COMPARE(closes.count(), 2);
        // The pause gives any duplicate signal a chance to arrive before the count is checked
        // again.
        QTest::qWait(100);
        QCOMPARE(closes.count(), 2);
        QVERIFY(_host.topLevel());
        QVERIFY(_host.topLevel()->isVisible());

        // With prevent-close off a close request closes the window, and the host with it.
        awaitTask(_windowManager->setPreventClose(false));
        awaitTask(_windowManager->close());
        QTRY_VERIFY(!_host.topLevel());
        // A close that goes through emits no closeRequested; the count stays at the two prevented
        // ones.
        QCOMPARE(closes.count(), 2);
    }

    void destroyEndsTheHostDespitePreventClose()
    {
        QSignalSpy closes(_windowManager.get(), &platform::WindowManager::closeRequested);
        awaitTask(_windowManager->setPreventClose(true));
        awaitTask(_windowManager->destroy());
        QTRY_VERIFY(!_host.topLevel());
        // The engine shut down with the window: its view is gone.
        QTRY_VERIFY(!_host.view);
        QCOMPARE(closes.count(), 0);
    }

    void trayMenuAndEvents()
    {
        platform::SystemTray tray(_host.messenger());
        // Before initialisation there is no tray, so every tray call fails with no_tray.
        QCOMPARE(platformCode([&] { awaitTask(tray.popUpContextMenu()); }),
                 QStringLiteral("no_tray"));

        // An unreadable icon file still gives a visible icon.
        awaitTask(
            tray.initSystemTray(QStringLiteral("Kivora"), QStringLiteral("/nonexistent/icon.ico")));
        QSystemTrayIcon *icon = trayIcon();
        QVERIFY(icon);
        QVERIFY(icon->isVisible());
        QVERIFY(!icon->icon().isNull());
        QCOMPARE(icon->toolTip(), QStringLiteral("Kivora"));
        // The icon carries the client's tray id as a property, linking the Qt object to the client
        // that made it.
        QCOMPARE(icon->property("trayId").toString(), tray.trayId());
        QVERIFY(!tray.trayId().isEmpty());

        QStringList chosen;
        // Each entry is a label, whether it is enabled, and the callback run when it is chosen;
        // Exit is added disabled.
        awaitTask(
            tray.setContextMenu({{QStringLiteral("Show"), true, [&] { chosen << "show"; }},
                                 {QStringLiteral("Exit"), false, [&] { chosen << "exit"; }}}));
        QMenu *menu = trayMenu();
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 2);
        QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("Show"));
        QVERIFY(menu->actions().at(0)->isEnabled());
        QVERIFY(!menu->actions().at(1)->isEnabled());
        menu->actions().at(0)->trigger();
        QTRY_COMPARE(chosen, QStringList{QStringLiteral("show")});

        // A new menu replaces the old one and its callbacks.
        awaitTask(
            tray.setContextMenu({{QStringLiteral("Prikaži"), true, [&] { chosen << "prikazi"; }}}));
        // Replacing the menu builds a new QMenu object instead of refilling the old one.
        QTRY_VERIFY(trayMenu() && trayMenu() != menu);
        QCOMPARE(tray.menuLabels(), QStringList{QStringLiteral("Prikaži")});
        trayMenu()->actions().at(0)->trigger();
        QTRY_COMPARE(chosen.size(), 2);
        QCOMPARE(chosen.last(), QStringLiteral("prikazi"));

        QSignalSpy events(&tray, &platform::SystemTray::trayEvent);
        // Emitting activated stands in for a user's clicks: Trigger becomes click and Context
        // becomes right-click.
        Q_EMIT icon->activated(QSystemTrayIcon::Trigger);
        Q_EMIT icon->activated(QSystemTrayIcon::Context);
        QTRY_COMPARE(events.count(), 2);
        QCOMPARE(events.at(0).at(0).toString(), QStringLiteral("click"));
        QCOMPARE(events.at(1).at(0).toString(), QStringLiteral("right-click"));

        awaitTask(tray.popUpContextMenu());
        QTRY_VERIFY(trayMenu() && trayMenu()->isVisible());
        trayMenu()->close();

        // Destroying removes the icon and its menu at once, checked without waiting, and later
        // calls fail as before initialisation.
        awaitTask(tray.destroy());
        QVERIFY(!trayIcon());
        QVERIFY(!trayMenu());
        QCOMPARE(platformCode([&] { awaitTask(tray.setContextMenu({})); }),
                 QStringLiteral("no_tray"));
    }

    void timeBasedTrayIdsAreVersionOne()
    {
        // Two ids made in a row must differ, and each must parse as a version one UUID of the DCE
        // variant.
        const QString first = platform::SystemTray::timeBasedUuid();
        const QString second = platform::SystemTray::timeBasedUuid();
        QVERIFY(first != second);
        const QUuid uuid(first);
        QVERIFY(!uuid.isNull());
        QCOMPARE(uuid.version(), QUuid::Time);
        QCOMPARE(uuid.variant(), QUuid::DCE);
    }

    void urlLauncherOpensOnlyWebMailAndPhoneAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        // Only http, https, mailto and tel are allowed, the scheme in any case; a web address
        // without a host is refused as well.
        QTest::newRow("https") << "https://kivora.io/app/register?x=1" << true;
        QTest::newRow("http") << "http://127.0.0.1:8787/app/register" << true;
        QTest::newRow("mailto") << "mailto:desk@example.com" << true;
        QTest::newRow("tel") << "tel:+385123456" << true;
        QTest::newRow("upper-case scheme") << "HTTPS://kivora.io/" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("custom scheme") << "kivora-settings://open" << false;
        QTest::newRow("ftp") << "ftp://example.com/x" << false;
        QTest::newRow("web without host") << "https:///path" << false;
        QTest::newRow("relative") << "/usr/bin/xterm" << false;
        QTest::newRow("empty") << "" << false;
    }

    void urlLauncherOpensOnlyWebMailAndPhoneAddresses()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        FakeUrlOpener opener;

        // The host refuses on its own, whatever the application sends.
        const engine::MethodChannel channel(_host.messenger(), platform::UrlLauncher::kChannel);
        // The same arguments go to both canLaunch and launch on the raw channel, so the host's own
        // check is tested apart from the client's.
        const engine::EncodableValue arguments = engine::EncodableMap{{"url", url.toStdString()}};
        QCOMPARE(
            platform::boolValue(awaitTask(platform::callPlugin(channel, "canLaunch", arguments))),
            allowed);
        if (allowed) {
            QVERIFY(
                platform::boolValue(awaitTask(platform::callPlugin(channel, "launch", arguments))));
            // The opener receives the address in QUrl's encoded form, not the text as given.
            QCOMPARE(opener.opened(), QStringList{QString::fromUtf8(QUrl(url).toEncoded())});
        } else {
            QCOMPARE(platformCode(
                         [&] { awaitTask(platform::callPlugin(channel, "launch", arguments)); }),
                     QStringLiteral("refused"));
        }

        // The client refuses before asking.
        platform::UrlLauncher launcher(_host.messenger());
        QCOMPARE(awaitTask(launcher.canLaunchUrl(QUrl(url))), allowed);
        if (!allowed) {
            QCOMPARE(platformCode([&] { awaitTask(launcher.launchUrl(QUrl(url))); }),
                     QStringLiteral("refused"));
            // A refused address never reaches the opener from either side.
            QVERIFY(opener.opened().isEmpty());
        }
    }

    // The opener's failure is the launch's: no browser set up, or no opener at all.
    void urlLauncherReportsAnOpenerThatFails()
    {
        FakeUrlOpener opener;
        platform::UrlLauncher launcher(_host.messenger());
        const QUrl address(QStringLiteral("https://kivora.io/app/register"));
        // With the opener exiting with code 3 the address is still handed over, but the launch
        // reports false.
        opener.setExitCode(3);
        QVERIFY(awaitTask(launcher.canLaunchUrl(address)));
        QVERIFY(!awaitTask(launcher.launchUrl(address)));
        QCOMPARE(opener.opened(), QStringList{address.toString()});

        opener.removeFromPath();
        QVERIFY(!awaitTask(launcher.canLaunchUrl(address)));
        QVERIFY(!awaitTask(launcher.launchUrl(address)));
        // With no opener on the path even canLaunch says no, and the count stays at the one
        // earlier launch.
        QCOMPARE(opener.opened().size(), 1);
    }

    void screenRetrieverReportsTheDisplays()
    {
        platform::ScreenRetriever screens(_host.messenger());
        QScreen *primary = QGuiApplication::primaryScreen();
        const platform::Display display = awaitTask(screens.getPrimaryDisplay());
        QCOMPARE(display.id, primary->name());
        QCOMPARE(display.size, QSizeF(primary->geometry().size()));
        QCOMPARE(display.visibleRect(), QRectF(primary->availableGeometry()));
        QCOMPARE(display.scaleFactor, primary->devicePixelRatio());
        QCOMPARE(awaitTask(screens.getAllDisplays()).size(), QGuiApplication::screens().size());
        QCursor::setPos(12, 34);
        // The expected point is read back from QCursor rather than taken as 12,34, since the
        // position may be clamped to a screen.
        QCOMPARE(awaitTask(screens.getCursorScreenPoint()), QPointF(QCursor::pos()));
    }

    void windowEffectsOnlyInitialise()
    {
        // Initialising the effects plug-in succeeds; any effect request after it is unimplemented.
        awaitTask(platform::WindowEffects::initialize(_host.messenger()));
        const engine::MethodChannel channel(_host.messenger(), platform::WindowEffects::kChannel);
        QCOMPARE(platformCode([&] { awaitTask(platform::callPlugin(channel, "setEffect")); }),
                 QStringLiteral("unimplemented"));
    }
};

// QTEST_MAIN creates a QApplication here, which the widgets, the tray icon and its menu need.
QTEST_MAIN(TestWindowPlugins)
#include "tst_window_plugins.moc"
