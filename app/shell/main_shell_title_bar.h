#pragma once

#include <QWidget>

namespace toolkit {
class Button;
}

// The shell's title bar, 50 high: optionally a menu button, the title "Kivora", which is a drag
// area that moves the window, and the caption buttons (in both variants).
class MainShellTitleBar : public QWidget
{
    Q_OBJECT
public:
    enum class Controls { TitleOnly, Full };

    explicit MainShellTitleBar(Controls controls, QWidget *parent = nullptr);

    // Null for Controls::TitleOnly.
    toolkit::Button *menuButton() const { return _menuButton; }
    QWidget *dragArea() const { return _dragArea; }

Q_SIGNALS:
    void menuClicked();

private:
    toolkit::Button *_menuButton = nullptr;
    QWidget *_dragArea = nullptr;
};
