// The tag capture control against the reader manager: no reader, a capture that ends without a
// payload (cancelled, timed out, the control destroyed) with its exact bar and the shell's card
// callback back in place each time, and a real capture of a tag on the virtual reader.

#include "member_dialogs_fixture.h"

#include "toolkit/button.h"
#include "toolkit/content_dialog.h"
#include "widgets/nfc_scanner.h"

#include <QPointer>

namespace {

// The shell's callback is the one in place when a probe payload reaches the shell's list.
bool shellCallbackInPlace()
{
    // The probe depends on the list size, e.g. "probe-2" when two payloads are already listed, so
    // an earlier probe cannot satisfy the endsWith check.
    const QString probe = QStringLiteral("probe-%1").arg(env().shellPayloads.size());
    const CardReaderProvider::CardReadCallback &callback = env().reader()->onCardRead();
    // An empty callback means no callback is installed at all, which counts as not in place.
    if (!callback)
        return false;
    callback(probe);
    // Seeing the probe at the end of the shell's list shows that the installed callback is the one
    // that forwards to the shell.
    return env().shellPayloads.endsWith(probe);
}

} // namespace

class TestNfcScanner : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // init runs before every test function and every data row, so the probes and the contains
    // checks only see payloads from the current row.
    void init() { env().shellPayloads.clear(); }
    void withoutReader();
    void captureEndsWithoutPayload_data();
    void captureEndsWithoutPayload();
    void captureThroughReader();
};

void TestNfcScanner::withoutReader()
{
    auto window = env().window();
    CardReaderProvider idle; // never started: no reader found
    int scanned = 0;
    // The scanner is parented to the window, which deletes it when the window goes away at the end
    // of the test.
    auto *scanner = new NfcScanner([&](const QString &) { ++scanned; }, &idle,
                                   NfcScanner::defaultTimeLimit, window.get());
    scanner->show();
    QCOMPARE(scanner->scanButton()->text(), QStringLiteral("Scan NFC Tag"));
    QTest::mouseClick(scanner->scanButton(), Qt::LeftButton);
    // The bar may be posted after the click returns, so its appearance is polled before it is
    // read.
    QTRY_VERIFY(MemberDialogsEnvironment::lastBar(window.get()));
    toolkit::InfoBar *bar = MemberDialogsEnvironment::lastBar(window.get());
    QCOMPARE(bar->severity(), toolkit::InfoSeverity::Warning);
    QCOMPARE(bar->title(), QStringLiteral("Reader Not Connected"));
    QCOMPARE(bar->message(),
             QStringLiteral("No NFC reader connected. Please connect a reader first."));
    // After the warning, the control is idle again: no capture, no dialog, and the button can be
    // pressed again.
    QVERIFY(!scanner->isScanning());
    QVERIFY(!scanner->scanningDialog());
    QVERIFY(scanner->scanButton()->isEnabled());
    QCOMPARE(scanned, 0);
}

void TestNfcScanner::captureEndsWithoutPayload_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<QString>("title"); // empty: no bar
    QTest::addColumn<QString>("message");
    QTest::newRow("cancelled") << "cancel" << QByteArray("en") << "Error"
                               << "Failed to scan NFC tag: Scanning cancelled";
    QTest::newRow("cancelled, Croatian")
        << "cancel" << QByteArray("hr") << QString::fromUtf8("Greška")
        << QString::fromUtf8("Neuspjelo skeniranje NFC taga: Skeniranje otkazano");
    QTest::newRow("timed out")
        << "timeout" << QByteArray("en") << "Error"
        << "Failed to scan NFC tag: Exception: Scanning timed out. Please try again.";
    QTest::newRow("timed out, Croatian")
        << "timeout" << QByteArray("hr") << QString::fromUtf8("Greška")
        << QString::fromUtf8("Neuspjelo skeniranje NFC taga: Exception: Skeniranje je isteklo. "
                             "Molimo pokušajte ponovno.");
    // The destroyed-owner row has an empty title, which means no bar is expected.
    QTest::newRow("owner destroyed") << "destroy" << QByteArray("en") << QString() << QString();
}

