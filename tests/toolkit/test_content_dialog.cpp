/*
 * Checks ContentDialog as an overlay inside an ordinary window, where a label stands in as the
 * screen it is opened from. Each test function gets a fresh 900x700 window from init and loses it
 * in cleanup. A dialog is opened against the label or against another dialog, and its parent
 * widget then acts as the backdrop that clicks land on. The cases cover: the result awaited
 * through exec, dismissal by backdrop click or Escape, stacking of nested dialogs, closing from
 * code or by destroying the window, the three-button limit, where the dialog sits while its
 * content changes size, the guard for entered data, and the height cap.
 */
#include "toolkit/content_dialog.h"
#include "toolkit/coro.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <QtTest>

using toolkit::ContentDialog;

// Each private slot runs as its own test function, with init before it and cleanup after it.
class TestContentDialog : public QObject
{
    Q_OBJECT
private:
    // Owns the whole widget tree, so resetting it also tears down any dialog still open over it;
    // closedFromOutsideAndWithItsWindow relies on that to end a pending exec.
    std::unique_ptr<QWidget> _window;
    // Owned by the window through its layout; the dialogs are opened with this widget as their
    // context.
    QLabel *_screen = nullptr;

    // Cancel finishes with false and OK with true. awaitedResultComesFromButton reads that value
    // back, so it is the second argument of addButton that becomes the result.
    ContentDialog *makeDialog(bool dismissible = true)
    {
        auto *d = new ContentDialog;
        d->setTitle("Title");
        d->setContentText("Body");
        d->addButton("Cancel", false);
        d->addButton("OK", true, toolkit::ButtonStyle::Accent);
        d->setDismissible(dismissible);
        return d;
    }

    // Only meaningful while the dialog is open; the tests click this parent as the dimmed area
    // around the dialog.
    QWidget *backdropOf(ContentDialog *d) { return d->parentWidget(); }

private Q_SLOTS:
    void init()
    {
        // A new window for every test function, so geometry and open-dialog lists never carry over
        // between cases.
        _window = std::make_unique<QWidget>();
        _screen = new QLabel("screen");
        (new QVBoxLayout(_window.get()))->addWidget(_screen);
        _window->resize(900, 700);
        // Shown so that geometry, hit testing and simulated clicks act on real sizes.
        _window->show();
    }
    void cleanup() { _window.reset(); }

    void awaitedResultComesFromButton()
    {
        ContentDialog *d = makeDialog();
        std::optional<QVariant> result;
        // The task writes into result by reference, and result stays empty until the dialog
        // finishes.
        auto run = [&]() -> QCoro::Task<> { result = co_await d->exec(_screen); };
        // The asserts below run right after launch, so they require the dialog to be open before
        // the coroutine first suspends.
        toolkit::launch(nullptr, run());
        QVERIFY(d->isOpen());
        QCOMPARE(ContentDialog::topDialog(_window.get()), d);
        // Centred over the window, not wider than its maximum.
        QVERIFY(d->width() <= 368);
        // Horizontal centres match exactly; the vertical position is checked separately in
        // theTopEdgeStaysWhileTheContentChanges.
        QCOMPARE(d->geometry().center().x(), _window->rect().center().x());
        // The body lies on the dialog's own background, not on a window-coloured fill.
        QVERIFY(!d->content()->autoFillBackground());
        // The buttons are found by their text, because the dialog exposes no direct accessor for
        // them.
        auto buttons = d->findChildren<toolkit::Button *>();
        auto ok =
            std::find_if(buttons.begin(), buttons.end(), [](auto *b) { return b->text() == "OK"; });
        QVERIFY(ok != buttons.end());
        QTest::mouseClick(*ok, Qt::LeftButton);
        // QTRY because the awaiting coroutine resumes on a later turn of the event loop, not
        // inside the click.
        QTRY_VERIFY(result.has_value());
        QCOMPARE(result->toBool(), true);
        // Once the result is delivered the window has no dialog left on top.
        QVERIFY(!ContentDialog::topDialog(_window.get()));
    }

