#include "toolkit/chart_curve.h"

#include <algorithm>
#include <cmath>

namespace toolkit {

QPainterPath ChartCurve::path(const QList<QPointF> &points, qsizetype from, qsizetype to)
{
    QPainterPath curve(points.at(from));
    for (qsizetype i = from + 1; i <= to; ++i) {
        const QPointF a = points.at(i - 1);
        const QPointF b = points.at(i);
        const qreal mid = (a.x() + b.x()) / 2;
        curve.cubicTo(QPointF(mid, a.y()), QPointF(mid, b.y()), b);
    }
    return curve;
}

QList<QPointF> ChartCurve::flattened(const QList<QPointF> &points, qreal step)
{
    QList<QPointF> out;
    if (points.isEmpty())
        return out;
    step = step > 0 ? step : 1;
    out.append(points.constFirst());
    for (qsizetype i = 1; i < points.size(); ++i) {
        const QPointF a = points.at(i - 1);
        const QPointF b = points.at(i);
        const qreal mid = (a.x() + b.x()) / 2;
        // x moves at most 1.5 times as fast as t (at both ends of the segment).
        const int pieces = std::clamp(int(std::ceil(1.5 * (b.x() - a.x()) / step)), 1, 4096);
        for (int j = 1; j <= pieces; ++j) {
            // The cubic at t: x from a.x, mid, mid, b.x; y from a.y, a.y, b.y, b.y.
            const qreal t = j == pieces ? 1 : qreal(j) / pieces;
            const qreal u = 1 - t;
            const qreal x = u * u * u * a.x() + 3 * u * t * mid + t * t * t * b.x();
            const qreal y =
                (u * u * u + 3 * u * u * t) * a.y() + (3 * u * t * t + t * t * t) * b.y();
            out.append(QPointF(x, y));
        }
    }
    return out;
}

} // namespace toolkit
