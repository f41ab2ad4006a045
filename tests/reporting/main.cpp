// Runs the reporting test classes one after the other in one process, one backend for all
// (see test_suites.h for choosing one class).

#include "test_suites.h"

#include <QApplication>
#include <QTest>

int runReportingPeriodTests(int argc, char **argv);
int runEntryLogsTests(int argc, char **argv);
int runEmployeesScreensTests(int argc, char **argv);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    return runTestSuites(argc, argv,
                         {{"TestReportingPeriod", runReportingPeriodTests},
                          {"TestEntryLogs", runEntryLogsTests},
                          {"TestEmployeesScreens", runEmployeesScreensTests}});
}
