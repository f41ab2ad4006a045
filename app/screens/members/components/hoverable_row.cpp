/*
 * Wraps a content widget in a click target that covers the whole row. The hover highlight is a
 * value from 0 to 1, driven by a QVariantAnimation and painted as a translucent rounded rectangle.
 * Enter and leave events start the fade, and the press and the release together decide whether
 * there was a tap.
 */
#include "screens/members/components/hoverable_row.h"

#include "toolkit/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

HoverableRow::HoverableRow(QWidget *child, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), _child(child), _onTap(std::move(onTap)), _animation(new QVariantAnimation(this))
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    // The content takes no clicks of its own: the whole row is the target.
    child->setAttribute(Qt::WA_TransparentForMouseEvents);
    _animation->setDuration(kHighlightMs);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        _highlight = value.toReal();
        update();
    });
    connect(&toolkit::Theme::instance(), &toolkit::Theme::changed, this,
            qOverload<>(&QWidget::update));
}

void HoverableRow::_setHovered(bool hovered)
{
    // Repeated enter or leave events do not restart the fade.
    if (hovered == _isHovered)
        return;
    _isHovered = hovered;
    _animation->stop();
    // Starting from the current value lets a reversal carry on from mid-fade: leaving at 0.4
    // animates from 0.4 down to 0 instead of jumping to 1 first.
    _animation->setStartValue(_highlight);
    _animation->setEndValue(hovered ? 1.0 : 0.0);
    _animation->start();
}

void HoverableRow::paintEvent(QPaintEvent *)
{
    if (_highlight <= 0)
        return;
    QColor fill = toolkit::Theme::instance().color(toolkit::ColorRole::SubtleHover);
    // Scales the theme colour's own alpha, so an alpha of 0.2 at highlight 0.5 is painted at 0.1.
    fill.setAlphaF(fill.alphaF() * _highlight);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(2, 1, -2, -1), 4, 4);
}

void HoverableRow::enterEvent(QEnterEvent *event)
{
    _setHovered(true);
    QWidget::enterEvent(event);
}

void HoverableRow::leaveEvent(QEvent *event)
{
    _setHovered(false);
    QWidget::leaveEvent(event);
}

void HoverableRow::mousePressEvent(QMouseEvent *event)
{
    _pressed = event->button() == Qt::LeftButton;
    // The press is accepted so it does not go on to the parent and the release comes back to this
    // row.
    event->accept();
}

void HoverableRow::mouseReleaseEvent(QMouseEvent *event)
{
    // A tap needs a left press and a left release inside the row. Dragging out before the release
    // cancels it.
    const bool tap = _pressed && event->button() == Qt::LeftButton &&
                     rect().contains(event->position().toPoint());
    _pressed = false;
    event->accept();
    // On the next turn: the tap may go to another page, which deletes this row, and a widget
    // must not be deleted inside its own event handler.
    if (tap && _onTap)
        QMetaObject::invokeMethod(
            this, [tapped = _onTap] { tapped(); }, Qt::QueuedConnection);
}
