// The host's windows driven in this process: DPI scaling, the reveal on the first frame, engine
// failures, plug-in order, messages the engine answers, the content over the client area, a
// second Open, quit-on-close, fonts, the frame theme and the argument conversion.

#include "engine/client/engine_project.h"
#include "host/windows/command_line.h"
#include "host/windows/engine_window.h"
#include "tests/windows_host/test_engine/test_engine_control.h"
#include "tests/windows_host/test_harness.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

// Window class name shared by findWindow and classRegistered; the windows under test are looked up
// under it.
constexpr wchar_t kClassName[] = L"ENGINE_RUNNER_WIN32_WINDOW";
constexpr wchar_t kPersonalize[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

void setEnvironment(const char *name, const char *value) {
    // A null or empty value removes the variable, because SetEnvironmentVariableA deletes a
    // variable given a null value.
    SetEnvironmentVariableA(name, value && *value ? value : nullptr);
}

// Declared here because resetEngine uses it before its definition.
bool pumpUntilIdle();

// Every test starts from the engine's defaults, nothing queued and an empty log.
void resetEngine() {
    // Pumped before the log is cleared, so lines written while handling messages left from an
    // earlier test are erased and not counted by the next one.
    pumpUntilIdle();
    // Removing each variable returns the test engine to its default behaviour for that setting.
    for (const char *name :
         {"KIVORA_TEST_ENGINE_DPI", "KIVORA_TEST_ENGINE_FAIL", "KIVORA_TEST_ENGINE_FRAMES",
          "KIVORA_TEST_ENGINE_HANDLE", "KIVORA_TEST_ENGINE_EXIT_AFTER_FRAME"}) {
        setEnvironment(name, nullptr);
    }
    KivoraTestEngineClearLog();
}

std::vector<std::string> logLines() {
    // The first call, with no buffer, gives the length, and the buffer is made one larger; the
    // second call fills it.
    std::string log(KivoraTestEngineCopyLog(nullptr, 0) + 1, '\0');
    KivoraTestEngineCopyLog(log.data(), log.size());
    std::vector<std::string> lines;
    size_t start = 0;
    // Only text that ends in a newline becomes a line, so anything after the last newline,
    // including the extra character, is dropped. For example, "a\nb\n" gives {"a", "b"}.
    for (size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(log.substr(start, end - start));
    return lines;
}

// Lines that start with one of `prefixes`, in order.
std::vector<std::string> logLinesStartingWith(std::initializer_list<const char *> prefixes) {
    std::vector<std::string> selected;
    for (const std::string &line : logLines()) {
        for (const char *prefix : prefixes) {
            // rfind with position 0 compares only at the start, so this is a prefix test. The
            // break keeps a line that matches two prefixes from being added twice.
            if (line.rfind(prefix, 0) == 0) {
                selected.push_back(line);
                break;
            }
        }
    }
    return selected;
}

bool logHas(const char *prefix) {
    return !logLinesStartingWith({prefix}).empty();
}

// Handles everything already queued, including what handling it queues, until nothing is left.
// Returns whether a quit message was among it.
bool pumpUntilIdle() {
    bool quit = false;
    MSG message;
    // The loop ends only when the queue is empty, including messages posted while dispatching.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        // WM_QUIT is noted rather than dispatched, and pumping goes on so the queue is still
        // emptied.
        if (message.message == WM_QUIT) {
            quit = true;
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return quit;
}

HWND findWindow(const wchar_t *title) {
    // Searches top-level windows by class and exact title, and returns null when there is none.
    return FindWindowExW(nullptr, nullptr, kClassName, title);
}

HWND contentOf(HWND window) {
    // GW_CHILD gives the child at the top of the Z order, or null when the window has no child.
    return GetWindow(window, GW_CHILD);
}

engine::EngineProject project() {
    return engine::EngineProject(L"data");
}

bool classRegistered() {
    WNDCLASSEXW info{};
    info.cbSize = sizeof(info);
    // This is nonzero only while the class is registered for this module.
    return GetClassInfoExW(GetModuleHandleW(nullptr), kClassName, &info) != 0;
}

void expectContentCoversClientArea(HWND window) {
    HWND content = contentOf(window);
    CHECK(content);
    CHECK_EQ(GetParent(content), window);
    RECT client{}, placed{};
    GetClientRect(window, &client);
    GetWindowRect(content, &placed);
    // Converts the child's screen rectangle, treated as two corner points, into the parent's
    // client coordinates, so it compares directly with GetClientRect, whose left and top are 0.
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT *>(&placed), 2);
    CHECK_EQ(placed.left, client.left);
    CHECK_EQ(placed.top, client.top);
    CHECK_EQ(placed.right, client.right);
    CHECK_EQ(placed.bottom, client.bottom);
}

void dpiScalesPositionAndSizeTruncated() {
    struct Row {
        const char *name;
        const char *dpi;
        Win32Window::Point origin;
        Win32Window::Size size;
        RECT expected;
    };
    // Expected values are the origin and size scaled by dpi/96 and truncated. At 120, 11 becomes
    // 13.75, kept as 13, and 723 becomes 903.75, kept as 903. At 144, 13 becomes 19.5, kept as 19.
    const Row rows[] = {
        {"96", "96", {10, 10}, {1280, 720}, {10, 10, 10 + 1280, 10 + 720}},
        {"120", "120", {10, 10}, {1280, 720}, {12, 12, 12 + 1600, 12 + 900}},
        {"144", "144", {10, 10}, {1280, 720}, {15, 15, 15 + 1920, 15 + 1080}},
        {"120 truncated", "120", {11, 13}, {1281, 723}, {13, 16, 13 + 1601, 16 + 903}},
        {"144 truncated", "144", {11, 13}, {1281, 721}, {16, 19, 16 + 1921, 19 + 1081}},
    };
    for (const Row &row : rows) {
        ROW(row.name);
        // Each row resets, so the log holds only this window's lines and the previous row's DPI is
        // gone.
        resetEngine();
        setEnvironment("KIVORA_TEST_ENGINE_DPI", row.dpi);
        EngineWindow window(project());
        CHECK(window.Open(L"dpi", row.origin, row.size));
        HWND handle = findWindow(L"dpi");
        CHECK(handle);
        RECT placed{};
        GetWindowRect(handle, &placed);
        CHECK_EQ(placed.left, row.expected.left);
        CHECK_EQ(placed.top, row.expected.top);
        CHECK_EQ(placed.right, row.expected.right);
        CHECK_EQ(placed.bottom, row.expected.bottom);
        // The DPI is asked of the engine for the monitor nearest to the unscaled origin.
        CHECK_EQ(logLinesStartingWith({"dpi "}),
                 std::vector<std::string>{"dpi " + std::string(row.dpi) +
                                          " monitor=1 nearest-origin=1"});
    }
}

void windowIsShownOnlyWithTheFirstFrame() {
    resetEngine();
    EngineWindow window(project());
    CHECK(window.Open(L"reveal", {10, 10}, {1280, 720}));
    HWND handle = findWindow(L"reveal");
    CHECK(handle);
    // Open returns before any frame has been logged, with the window still hidden.
    CHECK(!IsWindowVisible(handle));
    CHECK(!logHas("frame"));
    // The engine view was created with the client area's size and asked for a frame last.
    RECT client{};
    GetClientRect(handle, &client);
    std::vector<std::string> create = logLinesStartingWith({"create "});
    CHECK_EQ(create.size(), size_t(1));
    // This checks only the prefix: the width and height are followed by a space and further
    // fields.
    CHECK(create[0].rfind("create " + std::to_string(client.right) + "x" +
                              std::to_string(client.bottom) + " ",
                          0) == 0);
    CHECK_EQ(logLines().back(), std::string("redraw"));

    // Dispatching the queued work delivers the first frame, which shows the window.
    pumpUntilIdle();
    CHECK(IsWindowVisible(handle));
    // The first of the frame and revealed lines must be a frame logged while the window was still
    // hidden.
    CHECK_EQ(logLinesStartingWith({"frame", "revealed"}).front().rfind("frame visible=0", 0),
             size_t(0));
    CHECK_EQ(logLinesStartingWith({"revealed"}), std::vector<std::string>{"revealed visible=1"});
}

void windowStaysHiddenWithoutAFrame() {
    resetEngine();
    // With frames disabled, nothing triggers the reveal, even after pumping.
    setEnvironment("KIVORA_TEST_ENGINE_FRAMES", "never");
    EngineWindow window(project());
    CHECK(window.Open(L"no frame", {10, 10}, {1280, 720}));
    pumpUntilIdle();
    HWND handle = findWindow(L"no frame");
    CHECK(handle);
    CHECK(!IsWindowVisible(handle));
}

void engineFailureRegistersNothingAndShowsNothing() {
    for (const char *failure : {"engine", "view"}) {
        ROW(failure);
        resetEngine();
        setEnvironment("KIVORA_TEST_ENGINE_FAIL", failure);
        EngineWindow window(project());
        CHECK(!window.Open(L"failure", {10, 10}, {1280, 720}));
        pumpUntilIdle();
        HWND handle = findWindow(L"failure");
        // Either no window was made, or it was left hidden and without content.
        CHECK(!handle || !IsWindowVisible(handle));
        CHECK(!handle || !contentOf(handle));
        // Creation was attempted, yet nothing that follows it ran.
        CHECK(logHas("create"));
        CHECK(!logHas("registrar"));
        CHECK(!logHas("plugin"));
        CHECK(!logHas("next-frame-callback"));
        CHECK(!logHas("redraw"));
    }
}

void pluginsAreRegisteredInTheirOrder() {
    resetEngine();
    EngineWindow window(project());
    CHECK(window.Open(L"plugins", {10, 10}, {1280, 720}));
    // Each plug-in library's function runs with the registrar asked for its own name, right after.
    const std::vector<std::string> expected = {
        "registrar BackendDocumentStoreBridge",
        "registrar WebViewSignInPlugin",
        "plugin WebViewSignInPlugin",
        "messenger WebViewSignInPlugin",
        "registrar BackendAuthBridge",
        "registrar BackendCoreBridge",
        "registrar WindowEffectsPlugin",
        "plugin WindowEffectsPlugin",
        "messenger WindowEffectsPlugin",
        "registrar SerialPortLoaderPlugin",
        "plugin SerialPortLoaderPlugin",
        "messenger SerialPortLoaderPlugin",
        "registrar SecureStoragePlugin",
        "plugin SecureStoragePlugin",
        "messenger SecureStoragePlugin",
        "registrar PermissionsPlugin",
        "plugin PermissionsPlugin",
        "messenger PermissionsPlugin",
        "registrar ScreenRetrieverPlugin",
        "plugin ScreenRetrieverPlugin",
        "messenger ScreenRetrieverPlugin",
        "registrar SystemTrayPlugin",
        "plugin SystemTrayPlugin",
        "messenger SystemTrayPlugin",
        "registrar UrlLauncherPlugin",
        "plugin UrlLauncherPlugin",
        "messenger UrlLauncherPlugin",
        "registrar WindowManagerPlugin",
        "plugin WindowManagerPlugin",
        "messenger WindowManagerPlugin",
    };
    // The list must match exactly. Three registrar lines have no plugin or messenger line after
    // them, so any extra, missing or reordered line fails.
    CHECK_EQ(logLinesStartingWith({"registrar ", "plugin ", "messenger "}), expected);
    // Registered before the view is attached and the first frame is asked for.
    std::vector<std::string> order = logLinesStartingWith({"create", "registrar", "redraw"});
    // The first of these lines is create and the last is redraw, so every registrar line falls
    // between them.
    CHECK_EQ(order.front().rfind("create", 0), size_t(0));
    CHECK_EQ(order.back(), std::string("redraw"));
}

void messagesTheEngineAnswersNeverReachTheBase() {
    resetEngine();
    EngineWindow window(project());
    CHECK(window.Open(L"answered", {10, 10}, {1280, 720}));
    pumpUntilIdle();
    HWND handle = findWindow(L"answered");
    CHECK(handle);
    RECT before{};
    GetWindowRect(handle, &before);
    // This differs from the window's rectangle, so a move by the base would show.
    RECT suggested{100, 120, 100 + 700, 120 + 500};
    // WM_APP is 0x8000, so this message is 0x8123.
    constexpr UINT kCustom = WM_APP + 0x123;

    // Set after Open, so it affects only the messages sent below; WM_DPICHANGED is 0x02E0.
    setEnvironment("KIVORA_TEST_ENGINE_HANDLE", "0x02E0=7,0x8123=42");
    CHECK_EQ(SendMessageW(handle, WM_DPICHANGED, MAKEWPARAM(144, 144),
                          reinterpret_cast<LPARAM>(&suggested)),
             LRESULT(7));
    CHECK_EQ(SendMessageW(handle, kCustom, 0, 0), LRESULT(42));
    RECT after{};
    GetWindowRect(handle, &after);
    // The window did not move, so the answered WM_DPICHANGED never reached the base.
    CHECK_EQ(after.left, before.left);
    CHECK_EQ(after.right, before.right);
    // The lines give decimal message numbers: 0x02E0 is 736 and 0x8123 is 33059.
    CHECK_EQ(logLinesStartingWith({"handled"}),
             (std::vector<std::string>{"handled 736", "handled 33059"}));

    // Not answered: the base moves the window to the suggested rectangle.
    setEnvironment("KIVORA_TEST_ENGINE_HANDLE", nullptr);
    CHECK_EQ(SendMessageW(handle, WM_DPICHANGED, MAKEWPARAM(144, 144),
                          reinterpret_cast<LPARAM>(&suggested)),
             LRESULT(0));
    // An unanswered custom message gives 0.
    CHECK_EQ(SendMessageW(handle, kCustom, 0, 0), LRESULT(0));
    GetWindowRect(handle, &after);
    CHECK_EQ(after.left, suggested.left);
    CHECK_EQ(after.top, suggested.top);
    CHECK_EQ(after.right, suggested.right);
    CHECK_EQ(after.bottom, suggested.bottom);
    // After the move, the content still fills the new client area.
    expectContentCoversClientArea(handle);
}

void contentCoversTheClientAreaAndTakesTheFocus() {
    resetEngine();
    EngineWindow window(project());
    CHECK(window.Open(L"content", {10, 10}, {1280, 720}));
    pumpUntilIdle();
    HWND handle = findWindow(L"content");
    CHECK(handle);
    expectContentCoversClientArea(handle);
    struct Row {
        const char *name;
        int width;
        int height;
    };
    for (const Row &row :
         {Row{"smaller", 640, 480}, Row{"larger", 1700, 1000}, Row{"narrow", 200, 900}}) {
        ROW(row.name);
        // SWP_NOMOVE and SWP_NOZORDER limit the change to the size, in both directions and to a
        // narrow shape.
        SetWindowPos(handle, nullptr, 0, 0, row.width, row.height, SWP_NOMOVE | SWP_NOZORDER);
        expectContentCoversClientArea(handle);
    }
    ROW("activation");
    // Clearing the focus first means the check can pass only if WM_ACTIVATE gave the focus to the
    // content.
    SetFocus(nullptr);
    SendMessageW(handle, WM_ACTIVATE, WA_ACTIVE, 0);
    CHECK_EQ(GetFocus(), contentOf(handle));
}

void secondOpenReplacesTheFirstWindow() {
    resetEngine();
    {
        EngineWindow window(project());
        CHECK(window.Open(L"first", {10, 10}, {1280, 720}));
        HWND first = findWindow(L"first");
        WNDCLASSEXW info{};
        info.cbSize = sizeof(info);
        // GetClassInfoExW returns the class atom. It is kept so the check after the second Open
        // shows the registration was reused and not made anew.
        ATOM atom =
            static_cast<ATOM>(GetClassInfoExW(GetModuleHandleW(nullptr), kClassName, &info));
        CHECK(atom != 0);
        CHECK(window.Open(L"second", {10, 10}, {1280, 720}));
        CHECK(!IsWindow(first));
        CHECK(findWindow(L"second"));
        CHECK_EQ(static_cast<ATOM>(GetClassInfoExW(GetModuleHandleW(nullptr), kClassName, &info)),
                 atom);
        // The first engine went with the first window.
        CHECK_EQ(logLinesStartingWith({"create", "destroy"}).size(), size_t(3));
        // The order is create, destroy, create, so the first engine is destroyed before the second
        // is created.
        CHECK_EQ(logLinesStartingWith({"create", "destroy"})[1], std::string("destroy"));
    }
    // Leaving the scope destroys the EngineWindow, and with it the class registration.
    CHECK(!classRegistered());

    ROW("class lifetime");
    {
        Win32Window kept;
        {
            // other is destroyed first while kept still lives.
            Win32Window other;
            CHECK(kept.Open(L"kept", {10, 10}, {300, 200}));
            CHECK(other.Open(L"other", {10, 10}, {300, 200}));
        }
        // Still registered while one object lives, and its window still works.
        CHECK(classRegistered());
        CHECK(findWindow(L"kept"));
    }
    CHECK(!classRegistered());
    // Unregistered by the last object: the next Open registers it again.
    Win32Window again;
    CHECK(again.Open(L"again", {10, 10}, {300, 200}));
    CHECK(classRegistered());
}

void destroyingTheWindowQuitsOnlyWithExitOnClose() {
    // Each case destroys the window directly with DestroyWindow, not through the object.
    for (bool exitOnClose : {false, true}) {
        ROW(exitOnClose ? "exit on close" : "keep running");
        resetEngine();
        EngineWindow window(project());
        CHECK(window.Open(L"destroyed", {10, 10}, {1280, 720}));
        // Set after Open, so the outcome depends on the flag's value when the window is destroyed.
        window.SetExitOnClose(exitOnClose);
        pumpUntilIdle();
        DestroyWindow(findWindow(L"destroyed"));
        CHECK(!findWindow(L"destroyed"));
        CHECK_EQ(logLines().back(), std::string("destroy"));
        // A WM_QUIT is queued only when exit on close is set.
        CHECK_EQ(pumpUntilIdle(), exitOnClose);
    }
}

void fontChangeReloadsTheEngineFonts() {
    resetEngine();
    EngineWindow window(project());
    CHECK(window.Open(L"fonts", {10, 10}, {1280, 720}));
    // Open alone loads no fonts; one WM_FONTCHANGE gives exactly one reload.
    CHECK(!logHas("fonts"));
    SendMessageW(findWindow(L"fonts"), WM_FONTCHANGE, 0, 0);
    CHECK_EQ(logLinesStartingWith({"fonts"}), std::vector<std::string>{"fonts"});
}

void frameFollowsTheAppTheme() {
    struct Row {
        const char *name;
        DWORD type; // REG_NONE: no value
        DWORD value;
        std::vector<std::string> expected;
    };
    // A value of 0 means dark and gives value=1. Any other number, such as 2, gives value=0. An
    // absent value, or one of another type, gives no DWM call.
    const std::vector<Row> rows = {
        {"dark", REG_DWORD, 0, {"dwm attribute=20 value=1 size=4 window=1"}},
        {"light", REG_DWORD, 1, {"dwm attribute=20 value=0 size=4 window=1"}},
        {"other value", REG_DWORD, 2, {"dwm attribute=20 value=0 size=4 window=1"}},
        {"absent", REG_NONE, 0, {}},
        {"not a number", REG_SZ, 0, {}},
    };
    for (const Row &row : rows) {
        ROW(row.name);
        // Deleted first, so each row starts with no value.
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme");
        if (row.type == REG_DWORD) {
            CHECK_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme",
                                     REG_DWORD, &row.value, sizeof(row.value)),
                     LSTATUS(ERROR_SUCCESS));
        } else if (row.type == REG_SZ) {
            // The string holds 0, which as a number would mean dark, so this row shows the type is
            // checked and not only the content.
            const wchar_t text[] = L"0";
            CHECK_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme", REG_SZ,
                                     text, sizeof(text)),
                     LSTATUS(ERROR_SUCCESS));
        }
        // Reset after writing the registry and before Open, so the log holds only this window's
        // calls.
        resetEngine();
        Win32Window window;
        CHECK(window.Open(L"theme", {10, 10}, {300, 200}));
        CHECK_EQ(logLinesStartingWith({"dwm"}), row.expected);
    }

    ROW("changed while running");
    DWORD light = 1;
    RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme", REG_DWORD, &light,
                    sizeof(light));
    resetEngine();
    Win32Window window;
    CHECK(window.Open(L"theme", {10, 10}, {300, 200}));
    DWORD dark = 0;
    RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme", REG_DWORD, &dark,
                    sizeof(dark));
    // Changing the registry alone adds no call; there is still only the line from Open.
    CHECK_EQ(logLinesStartingWith({"dwm"}).size(), size_t(1));
    // This message makes the window read the theme again, which is now dark.
    SendMessageW(findWindow(L"theme"), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
    CHECK_EQ(logLinesStartingWith({"dwm"}).back(),
             std::string("dwm attribute=20 value=1 size=4 window=1"));
    // Removes the value so the setting does not outlive the test.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme");
}

