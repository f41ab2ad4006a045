// Judging scans against the real local backend, through the app-side document store: the
// verdict, the detail rows in order, the scan event and its fields, the invalidation and arrival
// calls to the pass service, the notification, and every failure path (write faults and pass
// service answers armed through the server's fault switch). "Today" is a fixed clock; the
// process runs in Europe/Zagreb.

#include "seeded_desk.h"
#include "silent_pass_service.h"

#include "l10n/app_locale.h"
#include "l10n/localization_provider.h"
#include "log_capture.h"
#include "models/app_exception.h"
#include "platform/desktop_notifications.h"
#include "platform/platform_exception.h"
#include "platform/preferences_store.h"
#include "providers/app_providers.h"
#include "providers/templates_provider.h"
#include "providers/user_data_provider.h"
#include "services/card_scanning.h"
#include "services/pass_validator.h"
#include "services/scan_event_log.h"
#include "utils/date_formatter.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QWidget>

using test_support::awaitTask;

namespace {

// Exercises PassValidator end to end: each test writes a pass document into the started desk's
// store, builds a validator whose clock is pinned to 10:15 on a chosen day, awaits validatePass or
// one of its helpers, and checks the result, the stored documents, the captured log and the calls
// recorded by RecordingNotifications. Shared state lives in the fixture: initTestCase starts the
// desk, opens the preferences file, waits for the user data and writes the two templates every
// pass refers to. init clears the preferences and the notification record before each test
// function, so a setting armed by one test never reaches the next. Faults are armed through arm()
// with a count of requests they apply to. Detail rows are compared as flat strings built by
// rowText, with expected dates rendered by expanded().
struct Shown
{
    int id;
    QString title, body, sound;
    bool silent;
};

// Records what would be shown; fails the next `failures` calls.
class RecordingNotifications : public platform::DesktopNotifications
{
public:
    // The call is recorded before the failure is thrown, so shown counts every attempt, failed
    // ones included; notificationFallback relies on this to see both the first try and the retry.
    QCoro::Task<void> show(int id, QString title, QString body, QString soundSource,
                           bool silent) override
    {
        shown.append({id, title, body, soundSource, silent});
        // Each call uses up one failure, so failures = 2 makes the next two calls throw and the
        // third succeed.
        if (failures > 0) {
            --failures;
            throw platform::PlatformException(QStringLiteral("unavailable"),
                                              QStringLiteral("no notification service"));
        }
        // co_return makes the body a coroutine; without any co_ keyword the function would have to
        // build and return a Task itself.
        co_return;
    }
    // Both fields are reset by init() before each test function.
    QList<Shown> shown;
    int failures = 0;
};

// Flattens one detail row as label|value|fieldKey, adding a suffix only for keys the row holds, so
// an absent key and a false one read differently. Example: {label "Arrivals Used", value "4 / 5",
// fieldKey "membershipArrivals", isStatusField true, shouldIncrementArrivals false} gives
// "Arrivals Used|4 / 5|membershipArrivals|status|nocount". The suffix order is fixed (status, then
// timestamp, then count), and expected strings must follow it.
QString rowText(const QVariantMap &row)
{
    QString text = row.value("label").toString() + "|" + row.value("value").toString() + "|" +
                   row.value("fieldKey").toString();
    if (row.contains("isStatusField"))
        text += row.value("isStatusField").toBool() ? "|status" : "|secondary";
    // The timestamp is shown in the process's local zone to the minute, so a local-midnight value
    // prints as "00:00".
    if (row.contains("timestamp"))
        text += "|@" + QDateTime::fromMSecsSinceEpoch(row.value("timestamp").toLongLong())
                           .toString("yyyy-MM-dd HH:mm");
    if (row.contains("shouldIncrementArrivals"))
        text += row.value("shouldIncrementArrivals").toBool() ? "|count" : "|nocount";
    return text;
}

// "{D}" in an expected row is the date of its "@yyyy-MM-dd" part as the desk formats it.
QStringList expanded(QStringList rows, const QWidget *context = nullptr)
{
    // Static, so the pattern is compiled once for all calls.
    static const QRegularExpression at(QStringLiteral("@(\\d{4}-\\d\\d-\\d\\d)"));
    for (QString &row : rows) {
        const QRegularExpressionMatch m = at.match(row);
        // Rows without an "@yyyy-MM-dd" part are returned unchanged, so "{D}" should only appear
        // in rows that carry one.
        if (m.hasMatch()) {
            const QDate day = QDate::fromString(m.captured(1), Qt::ISODate);
            // Local midnight of the captured day, formatted with the same context the validator
            // gets, so Croatian rows in croatian() expand to Croatian dates.
            const qint64 ms = QDateTime(day, QTime(0, 0)).toMSecsSinceEpoch();
            row.replace("{D}", DateFormatter::formatDateOnly(ms, context));
        }
    }
    return rows;
}

QString layoutJson(const QVariantMap &layout)
{
    // The template's "pass" field is stored as a compact JSON string rather than as a nested map.
    return QString::fromUtf8(QJsonDocument::fromVariant(layout).toJson(QJsonDocument::Compact));
}

// The scan day for most tests; validatorAt puts the clock at 10:15 on it.
const QDate kToday(2026, 6, 15);

} // namespace

// QtTest runs each private slot as a test function; a slot ending in _data supplies the rows that
// the slot of the same name without the suffix is run with.
class TestPassValidator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void validation_data();
    void validation();
    void notFoundLogsNoCredentials();
    void malformedPassGivesTheFailureResult_data();
    void malformedPassGivesTheFailureResult();
    void handleCardScanNeedsTheUserData();
    void aFailedScanEventWriteIsVisible();
    void invalidation();
    void arrivalCountsOfOnePassRunOneAfterAnother();
    void aRefusedArrivalCountIsVisible();
    void countsAfterTheStoredCountWentDown_data();
    void countsAfterTheStoredCountWentDown();
    void aPassServiceThatNeverAnswers();
    void croatian();
    void notificationSounds_data();
    void notificationSounds();
    void notificationFallback();
    void bringToFrontFailureIsOnlyLogged();
    void capitalizeFirstLetter_data();
    void capitalizeFirstLetter();
    void memberNameRule_data();
    void memberNameRule();

private:
    QString addPass(const QString &templateId, const QVariantMap &custom,
                    const QVariantMap &templateFields, const QVariant &stored);
    PassValidator validatorAt(const QDate &today);
    bool arm(const Json &faults);
    QVariantMap scanEvent(const PassValidationResult &result);

    // Started with "--test-faults"; arm() posts to the server's /__test__/faults path.
    SeededDesk _desk{{QStringLiteral("--test-faults")}};
    // Holds prefs.json; QTemporaryDir removes the directory when it is destroyed.
    QTemporaryDir _dir;
    // Created in initTestCase once the directory exists and cleared by init before each test
    // function.
    std::unique_ptr<platform::PreferencesStore> _prefs;
    // Built from the desk's auth and store; the validators and CardScanningService read the user
    // data through it.
    std::unique_ptr<AppProviders> _providers;
    RecordingNotifications _notes;
    // Never reset, so every pass written in the run gets its own id and redemption value, and
    // passes from earlier tests stay in the store beside the new ones.
    int _passes = 0;
};

