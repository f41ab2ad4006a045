// From the virtual wallet's tap to the scan result dialog painted, against the local backend on
// loopback and a pcscd of its own with the virtual reader, per wallet kind. Each tap is split into
//   reader     - card put on the reader until the payload reaches the callback (what
//                bench_reader_tap calls the tap's total);
//   validation - the validator's verdict on that payload against the demo business (the scan
//                event and the arrival count are written in the background, as at the desk);
//   display    - the dialog made and opened over the window until its first paint.
// The pass a payload belongs to is written to the store between the callback and the validation,
// outside the timed parts: the virtual wallet's payloads are new on every tap.
//
// Usage: bench_scan_to_dialog [taps per kind, default 50]; QT_QPA_PLATFORM=offscreen.

#include "seeded_desk.h"

#include "fake_reader_escape.h"
#include "fixed_serial_ports.h"
#include "platform/preferences_store.h"
#include "providers/app_providers.h"
#include "providers/reader_provider.h"
#include "providers/user_data_provider.h"
#include "recording_card.h"
#include "services/pass_validator.h"
#include "tap_bench.h"
#include "vpcd/pcscd_harness.h"
#include "vpcd/vpcd_bridge.h"
#include "widgets/scan_result_dialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace virtual_wallet;
using test_support::awaitTask;

namespace {

struct Split
{
    QList<double> reader, validation, display, total;
    int valid = 0;
};

using tap_bench::percentile;

// Notes the time of the watched widget's first paint.
class FirstPaint : public QObject
{
public:
    explicit FirstPaint(QElapsedTimer &clock)
        : _clock(clock)
    {}
    qint64 at = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && at < 0)
            at = _clock.nsecsElapsed();
        return QObject::eventFilter(watched, event);
    }

