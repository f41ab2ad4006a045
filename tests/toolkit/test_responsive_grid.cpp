#include "toolkit/responsive_grid_layout.h"

#include <QLabel>
#include <QtTest>

using toolkit::ResponsiveGridLayout;

class TestResponsiveGrid : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void columnsFollowTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        // Minimum item width 200, spacing 20: n columns need n * 200 + (n - 1) * 20.
        QTest::newRow("narrower than one") << 50 << 1;
        QTest::newRow("exactly one") << 200 << 1;
        QTest::newRow("just short of two") << 419 << 1;
        QTest::newRow("exactly two") << 420 << 2;
        QTest::newRow("three") << 700 << 3;
        QTest::newRow("zero width") << 0 << 1;
    }

    void columnsFollowTheWidth()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        ResponsiveGridLayout layout(nullptr, 200, 20);
        QCOMPARE(layout.columnCountFor(width), columns);
    }

    void itemsFillRowsInOrder()
    {
        QWidget host;
        auto *layout = new ResponsiveGridLayout(&host, 200, 20);
        QList<QWidget *> cards;
        for (int i = 0; i < 5; ++i) {
            auto *card = new QWidget;
            card->setMinimumHeight(i == 1 ? 150 : 80);
            cards.append(card);
            layout->addWidget(card);
        }
        cards.at(3)->hide();
        host.resize(640, 400);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // Three columns of (640 - 40) / 3; the row is as high as its tallest card.
        QCOMPARE(cards.at(0)->geometry(), QRect(0, 0, 200, 150));
        QCOMPARE(cards.at(2)->geometry(), QRect(440, 0, 200, 150));
        // The hidden card leaves no gap: the fifth card starts the second row.
        QCOMPARE(cards.at(4)->geometry().topLeft(), QPoint(0, 170));
        QCOMPARE(layout->heightForWidth(640), 250);

        // Narrow: one column, full width.
        host.resize(300, 800);
        QTRY_COMPARE(cards.at(1)->geometry(), QRect(0, 100, 300, 150));
        QCOMPARE(layout->heightForWidth(300), 80 + 150 + 80 + 80 + 3 * 20);

        delete layout->takeAt(0);
        QVERIFY(!layout->takeAt(10));
        QVERIFY(!layout->itemAt(-1));
        QCOMPARE(layout->count(), 4);
    }

    void fixedColumnsAndAspectRatio()
    {
        QWidget host;
        auto *layout = new ResponsiveGridLayout(&host, 400, 10);
        QList<QWidget *> cards;
        for (int i = 0; i < 4; ++i) {
            auto *card = new QWidget;
            card->setMinimumHeight(i == 0 ? 60 : 50); // the ratio gives more
            cards.append(card);
            layout->addWidget(card);
        }
        // Three columns although only one of 400 would fit; width : height = 2.
        layout->setColumnCount(3);
        layout->setItemAspectRatio(2.0);
        host.resize(620, 400);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QTRY_COMPARE(cards.at(0)->geometry(), QRect(0, 0, 200, 100));
        QCOMPARE(cards.at(3)->geometry(), QRect(0, 110, 200, 100));
        QCOMPARE(layout->heightForWidth(620), 210);
        // Back to fitting by the minimum width, and to the items' own heights.
        layout->setColumnCount(0);
        layout->setItemAspectRatio(0);
        QCOMPARE(layout->columnCountFor(620), 1);
        QCOMPARE(layout->heightForWidth(620), 60 + 3 * 50 + 3 * 10);
    }
};

QTEST_MAIN(TestResponsiveGrid)
#include "test_responsive_grid.moc"
