// Runs the billing page's model tests, then its widget tests against one seeded backend.
// A first argument naming a class ("TestBillingScreenWidget") runs only that one, with the
// remaining arguments passed to it.

#include <QApplication>
#include <QTest>

#include <cstring>
#include <vector>

int runBillingScreenTests(int argc, char **argv);
int runBillingScreenWidgetTests(int argc, char **argv);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    struct Suite
    {
        const char *name;
        int (*run)(int, char **);
    };
    const Suite suites[] = {{"TestBillingScreen", runBillingScreenTests},
                            {"TestBillingScreenWidget", runBillingScreenWidgetTests}};
    std::vector<char *> rest(argv, argv + argc);
    const char *only = nullptr;
    if (argc > 1 && std::strncmp(argv[1], "Test", 4) == 0) {
        only = argv[1];
        rest.erase(rest.begin() + 1);
    }
    int failures = 0;
    for (const Suite &suite : suites) {
        if (!only || std::strcmp(only, suite.name) == 0)
            failures += suite.run(int(rest.size()), rest.data());
    }
    return failures;
}
