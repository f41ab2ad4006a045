// Not a test: the members page through the whole application stack (router, shell, providers,
// the engine's channels and backend bridges) against the local backend with its rules on, for
// one account of 10,000 and then 100,000 members beside 5,000 of two other accounts. Times,
// with the live first page at the store's default poll interval:
//   first rows      - the page opened with the user data loaded, until its first rows show
//                     (and until the total shows);
//   load more       - the load-more action until the further page's members are in;
//   new member      - another client's new member written, until it is the first row;
//   keystroke       - the last keystroke of a surname (held by 1 in 10 members, half of them of
//                     the chosen template: 5,000 hits at 100,000)
//                     until the hits are the rows, and the search request alone;
//   app work        - the main thread's work on one changed snapshot of the live first page
//                     (the one event in which the page took it, rows rebuilt included).
// Prints p50 / p95 of each. Run by hand under the PC/SC lock (the shell starts the reader
// manager), on the offscreen platform:
//   flock /tmp/kivora-pcscd.lock build/benchmarks/bench_members_screen [runs]
#include "router_shell_fixture.h"

#include "platform/firestore/firestore.h"
#include "platform/search/search_client.h"
#include "screens/login/login_screen.h"
#include "screens/login/sign_in_form.h"
#include "screens/members/components/member_table.h"
#include "screens/members/components/search_box.h"
#include "screens/members/members_screen.h"
#include "services/default_template_service.h"
#include "toolkit/text_box.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

using test_support::awaitTask;

namespace {

constexpr int kOthers = 5000;
constexpr int kBatch = 500;
constexpr int kTimeoutMs = 60000;
const QString kT = QStringLiteral("tGold");
const QString kOther = QStringLiteral("tSilver");
const char *kSurnames[] = {"Horvat", "Kovac",   "Babic",    "Maric",   "Juric",
                           "Novak",  "Kovacic", "Knezevic", "Vukovic", "Markovic"};

// Times each event the main thread handles at the outermost level and hands the time to a
// probe, so that the work on one answer is measured where it happens.
class TimingApplication : public QApplication
{
public:
    using QApplication::QApplication;
    std::function<void(double ms)> afterEvent;
    double busyMs = 0; // every outermost event's time so far

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (_depth > 0 || QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        ++_depth;
        QElapsedTimer timer;
        timer.start();
        const bool done = QApplication::notify(receiver, event);
        --_depth;
        busyMs += double(timer.nsecsElapsed()) / 1e6;
        if (afterEvent)
            afterEvent(double(timer.nsecsElapsed()) / 1e6);
        return done;
    }

private:
    int _depth = 0;
};

// Runs the event loop until `done`, waking at least every millisecond; false on the timeout.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = kTimeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    QTimer tick;
    tick.start(1);
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void settle(int ms)
{
    waitUntil([] { return false; }, ms);
}

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

void report(const char *what, int size, QList<double> ms)
{
    if (ms.isEmpty()) {
        std::printf("  %-40s %7d members   no samples\n", what, size);
        return;
    }
    std::sort(ms.begin(), ms.end());
    auto at = [&](double p) { return ms.at(qsizetype(p * double(ms.size() - 1) + 0.5)); };
    std::printf("  %-40s %7d members   p50 %8.2f ms   p95 %8.2f ms   (%lld runs)\n", what, size,
                at(0.50), at(0.95), static_cast<long long>(ms.size()));
}

Json member(const std::string &owner, int i, long long created)
{
    return {
        {"name", {{"stringValue", "Member" + std::to_string(i) + " " + kSurnames[(i / 2) % 10]}}},
        {"phone", {{"stringValue", "+38591" + std::to_string(1000000 + i)}}},
        {"templateId", {{"stringValue", (i % 2 ? kOther : kT).toStdString()}}},
        {"userId", {{"stringValue", owner}}},
        {"created", {{"integerValue", std::to_string(created)}}}};
}

class Bench
{
public:
    Bench(TimingApplication &app, int runs)
        : _app(app)
        , _runs(runs)
    {}

