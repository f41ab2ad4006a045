#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace toolkit {

class Button;
class CaptionButtons;

// The title bar of a frameless window, 50 high: an optional menu button, the title filling the
// rest as a drag area that moves the window (a double click maximises or restores), optional
// widgets and the caption buttons at the right end.
class TitleBar : public QWidget
{
    Q_OBJECT
public:
    explicit TitleBar(QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const;

    // The menu button at the left; its tooltip is the caller's (e.g. "hide" or "show" the menu).
    void setMenuButtonVisible(bool visible);
    void setMenuToolTip(const QString &toolTip);
    Button *menuButton() const { return _menu; }

    void setCaptionButtonsVisible(bool visible);
    CaptionButtons *captionButtons() const { return _captions; }

    // Inserted before the caption buttons; the bar takes ownership.
    void addTrailingWidget(QWidget *widget);

Q_SIGNALS:
    void menuClicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    Button *_menu;
    QLabel *_title;
    CaptionButtons *_captions;
    QHBoxLayout *_row;
    QPoint _dragOffset;
    bool _dragging = false;
};

} // namespace toolkit
