#include "toolkit/content_dialog.h"
#include "toolkit/coro.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QtTest>

using toolkit::ContentDialog;

class TestContentDialog : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<QWidget> _window;
    QLabel *_screen = nullptr;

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

    QWidget *backdropOf(ContentDialog *d) { return d->parentWidget(); }

private Q_SLOTS:
    void init()
    {
        _window = std::make_unique<QWidget>();
        _screen = new QLabel("screen");
        (new QVBoxLayout(_window.get()))->addWidget(_screen);
        _window->resize(900, 700);
        _window->show();
    }
    void cleanup() { _window.reset(); }

    void awaitedResultComesFromButton()
    {
        ContentDialog *d = makeDialog();
        std::optional<QVariant> result;
        auto run = [&]() -> QCoro::Task<> { result = co_await d->exec(_screen); };
        toolkit::launch(nullptr, run());
        QVERIFY(d->isOpen());
        QCOMPARE(ContentDialog::topDialog(_window.get()), d);
        // Centred over the window, not wider than its maximum.
        QVERIFY(d->width() <= 368);
        QCOMPARE(d->geometry().center().x(), _window->rect().center().x());
        // The body lies on the dialog's own background, not on a window-coloured fill.
        QVERIFY(!d->content()->autoFillBackground());
        auto buttons = d->findChildren<toolkit::Button *>();
        auto ok = std::find_if(buttons.begin(), buttons.end(),
                               [](auto *b) { return b->text() == "OK"; });
        QVERIFY(ok != buttons.end());
        QTest::mouseClick(*ok, Qt::LeftButton);
        QTRY_VERIFY(result.has_value());
        QCOMPARE(result->toBool(), true);
        QVERIFY(!ContentDialog::topDialog(_window.get()));
    }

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
        QTest::mouseClick(backdropOf(d), Qt::LeftButton, {}, QPoint(5, 5));
        QTest::keyClick(d, Qt::Key_Escape);
        QCOMPARE(d->isOpen(), !dismissible);
        if (dismissible) {
            QCOMPARE(finished.count(), 1);
            QVERIFY(!finished.first().first().isValid());
            QTRY_VERIFY(!d);
        } else {
            // A click inside the dialog never closes it either.
            QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(10, 10));
            QVERIFY(d->isOpen());
            d->done(7);
            QCOMPARE(finished.first().first().toInt(), 7);
        }
    }

    void nestedDialogsCloseTopFirst()
    {
        ContentDialog *lower = makeDialog();
        lower->open(_screen);
        ContentDialog *upper = makeDialog();
        upper->open(lower);
        QCOMPARE(ContentDialog::openDialogs(_window.get()), QList<ContentDialog *>({lower, upper}));
        // The upper dialog and its backdrop cover the lower dialog.
        QWidget *hit = _window->childAt(lower->mapTo(_window.get(), QPoint(5, 5)));
        QVERIFY(hit == backdropOf(upper) || backdropOf(upper)->isAncestorOf(hit));
        QTest::mouseClick(backdropOf(upper), Qt::LeftButton, {}, QPoint(2, 2));
        QVERIFY(!upper->isOpen());
        QVERIFY(lower->isOpen());
        QCOMPARE(ContentDialog::topDialog(_window.get()), lower);
        lower->reject();
    }

    void closedFromOutsideAndWithItsWindow()
    {
        ContentDialog *d = makeDialog(false);
        std::optional<QVariant> first;
        auto run = [&](ContentDialog *dialog, std::optional<QVariant> *out) -> QCoro::Task<> {
            *out = co_await dialog->exec(_screen);
        };
        toolkit::launch(nullptr, run(d, &first));
        d->done(QStringLiteral("outside"));
        d->done(QStringLiteral("ignored"));
        QTRY_VERIFY(first.has_value());
        QCOMPARE(first->toString(), QStringLiteral("outside"));

        std::optional<QVariant> second;
        toolkit::launch(nullptr, run(makeDialog(), &second));
        _window.reset();
        QTRY_VERIFY(second.has_value());
        QVERIFY(!second->isValid());
    }

    void atMostThreeButtonsAndNullContext()
    {
        auto *d = new ContentDialog;
        QVERIFY(d->addButton("1", 1));
        QVERIFY(d->addButton("2", 2));
        QVERIFY(d->addActionButton("3"));
        QVERIFY(!d->addButton("4", 4));
        std::optional<QVariant> result;
        auto run = [&]() -> QCoro::Task<> { result = co_await d->exec(nullptr); };
        toolkit::launch(nullptr, run());
        QTRY_VERIFY(result.has_value());
        QVERIFY(!result->isValid());
    }

    void tallContentIsCappedByMaximumHeight()
    {
        auto *d = new ContentDialog;
        d->setMaximumDialogHeight(300);
        d->setContentText(QString("line\n").repeated(200));
        d->open(_screen);
        QVERIFY(d->height() <= 300);
        d->reject();
    }
};

QTEST_MAIN(TestContentDialog)
#include "test_content_dialog.moc"
