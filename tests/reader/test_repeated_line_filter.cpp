// The reader manager's log of a failure that repeats every tick: written once, then at most
// once a minute with how often it came meanwhile.
#include "providers/repeated_line_filter.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

// One line reported at a time (seconds after the start), and what is written for it.
struct Report
{
    int atS;
    QString step, line;
    QString written; // empty: held back
};

} // namespace

Q_DECLARE_METATYPE(QList<Report>)

class TestRepeatedLineFilter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lines_data()
    {
        QTest::addColumn<QList<Report>>("reports");
        const QString down = "PCSC general error in timer (e.g., establishContext, listReaders): "
                             "SCardEstablishContext: SCARD_E_NO_SERVICE (0x8010001D)";
        QList<Report> everySecond;
        for (int s = 0; s < 60; ++s)
            everySecond.append({s, "pcsc", down, s == 0 ? down : QString()});
        everySecond.append({60, "pcsc", down, down + " (repeated 60 times in the last 60 s)"});
        everySecond.append({61, "pcsc", down, {}});
        everySecond.append({125, "pcsc", down, down + " (repeated 2 times in the last 65 s)"});
        QTest::newRow("one failure every second") << everySecond;
        QTest::newRow("a changed failure is written at once")
            << QList<Report>{{0, "pcsc", "A", "A"},
                             {1, "pcsc", "A", {}},
                             {2, "pcsc", "B", "B"},
                             {3, "pcsc", "A", "A"}};
        QTest::newRow("steps are apart") << QList<Report>{{0, "pcsc", "A", "A"},
                                                          {1, "serial", "A", "A"},
                                                          {2, "pcsc", "A", {}},
                                                          {3, "serial", "A", {}}};
    }
    void lines()
    {
        QFETCH(QList<Report>, reports);
        std::chrono::milliseconds now{0};
        RepeatedLineFilter filter([&now] { return now; });
        for (const Report &r : reports) {
            now = std::chrono::seconds(r.atS);
            QCOMPARE(filter.pass(r.step, r.line).value_or(QString()), r.written);
        }
    }

    // A step that succeeded is forgotten: its next failure is written at once.
    void clearedAfterSuccess()
    {
        std::chrono::milliseconds now{0};
        RepeatedLineFilter filter([&now] { return now; });
        QCOMPARE(filter.pass("pcsc", "down"), std::optional<QString>("down"));
        now = 1s;
        QCOMPARE(filter.pass("pcsc", "down"), std::nullopt);
        filter.clear("pcsc");
        now = 2s;
        QCOMPARE(filter.pass("pcsc", "down"), std::optional<QString>("down"));
    }
};

QTEST_GUILESS_MAIN(TestRepeatedLineFilter)
#include "test_repeated_line_filter.moc"
