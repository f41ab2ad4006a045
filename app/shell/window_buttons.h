#pragma once

#include <QWidget>

// The window's minimise, maximise-or-restore and close buttons for the application's own title
// bar: 138 by 50, transparent, in the theme's brightness. They act through the host's window
// manager; close is a close request, which the root answers by hiding the window to the tray.
class WindowButtons : public QWidget
{
    Q_OBJECT
public:
    explicit WindowButtons(QWidget *parent = nullptr);
};
