/*
 * Paints a clickable card: a rounded face inset by kShadowMargin, a stacked soft shadow under it,
 * and a border chosen by highlight first, then hover. Enter and leave track hovering, press and
 * release track a left-button click, and each change repaints, as do theme changes. clicked is
 * emitted only when a left press is followed by a left release inside the card without the pointer
 * leaving in between.
 */
#include "screens/templates/hover_card.h"

#include "toolkit/theme.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// Room left around the card's face for its shadow.
constexpr int kShadowMargin = 4;
constexpr qreal kRadius = 8;

} // namespace

HoverCard::HoverCard(QWidget *parent)
    : QWidget(parent)
    , _layout(new QHBoxLayout(this))
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // The margins add inner padding of 12, 4, 8 and 4 to the shadow room, so children sit on the
    // face.
    _layout->setContentsMargins(kShadowMargin + 12, kShadowMargin + 4, kShadowMargin + 8,
                                kShadowMargin + 4);
    _layout->setSpacing(12);
    connect(&toolkit::Theme::instance(), &toolkit::Theme::changed, this,
            qOverload<>(&QWidget::update));
}

void HoverCard::setHighlighted(bool highlighted)
{
    if (_highlighted == highlighted)
        return;
    _highlighted = highlighted;
    update();
}

void HoverCard::enterEvent(QEnterEvent *event)
{
    _hovered = true;
    update();
    QWidget::enterEvent(event);
}

void HoverCard::leaveEvent(QEvent *event)
{
    _hovered = false;
    // Leaving cancels a press, so dragging out and back before releasing gives no click.
    _pressed = false;
    update();
    QWidget::leaveEvent(event);
}

void HoverCard::mousePressEvent(QMouseEvent *event)
{
    // Only a left press arms the click; accepting keeps the press from reaching the parent.
    _pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void HoverCard::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = _pressed && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    _pressed = false;
    event->accept();
    if (click)
        Q_EMIT clicked();
}

void HoverCard::paintEvent(QPaintEvent *)
{
    const toolkit::Theme &theme = toolkit::Theme::instance();
    const QColor accent = theme.color(toolkit::ColorRole::Accent);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF face = QRectF(rect()).adjusted(kShadowMargin, kShadowMargin, -kShadowMargin,
                                                -kShadowMargin);

    // A soft shadow under the face: a few widening rounded outlines, deeper while hovered.
    const int depth = _hovered ? 4 : 2;
    for (int i = depth; i >= 1; --i) {
        // Outer outlines are faintest. While hovered, alpha runs 3, 7, 10, 14 from i = 4 down to 1
        // (integer division); otherwise it is 4 then 8. Each outline is drawn lower and wider by i
        // / 2.
        QColor shade(0, 0, 0, (_hovered ? 14 : 8) * (depth - i + 1) / depth);
        p.setPen(Qt::NoPen);
        p.setBrush(shade);
        p.drawRoundedRect(face.translated(0, i / 2.0).adjusted(-i / 2.0, 0, i / 2.0, i / 2.0),
                          kRadius + i / 2.0, kRadius + i / 2.0);
    }

    QPainterPath path;
    path.addRoundedRect(face, kRadius, kRadius);
    p.fillPath(path, theme.color(toolkit::ColorRole::Card));
    QPen border(theme.color(toolkit::ColorRole::CardStroke), 1);
    // Highlight outranks hover: a highlighted card keeps its width-2 accent border while hovered.
    if (_highlighted) {
        QColor tint = accent;
        tint.setAlphaF(0.10);
        p.fillPath(path, tint);
        border = QPen(accent, 2);
    } else if (_hovered) {
        QColor edge = accent;
        edge.setAlphaF(0.80);
        border = QPen(edge, 1.5);
    }
    p.setPen(border);
    p.setBrush(Qt::NoBrush);
    // Insetting by half the pen width keeps the whole stroke inside the face, e.g. by 1 for the
    // width-2 border.
    const qreal inset = border.widthF() / 2;
    p.drawRoundedRect(face.adjusted(inset, inset, -inset, -inset), kRadius, kRadius);
}
