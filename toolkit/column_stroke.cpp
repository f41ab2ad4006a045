/*
 * Rasterises a wide polyline in device-pixel columns. The constructor scales the points and makes
 * one Column for each column the stroke can reach. It then widens each column's span with a disc
 * at every vertex and a band for every segment, and records the centre line. paintStroke splits
 * each span into opaque middle rows and two partly covered end pixels, grouped by coverage level.
 * paintArea fills from the centre line down to a base.
 */
#include "toolkit/column_stroke.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace toolkit {

namespace {
// Partial pixels are batched by coverage in this many steps; finer steps are not visible.
constexpr int kCoverageLevels = 32;
// Rectangles are at most this tall (see appendRows).
constexpr int kRowsPerRect = 48;
// Marks a column the centre line does not cross; paintArea skips it.
constexpr float kNone = std::numeric_limits<float>::quiet_NaN();
} // namespace

ColumnStroke::ColumnStroke(const QList<QPointF> &polyline, qreal width, qreal pixelRatio)
    : _half(std::max<qreal>(width, 0) * pixelRatio / 2)
    , _ratio(pixelRatio > 0 ? pixelRatio : 1)
{
    if (polyline.isEmpty())
        return;
    QList<QPointF> device;
    device.reserve(polyline.size());
    double left = std::numeric_limits<double>::max();
    double right = std::numeric_limits<double>::lowest();
    for (const QPointF &p : polyline) {
        device.append(p * _ratio);
        left = std::min(left, device.constLast().x());
        right = std::max(right, device.constLast().x());
    }
    if (!std::isfinite(left) || !std::isfinite(right))
        return;
    // One spare column on each side of the half width. For x from 10 to 50 with a half width of 2,
    // the columns run from 7 to 53, which is 47 entries.
    _first = int(std::floor(left - _half)) - 1;
    const int last = int(std::ceil(right + _half)) + 1;
    // A top of max and a bottom of lowest leave top above bottom, which paintStroke treats as
    // untouched.
    _columns.fill(
        Column{std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest(), kNone},
        last - _first + 1);
    for (qsizetype i = 0; i < device.size(); ++i) {
        addDisc(device.at(i));
        if (i > 0)
            addSegment(device.at(i - 1), device.at(i));
    }
}

void ColumnStroke::extend(int column, double top, double bottom)
{
    const int at = column - _first;
    if (at < 0 || at >= _columns.size() || !(top < bottom))
        return;
    Column &c = _columns[at];
    c.top = std::min(c.top, float(top));
    c.bottom = std::max(c.bottom, float(bottom));
}

// A round join or end: the disc of the stroke's half width around a vertex.
void ColumnStroke::addDisc(const QPointF &p)
{
    for (int c = int(std::floor(p.x() - _half)); c <= int(std::floor(p.x() + _half)); ++c) {
        const double d = c + 0.5 - p.x();
        // Each column whose centre lies inside the disc gets the chord at that centre. A vertex at
        // x 10.0 with a half width of 2 gives column 9 a chord of y ± sqrt(3.75).
        if (std::abs(d) < _half) {
            const double h = std::sqrt(_half * _half - d * d);
            extend(c, p.y() - h, p.y() + h);
        }
    }
}

// The segment's band: a rectangle of the stroke's width along a -> b (a.x <= b.x), cut at its
// ends square to the segment, where the discs take over. Also records the centre line.
void ColumnStroke::addSegment(const QPointF &a, const QPointF &b)
{
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    const double length = std::hypot(dx, dy);
    if (!(length > 0) || dx < 0)
        return;
    if (dx < 1e-9) {
        for (int c = int(std::floor(a.x() - _half)); c <= int(std::floor(a.x() + _half)); ++c)
            if (std::abs(c + 0.5 - a.x()) < _half)
                extend(c, std::min(a.y(), b.y()), std::max(a.y(), b.y()));
        return;
    }
    const double slope = dy / dx;
    // A vertical cut through the band is length/dx times its perpendicular width. At 45 degrees
    // with a half width of 1, that is about 1.41 on each side of the line.
    const double halfHeight = _half * length / dx;      // the band's half height in a column
    const double reach = _half * std::abs(dy) / length; // how far the band's corners stick out
    for (int c = int(std::floor(a.x() - reach)); c <= int(std::floor(b.x() + reach)); ++c) {
        const double x = c + 0.5;
        const double y = a.y() + slope * (x - a.x());
        double top = y - halfHeight;
        double bottom = y + halfHeight;
        if (dy == 0) {
            if (x < a.x() || x > b.x())
                continue;
        } else {
            // The square ends: (p - a) . (b - a) >= 0 and (p - b) . (b - a) <= 0.
            const double atA = a.y() - (x - a.x()) * dx / dy;
            const double atB = b.y() - (x - b.x()) * dx / dy;
            if (dy > 0) {
                top = std::max(top, atA);
                bottom = std::min(bottom, atB);
            } else {
                top = std::max(top, atB);
                bottom = std::min(bottom, atA);
            }
        }
        extend(c, top, bottom);
        const int at = c - _first;
        // The half-open range stops two segments from writing the centre of a column that lies
        // exactly on a shared vertex.
        if (x >= a.x() && x < b.x() && at >= 0 && at < _columns.size())
            _columns[at].centre = float(y);
    }
}

