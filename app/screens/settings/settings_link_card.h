#pragma once

#include "toolkit/card.h"

// A settings card that leads elsewhere: a click anywhere on it (press and release inside)
// reports clicked(). Shows the pointing hand. UI thread.
class SettingsLinkCard : public toolkit::Card
{
    Q_OBJECT
public:
    explicit SettingsLinkCard(QWidget *parent = nullptr);

Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool _pressed = false;
};