    bool start()
    {
        if (!_f.start())
            return fail("the backend did not start");
        qputenv("KIVORA_SEARCH_HOST", _f.backend.server.baseUrl().toUtf8());
        qputenv("KIVORA_SEARCH_API_KEY", kTestWebApiKey);
        qputenv("KIVORA_SEARCH_APP_ID", "kivora-bench");
        if (!_f.putTemplate(kT.toStdString(), "Gold", "") ||
            !_f.putTemplate(kOther.toStdString(), "Silver", ""))
            return fail("the templates were not written");
        // Other accounts' members, written past the rules as those accounts would.
        for (const char *other : {"bench-other-a", "bench-other-b"})
            if (!seed(other, 0, kOthers / 2))
                return false;
        _f.startApp();
        if (!waitUntil([this] { return qobject_cast<LoginScreen *>(_f.router->currentPage()); }))
            return fail("no login page");
        SignInForm *form = qobject_cast<LoginScreen *>(_f.router->currentPage())->signInForm();
        form->emailBox()->setText(QString::fromLatin1(BackendFixture::kEmail));
        form->passwordBox()->setText(QString::fromLatin1(BackendFixture::kPassword));
        QTest::mouseClick(form->submitButton(), Qt::LeftButton);
        if (!waitUntil([this] {
                return _f.signedIn() && _f.router->location() != QLatin1String("/login") &&
                       !_f.userData()->isLoading() && _f.userData()->effectiveUserId();
            }))
            return fail("the sign-in did not finish");
        awaitTask(DefaultTemplateService::setDefaultTemplate(
            {{QStringLiteral("id"), kT}, {QStringLiteral("name"), QStringLiteral("Gold")}}));
        return true;
    }

    // The owner's members up to `size`, each newer than the one before.
    bool growTo(int size)
    {
        QElapsedTimer timer;
        timer.start();
        if (!seed(_f.ownerUid, _seeded, size - _seeded))
            return false;
        _seeded = size;
        std::printf("seeded %d members (and %d of other accounts) in %.1f s\n", size, kOthers,
                    double(timer.elapsed()) / 1000);
        return true;
    }

