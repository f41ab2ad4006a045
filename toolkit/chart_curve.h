#pragma once

#include <QList>
#include <QPainterPath>
#include <QPointF>

namespace toolkit {

// The curve a LineChart draws through its points: cubic segments whose control points are level
// with their ends, halfway across, so the line never overshoots a point's value. Points in the
// painter's coordinates, x ascending. Pure functions.
class ChartCurve
{
public:
    // The segments from point `from` to point `to` (indexes into `points`, from <= to).
    static QPainterPath path(const QList<QPointF> &points, qsizetype from, qsizetype to);
    // The whole curve as straight pieces at most `step` wide, through every point.
    static QList<QPointF> flattened(const QList<QPointF> &points, qreal step);
};

} // namespace toolkit
