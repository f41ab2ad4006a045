/*
 * Implements a top-level window whose messages reach the owning object. Open registers the shared
 * window class on first use and creates the window with `this` as its creation parameter.
 * WindowProcedure stores that pointer in the window's user data on WM_NCCREATE and hands later
 * messages to the virtual HandleMessage. A count of live objects decides when the class is
 * unregistered; both Close and WM_DESTROY check it. The attached content child is resized with the
 * client area and gets the focus on activation.
 */
#include "host/windows/win32_window.h"

#include "engine/kivora_engine.h"
#include "host/windows/resources/resource.h"

#include <dwmapi.h>

namespace {

constexpr const wchar_t kWindowClassName[] = L"ENGINE_RUNNER_WIN32_WINDOW";

// Not in every SDK's headers; the value is fixed by the system.
constexpr DWORD kUseImmersiveDarkMode = 20;

constexpr const wchar_t kPersonalizeKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr const wchar_t kLightThemeValue[] = L"AppsUseLightTheme";

// Shared by all windows of the process; only the main thread touches them.
int liveWindowCount = 0;
bool &classRegistered() {
    static bool registered = false;
    return registered;
}

// Lets the frame follow the monitor's DPI on systems that have the call; absent elsewhere.
void enableNonClientDpiScaling(HWND window) {
    // The function is looked up at run time, so the program still starts where User32 has no such
    // export.
    HMODULE user32 = LoadLibraryA("User32.dll");
    if (!user32)
        return;
    using EnableNonClientDpiScalingFunction = BOOL(WINAPI *)(HWND);
    FARPROC procedure = GetProcAddress(user32, "EnableNonClientDpiScaling");
    if (procedure) {
        // The detour through a plain function pointer converts FARPROC to the real signature
        // without a direct cast between unrelated function types.
        auto enable = reinterpret_cast<EnableNonClientDpiScalingFunction>(
            reinterpret_cast<void (*)()>(procedure));
        enable(window);
    }
    FreeLibrary(user32);
}

// Truncates toward zero: 1280 at scale 1.5 gives 1920, while 10 at 1.25 gives 12, not 13.
int scaled(int32_t value, double scale) {
    return static_cast<int>(value * scale);
}

} // namespace

// A light value of 0 asks for the dark frame and any other value for the light one;
// RRF_RT_REG_DWORD makes a value of another type fail the read, which leaves the frame unchanged.
void ApplySystemTheme(HWND window) {
    DWORD light = 0;
    DWORD size = sizeof(light);
    LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, kLightThemeValue,
                                  RRF_RT_REG_DWORD, nullptr, &light, &size);
    if (status != ERROR_SUCCESS)
        return;
    BOOL dark = light == 0 ? TRUE : FALSE;
    DwmSetWindowAttribute(window, kUseImmersiveDarkMode, &dark, sizeof(dark));
}

// Counts objects, not open windows, so the class stays registered while any object exists, even
// one without a window.
Win32Window::Win32Window() {
    ++liveWindowCount;
}

Win32Window::~Win32Window() {
    --liveWindowCount;
    Close();
}

bool Win32Window::Open(const std::wstring &title, const Point &origin, const Size &size) {
    // A window from an earlier Open is destroyed first, so each object has at most one window.
    Close();

    HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!classRegistered()) {
        WNDCLASSW windowClass{};
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = WindowProcedure;
        windowClass.hInstance = instance;
        windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_APP_ICON));
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = kWindowClassName;
        // A failed registration shows up as a failed CreateWindowExW below.
        RegisterClassW(&windowClass);
        classRegistered() = true;
    }

    // The origin is taken as a physical point to pick the monitor. At 144 DPI the scale is 1.5, so
    // origin {10, 10} and size {1280, 720} become (15, 15) and 1920 × 1080.
    HMONITOR monitor = MonitorFromPoint(POINT{origin.x, origin.y}, MONITOR_DEFAULTTONEAREST);
    double scale = KivoraGetDpiForMonitor(monitor) / 96.0;

    // Without WS_VISIBLE the window starts hidden; `this` comes back as lpCreateParams in
    // WM_NCCREATE.
    HWND window =
        CreateWindowExW(0, kWindowClassName, title.c_str(), WS_OVERLAPPEDWINDOW,
                        scaled(origin.x, scale), scaled(origin.y, scale), scaled(size.width, scale),
                        scaled(size.height, scale), nullptr, nullptr, instance, this);
    if (!window)
        return false;
    ApplySystemTheme(window);
    return AfterCreate();
}

