// The window set-up on a desktop of two screens side by side (the offscreen platform's
// configuration two_screens.json): the window is centred on its own screen, not the one under
// the pointer, with its final size (after the minimum size grew it).

#include "host_window_fixture.h"
#include "main/start_up.h"
#include "platform/app_context.h"
#include "platform/window_manager.h"
#include "tests/backend/await_task.h"

#include <QGuiApplication>
#include <QScreen>

using test_support::awaitTask;

namespace {

// First screen with that name, or null if none; the names come from the two-screen configuration.
QScreen *screenNamed(const QString &name)
{
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen->name() == name)
            return screen;
    }
    return nullptr;
}

} // namespace

class TestAppStartScreens : public QObject
{
    Q_OBJECT

private:
    HostWindowFixture _host;

private Q_SLOTS:
    void initTestCase()
    {
        // The rows below need exactly two screens, left and right; with any other count the whole
        // case stops here.
        QCOMPARE(QGuiApplication::screens().size(), 2);
        QVERIFY(_host.open());
        platform::AppContext::initialize(HostWindowFixture::appState()->context);
    }

    void centresOnItsOwnScreen_data()
    {
        // Each row puts the window on one screen and the pointer on the other, so centring on the
        // pointer's screen would fail.
        QTest::addColumn<QString>("windowOn");
        QTest::addColumn<QString>("pointerOn");
        QTest::newRow("window right, pointer left") << "right"
                                                    << "left";
        QTest::newRow("window left, pointer right") << "left"
                                                    << "right";
    }
    void centresOnItsOwnScreen()
    {
        QFETCH(QString, windowOn);
        QFETCH(QString, pointerOn);
        QScreen *own = screenNamed(windowOn);
        QScreen *pointer = screenNamed(pointerOn);
        QVERIFY(own && pointer);
        QWidget *window = _host.topLevel();
        platform::WindowManager *manager = platform::WindowManager::instance();
        // Forty pixels inside the screen's top-left corner, so the window's own screen is
        // unambiguous before centring.
        awaitTask(manager->setPosition(QPointF(own->geometry().topLeft() + QPoint(40, 40))));
        QCursor::setPos(pointer->geometry().center());

        awaitTask(manager->center());
        // Compared with the own screen's available area, not its full geometry, within 2 pixels
        // for rounding.
        QVERIFY2((window->frameGeometry().center() - own->availableGeometry().center())
                         .manhattanLength() <= 2,
                 qPrintable(QStringLiteral("%1,%2").arg(window->x()).arg(window->y())));
    }

    // Runs the set-up last: the sizes above are the host's own.
    void setUpCentresWithTheFinalSize()
    {
        QScreen *right = screenNamed(QStringLiteral("right"));
        QWidget *window = _host.topLevel();
        platform::WindowManager *manager = platform::WindowManager::instance();
        awaitTask(manager->setPosition(QPointF(right->geometry().topLeft() + QPoint(40, 40))));
        // As above, the pointer sits on the screen the window is not on.
        QCursor::setPos(screenNamed(QStringLiteral("left"))->geometry().center());

        awaitTask(StartUp::setUpWindow(manager));
        // The height is checked only against the minimum, since the final size depends on the
        // screen; the centre must still land on the right screen's available area.
        QCOMPARE(window->minimumSize(), QSize(1024, 768));
        QVERIFY(window->height() >= 768);
        QVERIFY2((window->frameGeometry().center() - right->availableGeometry().center())
                         .manhattanLength() <= 2,
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(window->x())
                                .arg(window->y())
                                .arg(window->width())
                                .arg(window->height())));
    }
};

QTEST_MAIN(TestAppStartScreens)
#include "tst_app_start_screens.moc"
