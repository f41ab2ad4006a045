// The billing page's model, pure: the six categories keyed by position whatever the meter
// setting holds, the usage request's body (timestamps as integer milliseconds, the period as
// seconds), the answer decoded by position, units, money, the free passes, and the chart model
// (axis end in date order, label step, dots, thinned grid).
#include "await_task.h"
#include "log_lines.h"
#include "stub_pass_api.h"

#include "models/app_exception.h"
#include "platform/firestore/timestamp.h"
#include "screens/billing/billing_category.h"
#include "screens/billing/billing_usage.h"
#include "screens/billing/billing_usage_request.h"
#include "screens/billing/usage_chart_model.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

// Fixed "now" handed to requestBody and decode, so the open end of a period and points without a
// start time compare against a known value instead of the clock.
const QDateTime kNow = QDateTime(QDate(2026, 12, 16), QTime(14, 30));

// Builds one midnight point per value. With an empty order, value i falls i days after the base
// date. Otherwise order.at(i) gives its day offset, so order must be as long as values. Example:
// values {16, 10} with order {1, 0} dates 16 one day after 10.
QList<DailyPoint> days(const QList<qint64> &values, const QList<int> &order = {})
{
    QList<DailyPoint> points;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const int day = order.isEmpty() ? int(i) : order.at(i);
        points.append({QDateTime(QDate(2026, 11, 1).addDays(day), QTime(0, 0)), values.at(i)});
    }
    return points;
}

} // namespace

class TestBillingScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Rows cover a full setting, padding blanks, an empty setting, a short list and repeats;
    // warned marks the rows whose setting does not give six ids.
    void categories_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<bool>("warned");
        QTest::newRow("six") << "m1;m2;m3;m4;m5;m6"
                             << QStringList{"m1", "m2", "m3", "m4", "m5", "m6"} << false;
        QTest::newRow("blanks trimmed")
            << " m1 ; m2;m3;m4;m5;m6 " << QStringList{"m1", "m2", "m3", "m4", "m5", "m6"} << false;
        // Fewer than six ids still yield six categories: the missing positions get empty ids and a
        // warning is logged.
        QTest::newRow("empty") << "" << QStringList{"", "", "", "", "", ""} << true;
        QTest::newRow("three") << "a;b;c" << QStringList{"a", "b", "c", "", "", ""} << true;
        // Repeated ids are kept as they are, with no warning.
        QTest::newRow("repeated") << "x;x;x;x;x;x" << QStringList{"x", "x", "x", "x", "x", "x"}
                                  << false;
    }
    void categories()
    {
        QFETCH(QString, setting);
        QFETCH(QStringList, ids);
        QFETCH(bool, warned);
        // Registered before the call that logs. QTest fails a row whose ignored message never
        // arrives, so warned rows prove the warning is emitted.
        if (warned)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Billing meters setting gives"));
        const QList<BillingCategory> categories = BillingCategory::all(setting);
        // Always six categories, and position equals the index whatever the setting holds.
        QCOMPARE(categories.size(), 6);
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(categories[i].position, i);
            QCOMPARE(categories[i].meterId, ids[i]);
        }
        // Label, colour, prices and icons belong to the position and do not depend on the setting.
        // The price text drops a trailing zero ("€0.1"), unlike money() below.
        QCOMPARE(QString::fromLatin1(categories[3].label), "SMS messages");
        QCOMPARE(categories[3].color, QColor::fromRgba(0xFFEF8275));
        QCOMPARE(categories[0].unitPriceText(), "€0.05");
        QCOMPARE(categories[1].unitPriceText(), "€0.1");
        QCOMPARE(categories[2].unitPriceText(), "€0.02");
        // Two positions share one icon.
        QCOMPARE(categories[5].icon, categories[3].icon);
    }

    // The period as whole seconds (0 and now without dates); the user data unchanged but for
    // timestamps, which go as integer milliseconds.
    void requestBody()
    {
        const QDateTime start(QDate(2026, 12, 16), QTime(0, 0));
        // End carries 999 ms; the expected seconds use integer division, so the fraction is cut
        // off.
        const QDateTime end(QDate(2026, 12, 16), QTime(23, 59, 59, 999));
        // Mixed value types. A Timestamp of 1700000000 s and 123456789 ns becomes 1700000000123
        // ms, with the nanoseconds truncated. A QDateTime goes as its own milliseconds, nested
        // maps are converted too ({5, 0} becomes 5000), and an invalid QVariant becomes JSON null.
        QVariantMap user{
            {"email", "desk@example.com"},
            {"passCount", 3},
            {"created", QVariant::fromValue(platform::Timestamp{1700000000, 123456789})},
            {"updated", QDateTime::fromMSecsSinceEpoch(1700000000500)},
            {"nested", QVariantMap{{"at", QVariant::fromValue(platform::Timestamp{5, 0})}}},
            {"none", QVariant()}};
        const QStringList meters{"m1", "m2", "m3", "m4", "m5", "m6"};
        const QJsonObject today = BillingUsage::requestBody(user, meters, start, end, kNow);
        QCOMPARE(today.value("start").toInteger(), start.toMSecsSinceEpoch() / 1000);
        QCOMPARE(today.value("end").toInteger(), end.toMSecsSinceEpoch() / 1000);
        QCOMPARE(today.value("group").toString(), "day");
        QCOMPARE(today.value("events").toArray().size(), 6);
        const QJsonObject sent = today.value("user").toObject();
        QCOMPARE(sent.value("created").toInteger(), 1700000000123LL);
        // Confirms the timestamp goes as a JSON number, not as a string.
        QVERIFY(sent.value("created").isDouble());
        QCOMPARE(sent.value("updated").toInteger(), 1700000000500LL);
        QCOMPARE(sent.value("nested").toObject().value("at").toInteger(), 5000);
        QCOMPARE(sent.value("email").toString(), "desk@example.com");
        QVERIFY(sent.value("none").isNull());

        // Without dates the period runs from 0 to kNow, in seconds.
        const QJsonObject open =
            BillingUsage::requestBody(user, meters, std::nullopt, std::nullopt, kNow);
        QCOMPARE(open.value("start").toInteger(), 0);
        QCOMPARE(open.value("end").toInteger(), kNow.toMSecsSinceEpoch() / 1000);

        // A QSize has no JSON form, so the whole body fails with AppException instead of the field
        // being dropped.
        user.insert("bytes", QVariant::fromValue(QSize(1, 2)));
        QVERIFY_THROWS_EXCEPTION(AppException,
                                 BillingUsage::requestBody(user, meters, start, end, kNow));
    }

    // Element i of the answer belongs to meter i; meters without a list stay empty.
    void decodeByPosition()
    {
        // List 0 holds values 4 and 6, so its units are 10. List 1 is empty. In list 2 a null
        // value reads as 0 and a missing or null start_time takes kNow. Only three lists for six
        // meters, so positions 3 to 5 stay empty.
        const QByteArray answer = R"([[{"start_time": 1764547200, "aggregated_value": 4},
                                       {"start_time": 1764633600, "aggregated_value": 6}],
                                      [], [{"aggregated_value": null}, {"start_time": null}]])";
        const QList<QList<DailyPoint>> usage = BillingUsage::decode(answer, 6, kNow);
        QCOMPARE(usage.size(), 6);
        QCOMPARE(usage[0].size(), 2);
        QCOMPARE(usage[0][0].date, QDateTime::fromSecsSinceEpoch(1764547200));
        QCOMPARE(BillingUsage::units(usage[0]), 10);
        QCOMPARE(usage[2][0].date, kNow);
        QCOMPARE(usage[2][0].value, 0);
        QCOMPARE(usage[2][1].value, 0);
        for (int i = 3; i < 6; ++i)
            QVERIFY(usage[i].isEmpty());
        // 0.05 × 10 units = 0.5, shown with two decimals as "€0.50".
        QCOMPARE(BillingUsage::money(BillingUsage::cost(0.05, BillingUsage::units(usage[0]))),
                 "€0.50");
        QCOMPARE(BillingUsage::money(BillingUsage::cost(0.1, 0)), "€0.00");
        // More lists than meters: the extra ones are ignored.
        QCOMPARE(BillingUsage::decode("[[],[],[]]", 2, kNow).size(), 2);
    }

    // Each row breaks a different shape rule: not JSON, the top level not a list, the elements not
    // lists, a point not an object, a non-integer value, and a text time.
    void malformedAnswers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("not JSON") << QByteArray("<html>");
        QTest::newRow("an object") << QByteArray(R"({"error": "x"})");
        QTest::newRow("a list of numbers") << QByteArray("[1, 2]");
        QTest::newRow("a point that is a number") << QByteArray("[[3]]");
        QTest::newRow("a fractional value") << QByteArray(R"([[{"aggregated_value": 1.5}]])");
        QTest::newRow("a text time") << QByteArray(R"([[{"start_time": "yesterday"}]])");
    }
    void malformedAnswers()
    {
        QFETCH(QByteArray, answer);
        QVERIFY_THROWS_EXCEPTION(AppException, BillingUsage::decode(answer, 6, kNow));
    }

    // The request against a stub of the pass API: its headers and body, the answer decoded by
    // position, a 401 and a malformed answer as failures, and no log line with the key or body.
    void usageRequest_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        // Empty means the load must succeed; otherwise this is the exact error message expected.
        QTest::addColumn<QString>("failure");
        QTest::newRow("three lists for six meters")
            << 200
            << QByteArray(
                   R"([[{"start_time": 1764547200, "aggregated_value": 7}], [], [{"start_time": 1764547200, "aggregated_value": 2}]])")
            << "";
        QTest::newRow("401") << 401 << QByteArray(R"({"error": "unauthorised"})")
                             << "Failed to load usage data: 401";
        QTest::newRow("malformed")
            << 200 << QByteArray(R"({"meters": []})") << "Usage answer is not a list";
    }
    void usageRequest()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, failure);
        StubPassApi api;
        api.status = status;
        api.answer = answer;
        // Points the request at the stub. It is unset before any check, so a failing comparison
        // cannot leave the address pointing at a dead stub for later tests.
        qputenv("KIVORA_PASS_API_BASE_ADDRESS", api.address().toUtf8());
        const QStringList meters{"m1", "m2", "m3", "m4", "m5", "m6"};
        // secretNote must reach the body but must never appear in the log.
        const QVariantMap user{{"email", "desk@example.com"}, {"secretNote", "n0te"}};
        LogLines log;
        QString failed;
        QList<QList<DailyPoint>> usage;
        // awaitTask rethrows the task's AppException, and its message is compared with the
        // expected failure.
        try {
            usage = test_support::awaitTask(
                BillingUsageRequest::load("key-123", user, meters, std::nullopt, std::nullopt));
        } catch (const AppException &error) {
            failed = error.message();
        }
        qunsetenv("KIVORA_PASS_API_BASE_ADDRESS");
        QCOMPARE(failed, failure);
        // Exactly one request, even after a 401 or a malformed answer, so a failure is not
        // retried.
        QCOMPARE(api.requests.size(), 1);
        const StubPassApi::Request &sent = api.requests.first();
        QCOMPARE(sent.method, "POST");
        QCOMPARE(sent.path, "/api/payment/meters");
        QVERIFY(sent.headers.contains("x-api-key: key-123"));
        QVERIFY(sent.headers.contains("content-type: application/json"));
        const QJsonObject body = QJsonDocument::fromJson(sent.body).object();
        QCOMPARE(body.value("events").toArray().size(), 6);
        QCOMPARE(body.value("user").toObject().value("secretNote").toString(), "n0te");
        // Start is 0 because no period start was given.
        QCOMPARE(body.value("start").toInteger(), 0);
        // The key and the user data must not show up in any log line captured while log exists.
        QVERIFY(!log.all().contains("key-123"));
        QVERIFY(!log.all().contains("n0te"));
        if (failure.isEmpty()) {
            QCOMPARE(usage.size(), 6);
            QCOMPARE(BillingUsage::units(usage[0]), 7);
            QCOMPARE(BillingUsage::units(usage[2]), 2);
            QVERIFY(usage[1].isEmpty() && usage[5].isEmpty());
        }
    }

    void freePasses_data()
    {
        QTest::addColumn<QVariant>("passCount");
        QTest::addColumn<int>("remaining");
        // Remaining is 50 minus passCount, floored at 0; an absent count or no user data gives 50.
        QTest::newRow("45") << QVariant(45) << 5;
        QTest::newRow("40") << QVariant(40) << 10;
        QTest::newRow("60") << QVariant(60) << 0;
        QTest::newRow("absent") << QVariant() << 50;
        // 12.9 gives 38, so the count is truncated to 12 before subtracting.
        QTest::newRow("a real number") << QVariant(12.9) << 38;
    }
    void freePasses()
    {
        QFETCH(QVariant, passCount);
        QFETCH(int, remaining);
        QVariantMap user;
        if (passCount.isValid())
            user.insert("passCount", passCount);
        QCOMPARE(BillingUsage::freePassesRemaining(user), remaining);
        QCOMPARE(BillingUsage::freePassesRemaining(std::nullopt), 50);
    }

    void unitsText()
    {
        // Sets the process-wide default locale, which makes the grouping separator a comma; later
        // slots run under it too.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(BillingUsage::unitsText(0), "0");
        QCOMPARE(BillingUsage::unitsText(1234567), "1,234,567");
    }

    // The y axis ends by the fold over the values in date order.
    void axisEnd_data()
    {
        QTest::addColumn<QList<qint64>>("values");
        QTest::addColumn<QList<int>>("dayOrder");
        QTest::addColumn<double>("yMax");
        // Order matters: {10, 12} ends at 20 but {12, 10} ends at 22, so the axis end is not a
        // function of the maximum alone.
        QTest::newRow("10 then 16") << QList<qint64>{10, 16} << QList<int>{} << 26.0;
        QTest::newRow("10 then 12") << QList<qint64>{10, 12} << QList<int>{} << 20.0;
        QTest::newRow("12 then 10") << QList<qint64>{12, 10} << QList<int>{} << 22.0;
        QTest::newRow("all 0") << QList<qint64>{0, 0, 0} << QList<int>{} << 5.0;
        // Answered 16 first but dated later: charted 10 then 16.
        QTest::newRow("shuffled") << QList<qint64>{16, 10} << QList<int>{1, 0} << 26.0;
    }
    void axisEnd()
    {
        QFETCH(QList<qint64>, values);
        QFETCH(QList<int>, dayOrder);
        QFETCH(double, yMax);
        // The loop checks that the model's points come out strictly increasing by date.
        const UsageChartModel model(days(values, dayOrder));
        QCOMPARE(model.yMax(), yMax);
        for (int k = 1; k < model.count(); ++k)
            QVERIFY(model.points()[k - 1].date < model.points()[k].date);
    }

    void labelsAndDots_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("dots");
        // Label step grows with the point count (31 gives 6, 14 and 15 give 3, up to 7 gives 1);
        // dots are drawn only for 14 points or fewer.
        QTest::newRow("31") << 31 << 6 << false;
        QTest::newRow("15") << 15 << 3 << false;
        QTest::newRow("14") << 14 << 3 << true;
        QTest::newRow("7") << 7 << 1 << true;
        QTest::newRow("1") << 1 << 1 << true;
    }
    void labelsAndDots()
    {
        QFETCH(int, n);
        QFETCH(int, step);
        QFETCH(bool, dots);
        // n points, each with value 3, on consecutive days from the base date.
        const UsageChartModel model(days(QList<qint64>(n, 3)));
        QCOMPARE(model.bottomLabelStep(), step);
        QCOMPARE(model.showsDots(), dots);
        const QLocale en(QLocale::English);
        QCOMPARE(model.bottomLabel(0, en), "1 Nov");
        // Indices outside 0..n-1 give an empty label, and when step > 1 an index between steps is
        // empty too.
        QCOMPARE(model.bottomLabel(n, en), QString());
        QCOMPARE(model.bottomLabel(-1, en), QString());
        if (step > 1)
            QCOMPARE(model.bottomLabel(1, en), QString());
        // An on-step index (step when it is below n, else 0) must still label in Croatian.
        QCOMPARE(model.bottomLabel(step < n ? step : 0, QLocale(QLocale::Croatian)).isEmpty(),
                 false);
        // x runs over point indices, so xMax is n - 1, which is 0 for a single point.
        QCOMPARE(model.xMax(), double(n - 1));
    }

    // The Part's intervals while lines stay at least 8 px apart, a round multiple otherwise.
    void gridThinning_data()
    {
        QTest::addColumn<qint64>("maximum");
        QTest::addColumn<int>("points");
        QTest::addColumn<double>("horizontal");
        QTest::addColumn<int>("vertical");
        // At a height of 300 px, a maximum of 20 gives rows every 5 and 10000 gives rows every
        // 500. At a width of 1200 px, 366 points give a vertical line every 5 points.
        QTest::newRow("small values, a month") << qint64(20) << 31 << 5.0 << 1;
        QTest::newRow("large values") << qint64(10000) << 31 << 500.0 << 1;
        QTest::newRow("a year of days") << qint64(20) << 366 << 5.0 << 5;
    }
    void gridThinning()
    {
        QFETCH(qint64, maximum);
        QFETCH(int, points);
        QFETCH(double, horizontal);
        QFETCH(int, vertical);
        // The first value is the maximum and the rest are 1, so the maximum alone sets yMax.
        QList<qint64> values(points, 1);
        values[0] = maximum;
        const UsageChartModel model(days(values));
        const double height = 300;
        const double width = 1200;
        QCOMPARE(model.horizontalGridInterval(height), horizontal);
        QCOMPARE(model.verticalGridInterval(width), vertical);
        // Invariant for any row: grid lines are at least 8 px apart, and there are at most
        // height/8 + 1 of them.
        QVERIFY(model.horizontalGridInterval(height) * height / model.yMax() >= 8);
        QVERIFY(model.yMax() / model.horizontalGridInterval(height) <= height / 8 + 1);
    }
};

// Runs every private slot of the suite and returns qExec's result, which is 0 when all pass.
int runBillingScreenTests(int argc, char **argv)
{
    TestBillingScreen test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_billing_screen.moc"
