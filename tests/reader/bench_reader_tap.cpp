// Tap latency of the reader manager through a real pcscd with the virtual reader: from the card
// put on the reader to the payload reaching the callback, per wallet kind.
//
// Each tap is split into
//   detect   - card put on the reader until its first command (pcscd noticing the card, the
//              manager's wait returning, connect and power-up);
//   exchange - first command until the callback (the APDU round trips and our code);
//   ours     - the same dispatch run in-process on the same virtual card, without a reader
//              (our code and the virtual phone's own work, no transport).
// The card is taken away after each tap and the next one comes after the cool-down, so every tap
// meets a manager that is waiting for a card.
//
// Usage: bench_reader_tap [taps per kind, default 100]

#include "fake_reader_escape.h"
#include "fixed_serial_ports.h"
#include "helper/card_dispatch.h"
#include "platform/preferences_store.h"
#include "providers/reader_provider.h"
#include "recording_card.h"
#include "tap_bench.h"
#include "vpcd/pcscd_harness.h"
#include "vpcd/vpcd_bridge.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>

using namespace virtual_wallet;

namespace {

struct Figures
{
    QList<double> detect, exchange, ours;
};

using tap_bench::percentile;

class Bench
{
public:
    Bench()
    {
        _account = TestKey::generate();
        _context.effectiveUserId = "owner42";
        _context.privateKeyPem = _account.pem;
        _context.collectorId = QString::number(tap_bench::kCollectorId);
        _context.templates.append(QVariantMap{{"id", "tpl1"}});
    }

    std::shared_ptr<VirtualCard> makeCard(const QString &kind, int n)
    {
        return tap_bench::makeCard(_account, "pass.owner42.tpl1", kind, n);
    }

    bool run(vpcd::PcscdHarness &pcscd, int taps)
    {
        QTemporaryDir dir;
        platform::PreferencesStore preferences(dir.filePath("preferences.json"));
        CardReaderProvider::Platform platform;
        platform.serialPorts = std::make_shared<FixedSerialPorts>();
        platform.readerEscape = std::make_shared<FakeReaderEscape>();
        platform.preferences = &preferences;
        CardReaderProvider provider(platform);
        const WalletContext context = _context;
        provider.setContext([context]() -> std::optional<WalletContext> { return context; });

        QElapsedTimer clock;
        clock.start();
        qint64 deliveredAt = -1;
        int delivered = 0;
        provider.startReading([&](const QString &) {
            deliveredAt = clock.elapsed();
            ++delivered;
        });
        if (!QTest::qWaitFor([&] { return provider.isPcscConnected(); }, 15000)) {
            std::fprintf(stderr, "the virtual reader was not served\n");
            return false;
        }

        vpcd::VpcdBridge bridge(pcscd.port());
        for (const QString kind : {"apple", "google", "tag"}) {
            Figures &figures = _figures[kind];
            for (int n = 0; n < taps; ++n) {
                QTest::qWait(2700); // the cool-down and one tick: the manager waits again
                auto card = std::make_shared<RecordingCard>(makeCard(kind, n), clock);
                const int before = delivered;
                const qint64 insertedAt = clock.elapsed();
                bridge.insert(card);
                if (!QTest::qWaitFor([&] { return delivered > before; }, 15000)) {
                    std::fprintf(stderr, "%s tap %d was not delivered\n", qPrintable(kind), n);
                    return false;
                }
                bridge.remove();
                const qint64 selectAt = card->taps().value(0, insertedAt);
                figures.detect.append(double(selectAt - insertedAt));
                figures.exchange.append(double(deliveredAt - selectAt));

                auto direct = makeCard(kind, n);
                QElapsedTimer own;
                own.start();
                (void)CardDispatch().processDetectedCard(*direct, &_context);
                figures.ours.append(double(own.nsecsElapsed()) / 1e6);
            }
        }
        provider.stopReading();
        return true;
    }

    void print(int taps) const
    {
        std::printf("reader tap latency over %d taps per kind (milliseconds)\n", taps);
        std::printf("%-7s %9s %9s %11s %11s %9s %9s %12s\n", "kind", "total p50", "total p95",
                    "detect p50", "exch. p50", "exch. p95", "ours p50", "ours/exch.");
        for (const QString kind : {"apple", "google", "tag"}) {
            const Figures &f = _figures.value(kind);
            QList<double> total;
            for (qsizetype i = 0; i < f.detect.size(); ++i)
                total.append(f.detect.at(i) + f.exchange.at(i));
            const double exchange = percentile(f.exchange, 0.5);
            const double ours = percentile(f.ours, 0.5);
            std::printf("%-7s %9.1f %9.1f %11.1f %11.1f %9.1f %9.2f %11.0f%%\n", qPrintable(kind),
                        percentile(total, 0.5), percentile(total, 0.95), percentile(f.detect, 0.5),
                        exchange, percentile(f.exchange, 0.95), ours,
                        exchange > 0 ? 100.0 * ours / exchange : 0.0);
        }
    }

private:
    TestKey _account;
    WalletContext _context;
    QHash<QString, Figures> _figures;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int taps = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 100;
    tap_bench::prepareProcess();

    vpcd::PcscdHarness pcscd;
    QString why;
    if (!pcscd.start(&why)) {
        std::fprintf(stderr, "pcscd with the virtual reader is not available: %s\n",
                     qPrintable(why));
        return 2;
    }
    Bench bench;
    if (!bench.run(pcscd, taps))
        return 1;
    bench.print(taps);
    return 0;
}
