/*
 * Paints a pill with padding, an optional icon, elided text and an optional close mark, and sizes
 * it from the same constants so the painted parts fit. Enter and leave events track hover for the
 * fill. A left-button release on the close mark becomes removeRequested() instead of a click.
 */
#include "toolkit/chip.h"
#include "toolkit/elided_text.h"

#include "toolkit/theme.h"

#include <QMouseEvent>
#include <QPainter>

namespace toolkit {

namespace {
constexpr int Height = 28;
constexpr int Pad = 12;
constexpr int IconSide = 16;
constexpr int Gap = 6;
} // namespace

Chip::Chip(const QString &text, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void Chip::setIconKind(std::optional<IconKind> icon)
{
    _icon = icon;
    updateGeometry();
    update();
}

void Chip::setRemovable(bool removable)
{
    _removable = removable;
    updateGeometry();
    update();
}

QRect Chip::removeRect() const
{
    if (!_removable) {
        return {};
    }
    // The 16-pixel mark, grown by 2 on each side, sits half a pad from the right edge. In a chip
    // 100 wide and 28 tall it covers x 76 to 95 and y 4 to 23.
    return {width() - Pad / 2 - IconSide - 2, (height() - IconSide) / 2 - 2, IconSide + 4,
            IconSide + 4};
}

QSize Chip::sizeHint() const
{
    int w = 2 * Pad + fontMetrics().horizontalAdvance(text());
    if (_icon) {
        w += IconSide + Gap;
    }
    if (_removable) {
        // The mark and a gap replace half of the right pad. A 40-pixel text gives a width of 64
        // plain and 80 removable.
        w += IconSide + Gap - Pad / 2;
    }
    return {w, Height};
}

void Chip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme &theme = Theme::instance();
    const bool on = isCheckable() && isChecked();
    QColor fill = theme.color(_hovered ? ColorRole::ControlFillHover : ColorRole::ControlFill);
    QColor fg = theme.color(isEnabled() ? ColorRole::Text : ColorRole::DisabledText);
    if (on) {
        fill = theme.color(_hovered ? ColorRole::AccentHover : ColorRole::Accent);
        fg = theme.color(ColorRole::TextOnAccent);
    }
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(on ? Qt::NoPen : QPen(theme.color(ColorRole::ControlStroke), 1));
    p.setBrush(fill);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    int x = Pad;
    if (_icon) {
        Icon::paint(&p, QRectF(x, (height() - IconSide) / 2.0, IconSide, IconSide), *_icon, fg);
        x += IconSide + Gap;
    }
    p.setPen(fg);
    // The text stops at the mark's left edge and is elided when it does not fit.
    const int right = _removable ? removeRect().left() : width() - Pad;
    p.drawText(QRect(x, 0, std::max(0, right - x), height()), Qt::AlignLeft | Qt::AlignVCenter,
               elidedText(this, fontMetrics(), text(), std::max(0, right - x)));
    if (_removable) {
        const QRectF mark = QRectF(removeRect()).adjusted(4, 4, -4, -4);
        Icon::paint(&p, mark, IconKind::Close, fg);
    }
}

void Chip::mouseReleaseEvent(QMouseEvent *event)
{
    // The close mark removes instead of clicking (or toggling) the chip.
    if (_removable && event->button() == Qt::LeftButton && isDown() &&
        removeRect().contains(event->position().toPoint())) {
        setDown(false);
        event->accept();
        Q_EMIT removeRequested();
        return;
    }
    QAbstractButton::mouseReleaseEvent(event);
}

void Chip::enterEvent(QEnterEvent *event)
{
    _hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void Chip::leaveEvent(QEvent *event)
{
    _hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace toolkit
