#pragma once

#include "screens/billing/billing_usage.h"

#include <QList>
#include <QLocale>
#include <QString>

// What the billing page's daily chart of one category draws, without drawing it: the points in
// date order at x = 0 .. n-1, the axis ranges, the grid and label intervals and whether dots
// show. Pure and cheap (linear in the points); the chart widget paints from it and tests read it.
class UsageChartModel
{
public:
    // Grid lines closer than this many pixels are thinned to a round multiple of the interval.
    static constexpr double kMinimumLineSpacing = 8.0;
    static constexpr double kGridInterval = 5.0; // units between horizontal lines and left labels
    static constexpr int kDotLimit = 15;         // dots only below this many points

    explicit UsageChartModel(QList<DailyPoint> points);

    bool isEmpty() const { return _points.isEmpty(); }
    int count() const { return int(_points.size()); }
    // Oldest first; points of the same date keep their answered order.
    const QList<DailyPoint> &points() const { return _points; }

    double xMax() const { return std::max(0, count() - 1); }
    // F + 5, F folded over the points in date order from 0: a value above F makes F that
    // value + 5. All values 0 end the axis at 5.
    double yMax() const { return _yMax; }
    // Every k-th position carries a bottom label: k = max(n / 5, 1) rounded to a whole number.
    int bottomLabelStep() const;
    bool showsDots() const { return count() < kDotLimit; }

    // The label at x = position: the point's date as "d MMM" in `locale`; empty outside
    // 0 .. n-1 or off the label step.
    QString bottomLabel(int position, const QLocale &locale) const;

    // The distance in units between horizontal grid lines (and left labels) for a plot of
    // `plotHeight` pixels: 5, or the smallest of 5 x 2, 5, 10, 20, 50, ... that keeps the lines
    // at least kMinimumLineSpacing apart.
    double horizontalGridInterval(double plotHeight) const;
    // The distance in positions between vertical grid lines for a plot `plotWidth` wide: 1, or
    // the smallest round multiple (2, 5, 10, 20, ...) that keeps them kMinimumLineSpacing apart.
    int verticalGridInterval(double plotWidth) const;

    // The point nearest to x (in positions), or -1 without points.
    int nearestPoint(double x) const;

private:
    QList<DailyPoint> _points;
    double _yMax = kGridInterval;
};