void TestPassValidator::initTestCase()
{
    QString why;
    // Any start failure aborts the whole test case, carrying the reason the desk reported.
    QVERIFY2(_desk.start(&why), qPrintable(why));
    _prefs = std::make_unique<platform::PreferencesStore>(_dir.filePath("prefs.json"));
    _providers = std::make_unique<AppProviders>(_desk.auth(), _desk.store());
    UserDataProvider *userData = _providers->userData();
    // The user data loads asynchronously; QTRY polls the event loop for up to 20 s before failing.
    QTRY_VERIFY_WITH_TIMEOUT(userData->hasUserData(), 20000);
    // Passes are written with the owner's uid, so the loaded user must be that owner for the
    // validator to find them.
    QCOMPARE(userData->effectiveUserId(), _desk.ownerUid());

    // "phone" is defined with no label, so its row is labelled by capitalizing the key ("Phone");
    // "plan" and "site" carry labels; the isDate header turns "birthday" into a formatted date. A
    // key in no definition keeps its raw key as its label, as "notes" does in the labels row.
    const QVariantMap withDefinitions{
        {"rows", QVariantList{QVariantList{QVariantMap{{"id", "phone"}},
                                           QVariantMap{{"id", "plan"}, {"label", "Plan name"}}}}},
        {"header", QVariantMap{{"id", "birthday"}, {"label", "Birthday"}, {"isDate", true}}},
        {"linkRows", QVariantList{QVariantMap{{"id", "site"}, {"label", "Web site"}}}}};
    // A template whose rows list is empty: the labels row for it shows the raw "phone" key, so its
    // header definition does not label the phone row.
    const QVariantMap emptyRows{
        {"rows", QVariantList()},
        {"header", QVariantMap{{"id", "phone"}, {"label", "Header phone"}}}};
    // fullName is typed "name", so it is the field the scan event takes the member's name from for
    // passes of both templates.
    const QString form = R"({"fields":[{"id":"fullName","type":"name"},{"id":"email"}]})";
    // Writes templates/validator-layout and templates/validator-empty-rows; addPass's template ids
    // "layout" and "empty-rows" refer to these two.
    for (const auto &[id, layout] :
         {std::pair{QStringLiteral("layout"), withDefinitions}, {"empty-rows", emptyRows}}) {
        awaitTask(_desk.store()
                      ->doc("templates/validator-" + id)
                      .set(QVariantMap{{"userId", _desk.ownerUid()},
                                       {"name", "Validator " + id},
                                       {"status", "draft"},
                                       {"created", qint64(1767225600000)},
                                       {"pass", layoutJson(layout)},
                                       {"enrollForm", form}}));
    }
}

void TestPassValidator::init()
{
    // Clears every setting a test may change (showNotifications, sound names, invalidate,
    // bringToForeground) so each test starts from the defaults.
    awaitTask(_prefs->clear());
    _notes.shown.clear();
    _notes.failures = 0;
}

void TestPassValidator::cleanupTestCase()
{
    _providers.reset();
}

bool TestPassValidator::arm(const Json &faults)
{
    // Returns true only when the fault switch answers 200; callers wrap it in QVERIFY so an
    // unarmed fault fails the test instead of passing silently.
    TestHttp http;
    return http.postJson(_desk.server().baseUrl() + "/__test__/faults", faults).status == 200;
}

QString TestPassValidator::addPass(const QString &templateId, const QVariantMap &custom,
                                   const QVariantMap &templateFields, const QVariant &stored)
{
    // Example: the first call gives id "validator-pass-1", member "validator-member-1" and
    // redemption value "04AA100001".
    const QString id = QStringLiteral("validator-pass-%1").arg(++_passes);
    QVariantMap data{{"userId", _desk.ownerUid()},
                     {"memberId", "validator-member-" + QString::number(_passes)},
                     {"templateId", "validator-" + templateId},
                     {"passType", "physical"},
                     {"redemptionValue", "04AA" + QString::number(100000 + _passes)},
                     {"templateFields", templateFields},
                     {"customFields", custom}};
    // An invalid QVariant writes no "isValid" key at all, which the validator and the scan event
    // treat differently from a stored false.
    if (stored.isValid())
        data.insert("isValid", stored);
    awaitTask(_desk.store()->doc("passes/" + id).set(data));
    return id;
}

PassValidator TestPassValidator::validatorAt(const QDate &today)
{
    // Every validator shares the fixture's store, preferences, notifications and providers, so
    // building a new one per scan keeps all shared state; it holds pointers to those members, so
    // it must not outlive the fixture.
    PassValidator::Platform platform;
    platform.firestore = _desk.store();
    platform.preferences = _prefs.get();
    platform.notifications = &_notes;
    platform.providers = _providers.get();
    // The clock is pinned to 10:15 local on the given day; the validation test compares the scan
    // event's scanTime with this instant.
    platform.clock = [today] { return QDateTime(today, QTime(10, 15)); };
    return PassValidator(platform);
}

QVariantMap TestPassValidator::scanEvent(const PassValidationResult &result)
{
    // Empty both when the result has no scan event id and when the id names a document that was
    // never written, which aFailedScanEventWriteIsVisible relies on.
    return result.scanEventId ? _desk.data("scan_events/" + *result.scanEventId) : QVariantMap();
}

