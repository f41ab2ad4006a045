/*
 * Splits the Windows command line and converts each argument from UTF-16 to UTF-8, keeping every
 * argument's position.
 */
#include "host/windows/command_line.h"

#include <windows.h>

#include <shellapi.h>

std::vector<std::string> CommandLineArgumentsUtf8() {
    int count = 0;
    wchar_t **arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    // If the command line cannot be split, the result is an empty list.
    if (!arguments)
        return {};
    std::vector<std::string> utf8;
    for (int i = 1; i < count; ++i)
        utf8.push_back(ToUtf8(arguments[i]));
    // The converted texts are copies, so the array can be freed with LocalFree.
    LocalFree(arguments);
    return utf8;
}

std::string ToUtf8(const wchar_t *text) {
    if (!text)
        return {};
    // The size asked for counts the terminating zero (length -1).
    int size =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
    int length = size - 1;
    // A size of 0 is a conversion error, such as an unpaired surrogate. A size of 1 is an empty
    // text.
    if (size == 0 || length <= 0)
        return {};
    std::string utf8(static_cast<size_t>(length), '\0');
    int converted =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, static_cast<int>(wcslen(text)),
                            utf8.data(), length, nullptr, nullptr);
    if (converted == 0)
        return {};
    return utf8;
}
