// The test engine: the engine's C interface over plain Win32, recording what the host asks of it.
// Its view is a child window that paints a solid colour; a frame is drawn only when the host
// forces a redraw, and then the next-frame callback runs, as with the product engine.

#include "tests/windows_host/test_engine/test_engine_control.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

// Stands in for the engine behind its C interface using plain Win32 windows and records each host
// request as one log line, held in memory and optionally appended to a file. A controller owns its
// engine and view, and carries an id. Posted work names the controller only by that id, so a frame
// or exit message that arrives after the controller is destroyed finds nothing in liveControllers
// and does nothing. A frame is drawn only after KivoraViewControllerForceRedraw posts kDrawFrame
// to the message-only window. The frame then runs the next-frame callback once and can post kExit,
// which destroys the view's top-level window.
struct KivoraPluginRegistrar {
    std::string name;
};

struct KivoraView {
    HWND window = nullptr;
};

struct KivoraEngine {
    // One registrar per plug-in name, owned here, so repeated lookups of a name return the same
    // pointer for the engine's lifetime.
    std::map<std::string, std::unique_ptr<KivoraPluginRegistrar>> registrars;
    // Set by KivoraEngineSetNextFrameCallback and cleared by drawFrame before it runs, so each
    // callback fires at most once per setting.
    void (*nextFrame)(void *) = nullptr;
    void *nextFrameData = nullptr;
};

struct KivoraViewController {
    // Names the controller in posted work, which may arrive after it was destroyed.
    uintptr_t id = 0;
    KivoraEngine engine;
    KivoraView view;
    // Both flags stay false when KIVORA_TEST_ENGINE_FAIL asks for a failure; the getters then
    // return null instead of the embedded objects.
    bool hasEngine = false;
    bool hasView = false;
};

namespace {

// Private message numbers posted to postWindow; lparam carries the controller id, never a pointer.
constexpr UINT kDrawFrame = WM_APP + 1;
constexpr UINT kExit = WM_APP + 2;
constexpr wchar_t kViewClass[] = L"KivoraTestEngineView";
constexpr wchar_t kPostClass[] = L"KivoraTestEnginePost";

// Guards the in-memory log and the file append, because recording may happen on any thread.
std::mutex logMutex;
std::string &memoryLog() {
    static std::string log;
    return log;
}

// Main thread only, like the interface itself.
std::map<uintptr_t, KivoraViewController *> liveControllers;
// Incremented before use, so the first id is 1 and 0 never names a live controller.
uintptr_t lastControllerId = 0;
HWND postWindow = nullptr;
// Hidden popup that parents views until the host gives them a parent of its own.
HWND parkingWindow = nullptr;

std::string environment(const char *name) {
    char value[512];
    DWORD length = GetEnvironmentVariableA(name, value, sizeof(value));
    // A zero length means unset or empty; a length at or above the buffer size is the size needed,
    // so over-long values are also treated as unset.
    if (length == 0 || length >= sizeof(value))
        return {};
    return std::string(value, length);
}

void record(const std::string &line) {
    KivoraTestEngineRecord(line.c_str());
}

// Writes each byte as two lowercase hex digits, so "b" becomes "62" and "x y" becomes "782079"; a
// null or empty text becomes "-" so an empty argument keeps a visible place in the line.
std::string hex(const char *text) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char *c = reinterpret_cast<const unsigned char *>(text); c && *c; ++c) {
        out += digits[*c >> 4];
        out += digits[*c & 15];
    }
    return out.empty() ? "-" : out;
}

