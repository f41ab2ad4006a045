/*
 * Paints a radio button by hand: the ring, a centre dot that depends on state, and the label.
 * Setup, size and label painting come from IndicatorButtonStyle.
 */
#include "toolkit/radio_button.h"

#include "toolkit/indicator_button_style.h"
#include "toolkit/theme.h"

#include <QPainter>

namespace toolkit {

namespace {
constexpr int Ring = IndicatorButtonStyle::IndicatorSize;
} // namespace

RadioButton::RadioButton(const QString &text, QWidget *parent)
    : QRadioButton(text, parent)
{
    IndicatorButtonStyle::setUp(this);
}

QSize RadioButton::sizeHint() const
{
    return IndicatorButtonStyle::sizeHint(this);
}

void RadioButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme &theme = Theme::instance();
    const bool hover = underMouse() && isEnabled();
    // The ring's centre sits Ring/2 from the left edge and halfway down the widget, so it stays
    // centred on rows of any height.
    const QPointF c(Ring / 2.0, height() / 2.0);
    IndicatorButtonStyle::setIndicatorColors(p, this, isChecked());
    if (isChecked()) {
        p.drawEllipse(c, Ring / 2.0, Ring / 2.0);
        // The dot grows on hover and shrinks while pressed, as Fluent radios do.
        const qreal dot = isDown() ? 4 : hover ? 6 : 5;
        p.setBrush(theme.color(ColorRole::TextOnAccent));
        p.drawEllipse(c, dot, dot);
    } else {
        // The unchecked ring is half a pixel smaller in radius, so its outline stays inside the
        // Ring-sized box.
        p.drawEllipse(c, Ring / 2.0 - 0.5, Ring / 2.0 - 0.5);
        if (isDown()) {
            p.setPen(Qt::NoPen);
            p.setBrush(theme.color(ColorRole::SecondaryText));
            // A pressed unchecked button shows a 5-pixel dot in the secondary text colour.
            p.drawEllipse(c, 5, 5);
        }
    }
    IndicatorButtonStyle::paintText(p, this);
}

} // namespace toolkit
