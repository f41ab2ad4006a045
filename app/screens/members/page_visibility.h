#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Whether a page is in front of the user, for work that costs while nobody looks at it (a live
// query that polls a billed store). Shown: the page is shown inside its window and the window
// is on screen; Background: the page is shown inside its window but the window is hidden (to the
// tray) or minimised; Hidden: the page itself is not shown inside its window.
//
// Follows the page's show and hide events and its window's show, hide and window-state events.
// Owned by the page; main thread only.
class PageVisibility : public QObject
{
    Q_OBJECT
public:
    enum class State { Shown, Background, Hidden };

    explicit PageVisibility(QWidget *page);

    State state() const { return _state; }
    // The state as the widgets are now (pure).
    static State stateOf(const QWidget *page);

Q_SIGNALS:
    void stateChanged(PageVisibility::State state);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _watchWindow();
    void _update();

    QWidget *_page;
    QPointer<QWidget> _window;
    State _state;
};
