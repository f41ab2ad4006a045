#pragma once

#include <string>
#include <vector>

// The process's arguments without the program path, each converted with ToUtf8, in order. Empty
// when the command line cannot be split.
std::vector<std::string> CommandLineArgumentsUtf8();

// UTF-16 to UTF-8. Null, empty and invalid input (an unpaired surrogate) all give an empty text,
// so an argument keeps its position in the list whatever it holds.
std::string ToUtf8(const wchar_t *text);
