#pragma once

#include <QWidget>

#include <functional>

class QVariantAnimation;

// One clickable row of the member table: its content (`child`, owned by the row), a pointing
// hand cursor, and the theme's hover highlight, which fades in and out over 150 ms while the
// pointer is over the row. A left click anywhere on the row runs `onTap` (may be empty).
class HoverableRow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHighlightMs = 150;

    HoverableRow(QWidget *child, std::function<void()> onTap, QWidget *parent = nullptr);

    bool isHovered() const { return _isHovered; }
    // 0 (transparent) to 1 (the full highlight), as painted now.
    qreal highlight() const { return _highlight; }
    QWidget *child() const { return _child; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void _setHovered(bool hovered);

    QWidget *_child;
    std::function<void()> _onTap;
    QVariantAnimation *_animation;
    bool _isHovered = false;
    bool _pressed = false;
    qreal _highlight = 0;
};
