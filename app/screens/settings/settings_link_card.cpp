/*
 * Turns a left-button press and release inside the card into one clicked() signal. A release
 * outside the card, or one after a press of another button, emits nothing.
 */
#include "screens/settings/settings_link_card.h"

#include <QMouseEvent>

SettingsLinkCard::SettingsLinkCard(QWidget *parent)
    : toolkit::Card(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void SettingsLinkCard::mousePressEvent(QMouseEvent *event)
{
    _pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void SettingsLinkCard::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = _pressed && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    _pressed = false;
    event->accept();
    if (click)
        Q_EMIT clicked(); // the receiver may navigate away and delete this card
}