void TestPassValidator::validation_data()
{
    QTest::addColumn<QString>("templateId");
    QTest::addColumn<QVariantMap>("custom");
    QTest::addColumn<QVariantMap>("templateFields");
    QTest::addColumn<QVariant>("stored"); // invalid: no "isValid" stored
    QTest::addColumn<QDate>("today");
    QTest::addColumn<bool>("notify");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("arrivalsAfter"); // empty: no call to the pass service
    QTest::addColumn<QVariant>("memberName");

    // A month after kToday, so passes ending then are valid unless something else decides against
    // them.
    const QString month = "2026-07-15";
    const QString untilMonth = "Valid Until|{D}|validUntil|status|@2026-07-15 00:00";
    const QVariant none;
    // validation() pads the payload with spaces and two NUL characters, so this row checks that
    // they are stripped before the lookup; the member name comes from the form's name-typed
    // fullName field.
    QTest::newRow("payload with U+0000 and blanks, member named")
        << "layout" << QVariantMap{{"validUntil", month}, {"fullName", "Ana Kovač"}}
        << QVariantMap() << none << kToday << true << true
        << QStringList{untilMonth, "fullName|Ana Kovač|fullName"} << "" << QVariant("Ana Kovač");
    // The stored isValid is true, yet the date alone makes the verdict invalid; the scan event
    // still records true.
    QTest::newRow("expired yesterday")
        << "layout" << QVariantMap{{"validUntil", "2026-06-14"}} << QVariantMap() << QVariant(true)
        << kToday << true << false
        << QStringList{"Valid Until|{D}|validUntil|status|@2026-06-14 00:00"} << "" << none;
    // A pass ending on the scan day is still valid at 10:15; the end is read from the template
    // fields because the custom fields lack it.
    QTest::newRow("expiring today, from the template fields")
        << "layout" << QVariantMap() << QVariantMap{{"validUntil", "2026-06-15"}} << none << kToday
        << true << true << QStringList{"Valid Until|{D}|validUntil|status|@2026-06-15 00:00"} << ""
        << none;
    // A start after the scan day freezes the pass: the status row is relabelled "Frozen Until"
    // with the start date under validUntil, and the real end moves to a secondary actualValidUntil
    // row.
    QTest::newRow("validFrom tomorrow: frozen")
        << "layout" << QVariantMap{{"validUntil", month}, {"validFrom", "2026-06-16"}}
        << QVariantMap() << none << kToday << true << false
        << QStringList{"Frozen Until|{D}|validUntil|status|@2026-06-16 00:00",
                       "Valid Until|{D}|actualValidUntil|secondary|@2026-07-15 00:00"}
        << "" << none;
    // A start already past is only shown as a secondary row after the status row.
    QTest::newRow("validFrom yesterday")
        << "layout" << QVariantMap{{"validUntil", month}, {"validFrom", "2026-06-14"}}
        << QVariantMap() << none << kToday << true << true
        << QStringList{untilMonth, "Valid From|{D}|validFrom|secondary|@2026-06-14 00:00"} << ""
        << none;
    // The start is 18:00 on the scan day, after the 10:15 clock, yet the pass is valid and the row
    // shows local midnight of that day: the start is compared by calendar day, not by hour.
    QTest::newRow("validFrom as milliseconds, today")
        << "layout"
        << QVariantMap{{"validUntil", month},
                       {"validFrom", QDateTime(kToday, QTime(18, 0)).toMSecsSinceEpoch()}}
        << QVariantMap() << none << kToday << true << true
        << QStringList{untilMonth, "Valid From|{D}|validFrom|secondary|@2026-06-15 00:00"} << ""
        << none;
    // Spring forward in Zagreb on 29 March 2026, fall back on 25 October 2026.
    QTest::newRow("zone-less on the spring change day")
        << "layout" << QVariantMap{{"validUntil", "2026-03-29T01:30:00"}} << QVariantMap() << none
        << QDate(2026, 3, 29) << true << true
        << QStringList{"Valid Until|{D}|validUntil|status|@2026-03-29 00:00"} << "" << none;
    // 23:30 UTC is already 00:30 of the scan day in local time at UTC+1, yet the row and the
    // verdict use the UTC calendar day, the day before, so the pass counts as expired.
    QTest::newRow("Z the evening before the spring change")
        << "layout" << QVariantMap{{"validUntil", "2026-03-28T23:30:00Z"}} << QVariantMap() << none
        << QDate(2026, 3, 29) << true << false
        << QStringList{"Valid Until|{D}|validUntil|status|@2026-03-28 00:00"} << "" << none;
    // 02:30 occurs twice locally on this day; the zone-less value still lands on the scan day and
    // is valid.
    QTest::newRow("zone-less in the repeated autumn hour")
        << "layout" << QVariantMap{{"validUntil", "2026-10-25T02:30:00"}} << QVariantMap() << none
        << QDate(2026, 10, 25) << true << true
        << QStringList{"Valid Until|{D}|validUntil|status|@2026-10-25 00:00"} << "" << none;
    // 23:30 UTC is 00:30 local on the scan day, and again the UTC day, the day before, decides, so
    // the pass is invalid.
    QTest::newRow("Z late on the autumn change day")
        << "layout" << QVariantMap{{"validUntil", "2026-10-25T23:30:00Z"}} << QVariantMap() << none
        << QDate(2026, 10, 26) << true << false
        << QStringList{"Valid Until|{D}|validUntil|status|@2026-10-25 00:00"} << "" << none;
    // An employee pass is valid despite a past end date and a stored false; its row shows "-" and
    // carries no timestamp.
    QTest::newRow("employee pass stored invalid")
        << "layout" << QVariantMap{{"isEmployeePass", "true"}, {"validUntil", "2026-01-01"}}
        << QVariantMap() << QVariant(false) << kToday << true << true
        << QStringList{"Valid Until|-|validUntil|status"} << "" << none;
    // With no end date ("-") nothing refutes the stored false, so the verdict stays invalid.
    QTest::newRow("unlimited, stored invalid keeps the verdict")
        << "layout" << QVariantMap() << QVariantMap{{"validUntil", "-"}} << QVariant(false)
        << kToday << true << false << QStringList{"Valid Until|-|validUntil|status"} << "" << none;
    // Arrivals at the maximum make the pass invalid and mark the row as not to be counted.
    QTest::newRow("arrivals 5 of 5")
        << "layout"
        << QVariantMap{{"validUntil", month},
                       {"membershipArrivals", "5"},
                       {"membershipMaxArrivals", "5"}}
        << QVariantMap() << none << kToday << true << false
        << QStringList{untilMonth, "Arrivals Used|5 / 5|membershipArrivals|status|nocount"} << ""
        << none;
    // Below the maximum the row asks for a count, and the pass service is expected to store "5"
    // afterwards.
    QTest::newRow("arrivals 4 of 5")
        << "layout"
        << QVariantMap{{"validUntil", month},
                       {"membershipArrivals", "4"},
                       {"membershipMaxArrivals", "5"}}
        << QVariantMap() << none << kToday << true << true
        << QStringList{untilMonth, "Arrivals Used|4 / 5|membershipArrivals|status|count"} << "5"
        << none;
    // An expired pass is never counted, even with arrivals left.
    QTest::newRow("arrivals 4 of 5 on an expired pass are not counted")
        << "layout"
        << QVariantMap{{"validUntil", "2026-06-01"},
                       {"membershipArrivals", "4"},
                       {"membershipMaxArrivals", "5"}}
        << QVariantMap() << none << kToday << true << false
        << QStringList{"Valid Until|{D}|validUntil|status|@2026-06-01 00:00",
                       "Arrivals Used|4 / 5|membershipArrivals|status|nocount"}
        << "" << none;
    // A maximum of "0" or "-" means no limit is enforced, so no arrivals row is shown.
    QTest::newRow("max 0 and max -: no arrivals line")
        << "layout"
        << QVariantMap{{"validUntil", month},
                       {"membershipArrivals", "0"},
                       {"membershipMaxArrivals", "0"}}
        << QVariantMap() << none << kToday << true << true << QStringList{untilMonth} << "" << none;
    QTest::newRow("max -") << "layout"
                           << QVariantMap{{"validUntil", month},
                                          {"membershipArrivals", "3"},
                                          {"membershipMaxArrivals", "-"}}
                           << QVariantMap() << none << kToday << true << true
                           << QStringList{untilMonth} << "" << none;
    // The custom "plan" (Gold) wins over the template's (Silver); "email" comes only from the
    // template fields; QCOMPARE checks this exact row order.
    QTest::newRow("labels from definitions and from keys")
        << "layout"
        << QVariantMap{{"validUntil", month},      {"phone", "+385 91 123"}, {"plan", "Gold"},
                       {"birthday", "1990-05-17"}, {"site", "kivora.io"},    {"notes", "back pain"}}
        << QVariantMap{{"plan", "Silver"}, {"email", "ana@example.com"}} << none << kToday << true
        << true
        << QStringList{untilMonth,
                       "email|ana@example.com|email",
                       "Plan name|Gold|plan",
                       "Birthday|{D}|birthday|@1990-05-17",
                       "notes|back pain|notes",
                       "Phone|+385 91 123|phone",
                       "Web site|kivora.io|site"}
        << "" << none;
    // With no row definitions the phone row keeps its raw key as label, not "Phone" and not the
    // header's "Header phone".
    QTest::newRow("empty rows: no definitions at all")
        << "empty-rows" << QVariantMap{{"validUntil", month}, {"phone", "+385 91 123"}}
        << QVariantMap() << none << kToday << true << true
        << QStringList{untilMonth, "phone|+385 91 123|phone"} << "" << none;
    QTest::newRow("notifications off")
        << "layout" << QVariantMap{{"validUntil", month}} << QVariantMap() << none << kToday
        << false << true << QStringList{untilMonth} << "" << none;
}

