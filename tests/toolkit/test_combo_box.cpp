/*
 * Checks the toolkit combo box: values map to display texts, a placeholder shows while nothing is
 * chosen, and replacing the items keeps the selection by value. A wheel over a closed box scrolls
 * the surrounding page and leaves the value alone. Programmatic and wheel changes are checked to
 * emit no valueSelected.
 */
#include "toolkit/combo_box.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>
#include <QtTest>

using toolkit::ComboBox;
using toolkit::ComboItem;

class TestComboBox : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void placeholderUntilChosen()
    {
        ComboBox box;
        box.setPlaceholderText("Select language");
        box.setItems({{"hr", "Hrvatski"}, {"en", "English"}});
        QVERIFY(!box.hasSelection());
        QVERIFY(!box.value().isValid());
        box.setValue("en");
        QCOMPARE(box.currentText(), QStringLiteral("English"));
        // An unknown value clears the selection rather than keeping the previous one.
        box.setValue("xx");
        QVERIFY(!box.hasSelection());
    }

    void entryWithoutValueIsAChoice()
    {
        ComboBox box;
        // A null QVariant is a real item value, told apart from no selection only by
        // hasSelection().
        box.setItems({{QVariant(), "No plan"}, {1, "Monthly"}});
        box.setValue(QVariant());
        QVERIFY(box.hasSelection());
        QCOMPARE(box.currentText(), QStringLiteral("No plan"));
        QVERIFY(!box.value().isValid());
        box.clearSelection();
        QVERIFY(!box.hasSelection());
    }

    void liveUpdatesKeepSelection_data()
    {
        QTest::addColumn<QVariantList>("newValues");
        QTest::addColumn<bool>("kept");
        // Value 2 moves to index 1 and stays selected with its new text "item 2"; in the second
        // row it is gone.
        QTest::newRow("still there, moved") << QVariantList{3, 2} << true;
        QTest::newRow("removed") << QVariantList{1, 3} << false;
    }
    void liveUpdatesKeepSelection()
    {
        QFETCH(QVariantList, newValues);
        QFETCH(bool, kept);
        ComboBox box;
        QSignalSpy picked(&box, &ComboBox::valueSelected);
        box.setItems({{1, "one"}, {2, "two"}});
        box.setValue(2);
        QList<ComboItem> items;
        for (const QVariant &v : newValues) {
            items.append({v, QStringLiteral("item %1").arg(v.toInt())});
        }
        box.setItems(items);
        QCOMPARE(box.hasSelection(), kept);
        if (kept) {
            QCOMPARE(box.value().toInt(), 2);
            QCOMPARE(box.currentText(), QStringLiteral("item 2"));
        }
        // Replacing the items is not a user pick, whatever happened to the selection.
        QCOMPARE(picked.count(), 0);
        QCOMPARE(box.items().size(), items.size());
    }

    // A closed box under the pointer while the page scrolls: the page moves, the value stays.
    void wheelScrollsThePageNotTheValue_data()
    {
        QTest::addColumn<int>("delta");
        QTest::addColumn<bool>("focused");
        QTest::newRow("down, unfocused") << -120 << false;
        QTest::newRow("up, unfocused") << 120 << false;
        QTest::newRow("down, focused") << -120 << true;
    }
    void wheelScrollsThePageNotTheValue()
    {
        QFETCH(int, delta);
        QFETCH(bool, focused);
        QScrollArea page;
        page.resize(300, 200);
        auto *form = new QWidget;
        auto *layout = new QVBoxLayout(form);
        auto *field = new QLineEdit; // where the focus is, unless the box has it
        layout->addWidget(field);
        // The spacing above and below makes the form taller than the 200-pixel view, so the page
        // can scroll either way from the box.
        layout->addSpacing(300);
        auto *box = new ComboBox;
        box->setItems({{"hr", "Hrvatski"}, {"en", "English"}, {"sl", "Slovenščina"}});
        box->setValue("en");
        layout->addWidget(box);
        layout->addSpacing(600);
        page.setWidget(form);
        page.show();
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        page.ensureWidgetVisible(box);
        if (focused)
            box->setFocus();
        else
            field->setFocus();
        QSignalSpy picked(box, &ComboBox::valueSelected);
        QScrollBar *bar = page.verticalScrollBar();
        const int before = bar->value();
        // Without room in both directions, the scroll-direction assertion could not pass.
        QVERIFY(before > 0 && before < bar->maximum());

        const QPoint at = box->rect().center();
        // 120 is one notch of a standard wheel, and a positive delta means up.
        QWheelEvent wheel(at, box->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // As the window system delivers it (spontaneous): only such events go on to the parents.
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        // Sent through notify so that the application's own delivery runs, including propagation
        // to parents when the box ignores the event.
        qApp->notify(box, &wheel);

        QCOMPARE(box->value().toString(), QStringLiteral("en"));
        QCOMPARE(picked.count(), 0);
        // A wheel down (negative delta) must raise the bar value, and a wheel up must lower it.
        QVERIFY2(delta < 0 ? bar->value() > before : bar->value() < before,
                 qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(bar->value())));
        // The wheel must not move focus into the box.
        QCOMPARE(box->hasFocus(), focused);
        // The keyboard still changes it.
        box->setFocus();
        // From "en" at index 1, Down moves to "sl" at index 2.
        QTest::keyClick(box, Qt::Key_Down);
        QCOMPARE(box->value().toString(), QStringLiteral("sl"));
    }

    void longTextDoesNotWidenBox()
    {
        ComboBox box;
        const int before = box.sizeHint().width();
        // Selecting a 300-character entry must leave the width of the size hint unchanged.
        box.setItems({{1, QString(300, QLatin1Char('x'))}});
        box.setValue(1);
        QCOMPARE(box.sizeHint().width(), before);
    }
};

QTEST_MAIN(TestComboBox)
#include "test_combo_box.moc"
