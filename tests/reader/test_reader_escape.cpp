// The reader escape path against the machine's PC/SC service: PcscReaderEscape and the CCID
// driver-feature lookup behind PcscCard::escape(), with pcscd's own debug log as the witness of
// what reached the reader driver. The expected control codes and bytes are written out here, not
// taken from the desk's constants, so a wrong constant there shows.
#include "await_task.h"

#include "platform/pcsc/pcsc_error.h"
#include "platform/pcsc/pcsc_reader_escape.h"
#include "vpcd/pcscd_harness.h"

#include <QDeadlineTimer>
#include <QTest>
#include <QThread>

namespace {

// pcscd's debug log of one control request: the code, then the bytes sent.
bool logged(vpcd::PcscdHarness &pcscd, const QByteArray &code, const QByteArray &bytes)
{
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        const QByteArray log = pcscd.log();
        const qsizetype at = log.indexOf("ControlCode: " + code);
        if (at >= 0) {
            const qsizetype tx = log.indexOf("TxBuffer ", at);
            if (bytes.isEmpty() ||
                (tx >= 0 && log.mid(tx, 9 + bytes.size()) == "TxBuffer " + bytes))
                return true;
        }
        QThread::msleep(50);
    }
    return false;
}

} // namespace

class TestReaderEscape : public QObject
{
    Q_OBJECT

    std::unique_ptr<vpcd::PcscdHarness> _pcscd;

private Q_SLOTS:
    void initTestCase()
    {
        _pcscd = std::make_unique<vpcd::PcscdHarness>(35994);
        _pcscd->setDebugLog(true);
        QString why;
        if (!_pcscd->start(&why))
            QSKIP(qPrintable("pcscd with the virtual reader is not available: " + why));
    }
    void cleanupTestCase() { _pcscd.reset(); }

    // The enable-polling command goes over a direct connection: first the driver's feature list
    // is asked for (CM_IOCTL_GET_FEATURE_REQUEST, SCARD_CTL_CODE(3400), no bytes); the virtual
    // reader has none, so the command follows with pcsc-lite's generic escape code,
    // SCARD_CTL_CODE(3500). The virtual reader refuses control commands, which the caller sees.
    void escapeReachesTheDriver()
    {
        platform::pcsc::PcscReaderEscape escape;
        const QByteArray enablePolling = QByteArray::fromHex("e00000230189");
        try {
            test_support::awaitTask(
                escape.send(QStringLiteral("Virtual PCD 00 00"), {enablePolling}));
            QFAIL("the virtual reader took a control command");
        } catch (const platform::pcsc::PcscError &error) {
            QVERIFY2(QString::fromUtf8(error.what()).startsWith("SCardControl: "), error.what());
        }
        QVERIFY2(logged(*_pcscd, "0x42000D48", {}), _pcscd->log().right(3000).constData());
        QVERIFY2(logged(*_pcscd, "0x42000DAC", "E0 00 00 23 01 89"),
                 _pcscd->log().right(3000).constData());
    }

    // A reader that is not there: the failure reaches the caller, nothing is sent.
    void escapeToAnAbsentReader()
    {
        platform::pcsc::PcscReaderEscape escape;
        try {
            test_support::awaitTask(escape.send(QStringLiteral("No Such Reader 00 00"),
                                                {QByteArray::fromHex("e00000280106")}));
            QFAIL("sent to an absent reader");
        } catch (const platform::pcsc::PcscError &error) {
            QVERIFY2(QString::fromUtf8(error.what()).startsWith("SCardConnect: "), error.what());
        }
    }
};

QTEST_GUILESS_MAIN(TestReaderEscape)
#include "test_reader_escape.moc"
