#include "toolkit/radio_button.h"

#include "toolkit/theme.h"

#include <QPainter>

namespace toolkit {

namespace {

// Advances are fractional and widths whole pixels: elide only text really wider than its room.
QString fittedText(const QFontMetrics &fm, const QString &text, int width)
{
    return fm.horizontalAdvance(text) <= width ? text : fm.elidedText(text, Qt::ElideRight, width);
}
constexpr int Ring = 20;
constexpr int Gap = 8;
} // namespace

RadioButton::RadioButton(const QString &text, QWidget *parent)
    : QRadioButton(text, parent)
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

QSize RadioButton::sizeHint() const
{
    const int textW = text().isEmpty() ? 0 : Gap + fontMetrics().horizontalAdvance(text());
    return {Ring + textW, 32};
}

void RadioButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme &theme = Theme::instance();
    const bool hover = underMouse() && isEnabled();
    const QPointF c(Ring / 2.0, height() / 2.0);
    if (isChecked()) {
        ColorRole role = isDown() ? ColorRole::AccentPressed
                         : hover  ? ColorRole::AccentHover
                                  : ColorRole::Accent;
        p.setPen(Qt::NoPen);
        p.setBrush(theme.color(isEnabled() ? role : ColorRole::AccentDisabled));
        p.drawEllipse(c, Ring / 2.0, Ring / 2.0);
        // The dot grows on hover and shrinks while pressed, as Fluent radios do.
        const qreal dot = isDown() ? 4 : hover ? 6 : 5;
        p.setBrush(theme.color(ColorRole::TextOnAccent));
        p.drawEllipse(c, dot, dot);
    } else {
        p.setPen(
            QPen(theme.color(isEnabled() ? ColorRole::SecondaryText : ColorRole::DisabledText), 1));
        p.setBrush(theme.color(isDown() ? ColorRole::SubtlePressed
                               : hover  ? ColorRole::SubtleHover
                                        : ColorRole::ControlFill));
        p.drawEllipse(c, Ring / 2.0 - 0.5, Ring / 2.0 - 0.5);
        if (isDown()) {
            p.setPen(Qt::NoPen);
            p.setBrush(theme.color(ColorRole::SecondaryText));
            p.drawEllipse(c, 5, 5);
        }
    }
    if (!text().isEmpty()) {
        p.setPen(theme.color(isEnabled() ? ColorRole::Text : ColorRole::DisabledText));
        const QRect textRect = rect().adjusted(Ring + Gap, 0, 0, 0);
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                   fittedText(fontMetrics(), text(), textRect.width()));
    }
}

} // namespace toolkit
