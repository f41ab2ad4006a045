#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRect>

class QPainter;

namespace toolkit {

// A wide stroke with round joins and ends along a polyline whose x never decreases (a series
// over time), and the area below it, painted one device-pixel column at a time.
//
// In each column the stroke's vertical extent at the column's centre is painted opaque, its two
// end pixels at the fraction they cover; the area runs from the centre line down to a base
// without antialiasing (a stroke drawn over it hides the edge). For series whose points are a
// few pixels apart this looks like an antialiased stroke and costs a few rectangles per column,
// where the general rasteriser spends tens of milliseconds on the long, self-overlapping outline
// of such a line. Steep parts lose the antialiasing of their sides, which is why a caller keeps
// the general stroke for sparse points.
//
// Value type; computing is linear in the polyline's vertices plus the columns it covers.
class ColumnStroke
{
public:
    struct Column
    {
        float top = 0;    // the stroke's extent, device pixels
        float bottom = 0; // top <= bottom when the stroke touches the column
        float centre = 0; // the line's y at the column's centre; NaN outside the line
    };

    // polyline: the painter's logical coordinates, x ascending. width: the stroke's width in
    // logical pixels. pixelRatio: device pixels per logical pixel.
    ColumnStroke(const QList<QPointF> &polyline, qreal width, qreal pixelRatio = 1);

    // The first device column and the columns from there on (empty without vertices).
    int firstColumn() const { return _first; }
    const QList<Column> &columns() const { return _columns; }

    void paintStroke(QPainter &painter, const QColor &color) const;
    // From the centre line down to baseY (logical), in every column the line passes.
    void paintArea(QPainter &painter, const QColor &color, qreal baseY) const;

    // Appends `rect` to `out`, cut into pieces of a few dozen rows: the raster engine hands a
    // fill of more rows to its thread pool, which for thin columns costs far more than the fill.
    static void appendRows(QList<QRect> &out, const QRect &rect);
    // Fills `rects`, in the painter's coordinates times `scale`, without antialiasing or pen.
    static void fillRects(QPainter &painter, const QList<QRect> &rects, const QColor &color,
                          qreal scale = 1);

private:
    void extend(int column, double top, double bottom);
    void addDisc(const QPointF &centre);
    void addSegment(const QPointF &a, const QPointF &b);

    double _half; // half the width, device pixels
    qreal _ratio;
    int _first = 0;
    QList<Column> _columns;
};

} // namespace toolkit
