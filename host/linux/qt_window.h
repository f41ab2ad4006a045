#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <memory>

class QtWindowWidget;

// The host's top-level window on systems where Qt is the window system: the counterpart of the
// Windows host's window base class. It is created hidden at a DPI-scaled position and size,
// carries one child as its content, and can end the event loop when it is destroyed.
// Main thread only.
class QtWindow
{
public:
    struct Point
    {
        int x;
        int y;
    };
    struct Size
    {
        int width;
        int height;
    };

    QtWindow();
    virtual ~QtWindow();
    QtWindow(const QtWindow &) = delete;
    QtWindow &operator=(const QtWindow &) = delete;

    // Creates the window (hidden); origin and size are logical units of 96 DPI. A second Open
    // replaces the first window. Returns AfterCreate's answer, false when no window.
    bool Open(const QString &title, Point origin, Size size);
    // Runs BeforeDestroy and destroys the window.
    void Close();
    // The client rectangle in the window's own coordinates.
    QRect ClientArea() const;
    // Makes `content` the window's only child, filling it and holding the keyboard focus.
    void AttachContent(QWidget *content);
    void SetExitOnClose(bool exitOnClose) { _exitOnClose = exitOnClose; }
    // Shows the window normally; true when it was visible before.
    bool Reveal();

    QWidget *window() const;

protected:
    virtual bool AfterCreate() { return true; }
    virtual void BeforeDestroy() {}

private:
    friend class QtWindowWidget;
    void _onDestroyRequested();

    QPointer<QWidget> _window;
    bool _exitOnClose = false;
};