void TestPassValidator::validation()
{
    QFETCH(QString, templateId);
    QFETCH(QVariantMap, custom);
    QFETCH(QVariantMap, templateFields);
    QFETCH(QVariant, stored);
    QFETCH(QDate, today);
    QFETCH(bool, notify);
    QFETCH(bool, valid);
    QFETCH(QStringList, rows);
    QFETCH(QString, arrivalsAfter);
    QFETCH(QVariant, memberName);

    // Only the off case is set; cleared preferences leave notifications on.
    if (!notify)
        awaitTask(_prefs->setBool("showNotifications", false));
    const QString passId = addPass(templateId, custom, templateFields, stored);
    const QVariantMap before = _desk.data("passes/" + passId);
    const QString redemption = before.value("redemptionValue").toString();
    // Two spaces, the stored value, two NUL characters and two spaces; the lookup finds the pass
    // only if all of that padding is trimmed.
    const QString payload = QStringLiteral("  ") + redemption + QChar(0) + QChar(0) + "  ";

    // A null context makes the validator format dates the same way expanded() does with its
    // default null context.
    const PassValidationResult result =
        awaitTask(validatorAt(today).validatePass(payload, _desk.ownerUid(), nullptr));

    QCOMPARE(result.isValid, valid);
    QStringList shownRows;
    for (const QVariantMap &row : result.details)
        shownRows.append(rowText(row));
    // The birthday's row carries no timestamp: its "@" only names the expected date.
    QStringList expected = expanded(rows);
    for (QString &row : expected) {
        if (row.startsWith("Birthday|"))
            row = row.section('|', 0, 2);
    }
    QCOMPARE(shownRows, expected);
    QCOMPARE(result.id, passId);
    QCOMPARE(result.memberId, before.value("memberId").toString());
    QCOMPARE(result.message, valid ? QString("The scanned pass is valid.")
                                   : QString("The scanned pass is invalid or expired."));

    // The scan event, with the stored flag rather than the verdict.
    QVERIFY(result.scanEventId);
    QCOMPARE(result.scanEventError, std::nullopt);
    const QVariantMap event = scanEvent(result);
    QCOMPARE(event.value("userId").toString(), _desk.ownerUid());
    QCOMPARE(event.value("passId").toString(), passId);
    QCOMPARE(event.value("templateId").toString(), "validator-" + templateId);
    QCOMPARE(event.value("memberId"), before.value("memberId"));
    // The key must exist even when no name is found; the value is then null.
    QVERIFY(event.contains("memberName")); // null when there is no name
    if (memberName.isValid())
        QCOMPARE(event.value("memberName"), memberName);
    else
        QVERIFY(event.value("memberName").isNull());
    // The stored flag defaults to true when absent; in "expired yesterday" the verdict is false
    // but the event records the stored true.
    QCOMPARE(event.value("isValid").toBool(), stored.isValid() ? stored.toBool() : true);
    QCOMPARE(event.value("redemptionValue").toString(), redemption);
    // The scan time is the pinned clock's instant, not the wall clock.
    QCOMPARE(event.value("scanTime").toLongLong(),
             QDateTime(today, QTime(10, 15)).toMSecsSinceEpoch());
    QCOMPARE(event.value("scanMode").toString(), QString("desktop"));
    // The event carries an empty validationDetails map and no location fields.
    QCOMPARE(event.value("validationDetails").toMap(), QVariantMap());
    QVERIFY(!event.contains("locationId") && !event.contains("locationName"));

    // The pass service: one arrival count, or nothing at all.
    if (arrivalsAfter.isEmpty()) {
        QVERIFY(!result.arrivalCounted);
        // A short wait gives any stray call time to land before the pass is checked for an
        // "updated" field, which this test treats as the trace of a call.
        QTest::qWait(50);
        QVERIFY(!_desk.data("passes/" + passId).contains("updated"));
    } else {
        QVERIFY(result.arrivalCounted);
        // wait() resolves to whether the count succeeded; awaiting it first makes the stored count
        // final before it is read.
        QVERIFY(awaitTask(result.arrivalCounted->wait()));
        const QVariantMap after = _desk.data("passes/" + passId);
        QCOMPARE(after.value("customFields").toMap().value("membershipArrivals").toString(),
                 arrivalsAfter);
        // A count changes the arrivals only, never the stored isValid flag.
        QCOMPARE(after.value("isValid"), before.value("isValid"));
    }

    if (notify) {
        QCOMPARE(_notes.shown.size(), 1);
        const Shown &shown = _notes.shown.first();
        QCOMPARE(shown.title, valid ? QString("Pass Valid") : QString("Invalid Pass"));
        QCOMPARE(shown.body, result.message);
        // With cleared preferences these are the default sounds for a valid and an invalid pass.
        QCOMPARE(shown.sound, valid ? QString("ms-winsoundevent:Notification.Reminder")
                                    : QString("ms-winsoundevent:Notification.Looping.Alarm6"));
        QVERIFY(!shown.silent);
        // The notification id must fall between 0 and 99999.
        QVERIFY(shown.id >= 0 && shown.id < 100000);
    } else {
        QVERIFY(_notes.shown.isEmpty());
    }
}

void TestPassValidator::notFoundLogsNoCredentials()
{
    QStringList values;
    for (int i = 0; i < 3; ++i) {
        // Three stored passes give the lookup values to compare against, so the log check below
        // covers stored values as well as the payload.
        const QString id = addPass("layout", {{"validUntil", "2026-07-15"}}, {}, {});
        values.append(_desk.data("passes/" + id).value("redemptionValue").toString());
    }
    // "none" maps to the Default sound and a silent notification, as the checks below show.
    awaitTask(_prefs->setString("invalidPassSound", "none"));
    LogCapture log;
    const PassValidationResult result =
        awaitTask(validatorAt(kToday).validatePass("04FFFFFFFFFFFF", _desk.ownerUid(), nullptr));
    QVERIFY(!result.isValid);
    QVERIFY(result.details.isEmpty());
    QCOMPARE(result.id, std::nullopt);
    QCOMPARE(result.memberId, std::nullopt);
    QCOMPARE(result.scanEventId, std::nullopt);
    QCOMPARE(result.message, QString("Pass not found in the system."));
    QVERIFY(!result.arrivalCounted);
    QCOMPARE(_notes.shown.size(), 1);
    QCOMPARE(_notes.shown[0].title, QString("Invalid Pass"));
    QCOMPARE(_notes.shown[0].sound, QString("ms-winsoundevent:Notification.Default"));
    QVERIFY(_notes.shown[0].silent);
    // Only lengths: neither the payload nor any stored value appears in the log.
    QVERIFY(log.all().contains("redemption values of lengths"));
    QVERIFY(!log.all().contains("04FFFFFFFFFFFF"));
    for (const QString &value : values)
        QVERIFY2(!log.all().contains(value), qPrintable(value));
}

