/*
 * Checks InfoBarHost and InfoBar inside a shown window. InfoBarHost::display finds or creates the
 * window's host from any visible widget, stacks the bars there, and removes each one after its
 * timeout or on closeRequested. Null or hidden contexts show nothing, and bars raised from inside
 * a ContentDialog belong to the window and stay above dialogs. The last case checks an InfoBar
 * built directly, with its severity colours and escaped text.
 */
#include "toolkit/content_dialog.h"
#include "toolkit/coro.h"
#include "toolkit/info_bar_host.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QtTest>

using namespace std::chrono_literals;
using toolkit::InfoBar;
using toolkit::InfoBarHost;
using toolkit::InfoSeverity;

class TestInfoBar : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<QWidget> _window;
    QLabel *_screen = nullptr;

    // Null until some display call has created a host for this window.
    InfoBarHost *host() { return InfoBarHost::find(_window.get()); }
    // Counts zero when no host exists yet.
    int shown() { return host() ? static_cast<int>(host()->bars().size()) : 0; }

private Q_SLOTS:
    void init()
    {
        _window = std::make_unique<QWidget>();
        _screen = new QLabel("screen");
        (new QVBoxLayout(_window.get()))->addWidget(_screen);
        _window->resize(900, 600);
        _window->show();
    }
    void cleanup() { _window.reset(); }

    void barsStackAndExpireIndependently()
    {
        // The 100ms timeout expires during the test while the 60s one does not, so the bars'
        // lifetimes can be told apart.
        QPointer<InfoBar> shortBar =
            InfoBarHost::display(_screen, InfoSeverity::Info, "Short", "first", 100ms);
        QPointer<InfoBar> longBar =
            InfoBarHost::display(_screen, InfoSeverity::Error, "Long", "second", 60s);
        QVERIFY(shortBar && longBar);
        QCOMPARE(shown(), 2);
        // The host keeps its bars in display order, the oldest first.
        QCOMPARE(host()->bars().first(), shortBar.data());
        // Stacked: the two bars do not overlap.
        QVERIFY(!shortBar->geometry().intersects(longBar->geometry()));
        // The expired bar is deleted, which clears its QPointer, and the other stays.
        QTRY_VERIFY(!shortBar);
        QCOMPARE(shown(), 1);
        QVERIFY(longBar);
        QCOMPARE(longBar->title(), QStringLiteral("Long"));
        QCOMPARE(longBar->message(), QStringLiteral("second"));
    }

    void closeButtonRemovesBar()
    {
        QPointer<InfoBar> bar =
            InfoBarHost::display(_screen, InfoSeverity::Success, "Done", "saved", 60s);
        QVERIFY(bar->isClosable());
        // Stands for a click on the close button.
        Q_EMIT bar->closeRequested();
        QTRY_VERIFY(!bar);
        // The host hides itself once its last bar has gone.
        QVERIFY(!host()->isVisible());
    }

    void hiddenOrMissingContextShowsNothing()
    {
        // display returns null for a null context.
        QVERIFY(!InfoBarHost::display(nullptr, InfoSeverity::Info, "t", "m"));
        _screen->hide();
        // A hidden context also yields null, and no bar is created.
        QVERIFY(!InfoBarHost::display(_screen, InfoSeverity::Info, "t", "m"));
        QCOMPARE(shown(), 0);
    }

    void barRequestedAfterScreenClosedNeverShows()
    {
        // The request is deferred to a microtask; the screen closes before it runs.
        QPointer<QLabel> screen = _screen;
        // The QPointer captured here is null by the time the microtask would run; being tied to
        // _screen, the microtask is also dropped when _screen is deleted.
        toolkit::microtask(_screen, [screen] {
            InfoBarHost::display(screen, InfoSeverity::Error, "Error", "too late");
        });
        delete _screen;
        _screen = nullptr;
        // Gives queued work a chance to run before the count is checked.
        QTest::qWait(20);
        QCOMPARE(shown(), 0);
    }

    void barStaysAfterDialogThatShowedItAndStaysOnTop()
    {
        auto *dialog = new toolkit::ContentDialog;
        auto *body = new QLabel("body");
        dialog->setContent(body);
        dialog->open(_screen);
        // The context is a widget inside the dialog, not the screen.
        QPointer<InfoBar> bar = InfoBarHost::display(body, InfoSeverity::Success, "Saved", "ok", 60s);
        QVERIFY(bar);
        // A bar shown from inside a dialog belongs to the window, above the dialog's backdrop.
        QCOMPARE(bar->window(), _window.get());
        auto *second = new toolkit::ContentDialog;
        second->open(body);
        // Waits until the second dialog has settled so the hit test sees the final stacking.
        QTRY_VERIFY(_window->childAt(bar->mapTo(_window.get(), bar->rect().center())) != nullptr);
        QWidget *hit = _window->childAt(bar->mapTo(_window.get(), bar->rect().center()));
        // The topmost widget at the bar's centre is the bar or one of its children, so the second
        // dialog's backdrop lies below it.
        QVERIFY(hit == bar || bar->isAncestorOf(hit));
        second->reject();
        dialog->reject();
        // Lets deferred deletion of the closed dialogs run before the bar is checked.
        QTest::qWait(10);
        QVERIFY(bar);
        // The bar survives both dialogs because it is parented to the window's host.
        QVERIFY(bar->isVisible());
    }

    void inlineBarShowsTitleAndMessage()
    {
        InfoBar bar(InfoSeverity::Warning, "Careful", "a <b>literal</b> message");
        bar.setClosable(false);
        QVERIFY(!bar.isClosable());
        // Severity can change after construction.
        bar.setSeverity(InfoSeverity::Error);
        QCOMPARE(bar.severity(), InfoSeverity::Error);
        // The colours are compared exactly, one fixed ARGB value per severity.
        QCOMPARE(InfoBar::severityColor(InfoSeverity::Error), QColor::fromRgba(0xFFE81123));
        QCOMPARE(InfoBar::severityColor(InfoSeverity::Warning), QColor::fromRgba(0xFFF7630C));
        QCOMPARE(InfoBar::severityColor(InfoSeverity::Success), QColor::fromRgba(0xFF107C10));
        // Markup in caller texts is shown, not interpreted.
        const auto labels = bar.findChildren<QLabel *>();
        const bool escaped = std::any_of(labels.begin(), labels.end(), [](QLabel *l) {
            // The angle brackets appear as entities in a label's text, so the caller's markup is
            // displayed as literal characters.
            return l->text().contains("&lt;b&gt;literal");
        });
        QVERIFY(escaped);
    }
};

QTEST_MAIN(TestInfoBar)
#include "test_info_bar.moc"
