#pragma once

#include <QWidget>

class QHBoxLayout;

// A clickable card of the template screens: rounded, on the card fill with a plain border; while
// highlighted (the default or the selected template) an accent border of width 2 on a 10 %
// accent tint; while hovered an accent border at 80 % of width 1.5 and a deeper shadow. Children
// go into contentLayout(); a click on a child button does not also click the card.
class HoverCard : public QWidget
{
    Q_OBJECT
public:
    explicit HoverCard(QWidget *parent = nullptr);

    QHBoxLayout *contentLayout() const { return _layout; }
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return _highlighted; }
    bool isHovered() const { return _hovered; }

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QHBoxLayout *_layout;
    bool _highlighted = false;
    bool _hovered = false;
    bool _pressed = false;
};