void TestPassValidator::malformedPassGivesTheFailureResult_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QVariantMap>("custom");
    // A string isValid and a numeric validUntil are both read as malformed passes: no id, no
    // details, the error message and one invalid-pass notification.
    QTest::newRow("isValid not a bool") << QVariant("yes") << QVariantMap{{"validUntil", "-"}};
    QTest::newRow("validUntil not a text")
        << QVariant() << QVariantMap{{"validUntil", qint64(20260715)}};
}

void TestPassValidator::malformedPassGivesTheFailureResult()
{
    QFETCH(QVariant, stored);
    QFETCH(QVariantMap, custom);
    const QString passId = addPass("layout", custom, {}, stored);
    const QString redemption = _desk.data("passes/" + passId).value("redemptionValue").toString();
    LogCapture log;
    const PassValidationResult result =
        awaitTask(validatorAt(kToday).validatePass(redemption, _desk.ownerUid(), nullptr));
    QVERIFY(!result.isValid);
    QVERIFY(result.details.isEmpty());
    QCOMPARE(result.id, std::nullopt);
    QCOMPARE(result.memberId, std::nullopt);
    QVERIFY2(result.message.startsWith("Error validating pass: "), qPrintable(result.message));
    // The exception is logged under the validator's prefix while the caller only receives the
    // failure result.
    QVERIFY(log.has("PassValidator: Exception occurred: "));
    QCOMPARE(_notes.shown.size(), 1);
    QCOMPARE(_notes.shown[0].title, QString("Invalid Pass"));
    QCOMPARE(_notes.shown[0].body, result.message);
}

void TestPassValidator::handleCardScanNeedsTheUserData()
{
    // Fresh providers: the user data's load has not even started.
    AppProviders fresh(_desk.auth(), _desk.store());
    // handleCardScan reads the global provider instance; with fresh providers whose user data has
    // not loaded, it throws AppException before any lookup.
    AppProviders::setInstance(&fresh);
    try {
        awaitTask(CardScanningService::handleCardScan(nullptr, "04AA"));
        QFAIL("no exception");
    } catch (const AppException &e) {
        QCOMPARE(e.message(), QString("User data not loaded"));
    }
    AppProviders::setInstance(_providers.get());
    const QString passId = addPass("layout", {{"validUntil", "2026-07-15"}}, {}, {});
    const QString redemption = _desk.data("passes/" + passId).value("redemptionValue").toString();
    const PassValidator validator = validatorAt(kToday);
    const PassValidationResult result =
        awaitTask(CardScanningService::handleCardScan(nullptr, redemption, &validator));
    QVERIFY(result.isValid);
    QCOMPARE(result.id, passId);
    // Leaves no global instance set for later tests.
    AppProviders::setInstance(nullptr);
}

void TestPassValidator::aFailedScanEventWriteIsVisible()
{
    const QString passId = addPass("layout", {{"validUntil", "2026-07-15"}}, {}, {});
    const QString redemption = _desk.data("passes/" + passId).value("redemptionValue").toString();
    // Denies only the next commit to scan_events, so the retries below succeed.
    QVERIFY(arm(Json{{"denyCommits", {{"collection", "scan_events"}, {"count", 1}}}}));
    LogCapture log;
    const PassValidationResult result =
        awaitTask(validatorAt(kToday).validatePass(redemption, _desk.ownerUid(), nullptr));
    // The verdict stands; the result says the scan was not recorded.
    QVERIFY(result.isValid);
    QCOMPARE(result.details.size(), 1);
    QVERIFY(result.scanEventError);
    QVERIFY(log.has("Error logging scan event: "));
    QVERIFY(result.scanEventId);
    QVERIFY(scanEvent(result).isEmpty());

    // Writing it again under the desk's id records it once, however often it is retried.
    ScanEventLog::Event event;
    event.passId = passId;
    event.redemptionValue = redemption;
    event.templateId = "validator-layout";
    // Two writes under the same id return no error and leave one document, so a retry under the
    // desk's id cannot duplicate the event.
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(awaitTask(ScanEventLog::write(_desk.store(), *_prefs, _providers.get(), event,
                                               *result.scanEventId)),
                 std::nullopt);
    }
    // Queried by owner and pass, so events for other passes in the shared store are not counted.
    const platform::QuerySnapshot events = awaitTask(_desk.store()
                                                         ->collection("scan_events")
                                                         .whereEqualTo("userId", _desk.ownerUid())
                                                         .whereEqualTo("passId", passId)
                                                         .get());
    QCOMPARE(events.docs.size(), 1);
}

void TestPassValidator::invalidation()
{
    // Turns on the call that invalidates a valid pass after its scan.
    awaitTask(_prefs->setBool("invalidate", true));
    const QString passId = addPass("layout", {{"validUntil", "2026-07-15"}}, {}, QVariant(true));
    const QString redemption = _desk.data("passes/" + passId).value("redemptionValue").toString();

    // A refusal is logged as a failure, never as done.
    QVERIFY(arm(Json{{"passApiStatus", {{"path", "/api/pass/"}, {"status", 500}, {"count", 1}}}}));
    {
        LogCapture log;
        const PassValidationResult refused =
            awaitTask(validatorAt(kToday).validatePass(redemption, _desk.ownerUid(), nullptr));
        // The verdict does not depend on the invalidation call.
        QVERIFY(refused.isValid);
        // Sent after the verdict, without holding it.
        QTRY_VERIFY(log.has("PassValidator: Error invalidating pass: Status 500"));
        QVERIFY(!log.has("PassValidator: Pass invalidated via API"));
        // The refused call leaves the stored flag unchanged.
        QVERIFY(_desk.data("passes/" + passId).value("isValid").toBool());
    }
    // The pass document has no "id" of its own: the document id names it.
    LogCapture log;
    const PassValidationResult result =
        awaitTask(validatorAt(kToday).validatePass(redemption, _desk.ownerUid(), nullptr));
    // The stored flag was still true when the pass was read, so this scan is valid while the call
    // it sends flips the flag to false.
    QVERIFY(result.isValid); // the verdict was made before
    QTRY_VERIFY(log.has("PassValidator: Pass invalidated via API"));
    QCOMPARE(_desk.data("passes/" + passId).value("isValid"), QVariant(false));
}