void argumentsConvertToUtf8() {
    struct Row {
        const char *name;
        const wchar_t *input;
        std::string expected;
    };
    // Null gives an empty string. An unpaired surrogate at the start, middle or end gives an empty
    // string rather than the text around it, so the unpaired high surrogate row yields "" and not
    // "ab".
    const Row rows[] = {
        {"null", nullptr, ""},
        {"empty", L"", ""},
        {"ascii", L"--flag=1", "--flag=1"},
        {"two-byte and three-byte", L"\u010d\u20ac", "\xc4\x8d\xe2\x82\xac"},
        {"surrogate pair", L"\U0001F600", "\xf0\x9f\x98\x80"},
        {"unpaired high surrogate",
         L"a\xd800"
         L"b",
         ""},
        {"unpaired low surrogate", L"\xdc00", ""},
        {"high surrogate at the end", L"abc\xd83d", ""},
    };
    for (const Row &row : rows) {
        ROW(row.name);
        CHECK_EQ(ToUtf8(row.input), row.expected);
    }
}

} // namespace

int main(int argc, char **argv) {
    // Every test except argumentsConvertToUtf8 begins with resetEngine, so it does not depend on
    // log lines or settings left by earlier tests.
    return harness::runAll(
        {
            {"dpiScalesPositionAndSizeTruncated", dpiScalesPositionAndSizeTruncated},
            {"windowIsShownOnlyWithTheFirstFrame", windowIsShownOnlyWithTheFirstFrame},
            {"windowStaysHiddenWithoutAFrame", windowStaysHiddenWithoutAFrame},
            {"engineFailureRegistersNothingAndShowsNothing",
             engineFailureRegistersNothingAndShowsNothing},
            {"pluginsAreRegisteredInTheirOrder", pluginsAreRegisteredInTheirOrder},
            {"messagesTheEngineAnswersNeverReachTheBase",
             messagesTheEngineAnswersNeverReachTheBase},
            {"contentCoversTheClientAreaAndTakesTheFocus",
             contentCoversTheClientAreaAndTakesTheFocus},
            {"secondOpenReplacesTheFirstWindow", secondOpenReplacesTheFirstWindow},
            {"destroyingTheWindowQuitsOnlyWithExitOnClose",
             destroyingTheWindowQuitsOnlyWithExitOnClose},
            {"fontChangeReloadsTheEngineFonts", fontChangeReloadsTheEngineFonts},
            {"frameFollowsTheAppTheme", frameFollowsTheAppTheme},
            {"argumentsConvertToUtf8", argumentsConvertToUtf8},
        },
        argc, argv);
}
