#include "toolkit/column_stroke.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

#include <cmath>

using toolkit::ColumnStroke;

namespace {

// The alpha of column x summed over its rows, in pixels.
double columnCoverage(const QImage &image, int x)
{
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        sum += qAlpha(image.pixel(x, y)) / 255.0;
    return sum;
}

QImage transparent()
{
    QImage image(120, 80, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

class TestColumnStroke : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The stroke's extent in one column: straight runs, a vertical jump, a diagonal with its
    // taller cut, a round end and a device pixel ratio of 2.
    void extents_data()
    {
        QTest::addColumn<QList<QPointF>>("line");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<int>("column");
        QTest::addColumn<double>("top");
        QTest::addColumn<double>("bottom");
        QTest::addColumn<double>("centre"); // NaN: the line does not pass the column's centre
        const double none = std::nan("");
        const QList<QPointF> flat{{10, 20.5}, {50, 20.5}};
        QTest::newRow("flat") << flat << 1.0 << 30 << 19.0 << 22.0 << 20.5;
        // Half a pixel before the start: the round end, sqrt(1.5^2 - 0.5^2) around the point.
        QTest::newRow("round end")
            << flat << 1.0 << 9 << 20.5 - std::sqrt(2.0) << 20.5 + std::sqrt(2.0) << none;
        QTest::newRow("past the end") << flat << 1.0 << 52 << 0.0 << 0.0 << none;
        const QList<QPointF> jump{{10.5, 10}, {10.5, 50}, {30.5, 50}};
        QTest::newRow("jump, left side")
            << jump << 1.0 << 9 << 10 - std::sqrt(1.25) << 50 + std::sqrt(1.25) << none;
        QTest::newRow("jump, middle") << jump << 1.0 << 10 << 8.5 << 51.5 << 50.0;
        const QList<QPointF> diagonal{{0, 0}, {40, 40}};
        QTest::newRow("diagonal") << diagonal << 1.0 << 20 << 20.5 - 1.5 * std::sqrt(2.0)
                                  << 20.5 + 1.5 * std::sqrt(2.0) << 20.5;
        QTest::newRow("ratio 2") << QList<QPointF>{{0, 10}, {20, 10}} << 2.0 << 20 << 17.0 << 23.0
                                 << 20.0;
    }
    void extents()
    {
        QFETCH(QList<QPointF>, line);
        QFETCH(double, ratio);
        QFETCH(int, column);
        QFETCH(double, top);
        QFETCH(double, bottom);
        QFETCH(double, centre);
        const ColumnStroke stroke(line, 3, ratio);
        const int at = column - stroke.firstColumn();
        QVERIFY(at >= 0 && at < stroke.columns().size());
        const ColumnStroke::Column &c = stroke.columns().at(at);
        if (top == bottom) {
            QVERIFY2(c.top > c.bottom, "the column should stay empty");
            return;
        }
        QVERIFY2(std::abs(c.top - top) < 1e-4 && std::abs(c.bottom - bottom) < 1e-4,
                 qPrintable(QStringLiteral("%1 .. %2").arg(c.top).arg(c.bottom)));
        QCOMPARE(std::isnan(c.centre), std::isnan(centre));
        if (!std::isnan(centre))
            QVERIFY(std::abs(c.centre - centre) < 1e-4);
    }

    // Painted, a shallow line covers each column as much as the general antialiased stroke does,
    // its inside is opaque, and the area runs from the line down to its base.
    void paintsLikeAnAntialiasedStroke()
    {
        const QList<QPointF> line{{10, 30.3}, {60, 40.7}, {110, 35.2}};
        QImage columns = transparent();
        {
            QPainter p(&columns);
            ColumnStroke(line, 3).paintStroke(p, Qt::black);
        }
        QImage reference = transparent();
        {
            QPainter p(&reference);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(line.constData(), int(line.size()));
        }
        for (int x = 12; x < 108; ++x) {
            const double mine = columnCoverage(columns, x);
            const double theirs = columnCoverage(reference, x);
            QVERIFY2(std::abs(mine - theirs) < 0.2,
                     qPrintable(
                         QStringLiteral("column %1: %2 against %3").arg(x).arg(mine).arg(theirs)));
        }
        QCOMPARE(qAlpha(columns.pixel(60, 40)), 255);
        QCOMPARE(qAlpha(columns.pixel(60, 20)), 0);

        QImage area = transparent();
        {
            QPainter p(&area);
            ColumnStroke(line, 3).paintArea(p, Qt::black, 70);
        }
        QCOMPARE(qAlpha(area.pixel(60, 69)), 255);
        QCOMPARE(qAlpha(area.pixel(60, 45)), 255);
        QCOMPARE(qAlpha(area.pixel(60, 38)), 0);
        QCOMPARE(qAlpha(area.pixel(60, 70)), 0);
        QCOMPARE(qAlpha(area.pixel(5, 69)), 0);
    }

    // Tall rectangles are cut into short ones covering the same pixels.
    void rowsCutUp()
    {
        QList<QRect> rects;
        ColumnStroke::appendRows(rects, QRect(3, 10, 2, 300));
        QVERIFY(rects.size() > 1);
        int rows = 0;
        int next = 10;
        for (const QRect &r : rects) {
            QCOMPARE(r.left(), 3);
            QCOMPARE(r.width(), 2);
            QCOMPARE(r.top(), next);
            QVERIFY(r.height() <= 64);
            next = r.bottom() + 1;
            rows += r.height();
        }
        QCOMPARE(rows, 300);
    }
};

QTEST_MAIN(TestColumnStroke)
#include "test_column_stroke.moc"
