/*
 * Checks a list widget of value/text entries that can be reordered by index moves, by Alt+arrow
 * keys and by internal drag, and that can show a factory-built widget on each row. Each test
 * builds a fresh list, loads entries with setEntries, moves them and then compares values(), the
 * row texts or widgets, the current row and the number of orderChanged emissions. Moves that leave
 * the order as it was, including those with out-of-range indices, are expected to emit nothing.
 */
#include "toolkit/reorderable_list.h"

#include <QLabel>

#include <QtTest>

using toolkit::ReorderableList;

using Values = QList<QVariant>;

class TestReorderableList : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void moves_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<Values>("order");
        // Moving index 0 to 2 takes value 1 out of {1,2,3,4}, leaving {2,3,4}, and inserts it at
        // index 2, which gives {2,3,1,4}; the target is a position in the final order.
        QTest::newRow("down") << 0 << 2 << Values{2, 3, 1, 4};
        QTest::newRow("up") << 3 << 1 << Values{1, 4, 2, 3};
        QTest::newRow("to the end") << 1 << 3 << Values{1, 3, 4, 2};
        QTest::newRow("same place") << 2 << 2 << Values{1, 2, 3, 4};
        // Index 4 is one past the last of four entries and -1 is before the first; both moves are
        // expected to be ignored, keeping the order and emitting nothing.
        QTest::newRow("from out of range") << 4 << 0 << Values{1, 2, 3, 4};
        QTest::newRow("to out of range") << 0 << -1 << Values{1, 2, 3, 4};
    }

    void moves()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(Values, order);
        ReorderableList list;
        list.setEntries({{1, "One"}, {2, "Two"}, {3, "Three"}, {4, "Four"}});
        QSignalSpy changed(&list, &ReorderableList::orderChanged);
        list.moveEntry(from, to);
        QCOMPARE(list.values(), order);
        // The expected signal count is derived from the expected order: only rows that end as
        // {1,2,3,4} expect zero emissions, which covers both the same-place and the out-of-range
        // rows.
        const bool unchanged = order == Values{1, 2, 3, 4};
        QCOMPARE(changed.count(), unchanged ? 0 : 1);
        // Texts travel with their values.
        for (int i = 0; i < list.count(); ++i) {
            const int v = list.values().at(i).toInt();
            // Values are 1 to 4, so v - 1 indexes the original texts; in "down", row 2 holds value
            // 1 and must still read "One".
            QCOMPARE(list.item(i)->text(), QStringList({"One", "Two", "Three", "Four"}).at(v - 1));
        }
    }

    void keyboardMovesTheCurrentEntry()
    {
        ReorderableList list;
        list.setEntries({{"a", "A"}, {"b", "B"}, {"c", "C"}});
        list.show();
        // Key clicks only take effect on a shown, exposed widget, so the test waits for the window
        // before sending keys.
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QSignalSpy changed(&list, &ReorderableList::orderChanged);
        list.setCurrentRow(0);
        // Alt+Down moves the current entry down by one and the current row follows it: "a" goes
        // from row 0 to 1, then to 2, giving b, c, a with row 2 current.
        QTest::keyClick(&list, Qt::Key_Down, Qt::AltModifier);
        QTest::keyClick(&list, Qt::Key_Down, Qt::AltModifier);
        QCOMPARE(list.values(), (Values{"b", "c", "a"}));
        QCOMPARE(list.currentRow(), 2);
        // At the end nothing moves; a plain arrow only changes the current entry.
        QTest::keyClick(&list, Qt::Key_Down, Qt::AltModifier);
        QTest::keyClick(&list, Qt::Key_Up);
        QCOMPARE(list.values(), (Values{"b", "c", "a"}));
        QCOMPARE(list.currentRow(), 1);
        QTest::keyClick(&list, Qt::Key_Up, Qt::AltModifier);
        QCOMPARE(list.values(), (Values{"c", "b", "a"}));
        // Three emissions: the two first Alt+Down moves and the final Alt+Up; the Alt+Down at the
        // end and the plain Up added none.
        QCOMPARE(changed.count(), 3);
        // Dragging is on, as a move inside the list.
        QCOMPARE(list.dragDropMode(), QAbstractItemView::InternalMove);
        QVERIFY(list.item(0)->flags() & Qt::ItemIsDragEnabled);
    }

    // Widget rows: one per entry from the factory, and every entry keeps one across moves.
    void widgetRowsFollowMoves()
    {
        ReorderableList list;
        int built = 0;
        // The factory counts its calls and names each label after its value, so rows can later be
        // matched to values by objectName.
        list.setRowFactory([&built](const QVariant &value) {
            ++built;
            auto *row = new QLabel(value.toString());
            row->setObjectName(value.toString());
            return row;
        });
        list.setEntries({{"a", "A"}, {"b", "B"}, {"c", "C"}});
        QCOMPARE(built, 3);
        list.moveEntry(0, 2);
        QCOMPARE(list.values(), (Values{"b", "c", "a"}));
        for (int i = 0; i < list.count(); ++i) {
            QWidget *row = list.rowWidget(i);
            QVERIFY(row);
            QCOMPARE(row->objectName(), list.values().at(i).toString());
            // With a row widget in place the item's own text is expected to be empty.
            QVERIFY(list.item(i)->text().isEmpty());
        }
        // Index 3 is past the three entries and gives null.
        QVERIFY(!list.rowWidget(3));
    }
};

QTEST_MAIN(TestReorderableList)
#include "test_reorderable_list.moc"