void ColumnStroke::paintStroke(QPainter &painter, const QColor &color) const
{
    if (_columns.isEmpty())
        return;
    QList<QRect> solid;
    std::array<QList<QRect>, kCoverageLevels> partial;
    auto addPartial = [&](int column, int row, double coverage) {
        // Coverage is rounded to 32 steps. For example, 0.4 becomes level 13 and is drawn at 13/32
        // of the colour's alpha. A full level goes with the opaque pixels, and level 0 is dropped.
        const int level = int(std::lround(std::clamp(coverage, 0.0, 1.0) * kCoverageLevels));
        if (level >= kCoverageLevels)
            solid.append(QRect(column, row, 1, 1));
        else if (level > 0)
            partial[level].append(QRect(column, row, 1, 1));
    };
    for (qsizetype i = 0; i < _columns.size(); ++i) {
        const Column &c = _columns.at(i);
        if (!(c.top <= c.bottom))
            continue;
        const int column = _first + int(i);
        const int topRow = int(std::floor(c.top));
        const int bottomRow = int(std::floor(c.bottom));
        if (topRow == bottomRow) {
            addPartial(column, topRow, c.bottom - c.top);
            continue;
        }
        // The end pixels count only their covered part. A top of 3.25 covers 0.75 of row 3, and a
        // bottom of 7.4 covers 0.4 of row 7.
        addPartial(column, topRow, topRow + 1 - c.top);
        appendRows(solid, QRect(column, topRow + 1, 1, bottomRow - topRow - 1));
        addPartial(column, bottomRow, c.bottom - bottomRow);
    }
    fillRects(painter, solid, color, 1 / _ratio);
    for (int level = 1; level < kCoverageLevels; ++level) {
        QColor faded = color;
        faded.setAlphaF(color.alphaF() * level / kCoverageLevels);
        fillRects(painter, partial[level], faded, 1 / _ratio);
    }
}

void ColumnStroke::paintArea(QPainter &painter, const QColor &color, qreal baseY) const
{
    const int base = int(std::lround(baseY * _ratio));
    QList<QRect> rects;
    rects.reserve(_columns.size());
    for (qsizetype i = 0; i < _columns.size(); ++i) {
        const float centre = _columns.at(i).centre;
        if (std::isnan(centre))
            continue;
        const int top = int(std::lround(centre));
        // If the centre lies below the base, the height is negative and appendRows adds nothing.
        appendRows(rects, QRect(_first + int(i), top, 1, base - top));
    }
    fillRects(painter, rects, color, 1 / _ratio);
}

void ColumnStroke::appendRows(QList<QRect> &out, const QRect &rect)
{
    // For example, 100 rows become pieces of 48, 48 and 4.
    for (int row = rect.top(); row <= rect.bottom(); row += kRowsPerRect)
        out.append(
            QRect(rect.left(), row, rect.width(), std::min(kRowsPerRect, rect.bottom() + 1 - row)));
}

void ColumnStroke::fillRects(QPainter &painter, const QList<QRect> &rects, const QColor &color,
                             qreal scale)
{
    if (rects.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.scale(scale, scale);
    painter.setBrush(color);
    painter.drawRects(rects);
    painter.restore();
}

} // namespace toolkit
