// Runs the billing page's model tests, then its widget tests against one seeded backend
// (see test_suites.h for choosing one class).

#include "test_suites.h"

#include <QApplication>
#include <QTest>

int runBillingScreenTests(int argc, char **argv);
int runBillingScreenWidgetTests(int argc, char **argv);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    return runTestSuites(argc, argv,
                         {{"TestBillingScreen", runBillingScreenTests},
                          {"TestBillingScreenWidget", runBillingScreenWidgetTests}});
}