void TestPassValidator::arrivalCountsOfOnePassRunOneAfterAnother()
{
    const QString passId = addPass("layout",
                                   {{"validUntil", "2026-07-15"},
                                    {"membershipArrivals", "4"},
                                    {"membershipMaxArrivals", "10"}},
                                   {}, {});
    const QString redemption = _desk.data("passes/" + passId).value("redemptionValue").toString();
    const PassValidator validator = validatorAt(kToday);
    // Both scans read the pass before either count was sent.
    auto first = validator.validatePass(redemption, _desk.ownerUid(), nullptr);
    auto second = validator.validatePass(redemption, _desk.ownerUid(), nullptr);
    const PassValidationResult a = awaitTask(std::move(first));
    const PassValidationResult b = awaitTask(std::move(second));
    QCOMPARE(rowText(a.details.last()),
             QString("Arrivals Used|4 / 10|membershipArrivals|status|count"));
    QCOMPARE(rowText(b.details.last()),
             QString("Arrivals Used|4 / 10|membershipArrivals|status|count"));
    QVERIFY(awaitTask(a.arrivalCounted->wait()));
    QVERIFY(awaitTask(b.arrivalCounted->wait()));
    // Ending at 6, not 5, shows each count adds to the count stored when it is applied instead of
    // writing the value it read plus one.
    QCOMPARE(_desk.data("passes/" + passId)
                 .value("customFields")
                 .toMap()
                 .value("membershipArrivals")
                 .toString(),
             QString("6"));
}

void TestPassValidator::aRefusedArrivalCountIsVisible()
{
    const QString passId = addPass("layout",
                                   {{"validUntil", "2026-07-15"},
                                    {"membershipArrivals", "1"},
                                    {"membershipMaxArrivals", "10"}},
                                   {}, {});
    const QString redemption = _desk.data("passes/" + passId).value("redemptionValue").toString();
    // One 503 answer on the pass service's path makes the next count fail.
    QVERIFY(arm(Json{{"passApiStatus", {{"path", "/api/pass"}, {"status", 503}, {"count", 1}}}}));
    LogCapture log;
    const PassValidationResult result =
        awaitTask(validatorAt(kToday).validatePass(redemption, _desk.ownerUid(), nullptr));
    QVERIFY(result.isValid);
    QVERIFY(result.arrivalCounted);
    // The count's task exists but resolves to false, and the stored count stays at 1.
    QVERIFY(!awaitTask(result.arrivalCounted->wait()));
    QVERIFY(log.has("Increment arrival API error: Status 503"));
    QCOMPARE(_desk.data("passes/" + passId)
                 .value("customFields")
                 .toMap()
                 .value("membershipArrivals")
                 .toString(),
             QString("1"));
}

namespace {

// One tap of a count scenario, or the stored count set as a renewal would set it.
struct CountStep
{
    // Tap scans the pass; StoreCount writes a new arrivals count directly, without a scan.
    enum Kind { Tap, StoreCount } kind;
    QString count;       // StoreCount: the "membershipArrivals" stored
    bool valid;          // Tap: the verdict
    QString storedAfter; // Tap: "membershipArrivals" stored once its count ended
};

// A tap never uses count.
CountStep tap(bool valid, const QString &storedAfter)
{
    return {CountStep::Tap, {}, valid, storedAfter};
}

// valid is unused for StoreCount.
CountStep storeCount(const QString &count)
{
    return {CountStep::StoreCount, count, true, {}};
}

} // namespace

// Registers the list type so it can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(QList<CountStep>)

void TestPassValidator::countsAfterTheStoredCountWentDown_data()
{
    QTest::addColumn<QString>("startCount");
    QTest::addColumn<QList<CountStep>>("steps");
    // 3 becomes 4; after the reset to 0 the next tap stores 1, not 5, so counts follow the stored
    // value after it went down.
    QTest::newRow("renewed to 0 after a tap")
        << "3" << QList<CountStep>{tap(true, "4"), storeCount("0"), tap(true, "1")};
    // 9 of 10 is counted to 10; 10 of 10 is invalid and stays 10; after the reset the taps store 1
    // and then 2.
    QTest::newRow("renewed to 0 after reaching the limit")
        << "9"
        << QList<CountStep>{tap(true, "10"), tap(false, "10"), storeCount("0"), tap(true, "1"),
                            tap(true, "2")};
    // 5 becomes 6; after the count is set to 2 the next tap stores 3.
    QTest::newRow("set back to a lower count")
        << "5" << QList<CountStep>{tap(true, "6"), storeCount("2"), tap(true, "3")};
}

// Taps one after another, each reading the pass after the earlier count was taken.
void TestPassValidator::countsAfterTheStoredCountWentDown()
{
    QFETCH(QString, startCount);
    QFETCH(QList<CountStep>, steps);
    const QString passId = addPass("layout",
                                   {{"validUntil", "2026-07-15"},
                                    {"membershipArrivals", startCount},
                                    {"membershipMaxArrivals", "10"}},
                                   {}, {});
    const QString redemption = _desk.data("passes/" + passId).value("redemptionValue").toString();
    // Reads the stored count afresh on each call.
    auto stored = [&] {
        return _desk.data("passes/" + passId)
            .value("customFields")
            .toMap()
            .value("membershipArrivals")
            .toString();
    };
    int n = 0;
    for (const CountStep &step : steps) {
        ++n;
        if (step.kind == CountStep::StoreCount) {
            // update replaces customFields as a whole, so the current map is read and written back
            // with only the count changed.
            QVariantMap custom = _desk.data("passes/" + passId).value("customFields").toMap();
            custom.insert("membershipArrivals", step.count);
            awaitTask(_desk.store()->doc("passes/" + passId).update({{"customFields", custom}}));
            continue;
        }
        const PassValidationResult result =
            awaitTask(validatorAt(kToday).validatePass(redemption, _desk.ownerUid(), nullptr));
        QVERIFY2(result.isValid == step.valid, qPrintable(QString("step %1").arg(n)));
        // Waits for the count before comparing, so storedAfter is the value once the count has
        // ended.
        if (result.arrivalCounted)
            QVERIFY2(awaitTask(result.arrivalCounted->wait()),
                     qPrintable(QString("step %1: the count was not taken").arg(n)));
        // A count must be started for exactly the valid taps.
        QVERIFY2(result.arrivalCounted.has_value() == step.valid,
                 qPrintable(QString("step %1").arg(n)));
        QCOMPARE(stored(), step.storedAfter);
    }
}

