// The host program started as its own process: the project and arguments it hands to the
// engine, its exit codes, its placement and reveal, and the console it ends up with.

#include "tests/windows_host/test_harness.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Run {
    DWORD exitCode = 0xffffffff;
    std::vector<std::string> log;
};

struct Launch {
    std::wstring arguments; // after the quoted program path; may hold any UTF-16 units
    bool detached = false;  // this process gives up its console first: the parent has none
    bool debugged = false;
    std::vector<std::pair<const char *, const char *>> environment;
};

std::wstring folder() {
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring self(path, length);
    return self.substr(0, self.find_last_of(L'\\') + 1);
}

std::vector<std::string> readLines(const std::wstring &path) {
    std::vector<std::string> lines;
    FILE *file = _wfopen(path.c_str(), L"rb");
    if (!file)
        return lines;
    std::string text;
    char buffer[4096];
    for (size_t count; (count = std::fread(buffer, 1, sizeof(buffer), file)) > 0;)
        text.append(buffer, count);
    std::fclose(file);
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// Serves the debug events of a program started under this process as its debugger until it ends.
DWORD debugUntilExit() {
    for (;;) {
        DEBUG_EVENT event{};
        if (!WaitForDebugEvent(&event, INFINITE))
            return 0xffffffff;
        DWORD status = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
        case CREATE_PROCESS_DEBUG_EVENT:
            if (event.u.CreateProcessInfo.hFile)
                CloseHandle(event.u.CreateProcessInfo.hFile);
            break;
        case LOAD_DLL_DEBUG_EVENT:
            if (event.u.LoadDll.hFile)
                CloseHandle(event.u.LoadDll.hFile);
            break;
        case EXCEPTION_DEBUG_EVENT:
            if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
                status = DBG_EXCEPTION_NOT_HANDLED;
            break;
        case EXIT_PROCESS_DEBUG_EVENT: {
            DWORD code = event.u.ExitProcess.dwExitCode;
            ContinueDebugEvent(event.dwProcessId, event.dwThreadId, DBG_CONTINUE);
            return code;
        }
        default:
            break;
        }
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
    }
}

// Starts the program with the engine told to end it after its first frame (as the application's
// tray "Exit" does), waits for it and collects what the engine recorded.
Run run(const Launch &launch) {
    std::wstring program = folder() + L"kivora_desktop.exe";
    std::wstring log = folder() + L"tst_windows_host_program.log";
    DeleteFileW(log.c_str());

    std::string logPath(log.begin(), log.end()); // the folder is plain ASCII here
    SetEnvironmentVariableA("KIVORA_TEST_ENGINE_LOG", logPath.c_str());
    SetEnvironmentVariableA("KIVORA_TEST_ENGINE_EXIT_AFTER_FRAME", "1");
    for (const auto &[name, value] : launch.environment)
        SetEnvironmentVariableA(name, value);

    std::wstring commandLine = L"\"" + program + L"\"" + launch.arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    DWORD flags =
        (launch.detached ? DETACHED_PROCESS : 0) | (launch.debugged ? DEBUG_ONLY_THIS_PROCESS : 0);
    if (launch.detached)
        FreeConsole();
    BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                                  flags, nullptr, nullptr, &startup, &process);
    for (const auto &[name, value] : launch.environment)
        SetEnvironmentVariableA(name, nullptr);
    Run result;
    if (!started) {
        if (launch.detached)
            AllocConsole();
        harness::fail(__FILE__, __LINE__, "the program did not start");
    }
    if (launch.debugged) {
        result.exitCode = debugUntilExit();
    } else {
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &result.exitCode);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (launch.detached)
        AllocConsole();
    result.log = readLines(log);
    return result;
}

std::vector<std::string> linesStartingWith(const Run &run, const char *prefix) {
    std::vector<std::string> selected;
    for (const std::string &line : run.log) {
        if (line.rfind(prefix, 0) == 0)
            selected.push_back(line);
    }
    return selected;
}

// The engine's creation line from the project on, without the console part (the view's size
// depends on the frame's metrics).
std::string creation(const Run &run) {
    std::vector<std::string> lines = linesStartingWith(run, "create ");
    if (lines.size() != 1)
        return "(" + std::to_string(lines.size()) + " creation lines)";
    size_t project = lines[0].find(" assets=");
    return lines[0].substr(project + 1, lines[0].rfind(" console=") - project - 1);
}

