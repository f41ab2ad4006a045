/*
 * Draws a fixed-size round avatar: a circle filling the widget, outlined one pixel wide, with the
 * initials centred over it. The fill and border come from the setters when set; otherwise they
 * come from the theme's accent and control stroke, looked up at paint time. The widget repaints on
 * every theme change, so those fallback colours stay current.
 */
#include "toolkit/avatar.h"

#include "toolkit/theme.h"

#include <QPainter>

namespace toolkit {

Avatar::Avatar(const QString &initials, QWidget *parent)
    : QWidget(parent)
    , _initials(initials)
{
    setFixedSize(_diameter, _diameter);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void Avatar::setInitials(const QString &initials)
{
    _initials = initials;
    update();
}

void Avatar::setDiameter(int diameter)
{
    // Clamped, so setDiameter(4) still gives an 8 by 8 widget.
    _diameter = qMax(8, diameter);
    setFixedSize(_diameter, _diameter);
    update();
}

void Avatar::setFillColor(const QColor &color)
{
    _fill = color;
    update();
}

void Avatar::setBorderColor(const QColor &color)
{
    _border = color;
    update();
}

void Avatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme &theme = Theme::instance();
    const QColor fill = _fill.isValid() ? _fill : theme.color(ColorRole::Accent);
    const QColor border = _border.isValid() ? _border : theme.color(ColorRole::ControlStroke);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    QFont f = font();
    f.setPixelSize(12);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, _initials);
}

} // namespace toolkit
