#pragma once

#include <QWidget>

namespace toolkit {
class RouteOutlet;
}

// The frame of the screens outside the main shell (sign-in, default-template picker): the title
// bar with the drag area that moves the window and its caption buttons, above the screen. The
// system title bar is hidden, so without it those screens could not be moved, minimised or
// closed. A router shell: it places the outlet (not owned) below the bar.
class WindowCaptionFrame : public QWidget
{
    Q_OBJECT
public:
    explicit WindowCaptionFrame(toolkit::RouteOutlet *outlet, QWidget *parent = nullptr);
};
