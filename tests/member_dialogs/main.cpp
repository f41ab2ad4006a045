// One executable for the member dialogs: one local backend and one pcscd for every test class.

#include "member_dialogs_fixture.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Made and dropped inside the application's lifetime.
    MemberDialogsEnvironment environment;
    MemberDialogsEnvironment::setInstance(&environment);
    QString why;
    if (!environment.start(&why)) {
        qCritical().noquote() << "The member dialog tests cannot start:" << why;
        return 1;
    }
    int failed = 0;
    failed += runNfcScannerTests(argc, argv);
    failed += runAddMemberDialogTests(argc, argv);
    failed += runCreatePassDialogTests(argc, argv);
    failed += runFreezePassDialogTests(argc, argv);
    failed += runMemberDialogScreenshots(argc, argv);
    environment.stop();
    MemberDialogsEnvironment::setInstance(nullptr);
    return failed;
}
