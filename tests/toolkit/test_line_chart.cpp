/*
 * Checks LineChart and ChartCurve. axisTicks picks round tick values for a value range and has
 * fallbacks for empty or broken ranges. A shown chart places labelled points in its plot area and
 * tracks the hovered index. ChartCurve::flattened turns points into a curve sampled in small
 * horizontal steps. animateFrom blends from a captured Frame of values and line colour to the
 * current ones through the transition animation.
 */
#include "toolkit/chart_curve.h"
#include "toolkit/line_chart.h"

#include <QVariantAnimation>
#include <QtTest>

#include <limits>

using toolkit::ChartPoint;
using toolkit::LineChart;

using Ticks = QList<double>;

class TestLineChart : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void axisTicks_data()
    {
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::addColumn<Ticks>("ticks");
        const double inf = std::numeric_limits<double>::infinity();
        // A zero range and non-finite bounds both fall back to the ticks 0 and 1.
        QTest::newRow("no data") << 0.0 << 0.0 << Ticks{0, 1};
        QTest::newRow("not finite") << -inf << std::nan("") << Ticks{0, 1};
        // 37 is covered by the next step of 10, so the top tick 40 lies above the data.
        QTest::newRow("round steps") << 0.0 << 37.0 << Ticks{0, 10, 20, 30, 40};
        // A positive minimum still starts the axis at 0, and 100 is reached exactly with a step of
        // 50.
        QTest::newRow("exact top") << 3.0 << 100.0 << Ticks{0, 50, 100};
        QTest::newRow("small values") << 0.0 << 0.7 << Ticks{0, 0.2, 0.4, 0.6, 0.8};
        // The step of 5 starts at -5, the first multiple at or below -3.
        QTest::newRow("negative") << -3.0 << 10.0 << Ticks{-5, 0, 5, 10};
        // With the minimum above the maximum, the ticks span only 0 to 2.
        QTest::newRow("min above max") << 5.0 << 2.0 << Ticks{0, 0.5, 1, 1.5, 2};
    }

    void axisTicks()
    {
        QFETCH(double, min);
        QFETCH(double, max);
        QFETCH(Ticks, ticks);
        const Ticks got = LineChart::axisTicks(min, max);
        QCOMPARE(got.size(), ticks.size());
        for (int i = 0; i < got.size(); ++i) {
            // Adding 1 to both sides keeps qFuzzyCompare meaningful for the zero tick, where a
            // relative compare would fail.
            QVERIFY2(qFuzzyCompare(1 + got.at(i), 1 + ticks.at(i)),
                     qPrintable(QString("%1 != %2").arg(got.at(i)).arg(ticks.at(i))));
        }
    }

    void pointsMapIntoThePlotAndHover()
    {
        LineChart chart;
        chart.setValueFormatter([](double v) { return QString::number(v) + " EUR"; });
        // Wed is NaN, and the next line shows it is stored as 0.
        chart.setPoints({{"Mon", 10}, {"Tue", 40}, {"Wed", std::nan("")}, {"Thu", 25}});
        QCOMPARE(chart.points().at(2).value, 0.0);
        chart.resize(400, 200);
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        // Left to right, higher values higher up; the zero value on the bottom grid line.
        const QPointF mon = chart.pointPosition(0);
        const QPointF tue = chart.pointPosition(1);
        const QPointF wed = chart.pointPosition(2);
        QVERIFY(mon.x() < tue.x() && tue.x() < wed.x());
        QVERIFY(tue.y() < mon.y() && mon.y() < wed.y());
        QVERIFY(chart.rect().contains(tue.toPoint()) && chart.rect().contains(wed.toPoint()));
        // An index past the end maps to a null point instead of a position.
        QVERIFY(chart.pointPosition(4).isNull());

        QSignalSpy hovered(&chart, &LineChart::hoveredIndexChanged);
        // The pointer is 3 pixels beside Tue and high above it, and index 1 is still hovered.
        QTest::mouseMove(&chart, QPoint(int(tue.x()) + 3, 20));
        QTRY_COMPARE(chart.hoveredIndex(), 1);
        // hoveredIndexChanged carries the new index.
        QCOMPARE(hovered.takeFirst().at(0).toInt(), 1);
        const QImage withTip = chart.grab().toImage();
        // A leave event clears the hover, and the grab differs because the tooltip is no longer
        // painted.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&chart, &leave);
        QCOMPARE(chart.hoveredIndex(), -1);
        QVERIFY(chart.grab().toImage() != withTip);

        // New points drop the hover; one point or none still paint.
        chart.setPoints({{"Only", 5}});
        // A single point is still hit at its own position.
        QCOMPARE(chart.pointAt(chart.pointPosition(0).toPoint()), 0);
        QVERIFY(!chart.grab().isNull());
        chart.setPoints({});
        // With no points every position misses and returns -1.
        QCOMPARE(chart.pointAt(QPoint(200, 100)), -1);
        QVERIFY(!chart.grab().isNull());
    }

    // The flattened curve passes every point, moves right in pieces no wider than the step and
    // stays between the heights of each segment's ends.
    void flattenedCurve()
    {
        // The jump from (30,10) to (31,90) is one unit wide, so the step of 2 is wider than that
        // segment.
        const QList<QPointF> points{{0, 50}, {30, 10}, {31, 90}, {100, 90}};
        const QList<QPointF> flat = toolkit::ChartCurve::flattened(points, 2);
        QCOMPARE(flat.constFirst(), points.constFirst());
        QCOMPARE(flat.constLast(), points.constLast());
        // Index of the input point the flattened curve is heading toward; it advances whenever
        // that point is reached exactly.
        qsizetype next = 1;
        for (qsizetype i = 1; i < flat.size(); ++i) {
            QVERIFY(flat.at(i).x() > flat.at(i - 1).x());
            // The 1e-9 tolerance absorbs floating-point error in the step widths.
            QVERIFY(flat.at(i).x() - flat.at(i - 1).x() <= 2 + 1e-9);
            const QPointF a = points.at(next - 1);
            const QPointF b = points.at(next);
            // Each sample stays within the heights of its segment's ends, so the curve never
            // overshoots.
            QVERIFY(flat.at(i).y() >= std::min(a.y(), b.y()) - 1e-9 &&
                    flat.at(i).y() <= std::max(a.y(), b.y()) + 1e-9);
            if (flat.at(i) == b)
                ++next;
        }
        // Reaching next == size means every input point appeared in order.
        QCOMPARE(next, points.size());
    }

    // A transition runs from an earlier frame to the present values; points the earlier frame
    // did not have start at their own values; new points end it; without values nothing runs.
    void transitionFromAnEarlierFrame()
    {
        LineChart chart;
        chart.resize(400, 200);
        chart.setLineColor(Qt::black);
        chart.setPoints({{"a", 10}, {"b", 20}});
        // The frame captures the shown values and the line colour, black here.
        const LineChart::Frame before = chart.frame();
        QCOMPARE(before.values, (QList<double>{10, 20}));
        chart.setLineColor(Qt::white);
        chart.setPoints({{"a", 30}, {"b", 0}, {"c", 8}});
        chart.animateFrom(before, 100);
        QVERIFY(chart.isAnimating());
        // At 25 of 100ms: a goes 10 to 30, giving 15; b goes 20 to 0, giving 15; c has no earlier
        // value and stays at 8.
        chart.transition()->setCurrentTime(25);
        QCOMPARE(chart.shownValue(0), 15.0);
        QCOMPARE(chart.shownValue(1), 15.0);
        QCOMPARE(chart.shownValue(2), 8.0);
        // The colour blends the same quarter of the way, from black toward white, so red is about
        // 0.25.
        QVERIFY(std::abs(chart.frame().line.redF() - 0.25) < 0.01);
        const qreal bottom = chart.plotArea().bottom();
        QVERIFY(chart.pointPosition(1).y() < bottom - 1); // not yet at 0
        // At the full duration the animation stops and the present values are shown.
        chart.transition()->setCurrentTime(100);
        QVERIFY(!chart.isAnimating());
        QCOMPARE(chart.shownValue(1), 0.0);
        QVERIFY(std::abs(chart.pointPosition(1).y() - bottom) < 1e-6);

        chart.animateFrom(before, 100);
        // Setting new points during a transition ends it and shows the new value at once.
        chart.setPoints({{"a", 1}});
        QVERIFY(!chart.isAnimating());
        QCOMPARE(chart.shownValue(0), 1.0);
        // An empty frame has no values to start from, so nothing animates.
        chart.animateFrom(LineChart::Frame{}, 100);
        QVERIFY(!chart.isAnimating());
    }
};

QTEST_MAIN(TestLineChart)
#include "test_line_chart.moc"
