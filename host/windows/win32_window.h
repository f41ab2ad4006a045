#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// Sets the frame of `window` dark or light after the user's app theme ("AppsUseLightTheme" of the
// current user). A missing value leaves the system's default frame.
void ApplySystemTheme(HWND window);

// A DPI-aware top-level window that carries one child window as its content. The window class is
// shared by all objects, registered by the first Open and unregistered once no object is alive.
// Main thread only: every message arrives on the thread that called Open.
class Win32Window {
public:
    // Logical units of 96 DPI.
    struct Point {
        int32_t x;
        int32_t y;
    };
    struct Size {
        int32_t width;
        int32_t height;
    };

    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    // Creates the window, hidden, scaled from 96 DPI logical units to the DPI of the monitor
    // nearest to `origin`. A second Open destroys the earlier window first. Returns false when no
    // window could be created, else AfterCreate's answer.
    bool Open(const std::wstring &title, const Point &origin, const Size &size);
    // Runs BeforeDestroy and destroys the window; the last object alive also unregisters the class.
    void Close();

    // The client rectangle of the top-level window; empty when there is none.
    RECT ClientArea() const;
    // Makes `content` the only child: reparented, covering the client area, focused. The caller
    // keeps ownership of the child window.
    void AttachContent(HWND content);
    // When true, destroying the window posts the quit message (exit value 0).
    void SetExitOnClose(bool exitOnClose) { _exitOnClose = exitOnClose; }
    // Shows the window normally; true when it was visible before.
    bool Reveal();

    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam,
                                            LPARAM lparam) noexcept;

protected:
    virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    // Runs once the window exists (still hidden); false makes Open fail.
    virtual bool AfterCreate() { return true; }
    // Runs before the window is destroyed, possibly more than once per window.
    virtual void BeforeDestroy() {}

private:
    static void _UnregisterClassWhenUnused();

    bool _exitOnClose = false;
    HWND _window = nullptr;
    HWND _content = nullptr;
};
