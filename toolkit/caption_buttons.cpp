/*
 * Lays out three icon-only caption buttons in a fixed row and connects each click to its signal,
 * followed by the matching window call when acting on the window is enabled. Each time the widget
 * is shown, it puts an event filter on its current top-level window, moving the filter off any
 * earlier window. Window state changes then swap the maximise icon between Maximize and Restore.
 */
#include "toolkit/caption_buttons.h"

#include "toolkit/button.h"

#include <QEvent>
#include <QHBoxLayout>

namespace toolkit {

CaptionButtons::CaptionButtons(QWidget *parent)
    : QWidget(parent)
    , _minimize(Button::iconOnly(IconKind::Minimize, QString(), this))
    , _maximize(Button::iconOnly(IconKind::Maximize, QString(), this))
    , _close(Button::iconOnly(IconKind::Close, QString(), this))
{
    // Three 46-by-50 buttons with no margins or spacing fill exactly 138 by 50.
    setFixedSize(138, 50);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (Button *b : {_minimize, _maximize, _close}) {
        b->setFixedSize(46, 50);
        b->setIconPixelSize(12);
        b->setFocusPolicy(Qt::NoFocus);
        row->addWidget(b);
    }
    _close->setObjectName(QStringLiteral("captionClose"));
    connect(_minimize, &QPushButton::clicked, this, [this] {
        Q_EMIT minimizeRequested();
        if (_acts) {
            window()->showMinimized();
        }
    });
    connect(_maximize, &QPushButton::clicked, this, [this] {
        Q_EMIT maximizeToggleRequested();
        if (_acts) {
            window()->isMaximized() ? window()->showNormal() : window()->showMaximized();
        }
    });
    connect(_close, &QPushButton::clicked, this, [this] {
        Q_EMIT closeRequested();
        if (_acts) {
            window()->close();
        }
    });
}

void CaptionButtons::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The widget may have been moved into another window since it was last shown, so the filter
    // follows the current one.
    if (_watched != window()) {
        if (_watched) {
            _watched->removeEventFilter(this);
        }
        _watched = window();
        _watched->installEventFilter(this);
    }
    // Catches a maximised state the window already had before the filter was installed.
    syncMaximized();
}

bool CaptionButtons::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _watched && event->type() == QEvent::WindowStateChange) {
        syncMaximized();
    }
    // The base result is returned, so the state change still reaches the window.
    return QWidget::eventFilter(watched, event);
}

void CaptionButtons::syncMaximized()
{
    _maximize->setIconKind(window()->isMaximized() ? IconKind::Restore : IconKind::Maximize);
}

} // namespace toolkit