int consoleOfCreation(const Run &run) {
    std::vector<std::string> lines = linesStartingWith(run, "create ");
    if (lines.empty())
        return -1;
    return std::atoi(lines[0].substr(lines[0].rfind("console=") + 8).c_str());
}

void argumentsReachTheEngineAsUtf8() {
    struct Row {
        const char *name;
        std::wstring arguments;
        std::string expected; // argc and the arguments in hex, "-" for an empty one
    };
    const Row rows[] = {
        {"only the program path", L"", "argc=0"},
        {"an empty argument keeps its place", L" \"\" b", "argc=2 - 62"},
        {"unpaired surrogate becomes empty", L" a \xd800 c", "argc=3 61 - 63"},
        {"quoted and non-ASCII", L" \"x y\" \u010d\U0001F600", "argc=2 782079 c48df09f9880"},
    };
    for (const Row &row : rows) {
        ROW(row.name);
        Run result = run({row.arguments, false, false, {}});
        CHECK_EQ(result.exitCode, DWORD(0));
        CHECK_EQ(creation(result), "assets=data\\engine_assets "
                                   "icu=data\\icudtl.dat app=data\\app.so entry=- " +
                                       row.expected);
    }
}

void engineFailureEndsWithOneAndRegistersNothing() {
    for (const char *failure : {"engine", "view"}) {
        ROW(failure);
        Run result = run({L"", false, false, {{"KIVORA_TEST_ENGINE_FAIL", failure}}});
        CHECK_EQ(result.exitCode, DWORD(1));
        CHECK_EQ(linesStartingWith(result, "create ").size(), size_t(1));
        CHECK(linesStartingWith(result, "registrar").empty());
        CHECK(linesStartingWith(result, "plugin").empty());
        CHECK(linesStartingWith(result, "frame").empty());
        CHECK(linesStartingWith(result, "revealed").empty());
    }
}

void windowIsPlacedByDpiAndShownWithTheFirstFrame() {
    struct Row {
        const char *dpi;
        const char *frame;
    };
    for (const Row &row : {Row{"96", "window=10,10,1280x720"}, Row{"120", "window=12,12,1600x900"},
                           Row{"144", "window=15,15,1920x1080"}}) {
        ROW(row.dpi);
        Run result = run({L"", false, false, {{"KIVORA_TEST_ENGINE_DPI", row.dpi}}});
        CHECK_EQ(result.exitCode, DWORD(0));
        std::vector<std::string> frames = linesStartingWith(result, "frame ");
        CHECK_EQ(frames.size(), size_t(1));
        CHECK(frames[0].rfind("frame visible=0 ", 0) == 0);
        CHECK(frames[0].find(row.frame) != std::string::npos);
        CHECK_EQ(linesStartingWith(result, "revealed"),
                 std::vector<std::string>{"revealed visible=1"});
        // Registered in full before the first frame; the engine is shut down at the end.
        CHECK_EQ(linesStartingWith(result, "registrar ").size(), size_t(12));
        CHECK_EQ(linesStartingWith(result, "plugin ").size(), size_t(9));
        CHECK_EQ(result.log.back(), std::string("destroy"));
    }
}

void consoleFollowsTheParentAndTheDebugger() {
    struct Row {
        const char *name;
        bool detached;
        bool debugged;
        bool ownConsole;
    };
    const Row rows[] = {
        {"from a console", false, false, false},
        {"from a console under a debugger", false, true, false},
        {"without a console", true, false, false},
        {"without a console under a debugger", true, true, true},
    };
    for (const Row &row : rows) {
        ROW(row.name);
        Run result = run({L"", row.detached, row.debugged, {}});
        CHECK_EQ(result.exitCode, DWORD(0));
        int console = consoleOfCreation(result);
        if (row.ownConsole) {
            // A console of its own, which only this process uses; the engine followed it.
            CHECK_EQ(console, 1);
            CHECK_EQ(linesStartingWith(result, "resync"),
                     std::vector<std::string>{"resync console=1"});
        } else if (row.detached) {
            CHECK_EQ(console, 0);
            CHECK(linesStartingWith(result, "resync").empty());
        } else {
            // The test's own console, shared with it: attached, none created.
            CHECK(console >= 2);
            CHECK(linesStartingWith(result, "resync").empty());
        }
    }
}

