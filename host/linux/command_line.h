#pragma once

#include <string>
#include <vector>

// The program's arguments without the program path, each as UTF-8; an argument that is not valid
// UTF-8 becomes an empty text in its place, as an invalid UTF-16 argument does on Windows.
std::vector<std::string> CommandLineArgumentsUtf8(int argc, char **argv);
std::string ToUtf8(const char *argument);