// The pass service takes the connections and never answers: the verdict comes without waiting
// for it (the invalidation included), and every call ends at the time limit with a failure that
// says so, the later counts of the pass too.
void TestPassValidator::aPassServiceThatNeverAnswers()
{
    // Accepts connections and never answers, so every call can end only at the time limit.
    SilentPassService silent;
    QVERIFY(silent.isListening());
    const QByteArray served = qgetenv("KIVORA_PASS_SITE_BASE_ADDRESS");
    qputenv("KIVORA_PASS_SITE_BASE_ADDRESS", silent.baseUrl().toUtf8());
    // Restores the base address and drops the time limit on any exit from the function, a failed
    // QVERIFY included.
    auto restore = qScopeGuard([served] {
        qputenv("KIVORA_PASS_SITE_BASE_ADDRESS", served);
        qunsetenv("KIVORA_PASS_API_TIME_LIMIT_MS");
    });
    awaitTask(_prefs->setBool("invalidate", true));
    const QVariantMap custom{
        {"validUntil", "2026-07-15"}, {"membershipArrivals", "2"}, {"membershipMaxArrivals", "10"}};

    // A limit longer than the wait here: the verdict cannot have waited for the calls.
    qputenv("KIVORA_PASS_API_TIME_LIMIT_MS", "600000");
    const QString waiting = addPass("layout", custom, {}, {});
    const PassValidationResult early =
        awaitTask(validatorAt(kToday).validatePass(
                      _desk.data("passes/" + waiting).value("redemptionValue").toString(),
                      _desk.ownerUid(), nullptr),
                  20000);
    QVERIFY(early.isValid);
    QCOMPARE(_notes.shown.size(), 1);
    QVERIFY(early.arrivalCounted);
    // The count for this pass is still pending when the verdict is already back.
    QVERIFY(!early.arrivalCounted->isCompleted());

    // The two scans below use a 1000 ms limit, so their calls fail within the 20 s waits.
    qputenv("KIVORA_PASS_API_TIME_LIMIT_MS", "1000");
    const QString passId = addPass("layout", custom, {}, {});
    const QString redemption = _desk.data("passes/" + passId).value("redemptionValue").toString();
    LogCapture log;
    // Counts captured log lines starting with the prefix, so each failed call can be counted once.
    auto count = [](const QString &prefix) {
        qsizetype n = 0;
        for (const QString &line : LogCapture::lines())
            n += line.startsWith(prefix) ? 1 : 0;
        return n;
    };
    const PassValidationResult first =
        awaitTask(validatorAt(kToday).validatePass(redemption, _desk.ownerUid(), nullptr));
    const PassValidationResult second =
        awaitTask(validatorAt(kToday).validatePass(redemption, _desk.ownerUid(), nullptr));
    QVERIFY(first.isValid && second.isValid);
    // Each count resolves to false after the 1 s limit rather than hanging.
    QVERIFY(!awaitTask(first.arrivalCounted->wait(), 20000));
    QVERIFY(!awaitTask(second.arrivalCounted->wait(), 20000));
    const QString noAnswer = "Exception: The pass service gave no answer within 1000 ms";
    QCOMPARE(count("Error in increment arrival API: " + noAnswer), 2);
    // QTRY because the invalidations finish after the verdicts; one per scan of the second pass.
    QTRY_COMPARE(count("PassValidator: Error invalidating pass: " + noAnswer), qsizetype(2));
    // At least two counts and two invalidations reached the server, besides any calls for the
    // first pass.
    QVERIFY(silent.accepted >= 4);
    // Neither failed count changed the stored value.
    QCOMPARE(_desk.data("passes/" + passId)
                 .value("customFields")
                 .toMap()
                 .value("membershipArrivals")
                 .toString(),
             QString("2"));
}

void TestPassValidator::croatian()
{
    LocalizationProvider localization;
    QWidget root;
    // The current locale is set again before Croatian is set.
    localization.setLocale(localization.locale());
    localization.setLocale(AppLocale(QStringLiteral("hr")));
    // Delivers the posted events so the locale change has reached widgets before the scans.
    QCoreApplication::sendPostedEvents();
    // The validator formats labels and dates for this widget, and expanded() gets the same context
    // so expected dates match.
    auto *context = new QWidget(&root);

    const QString passId = addPass("layout",
                                   {{"validUntil", "2026-07-15"},
                                    {"validFrom", "2026-06-16"},
                                    {"membershipArrivals", "2"},
                                    {"membershipMaxArrivals", "5"}},
                                   {}, {});
    const QString redemption = _desk.data("passes/" + passId).value("redemptionValue").toString();
    PassValidationResult result =
        awaitTask(validatorAt(kToday).validatePass(redemption, _desk.ownerUid(), context));
    // A start after the scan day freezes the pass, so all three rows and the message come out in
    // Croatian.
    QVERIFY(!result.isValid);
    QStringList shownRows;
    for (const QVariantMap &row : result.details)
        shownRows.append(rowText(row));
    QCOMPARE(shownRows, expanded({"Zamrznuto Do|{D}|validUntil|status|@2026-06-16 00:00",
                                  "Važeća do|{D}|actualValidUntil|secondary|@2026-07-15 00:00",
                                  "Posjeti iskorišteni|2 / 5|membershipArrivals|status|nocount"},
                                 context));
    QCOMPARE(result.message, QString("Skenirana propusnica je nevažeća ili istekla."));
    QCOMPARE(_notes.shown.last().title, QString("Nevažeća propusnica"));

    const QString later =
        addPass("layout", {{"validUntil", "2026-07-15"}, {"validFrom", "2026-06-01"}}, {}, {});
    result = awaitTask(validatorAt(kToday).validatePass(
        _desk.data("passes/" + later).value("redemptionValue").toString(), _desk.ownerUid(),
        context));
    QVERIFY(result.isValid);
    // A start already past adds the Croatian "Valid From" row last.
    QCOMPARE(result.details.last().value("label").toString(), QString("Vrijedi od"));
    QCOMPARE(result.message, QString("Skenirana propusnica je važeća."));
    QCOMPARE(_notes.shown.last().title, QString("Propusnica važeća"));

    // A payload matching no pass gives the Croatian not-found message.
    result = awaitTask(validatorAt(kToday).validatePass("nothing", _desk.ownerUid(), context));
    QCOMPARE(result.message, QString("Propusnica nije pronađena u sistemu."));

    // A string isValid makes the pass malformed, so the message starts with the Croatian error
    // prefix.
    const QString broken = addPass("layout", {{"validUntil", "-"}}, {}, QVariant("yes"));
    result = awaitTask(validatorAt(kToday).validatePass(
        _desk.data("passes/" + broken).value("redemptionValue").toString(), _desk.ownerUid(),
        context));
    QVERIFY2(result.message.startsWith("Greška pri validaciji propusnice: "),
             qPrintable(result.message));
}

void TestPassValidator::notificationSounds_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("sound");
    // Sound names map to Windows notification sounds; any name outside the table falls back to
    // Default.
    const QString p = "ms-winsoundevent:Notification.";
    QTest::newRow("none") << "none" << p + "Default";
    QTest::newRow("mail") << "mail" << p + "Mail";
    QTest::newRow("reminder") << "reminder" << p + "Reminder";
    QTest::newRow("sms") << "sms" << p + "SMS";
    // alarm and call take a number from 1 to 10 only; 0, 11, a leading zero or no number all give
    // Default.
    QTest::newRow("alarm1") << "alarm1" << p + "Looping.Alarm1";
    QTest::newRow("alarm10") << "alarm10" << p + "Looping.Alarm10";
    QTest::newRow("call1") << "call1" << p + "Looping.Call1";
    QTest::newRow("call10") << "call10" << p + "Looping.Call10";
    QTest::newRow("alarm11") << "alarm11" << p + "Default";
    QTest::newRow("alarm0") << "alarm0" << p + "Default";
    QTest::newRow("alarm01") << "alarm01" << p + "Default";
    QTest::newRow("alarm") << "alarm" << p + "Default";
    // Names are matched case-sensitively, so "Mail" gives Default.
    QTest::newRow("Mail") << "Mail" << p + "Default";
    QTest::newRow("empty") << "" << p + "Default";
}

