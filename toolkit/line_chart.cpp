/*
 * A line chart widget that draws evenly spaced values over an axis of round ticks, with a tinted
 * area under the line, point labels, dots and a hover tooltip. setPoints cleans the values and
 * recomputes the ticks. An optional Layout replaces the automatic axis, label step, colours and
 * tooltip. To animate, a caller snapshots the current look with frame() before setting new data,
 * then passes it to animateFrom, which runs _progress from 0 to 1. shownValue, yHigh and shownLine
 * blend the snapshot toward the targets, and every geometry helper reads them, so painting needs
 * no separate animated state.
 */
#include "toolkit/line_chart.h"

#include "toolkit/chart_curve.h"
#include "toolkit/column_stroke.h"
#include "toolkit/theme.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace toolkit {

namespace {
constexpr qreal DotRadius = 3.5;
constexpr int Margin = 8;
// Points closer than this many pixels are drawn column by column.
constexpr qreal kDenseSpacing = 8;
// Segments per separately stroked piece of a sparse line: the rasteriser's cost grows much faster
// than the length of one outline, and round ends make the joints between pieces seamless.
constexpr int kSegmentsPerStroke = 4;
// Width in pixels of the straight pieces that stand for the curve when filling and in columns.
constexpr qreal kFlatteningStep = 2;

// Blends channel by channel. An invalid start colour, as in an empty snapshot, yields the target
// at once; t = 0.5 between black and white gives mid grey.
QColor mix(const QColor &from, const QColor &to, double t)
{
    if (!from.isValid())
        return to;
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t),
                            float(from.alphaF() + (to.alphaF() - from.alphaF()) * t));
}
} // namespace

LineChart::LineChart(QWidget *parent)
    : QWidget(parent)
    , _ticks(axisTicks(0, 0))
    , _transition(new QVariantAnimation(this))
{
    setMouseTracking(true);
    _transition->setStartValue(0.0);
    _transition->setEndValue(1.0);
    _transition->setEasingCurve(QEasingCurve::Linear);
    // Each animation step stores the eased value and repaints; the helpers then read _progress.
    connect(_transition, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        _progress = value.toDouble();
        update();
    });
    // The finished handler forces exactly 1 so that every blend returns its target.
    connect(_transition, &QAbstractAnimation::finished, this, [this] {
        _progress = 1;
        update();
    });
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void LineChart::setPoints(const QList<ChartPoint> &points)
{
    _points = points;
    double lo = 0;
    double hi = 0;
    // Non-finite values become 0. Because lo and hi start at 0, the automatic axis always includes
    // zero; for example, values 3 and 7 give axisTicks(0, 7).
    for (ChartPoint &p : _points) {
        if (!std::isfinite(p.value)) {
            p.value = 0;
        }
        lo = std::min(lo, p.value);
        hi = std::max(hi, p.value);
    }
    _ticks = axisTicks(lo, hi);
    // New points stop any running animation and show at once, so animateFrom must be called after
    // setPoints, with a frame taken before it.
    _transition->stop();
    _progress = 1;
    setHovered(-1);
    update();
}

// The snapshot holds what is shown now, even mid-animation, so a new transition starts from the
// current picture without a jump.
LineChart::Frame LineChart::frame() const
{
    Frame now;
    now.values.reserve(_points.size());
    for (int i = 0; i < _points.size(); ++i)
        now.values.append(shownValue(i));
    now.yMax = yHigh();
    now.line = shownLine();
    return now;
}

void LineChart::animateFrom(const Frame &from, int duration)
{
    _transition->stop();
    _progress = 1;
    // An empty snapshot or a non-positive duration just repaints in the final state.
    if (from.values.isEmpty() || duration <= 0) {
        update();
        return;
    }
    _from = from;
    _progress = 0;
    _transition->setDuration(duration);
    _transition->start();
    update();
}

bool LineChart::isAnimating() const
{
    return _transition->state() == QAbstractAnimation::Running;
}

double LineChart::shownValue(int index) const
{
    if (index < 0 || index >= _points.size())
        return 0;
    const double to = _points.at(index).value;
    // Points beyond the snapshot's length appear at their final value straight away.
    if (_progress >= 1 || index >= _from.values.size())
        return to;
    return _from.values.at(index) + (to - _from.values.at(index)) * _progress;
}

