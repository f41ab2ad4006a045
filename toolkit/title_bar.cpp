/*
 * Lays out the title row of a frameless window and turns presses on its free area into window
 * moves: the system move when the platform accepts one, otherwise a manual drag that keeps the
 * cursor's offset from the frame corner. A double click toggles the maximised state while the
 * caption buttons show.
 */
#include "toolkit/title_bar.h"

#include "toolkit/button.h"
#include "toolkit/caption_buttons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QWindow>

namespace toolkit {

TitleBar::TitleBar(QWidget *parent)
    : QWidget(parent)
    , _menu(Button::iconOnly(IconKind::Menu, QString(), this))
    , _title(new QLabel(this))
    , _captions(new CaptionButtons(this))
    , _row(new QHBoxLayout(this))
{
    setFixedHeight(50);
    _row->setContentsMargins(8, 0, 0, 0);
    _row->setSpacing(8);
    _menu->setFixedSize(40, 36);
    _row->addWidget(_menu);
    // The label lets mouse events through to the bar, which moves the window.
    _title->setAttribute(Qt::WA_TransparentForMouseEvents);
    _row->addWidget(_title, 1);
    _row->addWidget(_captions, 0, Qt::AlignTop);
    connect(_menu, &QPushButton::clicked, this, &TitleBar::menuClicked);
}

void TitleBar::setTitle(const QString &title)
{
    _title->setText(title);
}

QString TitleBar::title() const
{
    return _title->text();
}

void TitleBar::setMenuButtonVisible(bool visible)
{
    _menu->setVisible(visible);
    // The left margin widens from 8 to 16 when the menu button is hidden, so the title keeps clear
    // of the window edge.
    _row->setContentsMargins(visible ? 8 : 16, 0, 0, 0);
}

void TitleBar::setMenuToolTip(const QString &toolTip)
{
    _menu->setToolTip(toolTip);
    _menu->setAccessibleName(toolTip);
}

void TitleBar::setCaptionButtonsVisible(bool visible)
{
    _captions->setVisible(visible);
}

void TitleBar::addTrailingWidget(QWidget *widget)
{
    // Inserts at the caption buttons' index, pushing them one place right, so added widgets stay
    // to their left in call order.
    _row->insertWidget(_row->indexOf(_captions), widget);
}

void TitleBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The window system moves the window where it can; otherwise the bar follows the mouse.
    QWindow *handle = window()->windowHandle();
    if (handle && handle->startSystemMove()) {
        event->accept();
        return;
    }
    _dragging = true;
    // The cursor's offset from the frame corner. Example: cursor at (300, 120), frame at (200,
    // 100) gives (100, 20); moving the cursor to (350, 130) then places the frame at (250, 110).
    _dragOffset = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
    event->accept();
}

void TitleBar::mouseMoveEvent(QMouseEvent *event)
{
    // Manual dragging never moves a maximised window.
    if (_dragging && (event->buttons() & Qt::LeftButton) && !window()->isMaximized()) {
        window()->move(event->globalPosition().toPoint() - _dragOffset);
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void TitleBar::mouseReleaseEvent(QMouseEvent *event)
{
    _dragging = false;
    QWidget::mouseReleaseEvent(event);
}

void TitleBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Without visible caption buttons, the double click goes to the base class and the window size
    // stays.
    if (event->button() == Qt::LeftButton && _captions->isVisible()) {
        window()->isMaximized() ? window()->showNormal() : window()->showMaximized();
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

} // namespace toolkit