void TestPassValidator::notificationSounds()
{
    QFETCH(QString, name);
    QFETCH(QString, sound);
    QCOMPARE(PassValidator::_getWindowsNotificationSound(name), sound);
    // On Linux each is the freedesktop sound the notification asks for (the default for none).
    if (sound.endsWith("Default"))
        QCOMPARE(platform::DesktopNotifications::soundNameFor(sound), QString());
    else
        QVERIFY(!platform::DesktopNotifications::soundNameFor(sound).isEmpty());
}

void TestPassValidator::notificationFallback()
{
    // A valid-pass sound of "call3" selects Looping.Call3 for the first attempt.
    awaitTask(_prefs->setString("validPassSound", "call3"));
    const QString passId = addPass("layout", {{"validUntil", "2026-07-15"}}, {}, {});
    const QString redemption = _desk.data("passes/" + passId).value("redemptionValue").toString();
    _notes.failures = 1;
    LogCapture log;
    PassValidationResult result =
        awaitTask(validatorAt(kToday).validatePass(redemption, _desk.ownerUid(), nullptr));
    QVERIFY(result.isValid);
    QCOMPARE(_notes.shown.size(), 2);
    QCOMPARE(_notes.shown[0].sound, QString("ms-winsoundevent:Notification.Looping.Call3"));
    // After a failed show the retry uses the next id, no sound and is never silent.
    QCOMPARE(_notes.shown[1].id, _notes.shown[0].id + 1);
    QCOMPARE(_notes.shown[1].sound, QString());
    QVERIFY(!_notes.shown[1].silent);
    QVERIFY(log.has("Error in show() method: "));
    QVERIFY(log.has("Fallback notification attempted"));

    _notes.shown.clear();
    // With both attempts failing, only the two calls are made, the verdict still stands and the
    // second failure is logged.
    _notes.failures = 2;
    result = awaitTask(validatorAt(kToday).validatePass(redemption, _desk.ownerUid(), nullptr));
    QVERIFY(result.isValid);
    QCOMPARE(_notes.shown.size(), 2);
    QVERIFY(log.has("Fallback notification also failed: "));
}

void TestPassValidator::bringToFrontFailureIsOnlyLogged()
{
    // The stand-in application has no window: the window manager's calls fail.
    awaitTask(_prefs->setBool("bringToForeground", true));
    const QString passId = addPass("layout", {{"validUntil", "2026-07-15"}}, {}, {});
    const QString redemption = _desk.data("passes/" + passId).value("redemptionValue").toString();
    LogCapture log;
    const PassValidationResult result =
        awaitTask(validatorAt(kToday).validatePass(redemption, _desk.ownerUid(), nullptr));
    QVERIFY(result.isValid);
    // A failure to raise the window is logged and does not stop the notification.
    QVERIFY(log.has("Error bringing window to foreground: "));
    QCOMPARE(_notes.shown.size(), 1);
}

void TestPassValidator::capitalizeFirstLetter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("capitalized");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("word") << "phone"
                          << "Phone";
    QTest::newRow("already") << "Phone"
                             << "Phone";
    QTest::newRow("one letter") << "x"
                                << "X";
    // Only the first character is upper-cased; non-ASCII letters are handled and a leading digit
    // stays unchanged.
    QTest::newRow("non-ASCII") << "čas"
                               << "Čas";
    QTest::newRow("digit first") << "2nd"
                                 << "2nd";
}

void TestPassValidator::capitalizeFirstLetter()
{
    QFETCH(QString, text);
    QFETCH(QString, capitalized);
    QCOMPARE(PassValidator::_capitalizeFirstLetter(text), capitalized);
}

void TestPassValidator::memberNameRule_data()
{
    QTest::addColumn<QVariantMap>("custom");
    QTest::addColumn<QVariant>("form"); // the template's "enrollForm"
    QTest::addColumn<QVariant>("name");
    // The name field is the one with type "Name" in any case; "ime" is its id.
    const QString textForm = R"({"fields":[{"id":"email"},{"id":"ime","type":"Name"}]})";
    // The form's name-typed field wins over the fixed "name" key.
    QTest::newRow("form's name field")
        << QVariantMap{{"ime", "Ana"}, {"name", "other"}} << QVariant(textForm) << QVariant("Ana");
    // The form may also arrive as a map; a field whose id contains "name" is taken over the fixed
    // "memberName" key.
    QTest::newRow("id containing name, form as a map")
        << QVariantMap{{"memberName", "Iva"}, {"firstName", "Ivana"}}
        << QVariant(QVariantMap{{"fields", QVariantList{QVariantMap{{"id", "firstName"}}}}})
        << QVariant("Ivana");
    // The form's field is not held, so the fixed keys decide, and "full_name" comes before
    // "memberName".
    QTest::newRow("field not held: the fixed keys in order")
        << QVariantMap{{"full_name", "Marko M"}, {"memberName", "Marko"}} << QVariant(textForm)
        << QVariant("Marko M");
    // A form that is not JSON falls back to the fixed keys.
    QTest::newRow("unreadable form")
        << QVariantMap{{"fullName", "Luka"}} << QVariant("{not json") << QVariant("Luka");
    // A present but null "name" gives no name, even though fullName holds a value.
    QTest::newRow("null name") << QVariantMap{{"name", QVariant()}, {"fullName", "x"}} << QVariant()
                               << QVariant();
    QTest::newRow("none") << QVariantMap{{"email", "a@b.c"}} << QVariant(textForm) << QVariant();
}

void TestPassValidator::memberNameRule()
{
    QFETCH(QVariantMap, custom);
    QFETCH(QVariant, form);
    QFETCH(QVariant, name);
    QVariantMap templ;
    if (form.isValid())
        templ.insert("enrollForm", form);
    // The static rule applied to the row's custom fields and form.
    const std::optional<QString> found = ScanEventLog::memberNameFrom(custom, templ);
    QCOMPARE(found ? QVariant(*found) : QVariant(), name);

    // Read from the store, the same rule.
    const QString passId = addPass("layout", custom, {}, {});
    const std::optional<QString> read =
        awaitTask(validatorAt(kToday)._getMemberNameFromPass(passId, "validator-layout"));
    const std::optional<QString> expected = ScanEventLog::memberNameFrom(
        custom, {{"enrollForm", R"({"fields":[{"id":"fullName","type":"name"},{"id":"email"}]})"}});
    QCOMPARE(read, expected);
    // A pass that does not exist gives no name and no exception.
    QCOMPARE(awaitTask(validatorAt(kToday)._getMemberNameFromPass("no-such-pass", "x")),
             std::nullopt);
}

// QTEST_MAIN creates the application object and runs every test slot; the moc include is needed
// because the Q_OBJECT class is declared in this file.
QTEST_MAIN(TestPassValidator)
#include "test_pass_validator.moc"