QColor LineChart::shownLine() const
{
    const QColor to = _line.isValid() ? _line : Theme::instance().color(ColorRole::Accent);
    return _progress >= 1 ? to : mix(_from.line, to, _progress);
}

void LineChart::setValueFormatter(Formatter formatter)
{
    _formatter = std::move(formatter);
    update();
}

void LineChart::setLineColor(const QColor &color)
{
    _line = color;
    update();
}

void LineChart::setLayout(std::optional<Layout> layout)
{
    _layout = std::move(layout);
    update();
}

double LineChart::yLow() const
{
    // With a layout, the axis always starts at 0, whatever the data.
    return _layout ? 0.0 : _ticks.constFirst();
}

double LineChart::yHigh() const
{
    // The small floor keeps hi - lo above zero, so the divisions in positionIn and paintSeries
    // stay finite.
    const double to = _layout ? std::max(_layout->yMax, 1e-9) : _ticks.constLast();
    // The negated test also covers NaN and the zero yMax of an empty snapshot.
    if (_progress >= 1 || !(_from.yMax > 0))
        return to;
    return _from.yMax + (to - _from.yMax) * _progress;
}

QList<double> LineChart::ticks(qreal plotHeight) const
{
    if (!_layout)
        return _ticks;
    // With no interval callback, ticks fall every 5. A non-positive or NaN interval falls back to
    // one interval spanning the axis, giving ticks 0 and yHigh. For example, yMax 20 with interval
    // 5 gives 0, 5, 10, 15, 20; the list is capped at 1000.
    double interval = _layout->yInterval ? _layout->yInterval(plotHeight) : 5.0;
    if (!(interval > 0))
        interval = yHigh();
    QList<double> values;
    for (int k = 0; k * interval <= yHigh() + 1e-9 && values.size() < 1000; ++k)
        values.append(k * interval);
    return values;
}

QList<double> LineChart::gridValues() const
{
    return ticks(plotRect().height());
}

QList<int> LineChart::verticalGridPositions() const
{
    QList<int> positions;
    if (!_layout || _points.isEmpty())
        return positions;
    // A vertical line falls at every interval-th point, starting at index 0; intervals below 1
    // count as 1.
    const int interval =
        std::max(1, _layout->xInterval ? _layout->xInterval(plotRect().width()) : 1);
    for (int i = 0; i < _points.size(); i += interval)
        positions.append(i);
    return positions;
}

QList<double> LineChart::axisTicks(double min, double max)
{
    if (!std::isfinite(min)) {
        min = 0;
    }
    if (!std::isfinite(max)) {
        max = 0;
    }
    // This forces zero into the range and keeps max at least min.
    min = std::min(min, 0.0);
    max = std::max(max, min);
    const double span = max - min;
    if (span <= 0) {
        // All-zero or empty data gives the axis 0 to 1.
        return {0, 1};
    }
    // About four intervals, each a round number.
    const double raw = span / 4;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double step = magnitude;
    // Takes the first of 1, 2, 5 or 10 times the power of ten that covers a quarter of the span.
    // For axisTicks(0, 7): raw 1.75, magnitude 1, step 2, giving ticks 0, 2, 4, 6, 8. For
    // axisTicks(-3, 10): step 5, giving -5, 0, 5, 10.
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        step = m * magnitude;
        if (step >= raw) {
            break;
        }
    }
    QList<double> ticks;
    const double first = std::floor(min / step) * step;
    for (double v = first; ticks.size() < 50; v += step) {
        // Snap to the step grid so that sums of steps print as round numbers.
        ticks.append(std::round(v / step) * step);
        // The small tolerance stops floating-point drift from adding one tick past max.
        if (v >= max - step * 1e-9) {
            break;
        }
    }
    return ticks;
}

QString LineChart::format(double value) const
{
    return _formatter ? _formatter(value) : QString::number(value);
}

