#pragma once

#include <QWidget>

#include <functional>

namespace toolkit {

struct ChartPoint {
    QString label; // the x-axis label and the tooltip's first line
    double value = 0;
};

// A line chart of one series: a smooth line through the points with a faded area below it, a
// dot at each point, horizontal grid lines with value labels, point labels along the x axis
// (thinned out when they would overlap) and, under the mouse, the nearest point highlighted with
// a tooltip of its label and value. Values that are not finite count as 0.
class LineChart : public QWidget
{
    Q_OBJECT
public:
    using Formatter = std::function<QString(double value)>;

    explicit LineChart(QWidget *parent = nullptr);

    void setPoints(const QList<ChartPoint> &points);
    const QList<ChartPoint> &points() const { return _points; }
    // Texts of the axis values and the tooltip; the default prints the number as is.
    void setValueFormatter(Formatter formatter);
    // Invalid follows the theme's accent.
    void setLineColor(const QColor &color);

    // The y-axis grid values for a data range: rounded steps (1, 2 or 5 times a power of ten)
    // from at most 0 up to at least max, ascending; always at least two.
    static QList<double> axisTicks(double min, double max);

    // Where point i is drawn, in the widget's coordinates; null when out of range.
    QPointF pointPosition(int index) const;
    // The point nearest to x inside the plot, or -1.
    int pointAt(const QPoint &pos) const;
    int hoveredIndex() const { return _hovered; }

    QSize sizeHint() const override { return {480, 240}; }
    QSize minimumSizeHint() const override { return {160, 120}; }

Q_SIGNALS:
    void hoveredIndexChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QRectF plotRect() const;
    QString format(double value) const;
    void setHovered(int index);
    void paintTooltip(QPainter &p, int index) const;

    QList<ChartPoint> _points;
    QList<double> _ticks;
    Formatter _formatter;
    QColor _line;
    int _hovered = -1;
};

} // namespace toolkit