    void measure(int size)
    {
        QList<double> firstRows, firstRowsWork, loadMoreWork, searchWork;
        QList<double> total, loadMore, newMember, snapshotWork, keystroke, request;
        for (int r = -2; r < _runs; ++r) {
            _f.router->go(QStringLiteral("/templates"));
            settle(150);
            QElapsedTimer timer;
            timer.start();
            const double busy = _app.busyMs;
            _f.router->go(QStringLiteral("/members"));
            bool rows =
                waitUntil([this] { return page() && !page()->filteredMembers().isEmpty(); });
            const double rowsMs = msSince(timer);
            const double rowsWork = _app.busyMs - busy;
            bool counted = rows && waitUntil([&] { return page()->totalCount() == size + _added; });
            if (!rows || !counted) {
                fail("the first page or the total did not show");
                return;
            }
            if (r >= 0) {
                firstRows << rowsMs;
                firstRowsWork << rowsWork;
                total << msSince(timer);
            }
        }
        MembersScreen *screen = page();
        for (int r = -2; r < _runs; ++r) {
            const qsizetype loaded = screen->members().size();
            QElapsedTimer timer;
            timer.start();
            const double busy = _app.busyMs;
            screen->loadNextPage();
            if (!waitUntil(
                    [&] { return screen->members().size() > loaded && !screen->isLoading(); })) {
                fail("a further page did not arrive");
                return;
            }
            if (r >= 0) {
                loadMore << msSince(timer);
                loadMoreWork << _app.busyMs - busy;
            }
        }
        // A new member of another client: the first row within a poll; the event in which the
        // page took the changed snapshot is its work.
        const void *seen = screen->members().constData();
        bool watching = false;
        _app.afterEvent = [&](double ms) {
            if (watching && screen->members().constData() != seen) {
                seen = screen->members().constData();
                snapshotWork << ms;
            }
        };
        for (int r = 0; r < _runs; ++r) {
            // At a random moment of the poll cycle, as another desk writes.
            settle(int(
                QRandomGenerator::global()->bounded(platform::Firestore::kDefaultPollIntervalMs)));
            const std::string id = "new-" + std::to_string(size) + "-" + std::to_string(r);
            Json fields = member(_f.ownerUid, 0, 4000000000000LL + _added++);
            fields["name"] = {{"stringValue", id}};
            watching = true;
            if (_f.store->put("members/" + id, fields).status != 200) {
                fail("the new member was not written");
                return;
            }
            QElapsedTimer timer;
            timer.start();
            if (!waitUntil([&] {
                    return !screen->filteredMembers().isEmpty() &&
                           screen->filteredMembers().first().value("name").toString() ==
                               QString::fromStdString(id);
                })) {
                fail("the new member did not show");
                return;
            }
            newMember << msSince(timer);
            watching = false;
        }
        // Typing a surname at a brisk pace; the last keystroke until the rows are the hits.
        std::optional<QElapsedTimer> sent;
        bool lastKeyTyped = false;
        _app.afterEvent = [&](double) {
            if (lastKeyTyped && !sent && screen->searcher() &&
                screen->searcher()->isRequestInFlight()) {
                sent.emplace();
                sent->start();
            }
        };
        for (int r = -2; r < _runs; ++r) {
            screen->searchBox()->textBox()->setText(QString());
            settle(300);
            const QString surname = QString::fromLatin1(kSurnames[(r + 2) % 10]);
            const QString word = surname.toLower();
            for (int k = 1; k < word.size(); ++k) {
                screen->searchBox()->textBox()->setText(word.left(k));
                settle(60);
            }
            sent.reset();
            lastKeyTyped = true;
            QElapsedTimer timer;
            timer.start();
            const double busy = _app.busyMs;
            screen->searchBox()->textBox()->setText(word);
            if (!waitUntil([&] {
                    const QList<QVariantMap> &rows = screen->filteredMembers();
                    return !rows.isEmpty() && !screen->searcher()->isRequestInFlight() &&
                           std::all_of(rows.begin(), rows.end(), [&](const QVariantMap &m) {
                               return m.value("name").toString().contains(surname);
                           });
                })) {
                const QList<QVariantMap> &rows = screen->filteredMembers();
                std::fprintf(stderr, "query \"%s\": %lld rows, first \"%s\", in flight %d\n",
                             qPrintable(screen->searchQuery()), static_cast<long long>(rows.size()),
                             rows.isEmpty() ? ""
                                            : qPrintable(rows.first().value("name").toString()),
                             screen->searcher() && screen->searcher()->isRequestInFlight());
                fail("the search hits did not show");
                return;
            }
            lastKeyTyped = false;
            if (r >= 0) {
                keystroke << msSince(timer);
                searchWork << _app.busyMs - busy;
                if (sent)
                    request << msSince(*sent);
            }
        }
        _app.afterEvent = nullptr;
        screen->searchBox()->textBox()->setText(QString());
        report("first rows (user data loaded)", size, firstRows);
        report("  of which main-thread work", size, firstRowsWork);
        report("first rows and the total", size, total);
        report("load more", size, loadMore);
        report("  of which main-thread work", size, loadMoreWork);
        report("another client's new member shown", size, newMember);
        report("app work per changed snapshot", size, snapshotWork);
        report("last keystroke to rows (200 ms wait)", size, keystroke);
        report("search request to rows", size, request);
        report("  main-thread work, keystroke to rows", size, searchWork);
    }

    bool failed() const { return _failed; }

private:
    MembersScreen *page() const
    {
        return _f.router ? qobject_cast<MembersScreen *>(_f.router->currentPage()) : nullptr;
    }

    bool fail(const char *why)
    {
        std::fprintf(stderr, "bench_members_screen: %s\n", why);
        _failed = true;
        return false;
    }

    bool seed(const std::string &owner, int first, int count)
    {
        for (int start = first; start < first + count; start += kBatch) {
            Json writes = Json::array();
            for (int i = start; i < std::min(first + count, start + kBatch); ++i)
                writes.push_back(
                    {{"update",
                      {{"name", _f.admin->name("members/" + owner + "-" + std::to_string(i))},
                       {"fields", member(owner, i, ++_clock)}}}});
            if (_f.admin->commit(writes).status != 200)
                return fail("a seeding commit failed");
        }
        return true;
    }

    TimingApplication &_app;
    int _runs;
    RouterShellFixture _f;
    int _seeded = 0;
    long long _clock = 1767225600000LL;
    long long _added = 0;
    bool _failed = false;
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    TimingApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    Bench bench(app, runs);
    if (!bench.start())
        return 1;
    for (int size : {10000, 100000}) {
        if (!bench.growTo(size))
            return 1;
        bench.measure(size);
        if (bench.failed())
            return 1;
    }
    return 0;
}
