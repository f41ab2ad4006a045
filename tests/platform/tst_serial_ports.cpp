// The system's serial ports over libserialport: listing and describing never open a port, and a
// port that is not there fails with the library's own text instead of crashing or hanging.
#include "platform/serial/serial_error.h"
#include "platform/serial/serial_ports.h"

#include <QTest>

using platform::serial::SerialError;
using platform::serial::SerialPorts;

class TestSerialPorts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listedPortsCanBeDescribed()
    {
        const auto ports = SerialPorts::system();
        for (const QString &name : ports->listPorts()) {
            QVERIFY(!name.isEmpty());
            try {
                QCOMPARE(ports->describe(name).portName, name);
            } catch (const SerialError &error) {
                QFAIL(qPrintable(name + ": " + QString::fromUtf8(error.what())));
            }
        }
    }

    void missingPortFails_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("absent device") << "/dev/kivora-no-such-port";
        QTest::newRow("not a device") << "/etc/hostname";
        QTest::newRow("empty") << "";
    }

    void missingPortFails()
    {
        QFETCH(QString, name);
        const auto ports = SerialPorts::system();
        for (int step = 0; step < 2; ++step) {
            try {
                if (step == 0)
                    (void)ports->describe(name);
                else
                    (void)ports->open(name);
                QFAIL("a missing port was accepted");
            } catch (const SerialError &error) {
                QVERIFY(!QString::fromUtf8(error.what()).isEmpty());
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestSerialPorts)
#include "tst_serial_ports.moc"
