/*
 * Draws the ring in paintEvent, in one of two modes chosen by _value. With a value it draws a
 * track plus an arc from the top. Without one it draws an arc whose position and length follow
 * _phase. _spin drives _phase from 0 to 1 every 2 seconds, looping without end. updateAnimation
 * starts _spin only while the ring is indeterminate and visible, and stops it otherwise. It is
 * called from setValue, showEvent and hideEvent.
 */
#include "toolkit/progress_ring.h"

#include "toolkit/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace toolkit {

ProgressRing::ProgressRing(int diameter, QWidget *parent)
    : QWidget(parent)
    , _diameter(qBound(16, diameter, 40))
    , _spin(new QVariantAnimation(this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    _spin->setStartValue(0.0);
    _spin->setEndValue(1.0);
    _spin->setDuration(2000);
    // A loop count of -1 repeats the animation until it is stopped.
    _spin->setLoopCount(-1);
    connect(_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _phase = v.toDouble();
        update();
    });
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void ProgressRing::setDiameter(int diameter)
{
    _diameter = qBound(16, diameter, 40);
    updateGeometry();
    update();
}

void ProgressRing::setValue(std::optional<double> value)
{
    // A non-finite value such as NaN counts as 0, and other values are clamped. For example, 1.7
    // becomes 1. nullopt passes through unchanged.
    if (value) {
        value = std::isfinite(*value) ? qBound(0.0, *value, 1.0) : 0.0;
    }
    _value = value;
    updateAnimation();
    update();
}

void ProgressRing::setColor(const QColor &color)
{
    _color = color;
    update();
}

QSize ProgressRing::sizeHint() const
{
    return {_diameter, _diameter};
}

void ProgressRing::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateAnimation();
}

void ProgressRing::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateAnimation();
}

void ProgressRing::updateAnimation()
{
    const bool run = !_value && isVisible();
    // Only starts the animation when it is not already running, so repeated calls don't reset
    // _phase and make the arc jump.
    if (run && _spin->state() != QAbstractAnimation::Running) {
        _spin->start();
    } else if (!run) {
        _spin->stop();
    }
}

void ProgressRing::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The stroke is a tenth of the diameter, and never thinner than 1.5. For example, 32 gives 3.2
    // and 16 gives 1.6.
    const qreal stroke = qMax(1.5, _diameter / 10.0);
    const qreal side = qMin(width(), height());
    QRectF r((width() - side) / 2, (height() - side) / 2, side, side);
    // Insetting by half the stroke keeps the whole pen inside the widget instead of clipping it at
    // the edges.
    r.adjust(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    const QColor color = _color.isValid() ? _color : Theme::instance().color(ColorRole::Accent);
    if (_value) {
        QPen track(Theme::instance().color(ColorRole::ControlStroke), stroke);
        p.setPen(track);
        p.drawEllipse(r);
        QPen pen(color, stroke, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        // Qt angles are sixteenths of a degree, counter-clockwise from three o'clock.
        p.drawArc(r, 90 * 16, -qRound(*_value * 360 * 16));
        return;
    }
    // The arc grows and shrinks while the whole ring turns, as Fluent's indeterminate ring does.
    const double t = _phase;
    // The sweep runs from 30 degrees at t = 0, up to 270 degrees at t = 0.5, and back to 30 at t =
    // 1.
    const double sweep = 30 + 240 * (0.5 - 0.5 * std::cos(t * 2 * M_PI));
    // The start turns two full circles clockwise per cycle and ends at -630 degrees, which is the
    // same as 90. The loop therefore joins without a jump.
    const double start = 90 - t * 720;
    QPen pen(color, stroke, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.drawArc(r, qRound(start * 16), -qRound(sweep * 16));
}

} // namespace toolkit