private:
    QElapsedTimer &_clock;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int taps = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 50;
    tap_bench::prepareProcess();

    SeededDesk desk;
    QString why;
    if (!desk.start(&why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 2;
    }
    vpcd::PcscdHarness pcscd;
    if (!pcscd.start(&why)) {
        std::fprintf(stderr, "pcscd with the virtual reader is not available: %s\n",
                     qPrintable(why));
        return 2;
    }

    QTemporaryDir dir;
    platform::PreferencesStore preferences(dir.filePath("prefs.json"));
    awaitTask(preferences.setBool("showNotifications", false));
    AppProviders providers(desk.auth(), desk.store());
    AppProviders::setInstance(&providers);
    if (!QTest::qWaitFor([&] { return providers.userData()->hasUserData(); }, 20000)) {
        std::fprintf(stderr, "the user data did not load\n");
        return 2;
    }
    PassValidator::Platform validation;
    validation.firestore = desk.store();
    validation.preferences = &preferences;
    validation.providers = &providers;
    const PassValidator validator(validation);
    const QString owner = desk.ownerUid();

    QWidget window;
    window.resize(1200, 800);
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);

    const TestKey account = TestKey::generate();
    WalletContext context;
    context.effectiveUserId = owner;
    context.privateKeyPem = account.pem;
    context.collectorId = QString::number(tap_bench::kCollectorId);
    context.templates.append(QVariantMap{{"id", "tpl1"}});

    CardReaderProvider::Platform platform;
    platform.serialPorts = std::make_shared<FixedSerialPorts>();
    platform.readerEscape = std::make_shared<FakeReaderEscape>();
    platform.preferences = &preferences;
    CardReaderProvider reader(platform);
    reader.setContext([context]() -> std::optional<WalletContext> { return context; });

    QElapsedTimer clock;
    clock.start();
    qint64 deliveredAt = -1;
    QString payload;
    int delivered = 0;
    reader.startReading([&](const QString &read) {
        deliveredAt = clock.nsecsElapsed();
        payload = read;
        ++delivered;
    });
    if (!QTest::qWaitFor([&] { return reader.isPcscConnected(); }, 15000)) {
        std::fprintf(stderr, "the virtual reader was not served\n");
        return 1;
    }

    QHash<QString, Split> splits;
    vpcd::VpcdBridge bridge(pcscd.port());
    int passes = 0;
    for (const QString kind : {"apple", "google", "tag"}) {
        Split &split = splits[kind];
        for (int n = 0; n < taps; ++n) {
            QTest::qWait(2700); // the cool-down and one tick: the manager waits again
            auto card = std::make_shared<RecordingCard>(
                tap_bench::makeCard(account, "pass." + owner + ".tpl1", kind, n), clock);
            const int before = delivered;
            const qint64 insertedAt = clock.nsecsElapsed();
            bridge.insert(card);
            if (!QTest::qWaitFor([&] { return delivered > before; }, 15000)) {
                std::fprintf(stderr, "%s tap %d was not delivered\n", qPrintable(kind), n);
                return 1;
            }
            bridge.remove();
            const double readerMs = double(deliveredAt - insertedAt) / 1e6;

            // Untimed: the pass this payload redeems (an Apple payload comes padded with NULs,
            // which the validator drops).
            QString redemption = payload;
            while (redemption.endsWith(QChar(0)))
                redemption.chop(1);
            awaitTask(desk.store()
                          ->doc(QStringLiteral("passes/bench-scan-%1").arg(++passes))
                          .set(QVariantMap{{"userId", owner},
                                           {"templateId", desk.activeTemplate()},
                                           {"passType", kind == "tag" ? "physical" : "digital"},
                                           {"redemptionValue", redemption},
                                           {"templateFields", QVariantMap()},
                                           {"customFields", QVariantMap{{"fullName", "Bench"}}}}));

            const qint64 validating = clock.nsecsElapsed();
            const PassValidationResult result =
                awaitTask(validator.validatePass(payload, owner, &window));
            const qint64 showing = clock.nsecsElapsed();
            auto *dialog = new ScanResultDialog(result, [](bool) {});
            FirstPaint paint(clock);
            dialog->installEventFilter(&paint);
            dialog->open(&window);
            if (!QTest::qWaitFor([&] { return paint.at >= 0; }, 5000)) {
                std::fprintf(stderr, "%s tap %d: the dialog was not painted\n", qPrintable(kind),
                             n);
                return 1;
            }
            dialog->removeEventFilter(&paint);
            split.reader.append(readerMs);
            split.validation.append(double(showing - validating) / 1e6);
            split.display.append(double(paint.at - showing) / 1e6);
            split.total.append(split.reader.last() + split.validation.last() +
                               split.display.last());
            split.valid += result.isValid ? 1 : 0;
            if (!result.isValid && split.valid == 0 && n == 0)
                std::fprintf(stderr, "%s: invalid: %s\n", qPrintable(kind),
                             qPrintable(result.message));
            dialog->reject();
        }
    }
    reader.stopReading();

    std::printf("tap to scan result dialog painted over %d taps per kind (milliseconds)\n", taps);
    std::printf("%-7s %6s %9s %9s %11s %11s %9s %9s %9s %9s %10s\n", "kind", "valid", "total p50",
                "total p95", "reader p50", "reader p95", "valid.p50", "valid.p95", "disp. p50",
                "disp. p95", "(v+d)/tap");
    for (const QString kind : {"apple", "google", "tag"}) {
        const Split &s = splits.value(kind);
        QList<double> share;
        for (qsizetype i = 0; i < s.total.size(); ++i)
            share.append(100.0 * (s.validation.at(i) + s.display.at(i)) / s.total.at(i));
        std::printf("%-7s %3d/%-3d %8.1f %9.1f %11.1f %11.1f %9.1f %9.1f %9.1f %9.1f %9.1f%%\n",
                    qPrintable(kind), s.valid, int(s.total.size()), percentile(s.total, 0.5),
                    percentile(s.total, 0.95), percentile(s.reader, 0.5),
                    percentile(s.reader, 0.95), percentile(s.validation, 0.5),
                    percentile(s.validation, 0.95), percentile(s.display, 0.5),
                    percentile(s.display, 0.95), percentile(share, 0.5));
    }
    AppProviders::setInstance(nullptr);
    return 0;
}
