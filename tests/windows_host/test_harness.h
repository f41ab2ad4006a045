/*
 * Runs named test functions and stops a test at its first failed check by throwing Failure. runAll
 * selects tests by command-line name, clears the current data row before each one and prints PASS
 * or FAIL lines. ROW sets the row that fail() adds to each message, and CHECK and CHECK_EQ build
 * their messages with the show overloads. A failure or a standard exception ends only its own
 * test.
 */
#pragma once
// A small test runner for the Windows test programs (no test framework builds for this target):
// named tests, checks that stop the current test, and data rows named in every failure.

#include <cstdio>
#include <exception>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace harness {

struct Failure {
    std::string message;
};

struct Test {
    const char *name;
    void (*run)();
};

// The data row being checked; part of every failure's message.
inline std::string &currentRow() {
    // Shared by all tests in the process; a row set in one test would leak into the next if runAll
    // did not clear it.
    static std::string row;
    return row;
}

inline std::string show(const std::string &value) {
    return "\"" + value + "\"";
}
inline std::string show(const char *value) {
    return value ? show(std::string(value)) : "(null)";
}
inline std::string show(const std::vector<int> &values) {
    std::string out = "{";
    for (int value : values)
        out += (out.size() > 1 ? ", " : "") + std::to_string(value);
    return out + "}";
}
inline std::string show(const std::vector<std::string> &values) {
    std::string out = "{";
    for (const std::string &value : values)
        out += (out.size() > 1 ? ", " : "") + show(value);
    return out + "}";
}
// Fallback for any type that streams to std::ostream; strings and vectors use the overloads above
// instead.
template <typename T> std::string show(const T &value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

[[noreturn]] inline void fail(const char *file, int line, const std::string &what) {
    std::string where = std::string(file) + ":" + std::to_string(line);
    // Produces messages such as "file.cpp:42 [row 120]: CHECK(x)"; the row part is left out when
    // no row is set.
    std::string row = currentRow().empty() ? "" : " [row " + currentRow() + "]";
    throw Failure{where + row + ": " + what};
}

// Runs every test (or only those named on the command line); 0 when all passed.
inline int runAll(std::initializer_list<Test> tests, int argc, char **argv) {
    int failed = 0;
    for (const Test &test : tests) {
        bool selected = argc <= 1;
        for (int i = 1; i < argc; ++i)
            selected = selected || std::string(argv[i]) == test.name;
        if (!selected)
            continue;
        currentRow().clear();
        try {
            test.run();
            std::printf("PASS   %s\n", test.name);
        } catch (const Failure &failure) {
            ++failed;
            std::printf("FAIL   %s\n       %s\n", test.name, failure.message.c_str());
        } catch (const std::exception &error) {
            ++failed;
            // Only Failure and std::exception are caught; any other exception leaves runAll.
            std::printf("FAIL   %s\n       exception: %s\n", test.name, error.what());
        }
        std::fflush(stdout);
    }
    // Returns 1 if any test failed, otherwise 0, regardless of how many tests ran.
    return failed == 0 ? 0 : 1;
}

} // namespace harness

// Assigns the row, so it stays in effect until the next ROW or the next test.
#define ROW(name) harness::currentRow() = (name)

#define CHECK(condition)                                                                           \
    do {                                                                                           \
        if (!(condition))                                                                          \
            harness::fail(__FILE__, __LINE__, "CHECK(" #condition ")");                            \
    } while (0)

#define CHECK_EQ(actual, expected)                                                                 \
    do {                                                                                           \
        const auto actual_ = (actual);                                                             \
        const auto expected_ = (expected);                                                         \
        if (!(actual_ == expected_))                                                               \
            harness::fail(__FILE__, __LINE__,                                                      \
                          #actual " is " + harness::show(actual_) + ", expected " +                \
                              harness::show(expected_));                                           \
    } while (0)