// The program file's own resources, read as data: the icon group, the manifest, the version.
void programFileCarriesItsResources() {
    std::wstring program = folder() + L"kivora_desktop.exe";
    HMODULE file = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    CHECK(file);

    ROW("icon group 101");
    HRSRC group = FindResourceW(file, MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(14)); // group icon
    CHECK(group);
    const auto *bytes = static_cast<const uint8_t *>(LockResource(LoadResource(file, group)));
    CHECK(bytes && SizeofResource(file, group) >= 6);
    // Header (reserved, type 1, count), then 14 bytes per image: width, height (0 is 256),
    // colours, reserved, planes, bits per pixel, size, id.
    CHECK_EQ(bytes[2] | bytes[3] << 8, 1);
    int count = bytes[4] | bytes[5] << 8;
    CHECK_EQ(SizeofResource(file, group), DWORD(6 + 14 * count));
    std::vector<int> sides;
    for (int i = 0; i < count; ++i) {
        const uint8_t *entry = bytes + 6 + 14 * i;
        sides.push_back(entry[0] == 0 ? 256 : entry[0]);
        CHECK_EQ(entry[1] == 0 ? 256 : entry[1], sides.back());
        CHECK_EQ(entry[6] | entry[7] << 8, 32);
    }
    // The program's logo in the sizes that windows, trays and notifications ask for.
    CHECK_EQ(sides, (std::vector<int>{16, 20, 24, 32, 40, 48, 64, 128, 256}));

    ROW("manifest");
    HRSRC manifest = FindResourceW(file, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    CHECK(manifest);
    std::string text(static_cast<const char *>(LockResource(LoadResource(file, manifest))),
                     SizeofResource(file, manifest));
    for (const char *part : {"level=\"asInvoker\"", "uiAccess=\"false\"", ">PerMonitorV2<",
                             "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}) {
        CHECK(text.find(part) != std::string::npos);
    }
    FreeLibrary(file);

    ROW("version");
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
    CHECK(size > 0);
    std::vector<char> info(size);
    CHECK(GetFileVersionInfoW(program.c_str(), 0, size, info.data()));
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    CHECK(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void **>(&fixed), &length));
    CHECK_EQ(fixed->dwFileVersionMS, DWORD(0x00010000));
    CHECK_EQ(fixed->dwFileVersionLS, DWORD(0x00010004));
    CHECK_EQ(fixed->dwProductVersionMS, DWORD(0x00010000));
    CHECK_EQ(fixed->dwProductVersionLS, DWORD(0x00010004));
    struct Text {
        const wchar_t *name;
        const wchar_t *value;
    };
    for (const Text &entry :
         {Text{L"FileVersion", L"1.0.1+4"}, Text{L"ProductVersion", L"1.0.1+4"},
          Text{L"CompanyName", L"io.kivora"}, Text{L"FileDescription", L"kivora_desktop"},
          Text{L"InternalName", L"kivora_desktop"}, Text{L"ProductName", L"kivora_desktop"},
          Text{L"OriginalFilename", L"kivora_desktop.exe"}}) {
        std::wstring path = std::wstring(L"\\StringFileInfo\\040904e4\\") + entry.name;
        wchar_t *value = nullptr;
        CHECK(
            VerQueryValueW(info.data(), path.c_str(), reinterpret_cast<void **>(&value), &length));
        CHECK(std::wstring(value) == entry.value);
    }
}

} // namespace

int wmain(int argc, wchar_t **argv) {
    // The console cases need a console to inherit. Wine started without a terminal gives this
    // process a stand-in that is no console; a real one replaces it.
    DWORD processes[4];
    if (GetConsoleProcessList(processes, 4) == 0) {
        FreeConsole();
        AllocConsole();
    }
    std::vector<std::string> names;
    for (int i = 1; i < argc; ++i)
        names.emplace_back(argv[i], argv[i] + wcslen(argv[i]));
    std::vector<char *> narrow{nullptr};
    for (std::string &name : names)
        narrow.push_back(name.data());
    return harness::runAll(
        {
            {"argumentsReachTheEngineAsUtf8", argumentsReachTheEngineAsUtf8},
            {"engineFailureEndsWithOneAndRegistersNothing",
             engineFailureEndsWithOneAndRegistersNothing},
            {"windowIsPlacedByDpiAndShownWithTheFirstFrame",
             windowIsPlacedByDpiAndShownWithTheFirstFrame},
            {"consoleFollowsTheParentAndTheDebugger", consoleFollowsTheParentAndTheDebugger},
            {"programFileCarriesItsResources", programFileCarriesItsResources},
        },
        int(narrow.size()), narrow.data());
}
