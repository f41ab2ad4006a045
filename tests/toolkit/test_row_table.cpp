/*
 * Tests a table made of TableRow widgets laid out by a list of columns, each with a title, a
 * ratio, an optional fixed width and an alignment. TableRow::columnRects is the shared geometry:
 * the data-driven test checks its widths for ratio, fixed, rounding and too-narrow cases, and the
 * widget tests check that each row's cells sit inside the rectangles it returns. Other tests cover
 * extra and null cells, text elision with a tooltip, rowClicked reporting once rows are clickable,
 * indices after clearRows, and hover painting.
 */
#include "toolkit/button.h"
#include "toolkit/row_table.h"

#include <QLabel>
#include <QtTest>

using toolkit::RowTable;
using toolkit::TableColumn;
using toolkit::TableRow;

using Columns = QList<TableColumn>;
using Widths = QList<int>;

class TestRowTable : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void columnGeometry_data()
    {
        QTest::addColumn<Columns>("columns");
        QTest::addColumn<int>("width");
        QTest::addColumn<Widths>("widths");
        // Inner width = width - 2 * padding - (n - 1) * spacing.
        const int pad = 2 * TableRow::HorizontalPadding;
        const int gap = TableRow::ColumnSpacing;
        QTest::newRow("ratios 1:2:1") << Columns{{"a", 1}, {"b", 2}, {"c", 1}}
                                      << pad + 2 * gap + 400 << Widths{100, 200, 100};
        // Fixed column b takes 120 of the inner 520; the remaining 400 split 1:3 gives a 100 and c
        // 300.
        QTest::newRow("fixed keeps its width") << Columns{{"a", 1}, {"b", 1, 120}, {"c", 3}}
                                               << pad + 2 * gap + 520 << Widths{100, 120, 300};
        // 100 split three ways gives 33 and 33, and the last column takes the remaining 34 so the
        // widths add up to the inner width.
        QTest::newRow("rounding adds up")
            << Columns{{"a", 1}, {"b", 1}, {"c", 1}} << pad + 2 * gap + 100 << Widths{33, 33, 34};
        // Ratios 0 and -3 both count as 1, so the inner 200 is split evenly.
        QTest::newRow("ratio zero counts as one")
            << Columns{{"a", 0}, {"b", -3}} << pad + gap + 200 << Widths{100, 100};
        // Fixed widths totalling 400 exceed the inner 200, so the fixed columns shrink to 100 each
        // and the ratio column gets 0.
        QTest::newRow("fixed shrink when too wide")
            << Columns{{"a", 1, 200}, {"b", 1, 200}, {"c", 1}} << pad + 2 * gap + 200
            << Widths{100, 100, 0};
        // A total width of 5 is below the padding; widths are expected to be 0, not negative.
        QTest::newRow("narrower than padding")
            << Columns{{"a", 1}, {"b", 1, 50}} << 5 << Widths{0, 0};
    }

    void columnGeometry()
    {
        QFETCH(Columns, columns);
        QFETCH(int, width);
        QFETCH(Widths, widths);
        const QList<QRect> rects = TableRow::columnRects(columns, QSize(width, 40));
        QCOMPARE(rects.size(), widths.size());
        for (int i = 0; i < rects.size(); ++i) {
            QCOMPARE(rects.at(i).width(), widths.at(i));
            if (i > 0) {
                // Columns never overlap: each starts at or after the right end of the one before.
                QVERIFY(rects.at(i).left() >= rects.at(i - 1).left() + rects.at(i - 1).width());
            }
        }
        // No columns gives no rectangles, whatever the width.
        QVERIFY(TableRow::columnRects({}, QSize(width, 40)).isEmpty());
    }

    void cellsSitInTheirColumns()
    {
        // The untitled last column has a fixed width of 48 and is right-aligned, to hold the
        // action button.
        RowTable table({{"Name", 2}, {"Plan", 1}, {"", 0, 48, Qt::AlignRight | Qt::AlignVCenter}});
        auto *action = toolkit::Button::iconOnly(toolkit::IconKind::Edit, "Edit");
        // More cells than columns, and a null cell, must not break the row.
        table.addRow({RowTable::textCell("A very long member name that cannot fit at all"), nullptr,
                      action, new QLabel("extra")});
        table.resize(400, 200);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        TableRow *row = table.row(0);
        const QList<QRect> rects = TableRow::columnRects(table.columns(), row->size());
        QVERIFY(rects.at(0).contains(row->cell(0)->geometry()));
        QVERIFY(rects.at(2).contains(action->geometry()));
        // Right alignment puts the button flush against the right edge of its column.
        QCOMPARE(action->geometry().right(), rects.at(2).right());
        // The fourth cell has no column and is expected to stay hidden.
        QVERIFY(row->cell(3)->isHidden());
        // The long text is elided, and its whole text offered as a tooltip.
        auto *name = qobject_cast<QLabel *>(row->cell(0));
        // U+2026 is the ellipsis character that elision appends.
        QVERIFY(name->text().endsWith(QChar(0x2026)));
        QVERIFY(name->toolTip().startsWith("A very long"));
        QVERIFY(!table.row(1));
        QVERIFY(!row->cell(-1));
    }

    void clickableRowsReportTheirIndex()
    {
        RowTable table({{"Name", 1}, {"", 0, 48}});
        table.addTextRow({"first"});
        auto *button = toolkit::Button::iconOnly(toolkit::IconKind::Delete, "Delete");
        table.addRow({RowTable::textCell("second"), button});
        table.resize(400, 200);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        QSignalSpy clicked(&table, &RowTable::rowClicked);

        // Not clickable yet: a click reports nothing.
        QTest::mouseClick(table.row(0), Qt::LeftButton);
        QCOMPARE(clicked.count(), 0);

        table.setRowsClickable(true);
        QTest::mouseClick(table.row(1), Qt::LeftButton, {}, QPoint(20, 10));
        QCOMPARE(clicked.count(), 1);
        // The signal's argument is the index of the clicked row, here the second.
        QCOMPARE(clicked.takeFirst().at(0).toInt(), 1);
        // A click on the text of a cell is a click on the row; one on the row's button is not.
        QTest::mouseClick(table.row(0)->cell(0), Qt::LeftButton);
        QCOMPARE(clicked.takeFirst().at(0).toInt(), 0);
        QSignalSpy buttonClicked(button, &QAbstractButton::clicked);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(buttonClicked.count(), 1);
        // The button's own click is delivered to the button; rowClicked receives nothing.
        QCOMPARE(clicked.count(), 0);

        // Rows added after a clear start at index 0 again, and are clickable.
        table.clearRows();
        QCOMPARE(table.rowCount(), 0);
        table.addTextRow({"again"});
        // The click lands at the row's centre, so the row is given a real size first.
        table.row(0)->resize(400, 44);
        QTest::mouseClick(table.row(0), Qt::LeftButton);
        QCOMPARE(clicked.takeFirst().at(0).toInt(), 0);
    }

    void hoverHighlightsOnlyClickableRows()
    {
        TableRow row({{"a", 1}}, {});
        row.resize(200, 44);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        // Local, window and screen positions are all (5, 5), inside the row.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(&row, &enter);
        QVERIFY(row.isHovered());
        const QImage plain = row.grab().toImage();
        row.setClickable(true);
        const QImage lit = row.grab().toImage();
        // Hover alone draws nothing on a row that is not clickable; the image only changes once
        // the hovered row is clickable.
        QVERIFY(plain != lit);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&row, &leave);
        QVERIFY(!row.isHovered());
        // After the leave event the clickable row paints exactly as the plain one did.
        QCOMPARE(row.grab().toImage(), plain);
    }
};

QTEST_MAIN(TestRowTable)
#include "test_row_table.moc"
