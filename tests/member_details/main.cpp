// Runs the member screens' test classes over one local backend.

#include "member_desk.h"
#include "test_edit_member_dialog.h"
#include "test_member_details.h"

#include "toolkit/theme.h"

#include <QApplication>

// Starts the seeded desk in the light theme, runs the member details tests and then the edit
// dialog tests over it, and returns their summed failure count, or 1 when the desk does not start.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    toolkit::Theme::instance().setMode(toolkit::ThemeMode::Light);
    MemberDesk desk;
    QString why;
    if (!desk.start(&why)) {
        qCritical().noquote() << "The seeded desk did not start:" << why;
        return 1;
    }
    int failures = 0;
    {
        // Both test objects live in this block, so they are destroyed before desk.stop() clears
        // the providers.
        TestMemberDetails details(desk);
        failures += QTest::qExec(&details, argc, argv);
        TestEditMemberDialog dialog(desk);
        failures += QTest::qExec(&dialog, argc, argv);
    }
    desk.stop();
    return failures;
}
