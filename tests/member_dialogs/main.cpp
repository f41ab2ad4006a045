// One executable for the member dialogs: one local backend and one pcscd for every test class.

#include "member_dialogs_fixture.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    MemberDialogsEnvironment &environment = MemberDialogsEnvironment::instance();
    QString why;
    if (!environment.start(&why)) {
        qCritical().noquote() << "The member dialog tests cannot start:" << why;
        return 1;
    }
    int failed = 0;
    failed += runNfcScannerTests(argc, argv);
    environment.stop();
    return failed;
}