std::string utf8(const wchar_t *text) {
    if (!text)
        return "(null)";
    // The first call returns the size needed including the terminator; 1 or less means nothing to
    // convert, and 0 means the conversion failed.
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return {};
    std::string out(size_t(size - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

std::string size(const RECT &r) {
    return std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
}

// Processes attached to this process's console; 0 without one.
int consoleProcesses() {
    DWORD processes[8];
    // Returns the count reported by GetConsoleProcessList, which is 0 when the process has no
    // console.
    return static_cast<int>(GetConsoleProcessList(processes, 8));
}

KivoraViewController *liveController(uintptr_t id) {
    auto found = liveControllers.find(id);
    return found == liveControllers.end() ? nullptr : found->second;
}

void drawFrame(uintptr_t id) {
    KivoraViewController *controller = liveController(id);
    if (!controller || !controller->hasView)
        return;
    // Read at every frame, so a test can stop frames without recreating the controller.
    if (environment("KIVORA_TEST_ENGINE_FRAMES") == "never")
        return;
    HWND view = controller->view.window;
    // Paints the view at once, then logs the top-level window's visibility and sizes as they were
    // before the callback runs.
    RedrawWindow(view, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    HWND top = GetAncestor(view, GA_ROOT);
    RECT client{}, content{}, frame{};
    GetClientRect(top, &client);
    GetClientRect(view, &content);
    GetWindowRect(top, &frame);
    record("frame visible=" + std::to_string(IsWindowVisible(top) ? 1 : 0) + " client=" +
           size(client) + " view=" + size(content) + " window=" + std::to_string(frame.left) + "," +
           std::to_string(frame.top) + "," + size(frame));
    auto callback = controller->engine.nextFrame;
    void *data = controller->engine.nextFrameData;
    // Cleared before the call so the callback can install a new one that waits for the next frame.
    controller->engine.nextFrame = nullptr;
    controller->engine.nextFrameData = nullptr;
    if (callback)
        callback(data);
    // The callback may destroy the controller; only a controller that is still live gets the
    // reveal line and the optional exit.
    if (!liveController(id))
        return;
    record("revealed visible=" + std::to_string(IsWindowVisible(top) ? 1 : 0));
    if (environment("KIVORA_TEST_ENGINE_EXIT_AFTER_FRAME") == "1")
        PostMessageW(postWindow, kExit, 0, static_cast<LPARAM>(id));
}

LRESULT CALLBACK postProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kDrawFrame) {
        drawFrame(static_cast<uintptr_t>(lparam));
        return 0;
    }
    if (message == kExit) {
        KivoraViewController *controller = liveController(static_cast<uintptr_t>(lparam));
        // Destroys the root window that now holds the view, not the view itself; the view then
        // goes with it.
        if (controller && controller->hasView)
            DestroyWindow(GetAncestor(controller->view.window, GA_ROOT));
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT CALLBACK viewProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        // A fresh brush each paint, deleted once the rectangle is filled.
        HBRUSH brush = CreateSolidBrush(RGB(0x1f, 0x6f, 0xb2));
        FillRect(dc, &paint.rcPaint, brush);
        DeleteObject(brush);
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// The windows the engine keeps for itself: one that receives posted work and a hidden parent for
// views that are not attached yet.
void ensureWindows() {
    // Both classes and windows are created once per process, on the first controller.
    if (postWindow)
        return;
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW post{};
    post.lpfnWndProc = postProcedure;
    post.hInstance = instance;
    post.lpszClassName = kPostClass;
    RegisterClassW(&post);
    WNDCLASSW view{};
    view.lpfnWndProc = viewProcedure;
    view.hInstance = instance;
    view.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    view.lpszClassName = kViewClass;
    RegisterClassW(&view);
    // HWND_MESSAGE makes this a message-only window: it is never shown and only receives posted
    // work.
    postWindow = CreateWindowExW(0, kPostClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance,
                                 nullptr);
    // Uses the post class too, so its procedure is postProcedure; without WS_VISIBLE it stays
    // hidden.
    parkingWindow = CreateWindowExW(0, kPostClass, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                    instance, nullptr);
}

bool handledMessage(unsigned int message, intptr_t *result) {
    // Parses "message=result" pairs separated by commas, with base prefixes allowed. For
    // "0x1a=5,274=0", message 26 yields 5 and message 274 yields 0; any malformed pair ends the
    // scan with no match.
    std::string rules = environment("KIVORA_TEST_ENGINE_HANDLE");
    const char *cursor = rules.c_str();
    while (*cursor) {
        char *end = nullptr;
        unsigned long number = std::strtoul(cursor, &end, 0);
        if (end == cursor || *end != '=')
            return false;
        cursor = end + 1;
        long long value = std::strtoll(cursor, &end, 0);
        if (end == cursor)
            return false;
        if (number == message) {
            *result = static_cast<intptr_t>(value);
            return true;
        }
        // The pair's value must end at a comma or the end of the text; any other character fails
        // the next number's parse.
        cursor = *end == ',' ? end + 1 : end;
    }
    return false;
}

} // namespace

extern "C" {

void KivoraTestEngineRecord(const char *line) {
    std::string text = line ? line : "";
    std::lock_guard<std::mutex> lock(logMutex);
    // Kept in memory even when a log file is named, so in-process tests and child processes read
    // the same lines.
    memoryLog() += text + "\n";
    std::string path = environment("KIVORA_TEST_ENGINE_LOG");
    if (path.empty())
        return;
    // Opened and closed per line, so the file is complete whenever the process ends.
    if (FILE *file = std::fopen(path.c_str(), "ab")) {
        std::fputs((text + "\n").c_str(), file);
        std::fclose(file);
    }
}

size_t KivoraTestEngineCopyLog(char *buffer, size_t size) {
    std::lock_guard<std::mutex> lock(logMutex);
    const std::string &log = memoryLog();
    if (buffer && size > 0) {
        // Truncates to size - 1 bytes plus the terminator; with a 10-byte log and size 4, three
        // bytes are copied and 10 is returned, so callers can size a second call.
        size_t count = log.size() < size - 1 ? log.size() : size - 1;
        std::memcpy(buffer, log.data(), count);
        buffer[count] = '\0';
    }
    return log.size();
}

void KivoraTestEngineClearLog(void) {
    std::lock_guard<std::mutex> lock(logMutex);
    memoryLog().clear();
}

KivoraViewControllerRef KivoraViewControllerCreate(const KivoraEngineProperties *properties,
                                                   int width, int height) {
    ensureWindows();
    auto *controller = new KivoraViewController;
    // Registered before any failure is decided, so even a controller without engine or view can be
    // destroyed and looked up.
    controller->id = ++lastControllerId;
    liveControllers[controller->id] = controller;
    std::string line = "create " + std::to_string(width) + "x" + std::to_string(height);
    if (properties) {
        line +=
            " assets=" + utf8(properties->assets_path) + " icu=" + utf8(properties->icu_data_path) +
            " app=" + utf8(properties->app_library_path) + " entry=" + hex(properties->entrypoint) +
            " argc=" + std::to_string(properties->entrypoint_argc);
        for (int i = 0; i < properties->entrypoint_argc && properties->entrypoint_argv; ++i)
            line += " " + hex(properties->entrypoint_argv[i]);
    }
    line += " console=" + std::to_string(consoleProcesses());
    record(line);

    std::string failure = environment("KIVORA_TEST_ENGINE_FAIL");
    // "engine" leaves both parts missing; "view" keeps the engine but skips the window. The
    // controller is returned in every case.
    controller->hasEngine = failure != "engine";
    if (controller->hasEngine && failure != "view") {
        // Created as a visible child of the hidden parking window, so it shows only once the host
        // reparents it into a visible window.
        controller->view.window =
            CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height,
                            parkingWindow, nullptr, GetModuleHandleW(nullptr), nullptr);
        controller->hasView = controller->view.window != nullptr;
    }
    return controller;
}

void KivoraViewControllerDestroy(KivoraViewControllerRef controller) {
    if (!controller)
        return;
    record("destroy");
    // Removed from the live map first, so any frame or exit already posted for this id becomes a
    // no-op.
    liveControllers.erase(controller->id);
    if (controller->view.window)
        DestroyWindow(controller->view.window);
    delete controller;
}

KivoraEngineRef KivoraViewControllerGetEngine(KivoraViewControllerRef controller) {
    return controller && controller->hasEngine ? &controller->engine : nullptr;
}

KivoraViewRef KivoraViewControllerGetView(KivoraViewControllerRef controller) {
    return controller && controller->hasView ? &controller->view : nullptr;
}

void KivoraViewControllerForceRedraw(KivoraViewControllerRef controller) {
    // Recorded even for a null controller, so the log shows every request the host made.
    record("redraw");
    if (controller)
        PostMessageW(postWindow, kDrawFrame, 0, static_cast<LPARAM>(controller->id));
}

int KivoraViewControllerHandleTopLevelWindowMessage(KivoraViewControllerRef controller, void *,
                                                    unsigned int message, uintptr_t, intptr_t,
                                                    intptr_t *result) {
    intptr_t answer = 0;
    // Answers only the messages listed in KIVORA_TEST_ENGINE_HANDLE; all others return 0 and leave
    // result untouched.
    if (!controller || !handledMessage(message, &answer))
        return 0;
    record("handled " + std::to_string(message));
    if (result)
        *result = answer;
    return 1;
}

uintptr_t KivoraViewGetNativeWindow(KivoraViewRef view) {
    return view ? reinterpret_cast<uintptr_t>(view->window) : 0;
}

void KivoraEngineReloadSystemFonts(KivoraEngineRef) {
    record("fonts");
}

void KivoraEngineSetNextFrameCallback(KivoraEngineRef engine, void (*callback)(void *),
                                      void *userData) {
    record("next-frame-callback");
    if (!engine)
        return;
    engine->nextFrame = callback;
    engine->nextFrameData = userData;
}

KivoraPluginRegistrarRef KivoraEngineGetPluginRegistrar(KivoraEngineRef engine,
                                                        const char *pluginName) {
    std::string name = pluginName ? pluginName : "";
    record("registrar " + name);
    if (!engine)
        return nullptr;
    // operator[] inserts an empty slot for a new name, which is filled here; a null name shares
    // the "" entry.
    auto &registrar = engine->registrars[name];
    if (!registrar)
        registrar = std::make_unique<KivoraPluginRegistrar>(KivoraPluginRegistrar{name});
    return registrar.get();
}

KivoraMessengerRef KivoraPluginRegistrarGetMessenger(KivoraPluginRegistrarRef registrar) {
    record("messenger " + (registrar ? registrar->name : std::string("(null)")));
    return nullptr;
}

KivoraViewRef KivoraPluginRegistrarGetView(KivoraPluginRegistrarRef) {
    return nullptr;
}

unsigned int KivoraGetDpiForMonitor(void *monitor) {
    std::string value = environment("KIVORA_TEST_ENGINE_DPI");
    // Unset means 96; a non-numeric value parses to 0.
    unsigned int dpi =
        value.empty() ? 96u : static_cast<unsigned int>(std::strtoul(value.c_str(), nullptr, 10));
    POINT origin{10, 10};
    // Records whether the host passed the monitor nearest the point (10, 10), where the tests
    // expect the window to be placed.
    bool nearest = monitor == MonitorFromPoint(origin, MONITOR_DEFAULTTONEAREST);
    record("dpi " + std::to_string(dpi) + " monitor=" + (monitor ? "1" : "0") +
           " nearest-origin=" + (nearest ? "1" : "0"));
    return dpi;
}

void KivoraResyncOutputStreams(void) {
    record("resync console=" + std::to_string(consoleProcesses()));
    // Proves that standard output reaches the new console.
    std::fputs("kivora test engine: output resynchronised\n", stdout);
    std::fflush(stdout);
}

int KivoraMessengerSend(KivoraMessengerRef, const char *, const uint8_t *, size_t,
                        KivoraBinaryReply, void *) {
    // Reports that nothing was sent; the messenger stubs below do nothing and return null or empty
    // values.
    return 0;
}

void KivoraMessengerSendResponse(KivoraMessengerRef, KivoraMessageResponseRef, const uint8_t *,
                                 size_t) {}

void KivoraMessengerSetCallback(KivoraMessengerRef, const char *, KivoraMessageCallback, void *) {}

KivoraMessengerRef KivoraAppContextGetMessenger(KivoraAppContextRef) {
    return nullptr;
}

void *KivoraAppContextGetRootWidget(KivoraAppContextRef) {
    return nullptr;
}

const char *KivoraAppContextGetAssetsPath(KivoraAppContextRef) {
    return "";
}

} // extern "C"
