/*
 * Paints a small filled circle, vertically centred, followed by an optional line of text, and
 * sizes itself to exactly that content with a fixed size policy. A valid colour is mapped through
 * the theme's onSurface before painting; an invalid one falls back to the tertiary text colour.
 */
#include "toolkit/status_dot.h"

#include "toolkit/theme.h"

#include <QPainter>

namespace toolkit {

namespace {
constexpr int Dot = 8;
constexpr int Gap = 8;
} // namespace

StatusDot::StatusDot(const QColor &color, const QString &text, QWidget *parent)
    : QWidget(parent)
    , _color(color)
    , _text(text)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void StatusDot::setColor(const QColor &color)
{
    _color = color;
    update();
}

void StatusDot::setText(const QString &text)
{
    _text = text;
    // The width hint depends on the text.
    updateGeometry();
    update();
}

QSize StatusDot::sizeHint() const
{
    // A text 40 pixels wide gives 8 + 8 + 40 = 56; an empty text leaves only the 8-pixel dot.
    const int textW = _text.isEmpty() ? 0 : Gap + fontMetrics().horizontalAdvance(_text);
    return {Dot + textW, std::max(Dot, fontMetrics().height())};
}

void StatusDot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme &theme = Theme::instance();
    p.setPen(Qt::NoPen);
    p.setBrush(_color.isValid() ? theme.onSurface(_color) : theme.color(ColorRole::TertiaryText));
    p.drawEllipse(QRectF(0, (height() - Dot) / 2.0, Dot, Dot));
    if (!_text.isEmpty()) {
        p.setPen(theme.color(ColorRole::Text));
        p.drawText(rect().adjusted(Dot + Gap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, _text);
    }
}

} // namespace toolkit
