/*
 * Prepares one category's daily points for the line chart. The constructor sorts them by date and
 * derives the vertical maximum. The other methods give the label spacing, date labels, grid
 * intervals and the point nearest an x position.
 */
#include "screens/billing/usage_chart_model.h"

#include <algorithm>
#include <cmath>

namespace {

// The smallest of base x 1, 2, 5, 10, 20, 50, ... whose span is at least `minimum` pixels
// when one unit takes `pixelsPerUnit`.
double roundInterval(double base, double pixelsPerUnit, double minimum)
{
    // A zero, negative or infinite scale cannot be measured, so the base is returned.
    if (!(pixelsPerUnit > 0) || !std::isfinite(pixelsPerUnit))
        return base;
    double decade = 1;
    for (int i = 0; i < 30; ++i) {
        // With base 1, 4 px per unit and minimum 40, the steps 1, 2 and 5 span 4, 8 and 20 px; 10
        // spans 40 px and is returned.
        for (const double step : {1.0, 2.0, 5.0}) {
            const double interval = base * step * decade;
            if (interval * pixelsPerUnit >= minimum)
                return interval;
        }
        decade *= 10;
    }
    return base * decade;
}

} // namespace

UsageChartModel::UsageChartModel(QList<DailyPoint> points)
    : _points(std::move(points))
{
    std::stable_sort(_points.begin(), _points.end(),
                     [](const DailyPoint &a, const DailyPoint &b) { return a.date < b.date; });
    // fold rises only for a value above it, to that value plus 5: points 3 and 7 give 8, so _yMax
    // is 13; all-zero points give 5.
    double fold = 0;
    for (const DailyPoint &point : _points) {
        if (double(point.value) > fold)
            fold = double(point.value) + 5;
    }
    _yMax = fold + 5;
}

int UsageChartModel::bottomLabelStep() const
{
    // Aims at about five labels: 12 points give step 2, 13 give 3 and 3 give 1.
    return int(std::lround(std::max(double(count()) / 5.0, 1.0)));
}

QString UsageChartModel::bottomLabel(int position, const QLocale &locale) const
{
    if (position < 0 || position >= count() || position % bottomLabelStep() != 0)
        return QString();
    return locale.toString(_points.at(position).date.date(), QStringLiteral("d MMM"));
}

double UsageChartModel::horizontalGridInterval(double plotHeight) const
{
    return roundInterval(kGridInterval, plotHeight / _yMax, kMinimumLineSpacing);
}

int UsageChartModel::verticalGridInterval(double plotWidth) const
{
    // Fewer than two points have no span to divide, so the interval is 1.
    if (count() < 2)
        return 1;
    return int(roundInterval(1.0, plotWidth / xMax(), kMinimumLineSpacing));
}

int UsageChartModel::nearestPoint(double x) const
{
    if (isEmpty())
        return -1;
    // x is rounded and clamped: -0.4 gives 0, and 7.6 with 5 points gives 4.
    return int(std::clamp<double>(std::lround(x), 0, count() - 1));
}
