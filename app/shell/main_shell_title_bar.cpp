/*
 * Builds the shell's title row at a fixed 50 pixels high. In Full mode a menu button comes first
 * and its clicks are re-emitted as menuClicked. Then comes an expanding title label that hands the
 * window to the window manager for dragging, and finally the caption buttons.
 */
#include "shell/main_shell_title_bar.h"

#include "platform/window_manager.h"
#include "shell/window_buttons.h"
#include "toolkit/button.h"
#include "toolkit/coro.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

namespace {

// The title: pressing it hands the window to the window manager to move with the pointer.
class TitleDragArea : public QLabel
{
public:
    explicit TitleDragArea(QWidget *parent)
        : QLabel(QStringLiteral("Kivora"), parent)
    {
        setObjectName(QStringLiteral("titleDragArea"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        QFont f = font();
        f.setPixelSize(14);
        f.setWeight(QFont::DemiBold);
        setFont(f);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // Only a left press starts a drag; other buttons get the label's default handling.
        if (event->button() == Qt::LeftButton) {
            toolkit::launch(this, platform::WindowManager::instance()->startDragging());
            // Accepting the press keeps it from propagating to the parent widgets.
            event->accept();
            return;
        }
        QLabel::mousePressEvent(event);
    }
};

} // namespace

MainShellTitleBar::MainShellTitleBar(Controls controls, QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(50);
    auto *row = new QHBoxLayout(this);
    row->setSpacing(0);
    // Full puts an 8 margin, the button and 8 spacing before the title, while TitleOnly uses a 16
    // margin instead.
    if (controls == Controls::Full) {
        row->setContentsMargins(8, 0, 0, 0);
        _menuButton = toolkit::Button::iconOnly(toolkit::IconKind::Menu, QString(), this);
        _menuButton->setObjectName(QStringLiteral("menuButton"));
        connect(_menuButton, &QAbstractButton::clicked, this, &MainShellTitleBar::menuClicked);
        row->addWidget(_menuButton);
        row->addSpacing(8);
    } else {
        row->setContentsMargins(16, 0, 0, 0);
    }
    _dragArea = new TitleDragArea(this);
    // Stretch 1 together with the Expanding policy lets the title fill the free width, which
    // pushes the caption buttons to the right edge.
    row->addWidget(_dragArea, 1);
    // On every screen: the system title bar is hidden, so these are the window's only ones.
    row->addWidget(new WindowButtons(this), 0, Qt::AlignRight | Qt::AlignVCenter);
}