QRectF LineChart::plotRect() const
{
    const QFontMetrics fm(font());
    // The top edge leaves half a text line, so the highest value label is not clipped.
    const qreal top = Margin + fm.height() / 2.0;
    // The bottom edge leaves one text line plus a 6-pixel gap for the point labels.
    const qreal bottom = height() - Margin - fm.height() - 6;
    int labelW = 0;
    // The label width depends only on the vertical extent, which is known here, so the left edge
    // can follow from the widest tick label.
    for (double t : ticks(bottom - top)) {
        labelW = std::max(labelW, fm.horizontalAdvance(format(t)));
    }
    if (_layout)
        labelW += 4; // bold labels
    const qreal left = Margin + labelW + 8;
    // With a layout, room for half of the last bottom label.
    const qreal right = _layout ? width() - Margin - 24 : width() - Margin - 8;
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

QPointF LineChart::pointPosition(int index) const
{
    return positionIn(plotRect(), index);
}

QPointF LineChart::positionIn(const QRectF &plot, int index) const
{
    if (index < 0 || index >= _points.size()) {
        return {};
    }
    const double lo = yLow();
    const double hi = yHigh();
    // A single point sits at the centre. Otherwise, index 0 is on the left edge and the last index
    // on the right edge.
    const qreal x = _points.size() == 1
                        ? plot.center().x()
                        : plot.left() + plot.width() * index / qreal(_points.size() - 1);
    // Maps lo to the bottom and hi to the top. For example, a plot from y 100 to 300 with lo 0, hi
    // 8 and value 6 gives 300 - 200 * 0.75 = 150.
    const qreal y = plot.bottom() - plot.height() * (shownValue(index) - lo) / (hi - lo);
    return {x, y};
}

int LineChart::pointAt(const QPoint &pos) const
{
    const QRectF plot = plotRect();
    // The hit area is the plot grown by Margin on every side.
    if (_points.isEmpty() || !plot.adjusted(-Margin, -Margin, Margin, Margin).contains(pos)) {
        return -1;
    }
    // Points are evenly spaced: the nearest by x is the rounded position.
    const qsizetype n = _points.size();
    if (n == 1 || plot.width() <= 0) {
        return 0;
    }
    // For example, a plot with left edge 50 and width 400 holding 5 points has 100 pixels between
    // them; mouse x 180 gives at = 130 / 400 * 4 = 1.3, which picks index 1.
    const qreal at = (pos.x() - plot.left()) / plot.width() * qreal(n - 1);
    return int(std::clamp<qreal>(std::round(at), 0, qreal(n - 1)));
}

void LineChart::setHovered(int index)
{
    if (index == _hovered) {
        return;
    }
    _hovered = index;
    update();
    // The signal is emitted only when the index actually changes; leaving gives -1.
    Q_EMIT hoveredIndexChanged(index);
}

void LineChart::mouseMoveEvent(QMouseEvent *event)
{
    setHovered(pointAt(event->position().toPoint()));
}

void LineChart::leaveEvent(QEvent *)
{
    setHovered(-1);
}

void LineChart::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme &theme = Theme::instance();
    const QRectF plot = plotRect();
    const QFontMetrics fm(font());
    const QColor line = shownLine();

    // Grid and value labels.
    const double lo = yLow();
    const double hi = yHigh();
    QFont labelFont = font();
    if (_layout)
        labelFont.setWeight(QFont::Bold);
    // Grid lines one pixel wide on whole pixels, drawn as rectangles: crisp, and far cheaper than
    // antialiased lines at fractional positions.
    QList<QRect> grid;
    // The bounds are floored to whole pixels so every grid rectangle lands on the pixel grid.
    const int gridLeft = int(std::floor(plot.left()));
    const int gridTop = int(std::floor(plot.top()));
    p.setPen(theme.color(ColorRole::SecondaryText));
    p.setFont(labelFont);
    for (double t : ticks(plot.height())) {
        // Uses the same value-to-y mapping as positionIn, so lines and points agree.
        const qreal y = plot.bottom() - plot.height() * (t - lo) / (hi - lo);
        grid.append(
            QRect(gridLeft, int(std::floor(y)), int(std::ceil(plot.right())) - gridLeft, 1));
        // Tick labels are right-aligned in a strip that ends 8 pixels before the plot.
        p.drawText(QRectF(0, y - fm.height() / 2.0, plot.left() - 8, fm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, format(t));
    }
    p.setFont(font());
    for (int i : verticalGridPositions()) {
        const int x = int(std::floor(positionIn(plot, i).x()));
        ColumnStroke::appendRows(grid,
                                 QRect(x, gridTop, 1, int(std::ceil(plot.bottom())) - gridTop + 1));
    }
    // All horizontal and vertical grid rectangles are filled in a single call.
    ColumnStroke::fillRects(p, grid, theme.color(ColorRole::Divider));
    if (_layout && _layout->border.isValid()) {
        p.setPen(QPen(_layout->border, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(plot);
    }
    if (_points.isEmpty()) {
        return;
    }

    // Point labels, every step-th so that neighbours never overlap.
    int widest = 0;
    for (const ChartPoint &pt : _points) {
        widest = std::max(widest, fm.horizontalAdvance(pt.label));
    }
    const qreal spacing = _points.size() > 1 ? plot.width() / (_points.size() - 1) : plot.width();
    // Without a layout, the step skips enough points to fit the widest label plus 12 pixels. For
    // example, labels 40 wide with 20 pixels between points give ceil(52 / 20) = 3, so every third
    // label is drawn.
    const int step = _layout
                         ? std::max(1, _layout->labelStep)
                         : std::max(1, int(std::ceil((widest + 12) / std::max<qreal>(spacing, 1))));
    p.setPen(theme.color(ColorRole::SecondaryText));
    for (int i = 0; i < _points.size(); i += step) {
        const qreal x = positionIn(plot, i).x();
        const qreal w = widest + 12;
        // Clamped so that the first and last labels stay inside the widget.
        const qreal left = std::clamp(x - w / 2.0, 0.0, std::max<qreal>(0, width() - w));
        p.drawText(QRectF(left, plot.bottom() + 6, w, fm.height()), Qt::AlignCenter,
                   _points.at(i).label);
    }

    // The series is drawn before the hover line, dots and tooltip so that these sit on top of it.
    paintSeries(p, plot, line);

    if (_hovered >= 0) {
        p.setPen(QPen(theme.color(ColorRole::TertiaryText), 1, Qt::DashLine));
        const qreal x = positionIn(plot, _hovered).x();
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    }
    if (!_layout || _layout->dots) {
        p.setPen(_layout ? QPen(_layout->dotRim, _layout->dotRimWidth)
                         : QPen(theme.color(ColorRole::DialogBackground), 1.5));
        p.setBrush(line);
        const qreal radius = _layout ? _layout->dotRadius : DotRadius;
        for (int i = 0; i < _points.size(); ++i) {
            // The hovered dot is drawn 2 pixels larger in radius.
            const qreal r = i == _hovered ? radius + 2 : radius;
            p.drawEllipse(positionIn(plot, i), r, r);
        }
    }
    if (_hovered >= 0) {
        paintTooltip(p, _hovered);
    }
}

// The line and the area below it.
void LineChart::paintSeries(QPainter &p, const QRectF &plot, const QColor &line) const
{
    const qsizetype n = _points.size();
    QList<QPointF> at;
    at.reserve(n);
    for (int i = 0; i < n; ++i)
        at.append(positionIn(plot, i));
    const double lo = yLow();
    const double hi = yHigh();
    // The area's baseline is the zero value clamped into the axis range: the bottom edge when the
    // axis starts at 0, and the zero line when ticks go negative.
    const qreal baseY = plot.bottom() - plot.height() * (std::clamp(0.0, lo, hi) - lo) / (hi - lo);
    const qreal width = _layout ? _layout->lineWidth : 2;
    // Points closer than kDenseSpacing switch to column drawing; for example, 200 points across
    // 600 pixels are about 3 pixels apart.
    const bool dense = n > 1 && plot.width() / qreal(n - 1) < kDenseSpacing;
    const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    std::optional<ColumnStroke> columns;
    // The columns are built only when they will be used; a layout always fills through them, even
    // for sparse data.
    if (_layout || dense)
        columns.emplace(ChartCurve::flattened(at, kFlatteningStep), width, ratio);
    if (_layout) {
        QColor flat = line;
        // With a layout, the fill is one flat colour whose alpha is scaled by fillOpacity.
        flat.setAlphaF(line.alphaF() * _layout->fillOpacity);
        columns->paintArea(p, flat, baseY);
    } else {
        // Without a layout, the curve is closed down to the baseline and filled with a vertical
        // fade from 30% to 2% alpha.
        QPainterPath area = ChartCurve::path(at, 0, n - 1);
        area.lineTo(at.constLast().x(), baseY);
        area.lineTo(at.constFirst().x(), baseY);
        area.closeSubpath();
        QLinearGradient fade(0, plot.top(), 0, plot.bottom());
        QColor top = line;
        top.setAlphaF(0.30);
        QColor bottom = line;
        bottom.setAlphaF(0.02);
        fade.setColorAt(0, top);
        fade.setColorAt(1, bottom);
        p.fillPath(area, fade);
    }
    // Dense data is stroked by the columns too, and returns before any curve is stroked.
    if (dense) {
        columns->paintStroke(p, line);
        return;
    }
    p.setPen(QPen(line, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // Strokes the curve in short pieces; with 10 points the pieces cover indices 0 to 4, 4 to 8
    // and 8 to 9.
    for (qsizetype from = 0; from < n - 1; from += kSegmentsPerStroke)
        p.drawPath(ChartCurve::path(at, from, std::min(n - 1, from + kSegmentsPerStroke)));
}

void LineChart::paintTooltip(QPainter &p, int index) const
{
    const Theme &theme = Theme::instance();
    const ChartPoint &pt = _points.at(index);
    // The layout's tooltip callback supplies the text, which is centred and measured within a 400
    // by 400 box.
    if (_layout && _layout->tooltip) {
        QFont bold = font();
        bold.setWeight(QFont::DemiBold);
        const QFontMetrics bm(bold);
        const QString text = _layout->tooltip(index);
        const QRect need = bm.boundingRect(QRect(0, 0, 400, 400), Qt::AlignCenter, text);
        const qreal w = need.width() + 20;
        const qreal h = need.height() + 12;
        const QPointF at = pointPosition(index);
        qreal y = at.y() - h - 10;
        // The box flips below the point only when it would cross the widget's top edge.
        if (y < 0)
            y = at.y() + 10;
        const qreal x = std::clamp(at.x() - w / 2, 0.0, std::max<qreal>(0, width() - w));
        // The min keeps the box's bottom edge inside the widget as well.
        const QRectF box(x, std::min<qreal>(y, height() - h), w, h);
        p.setPen(Qt::NoPen);
        p.setBrush(_layout->tooltipFill.isValid() ? _layout->tooltipFill
                                                  : theme.color(ColorRole::DialogBackground));
        p.drawRoundedRect(box, 6, 6);
        p.setPen(_layout->tooltipText);
        p.setFont(bold);
        p.drawText(box, Qt::AlignCenter, text);
        p.setFont(font());
        return;
    }
    QFont bold = font();
    bold.setWeight(QFont::DemiBold);
    const QFontMetrics fm(font());
    const QFontMetrics bm(bold);
    const QString value = format(pt.value);
    // The width fits the wider of the label and the formatted value, plus 10 pixels on each side.
    const qreal w = std::max(fm.horizontalAdvance(pt.label), bm.horizontalAdvance(value)) + 20;
    const qreal h = fm.height() + bm.height() + 14;
    const QPointF at = pointPosition(index);
    // Above the point when there is room, else below; always inside the widget.
    qreal y = at.y() - h - 10;
    if (y < 0) {
        y = at.y() + 10;
    }
    const qreal x = std::clamp(at.x() - w / 2, 0.0, std::max<qreal>(0, width() - w));
    const QRectF box(x, std::min<qreal>(y, height() - h), w, h);
    p.setPen(QPen(theme.color(ColorRole::CardStroke), 1));
    p.setBrush(theme.color(ColorRole::DialogBackground));
    p.drawRoundedRect(box, 6, 6);
    p.setPen(theme.color(ColorRole::SecondaryText));
    p.drawText(box.adjusted(10, 6, -10, 0), Qt::AlignLeft | Qt::AlignTop, pt.label);
    p.setPen(theme.color(ColorRole::Text));
    p.setFont(bold);
    p.drawText(box.adjusted(10, 6 + fm.height(), -10, 0), Qt::AlignLeft | Qt::AlignTop, value);
}

} // namespace toolkit
