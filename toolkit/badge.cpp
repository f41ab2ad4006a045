/*
 * Paints a rounded pill that holds a short text, sized from the text's width in a 12-pixel
 * demi-bold font. Its colour comes from the setter, or from the theme's accent when unset. A
 * filled badge picks black or white text from the fill's luminance. A tinted badge washes its
 * colour at low opacity and writes the text in the colour itself. Theme changes trigger a repaint.
 */
#include "toolkit/badge.h"

#include "toolkit/theme.h"

#include <QPainter>

namespace toolkit {

namespace {

QFont badgeFont(QFont f)
{
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    return f;
}

// Black or white, whichever reads better on the fill.
QColor textOn(const QColor &fill)
{
    // Yellow (1, 1, 0) gives 0.9278, which is above 0.6, so the text is black; pure blue gives
    // 0.0722, so the text is white.
    const double luminance = 0.2126 * fill.redF() + 0.7152 * fill.greenF() + 0.0722 * fill.blueF();
    return luminance > 0.6 ? QColor(Qt::black) : QColor(Qt::white);
}

} // namespace

Badge::Badge(const QString &text, const QColor &color, QWidget *parent)
    : QWidget(parent)
    , _text(text)
    , _color(color)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void Badge::setText(const QString &text)
{
    _text = text;
    updateGeometry();
    update();
}

void Badge::setColor(const QColor &color)
{
    _color = color;
    update();
}

QColor Badge::color() const
{
    return _color.isValid() ? _color : Theme::instance().color(ColorRole::Accent);
}

void Badge::setTinted(bool tinted)
{
    _tinted = tinted;
    update();
}

QSize Badge::sizeHint() const
{
    const QFontMetrics fm(badgeFont(font()));
    const int h = 20;
    // The height is fixed at 20. A text 30 pixels wide gives 46 by 20, and an empty text gives 20
    // by 20, a circle, because the corner radius below is half the height.
    return {std::max(h, fm.horizontalAdvance(_text) + 16), h};
}

void Badge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor base = Theme::instance().onSurface(color());
    QColor fill = base;
    QColor fg = textOn(base);
    if (_tinted) {
        // A tinted badge keeps the colour for its text and draws the fill as a faint wash,
        // stronger on a dark theme.
        fill.setAlphaF(Theme::instance().isDark() ? 0.25 : 0.15);
        fg = base;
    }
    const QRectF r = QRectF(rect()).adjusted(0, 0, 0, 0);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setPen(fg);
    p.setFont(badgeFont(font()));
    p.drawText(r, Qt::AlignCenter, _text);
}

} // namespace toolkit