void Win32Window::Close() {
    // Runs even when there is no window, which is one reason BeforeDestroy may run more than once.
    BeforeDestroy();
    if (_window) {
        // DestroyWindow sends WM_DESTROY synchronously, whose handler already clears _window and
        // runs BeforeDestroy and the unregister check; the local copy keeps the handle for the
        // call.
        HWND window = _window;
        DestroyWindow(window);
        _window = nullptr;
    }
    _UnregisterClassWhenUnused();
}

void Win32Window::_UnregisterClassWhenUnused() {
    if (liveWindowCount == 0) {
        UnregisterClassW(kWindowClassName, nullptr);
        classRegistered() = false;
    }
}

RECT Win32Window::ClientArea() const {
    RECT area{};
    if (_window)
        GetClientRect(_window, &area);
    return area;
}

// The content is recorded before the checks, so WM_SIZE and WM_ACTIVATE act on it once a window
// exists.
void Win32Window::AttachContent(HWND content) {
    _content = content;
    if (!_window || !content)
        return;
    SetParent(content, _window);
    RECT area = ClientArea();
    MoveWindow(content, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
    SetFocus(content);
}

bool Win32Window::Reveal() {
    return _window && ShowWindow(_window, SW_SHOWNORMAL);
}

LRESULT CALLBACK Win32Window::WindowProcedure(HWND window, UINT message, WPARAM wparam,
                                              LPARAM lparam) noexcept {
    // WM_NCCREATE comes before the other creation messages, so from here on the object is found
    // through GWLP_USERDATA. Messages sent before it find no pointer and go to DefWindowProcW.
    // Non-client DPI scaling has to be enabled while this message is handled.
    if (message == WM_NCCREATE) {
        auto *create = reinterpret_cast<CREATESTRUCTW *>(lparam);
        auto *self = static_cast<Win32Window *>(create->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        enableNonClientDpiScaling(window);
        if (self)
            self->_window = window;
        return DefWindowProcW(window, message, wparam, lparam);
    }
    auto *self = reinterpret_cast<Win32Window *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self)
        return self->HandleMessage(window, message, wparam, lparam);
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam,
                                   LPARAM lparam) noexcept {
    switch (message) {
    case WM_DESTROY:
        // Cleared first, so BeforeDestroy and any later Close see no window to destroy.
        _window = nullptr;
        BeforeDestroy();
        _UnregisterClassWhenUnused();
        if (_exitOnClose)
            PostQuitMessage(0);
        return 0;
    case WM_DPICHANGED: {
        // lparam carries the rectangle the system suggests for the new DPI; applying it keeps the
        // window's logical size.
        auto *suggested = reinterpret_cast<const RECT *>(lparam);
        if (suggested) {
            SetWindowPos(window, nullptr, suggested->left, suggested->top,
                         suggested->right - suggested->left, suggested->bottom - suggested->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        }
        return 0;
    }
    case WM_SIZE:
        // Keeps the child covering the whole client area.
        if (_content) {
            RECT area = ClientArea();
            MoveWindow(_content, area.left, area.top, area.right - area.left,
                       area.bottom - area.top, TRUE);
        }
        return 0;
    case WM_ACTIVATE:
        if (_content)
            SetFocus(_content);
        return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        // Re-reads the user's theme so the frame follows a switch between light and dark.
        ApplySystemTheme(window);
        return 0;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}
