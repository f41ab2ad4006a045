/*
 * Shared check-box and radio-button helpers that a control calls from its own setup, size and
 * paint code. setUp wires hover, cursor and theme repaints once, and sizeHint derives the row size
 * from the fixed constants. A paint routine calls setIndicatorColors before drawing its own
 * indicator shape, then paintText. Colours are read from the theme singleton at each call, so
 * nothing is cached between paints.
 */
#include "toolkit/indicator_button_style.h"
#include "toolkit/elided_text.h"

#include "toolkit/theme.h"

#include <QAbstractButton>
#include <QPainter>

namespace toolkit {

void IndicatorButtonStyle::setUp(QAbstractButton *button)
{
    // WA_Hover makes the widget repaint on enter and leave, which the underMouse-based hover
    // colours in setIndicatorColors rely on.
    button->setAttribute(Qt::WA_Hover);
    button->setCursor(Qt::PointingHandCursor);
    QObject::connect(&Theme::instance(), &Theme::changed, button, qOverload<>(&QWidget::update));
}

QSize IndicatorButtonStyle::sizeHint(const QAbstractButton *button)
{
    const QString text = button->text();
    // The gap is added only when there is text. For example, a label 60 pixels wide gives 20 + 8 +
    // 60 = 88 by 32, while an empty text gives 20 by 32.
    const int textW = text.isEmpty() ? 0 : Gap + button->fontMetrics().horizontalAdvance(text);
    return {IndicatorSize + textW, RowHeight};
}

void IndicatorButtonStyle::setIndicatorColors(QPainter &p, const QAbstractButton *button,
                                              bool marked)
{
    const Theme &theme = Theme::instance();
    const bool enabled = button->isEnabled();
    // A disabled button never shows hover, even with the mouse over it, so only the disabled roles
    // apply.
    const bool hover = button->underMouse() && enabled;
    if (marked) {
        ColorRole role = button->isDown() ? ColorRole::AccentPressed
                         : hover          ? ColorRole::AccentHover
                                          : ColorRole::Accent;
        p.setPen(Qt::NoPen);
        p.setBrush(theme.color(enabled ? role : ColorRole::AccentDisabled));
    } else {
        p.setPen(
            QPen(theme.color(enabled ? ColorRole::SecondaryText : ColorRole::DisabledText), 1));
        p.setBrush(theme.color(button->isDown() ? ColorRole::SubtlePressed
                               : hover          ? ColorRole::SubtleHover
                                                : ColorRole::ControlFill));
    }
}

void IndicatorButtonStyle::paintText(QPainter &p, const QAbstractButton *button)
{
    const QString text = button->text();
    if (text.isEmpty())
        return;
    p.setPen(
        Theme::instance().color(button->isEnabled() ? ColorRole::Text : ColorRole::DisabledText));
    const QRect textRect = button->rect().adjusted(IndicatorSize + Gap, 0, 0, 0);
    const QFontMetrics fm = button->fontMetrics();
    // The available width is the button width minus 28 (indicator plus gap), so text is elided
    // only when the button is narrower than its size hint.
    const QString shown = elidedText(button, fm, text, textRect.width());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, shown);
}

} // namespace toolkit
