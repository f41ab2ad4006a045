#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace toolkit {

struct ChartPoint
{
    QString label; // the x-axis label and the tooltip's first line
    double value = 0;
};

// A line chart of one series: a smooth line through the points with a faded area below it, a
// dot at each point, horizontal grid lines with value labels, point labels along the x axis
// (thinned out when they would overlap) and, under the mouse, the nearest point highlighted with
// a tooltip of its label and value. Values that are not finite count as 0.
//
// A caller that needs a fixed layout sets a Layout: a fixed y range from 0, grid intervals that
// may depend on the plot's size (so a caller can thin them out), vertical grid lines, a border,
// labels every k-th point, the line's width, a flat fill, optional dots with a rim and a dark
// tooltip with a text of its own. Without one the chart keeps the automatic look above.
//
// A change can be shown as a transition: animateFrom() moves the values, the y axis's end and the
// line's colour linearly from an earlier frame to the present ones. Points are drawn one
// device-pixel column at a time once they are only a few pixels apart (see ColumnStroke), so a
// year of daily values paints in a few milliseconds.
class LineChart : public QWidget
{
    Q_OBJECT
public:
    using Formatter = std::function<QString(double value)>;

    struct Layout
    {
        double yMax = 5;                                    // the y axis runs from 0 to yMax
        std::function<double(double plotHeight)> yInterval; // units between horizontal lines
        std::function<int(double plotWidth)> xInterval;     // positions between vertical lines
        int labelStep = 1;                                  // bottom label at every k-th point
        QColor border;                                      // invalid: no border
        qreal lineWidth = 2;
        qreal fillOpacity = 0.15; // flat fill below the line
        bool dots = true;
        qreal dotRadius = 3;
        QColor dotRim = Qt::white;
        qreal dotRimWidth = 1;
        std::function<QString(int index)> tooltip; // null: label and formatted value
        QColor tooltipFill;                        // invalid: the theme's dialog fill
        QColor tooltipText = Qt::white;
    };

    // What is drawn at one moment, for a transition to start from.
    struct Frame
    {
        QList<double> values;
        double yMax = 0;
        QColor line;
    };

    explicit LineChart(QWidget *parent = nullptr);

    void setPoints(const QList<ChartPoint> &points);
    const QList<ChartPoint> &points() const { return _points; }
    // Texts of the axis values and the tooltip; the default prints the number as is.
    void setValueFormatter(Formatter formatter);
    // Invalid follows the theme's accent.
    void setLineColor(const QColor &color);
    const QColor &lineColor() const { return _line; }
    // Null: the automatic look.
    void setLayout(std::optional<Layout> layout);
    const std::optional<Layout> &chartLayout() const { return _layout; }

    // The plot's rectangle and the y values of its horizontal grid lines, bottom up.
    QRectF plotArea() const { return plotRect(); }
    QList<double> gridValues() const;
    // The positions of the vertical grid lines (empty without a layout).
    QList<int> verticalGridPositions() const;

    // The y-axis grid values for a data range: rounded steps (1, 2 or 5 times a power of ten)
    // from at most 0 up to at least max, ascending; always at least two.
    static QList<double> axisTicks(double min, double max);

    // Where point i is drawn, in the widget's coordinates; null when out of range.
    QPointF pointPosition(int index) const;
    // The point nearest to x inside the plot, or -1.
    int pointAt(const QPoint &pos) const;
    int hoveredIndex() const { return _hovered; }

    // The values, y-axis end and line colour drawn at this moment (mid-transition: in between).
    Frame frame() const;
    // Moves linearly from `from` to the present points, y-axis end and colour over `duration`
    // milliseconds; call after setting them. Points beyond `from`'s count start at their own
    // values; `from` without values draws the present state at once. setPoints() ends a
    // transition that runs.
    void animateFrom(const Frame &from, int duration);
    // The running transition; its progress can be set for a test. Owned by the chart.
    QVariantAnimation *transition() const { return _transition; }
    bool isAnimating() const;
    // Value of point i as drawn at this moment.
    double shownValue(int index) const;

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
    QPointF positionIn(const QRectF &plot, int index) const;
    QList<double> ticks(qreal plotHeight) const;
    double yLow() const;
    double yHigh() const;
    QString format(double value) const;
    void setHovered(int index);
    void paintTooltip(QPainter &p, int index) const;
    void paintSeries(QPainter &p, const QRectF &plot, const QColor &line) const;
    QColor shownLine() const;

    QList<ChartPoint> _points;
    QList<double> _ticks;
    Formatter _formatter;
    QColor _line;
    std::optional<Layout> _layout;
    int _hovered = -1;
    QVariantAnimation *_transition;
    Frame _from;
    double _progress = 1; // of the transition from _from, 0 .. 1
};

} // namespace toolkit
