/*
 * Draws a checkable button as a pill-shaped track with a round knob and an optional label. Every
 * colour is read from the theme at paint time, and the widget repaints when the theme changes.
 */
#include "toolkit/toggle_switch.h"

#include "toolkit/theme.h"

#include <QPainter>

namespace toolkit {

ToggleSwitch::ToggleSwitch(const QString &text, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(text);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

QSize ToggleSwitch::sizeHint() const
{
    // 40 for the track plus, with text, a 12-pixel gap; the label in paintEvent() starts at x 52
    // to match.
    const int textW = text().isEmpty() ? 0 : 12 + fontMetrics().horizontalAdvance(text());
    return {40 + textW, 32};
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme &theme = Theme::instance();
    // Half-pixel offsets keep the 1-pixel outline crisp; the 20-high track is centred vertically.
    const QRectF track(0.5, (height() - 20) / 2.0 + 0.5, 39, 19);
    const bool on = isChecked();
    QColor fill = on ? theme.color(ColorRole::Accent) : theme.color(ColorRole::ControlFill);
    if (!isEnabled()) {
        fill = on ? theme.color(ColorRole::AccentDisabled) : theme.color(ColorRole::ControlFillDisabled);
    }
    p.setPen(on ? Qt::NoPen : QPen(theme.color(ColorRole::SecondaryText), 1));
    p.setBrush(fill);
    p.drawRoundedRect(track, 10, 10);
    // The knob grows from 12 to 14 on hover, but only when enabled; its centre sits 10 from the
    // track end on the checked side.
    const qreal knob = underMouse() && isEnabled() ? 14 : 12;
    const qreal cx = on ? track.right() - 10 : track.left() + 10;
    p.setPen(Qt::NoPen);
    p.setBrush(on ? theme.color(ColorRole::TextOnAccent) : theme.color(ColorRole::SecondaryText));
    p.drawEllipse(QPointF(cx, track.center().y()), knob / 2, knob / 2);
    if (!text().isEmpty()) {
        p.setPen(theme.color(isEnabled() ? ColorRole::Text : ColorRole::DisabledText));
        p.drawText(rect().adjusted(52, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
}

} // namespace toolkit
