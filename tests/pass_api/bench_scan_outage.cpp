// Outage benchmark (not a test): the scans of a desk whose document store stops answering. The
// local backend is frozen (SIGSTOP: it takes connections and answers nothing, as a hung server
// or a line that drops packets), then thawed, several times over. Each scan is timed from the
// payload to the scan result dialog's first paint: the first scan of each outage, the scans
// after it in the same outage, and the scans while the store answers. Every scan's event must
// reach the store once it answers again. Prints p50 and the largest of each group.
//
//   QT_QPA_PLATFORM=offscreen bench_scan_outage [outages, default 5]
#include "seeded_desk.h"

#include "platform/desktop_notifications.h"
#include "platform/firestore/collection_reference.h"
#include "platform/firestore/document_reference.h"
#include "platform/preferences_store.h"
#include "providers/app_providers.h"
#include "providers/user_data_provider.h"
#include "services/pass_validator.h"
#include "widgets/scan_result_dialog.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>

using test_support::awaitTask;

namespace {

constexpr int kPasses = 6;
constexpr int kLaterScans = 5;

class SilentNotifications : public platform::DesktopNotifications
{
public:
    QCoro::Task<void> show(int, QString, QString, QString, bool) override { co_return; }
};

// Notes the watched widget's first paint.
class FirstPaint : public QObject
{
public:
    bool painted = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};

// Stops every thread of the process before it returns (kill() returns earlier).
void freeze(qint64 pid)
{
    ::kill(pid_t(pid), SIGSTOP);
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 5000) {
        bool stopped = true;
        for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile stat(tasks + QLatin1Char('/') + task + QStringLiteral("/stat"));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray line = stat.readAll();
            const qsizetype close = line.lastIndexOf(')');
            const char state = close >= 0 && close + 2 < line.size() ? line[close + 2] : '?';
            stopped = stopped && (state == 'T' || state == 't');
        }
        if (stopped)
            return;
        QThread::msleep(1);
    }
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

void report(const char *name, const std::vector<double> &ms)
{
    std::printf("%-34s %3d scans  p50 %8.1f ms  max %8.1f ms\n", name, int(ms.size()),
                percentile(ms, 0.5), ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end()));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int outages = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5;
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type >= QtCriticalMsg)
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    SeededDesk desk;
    QString why;
    if (!desk.start(&why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    QTemporaryDir dir;
    platform::PreferencesStore preferences(dir.filePath("prefs.json"));
    SilentNotifications notifications;
    AppProviders providers(desk.auth(), desk.store());
    AppProviders::setInstance(&providers);
    while (!providers.userData()->hasUserData())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    PassValidator::Platform platform;
    platform.firestore = desk.store();
    platform.preferences = &preferences;
    platform.notifications = &notifications;
    platform.providers = &providers;
    const PassValidator validator(platform);
    const QString owner = desk.ownerUid();

    QStringList payloads;
    for (int i = 0; i < kPasses; ++i) {
        const QString payload = QStringLiteral("OUTAGE%1").arg(i);
        awaitTask(
            desk.store()
                ->doc(QStringLiteral("passes/outage-%1").arg(i))
                .set(QVariantMap{{"userId", owner},
                                 {"templateId", desk.activeTemplate()},
                                 {"passType", "physical"},
                                 {"redemptionValue", payload},
                                 {"templateFields", QVariantMap()},
                                 {"customFields", QVariantMap{{"fullName", "Outage"},
                                                              {"validUntil", "2099-12-31"}}}}));
        payloads.append(payload);
    }

    QWidget window;
    window.resize(1000, 800);
    window.show();
    QStringList events;
    int failed = 0;
    // One scan, payload to painted dialog, in milliseconds.
    auto scan = [&](const QString &payload) -> double {
        QElapsedTimer t;
        t.start();
        const PassValidationResult result =
            awaitTask(validator.validatePass(payload, owner, &window));
        auto *dialog = new ScanResultDialog(result, [](bool) {});
        FirstPaint paint;
        dialog->installEventFilter(&paint);
        dialog->open(&window);
        while (!paint.painted)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        const double ms = t.nsecsElapsed() / 1e6;
        dialog->removeEventFilter(&paint);
        dialog->reject();
        if (!result.isValid || result.scanEventError || !result.scanEventId)
            ++failed;
        else
            events.append(*result.scanEventId);
        return ms;
    };
    // Until a read is answered by the store again.
    auto waitForTheStore = [&] {
        for (int i = 0; i < 200; ++i) {
            const platform::DocumentSnapshot doc =
                awaitTask(desk.store()->doc(QStringLiteral("passes/outage-0")).get());
            if (!doc.metadata().isFromCache)
                return true;
            QThread::msleep(100);
        }
        return false;
    };

    for (const QString &payload : payloads)
        scan(payload); // warm-up: every pass and the template seen once
    std::vector<double> online, first, later;
    for (int n = 0; n < outages; ++n) {
        for (int i = 0; i < 3; ++i)
            online.push_back(scan(payloads.at(i)));
        freeze(desk.server().pid());
        first.push_back(scan(payloads.at(n % kPasses)));
        for (int i = 1; i <= kLaterScans; ++i)
            later.push_back(scan(payloads.at((n + i) % kPasses)));
        ::kill(pid_t(desk.server().pid()), SIGCONT);
        if (!waitForTheStore()) {
            std::fprintf(stderr, "the store did not answer again\n");
            return 1;
        }
    }
    // Every scan's event reaches the store.
    int arrived = 0;
    for (int wait = 0; wait < 300 && arrived < events.size(); ++wait) {
        arrived = 0;
        for (const QString &id : events) {
            const platform::DocumentSnapshot doc =
                awaitTask(desk.store()->doc("scan_events/" + id).get());
            arrived += doc.exists() && !doc.metadata().hasPendingWrites ? 1 : 0;
        }
        if (arrived < events.size())
            QThread::msleep(100);
    }

    std::printf("scan to painted dialog, %d outages of a frozen store (read time-out %s ms)\n",
                outages,
                qEnvironmentVariableIsSet("KIVORA_BACKEND_READ_TIMEOUT_MS")
                    ? qPrintable(qEnvironmentVariable("KIVORA_BACKEND_READ_TIMEOUT_MS"))
                    : "5000");
    report("store answering", online);
    report("first scan of an outage", first);
    report("later scans of an outage", later);
    std::printf("scan events acknowledged by the store: %d of %d (%d scans not recorded)\n",
                arrived, int(events.size()), failed);
    AppProviders::setInstance(nullptr);
    return failed == 0 && arrived == events.size() ? 0 : 1;
}
