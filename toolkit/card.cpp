/*
 * Paints a rounded panel with a one-pixel border in theme colours and repaints when the theme
 * changes. An invalid fill colour falls back to the theme's card fill.
 */
#include "toolkit/card.h"

#include "toolkit/theme.h"

#include <QPainter>
#include <QVBoxLayout>

namespace toolkit {

Card::Card(QWidget *parent, int padding)
    : QFrame(parent)
    , _layout(new QVBoxLayout(this))
{
    _layout->setContentsMargins(padding, padding, padding, padding);
    _layout->setSpacing(8);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void Card::setFillColor(const QColor &color)
{
    _fill = color;
    update();
}

void Card::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme &theme = Theme::instance();
    p.setPen(QPen(theme.color(ColorRole::CardStroke), 1));
    p.setBrush(_fill.isValid() ? _fill : theme.color(ColorRole::Card));
    // The half-pixel inset puts the one-pixel border on whole pixels, inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

} // namespace toolkit