    // Runs backdropClick once with the flag on and once with it off.
    void backdropClick_data()
    {
        QTest::addColumn<bool>("dismissible");
        QTest::newRow("dismissible") << true;
        QTest::newRow("not dismissible") << false;
    }
    void backdropClick()
    {
        QFETCH(bool, dismissible);
        QPointer<ContentDialog> d = makeDialog(dismissible);
        QSignalSpy finished(d.data(), &ContentDialog::finished);
        d->open(_screen);
        // The point (5,5) is in the backdrop's corner, well away from the centred dialog. The
        // backdrop click and the Escape that follows are both dismissal attempts.
        QTest::mouseClick(backdropOf(d), Qt::LeftButton, {}, QPoint(5, 5));
        QTest::keyClick(d, Qt::Key_Escape);
        QCOMPARE(d->isOpen(), !dismissible);
        if (dismissible) {
            QCOMPARE(finished.count(), 1);
            // A dismissal finishes with an invalid QVariant, which tells it apart from every
            // button result.
            QVERIFY(!finished.first().first().isValid());
            // The dialog is deleted on a later turn after it closes, which clears the QPointer.
            QTRY_VERIFY(!d);
        } else {
            // A click inside the dialog never closes it either.
            QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(10, 10));
            QVERIFY(d->isOpen());
            // An explicit done closes the dialog even when it is not dismissible, and its value is
            // passed to finished.
            d->done(7);
            QCOMPARE(finished.first().first().toInt(), 7);
        }
    }

    void nestedDialogsCloseTopFirst()
    {
        ContentDialog *lower = makeDialog();
        lower->open(_screen);
        ContentDialog *upper = makeDialog();
        // Opening with the lower dialog as context stacks the new one over the same window.
        upper->open(lower);
        // openDialogs lists the dialogs from bottom to top.
        QCOMPARE(ContentDialog::openDialogs(_window.get()), QList<ContentDialog *>({lower, upper}));
        // The upper dialog and its backdrop cover the lower dialog.
        QWidget *hit = _window->childAt(lower->mapTo(_window.get(), QPoint(5, 5)));
        QVERIFY(hit == backdropOf(upper) || backdropOf(upper)->isAncestorOf(hit));
        // A backdrop click closes only the topmost dialog.
        QTest::mouseClick(backdropOf(upper), Qt::LeftButton, {}, QPoint(2, 2));
        QVERIFY(!upper->isOpen());
        QVERIFY(lower->isOpen());
        QCOMPARE(ContentDialog::topDialog(_window.get()), lower);
        // Closed here so the next test function does not depend on cleanup for this.
        lower->reject();
    }

    void closedFromOutsideAndWithItsWindow()
    {
        // Not dismissible, so only code can close it in this case.
        ContentDialog *d = makeDialog(false);
        std::optional<QVariant> first;
        // Shared by both launches; each writes its own out-parameter.
        auto run = [&](ContentDialog *dialog, std::optional<QVariant> *out) -> QCoro::Task<> {
            *out = co_await dialog->exec(_screen);
        };
        toolkit::launch(nullptr, run(d, &first));
        d->done(QStringLiteral("outside"));
        // A second done after the dialog has finished is ignored, so the awaited value stays the
        // first one.
        d->done(QStringLiteral("ignored"));
        QTRY_VERIFY(first.has_value());
        QCOMPARE(first->toString(), QStringLiteral("outside"));

        std::optional<QVariant> second;
        toolkit::launch(nullptr, run(makeDialog(), &second));
        // Destroying the window ends the pending exec with an invalid result instead of leaving
        // the coroutine suspended.
        _window.reset();
        QTRY_VERIFY(second.has_value());
        QVERIFY(!second->isValid());
    }

    void atMostThreeButtonsAndNullContext()
    {
        auto *d = new ContentDialog;
        // The result values are plain ints here, so any QVariant can serve as a button's result.
        QVERIFY(d->addButton("1", 1));
        QVERIFY(d->addButton("2", 2));
        // An action button counts toward the same limit of three.
        QVERIFY(d->addActionButton("3"));
        // The fourth button is refused and addButton returns false.
        QVERIFY(!d->addButton("4", 4));
        std::optional<QVariant> result;
        // With no context there is nothing to open over, so exec completes at once with an invalid
        // value.
        auto run = [&]() -> QCoro::Task<> { result = co_await d->exec(nullptr); };
        toolkit::launch(nullptr, run());
        QTRY_VERIFY(result.has_value());
        QVERIFY(!result->isValid());
    }

    // Content that grows and shrinks while open (a tab switch, an error line) moves the bottom
    // edge only; the buttons are not pulled from under the pointer by a re-centring.
    void theTopEdgeStaysWhileTheContentChanges_data()
    {
        QTest::addColumn<int>("rowsAfter");
        QTest::addColumn<bool>("topKept");
        QTest::newRow("grows") << 8 << true;
        QTest::newRow("shrinks") << 1 << true;
        // Forty rows no longer fit below the old top edge, so this is the case where the dialog
        // has to move up.
        QTest::newRow("grows past the window's bottom") << 40 << false;
    }
    void theTopEdgeStaysWhileTheContentChanges()
    {
        QFETCH(int, rowsAfter);
        QFETCH(bool, topKept);
        auto *content = new QWidget;
        auto *rows = new QVBoxLayout(content);
        // Trims from the front, deleting each row's label, or appends numbered labels until the
        // layout holds count rows.
        auto setRows = [rows](int count) {
            while (rows->count() > count)
                delete rows->takeAt(0)->widget();
            while (rows->count() < count)
                rows->addWidget(new QLabel(QStringLiteral("row %1").arg(rows->count())));
        };
        setRows(4);
        auto *d = new ContentDialog;
        // A cap far above the content, so that the cap never limits these heights.
        d->setMaximumDialogHeight(2000);
        d->setContent(content);
        d->addButton("Cancel", false);
        d->open(_screen);
        // A guard only; the dialog is not expected to disappear before the reject below.
        QPointer<ContentDialog> guard(d);
        const QRect before = d->geometry();
        // Allows a 1-pixel difference, because halving an odd height rounds.
        auto centred = [d, this] {
            return std::abs(d->geometry().center().y() - backdropOf(d)->height() / 2) <= 1;
        };
        QVERIFY(centred());

        setRows(rowsAfter);
        // Waits for the layout to apply the new row count before any position is compared.
        QTRY_VERIFY(d->height() != before.height());
        // New rows are shown on a later turn of the loop, a few at a time.
        QTest::qWait(200);
        if (topKept) {
            QCOMPARE(d->y(), before.y());
        } else {
            // Up only as far as the window's bottom asks.
            QCOMPARE(d->geometry().bottom(), backdropOf(d)->height() - 24 - 1);
            // The move upward stops at 24 pixels from the top as well.
            QVERIFY(d->y() >= 24);
        }
        // A resized window centres it again.
        _window->resize(1000, 800);
        // A resize of the window drops the kept top edge and places the dialog in the middle
        // again.
        QTRY_VERIFY(centred());
        d->reject();
    }

    // A click beside a dialog with entered data does not throw the data away.
    void aClickOutsideKeepsEnteredData_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("kept");
        // The empty string takes none of the branches below, so no input is made.
        QTest::newRow("nothing entered") << "" << false;
        QTest::newRow("typed into a field") << "type" << true;
        QTest::newRow("erased in a field") << "erase" << true;
        QTest::newRow("a check box toggled") << "check" << true;
        // Tab only moves focus, which does not count as entered data.
        QTest::newRow("only moved through with Tab") << "tab" << false;
    }
    void aClickOutsideKeepsEnteredData()
    {
        QFETCH(QString, input);
        QFETCH(bool, kept);
        _window->activateWindow();
        // Simulated keys reach the line edit only when the window is active.
        QVERIFY(QTest::qWaitForWindowActive(_window.get()));
        auto *content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        auto *name = new QLineEdit(QStringLiteral("Ana"));
        auto *check = new QCheckBox(QStringLiteral("Send e-mail"));
        layout->addWidget(name);
        layout->addWidget(check);
        auto *d = new ContentDialog;
        d->setContent(content);
        d->addButton("Cancel", false);
        d->open(_screen);
        QPointer<ContentDialog> guard(d);
        // keyClicks and keyClick target the widget, but the dialog's input tracking is expected to
        // see them through normal focus.
        name->setFocus();
        if (input == QLatin1String("type"))
            QTest::keyClicks(name, QStringLiteral(" Horvat"));
        else if (input == QLatin1String("erase"))
            QTest::keyClick(name, Qt::Key_Backspace);
        else if (input == QLatin1String("check"))
            QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(5, check->height() / 2));
        else if (input == QLatin1String("tab"))
            QTest::keyClick(name, Qt::Key_Tab);
        // hasUserInput reports real edits, whether typed, erased or toggled, and not focus
        // movement.
        QCOMPARE(d->hasUserInput(), kept);

        QTest::mouseClick(backdropOf(d), Qt::LeftButton, {}, QPoint(5, 5));
        // When the dialog is not kept it may already be deleted, so the guard is checked before
        // isOpen.
        QCOMPARE(bool(guard) && d->isOpen(), kept);
        if (kept) {
            // Escape is still a deliberate close.
            QTest::keyClick(d, Qt::Key_Escape);
            QVERIFY(!d->isOpen());
        }
    }

    void tallContentIsCappedByMaximumHeight()
    {
        auto *d = new ContentDialog;
        d->setMaximumDialogHeight(300);
        // Two hundred lines are far taller than 300 pixels, so the cap must apply.
        d->setContentText(QString("line\n").repeated(200));
        d->open(_screen);
        QVERIFY(d->height() <= 300);
        d->reject();
    }
};

QTEST_MAIN(TestContentDialog)
#include "test_content_dialog.moc"