void TestNfcScanner::captureEndsWithoutPayload()
{
    QFETCH(QString, ending);
    QFETCH(QByteArray, language);
    QFETCH(QString, title);
    QFETCH(QString, message);
    REQUIRE_READER();

    auto window = env().window(language.constData());
    int scanned = 0;
    // Timed-out captures wait a short limit; the others the real one, which they never reach.
    const auto limit =
        ending == "timeout" ? std::chrono::milliseconds(300) : NfcScanner::defaultTimeLimit;
    // QPointer turns null when the "destroy" row deletes the scanner, so later checks can see the
    // deletion.
    QPointer<NfcScanner> scanner =
        new NfcScanner([&](const QString &) { ++scanned; }, nullptr, limit, window.get());
    scanner->show();
    QTest::mouseClick(scanner->scanButton(), Qt::LeftButton);
    QVERIFY(scanner->isScanning());
    QVERIFY(!scanner->scanButton()->isEnabled());
    QCOMPARE(scanner->scanButton()->text(),
             language == "en" ? QStringLiteral("Scanning...") : QStringLiteral("Skeniram..."));
    // The dialog may be deleted rather than only closed when the capture ends, so it is held
    // through a QPointer.
    QPointer<toolkit::ContentDialog> dialog = scanner->scanningDialog();
    QVERIFY(dialog && dialog->isOpen());
    QVERIFY(!dialog->isDismissible());

    if (ending == "cancel")
        QTest::mouseClick(scanner->cancelButton(), Qt::LeftButton);
    else if (ending == "destroy")
        delete scanner;
    // Accepts either ending: the dialog is gone or it is closed.
    QTRY_VERIFY(!dialog || !dialog->isOpen());
    // The extra wait lets the ending post its bar and return the callback; the timed-out row waits
    // longer than its 300 ms limit.
    QTest::qWait(ending == "timeout" ? 400 : 50);

    // In every ending, the shell gets its card callback back and the capture callback is never
    // called.
    QVERIFY(shellCallbackInPlace());
    QCOMPARE(scanned, 0);
    toolkit::InfoBar *bar = MemberDialogsEnvironment::lastBar(window.get());
    // The "destroy" row stops here, before any line that would dereference the scanner its
    // QPointer has already nulled.
    if (title.isEmpty()) {
        QVERIFY(!bar);
        return;
    }
    QVERIFY(bar);
    QCOMPARE(bar->severity(), toolkit::InfoSeverity::Error);
    QCOMPARE(bar->title(), title);
    QCOMPARE(bar->message(), message);
    // Ready for the next capture.
    QVERIFY(!scanner->isScanning());
    QVERIFY(scanner->scanButton()->isEnabled());
    QVERIFY(!scanner->scannedUid());
}

void TestNfcScanner::captureThroughReader()
{
    REQUIRE_READER();
    auto window = env().window();
    QStringList scanned;
    auto *scanner = new NfcScanner([&](const QString &uid) { scanned << uid; }, nullptr,
                                   NfcScanner::defaultTimeLimit, window.get());
    scanner->show();
    QTest::mouseClick(scanner->scanButton(), Qt::LeftButton);
    // The tag is tapped in lower case and reported in upper case, "04A1B2C3".
    env().tap("04a1b2c3");
    // A real reader round trip can be slow, so this waits up to 15 s instead of the default
    // timeout.
    QTRY_COMPARE_WITH_TIMEOUT(scanned, QStringList{"04A1B2C3"}, 15000);
    // The tag is lifted before the next tap so the second tap reads as a new tag.
    env().lift();
    QCOMPARE(scanner->scannedUid(), std::optional<QString>(QStringLiteral("04A1B2C3")));
    QVERIFY(!scanner->isScanning());
    QVERIFY(!scanner->scanningDialog());
    // isVisibleTo(scanner) checks visibility relative to the scanner, whether or not the window
    // itself is shown.
    QVERIFY(!scanner->scanButton()->isVisibleTo(scanner));
    QVERIFY(scanner->rescanButton()->isVisibleTo(scanner));
    toolkit::InfoBar *bar = MemberDialogsEnvironment::lastBar(window.get());
    QVERIFY(bar);
    QCOMPARE(bar->severity(), toolkit::InfoSeverity::Success);
    QCOMPARE(bar->title(), QStringLiteral("Success"));
    QCOMPARE(bar->message(), QStringLiteral("NFC tag scanned successfully: 04A1B2C3"));
    // The captured tag never reached the shell; the next one does.
    QVERIFY(!env().shellPayloads.contains("04A1B2C3"));
    env().tap("04d5e6f7");
    QTRY_VERIFY_WITH_TIMEOUT(env().shellPayloads.contains("04D5E6F7"), 15000);
    env().lift();
    // The second tag went to the shell, so the capture callback still holds only the first UID.
    QCOMPARE(scanned.size(), 1);
}

int runNfcScannerTests(int argc, char **argv)
{
    TestNfcScanner tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "tst_nfc_scanner.moc"
