#pragma once

// Runs several QtTest classes one after the other in one process, so that they share one
// backend. A first argument naming a class ("TestEntryLogs") runs only that one, with the
// remaining arguments (functions, options) passed to it. Returns the summed failure count.

#include <cstring>
#include <initializer_list>
#include <vector>

struct TestSuite
{
    const char *name;
    int (*run)(int, char **);
};

inline int runTestSuites(int argc, char **argv, std::initializer_list<TestSuite> suites)
{
    std::vector<char *> rest(argv, argv + argc);
    const char *only = nullptr;
    if (argc > 1 && std::strncmp(argv[1], "Test", 4) == 0) {
        only = argv[1];
        rest.erase(rest.begin() + 1);
    }
    int failures = 0;
    for (const TestSuite &suite : suites) {
        if (!only || std::strcmp(only, suite.name) == 0)
            failures += suite.run(int(rest.size()), rest.data());
    }
    return failures;
}
