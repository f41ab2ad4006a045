// The scan result dialog and the check-out confirmation with results made by the real validator
// against the local backend (faults armed through its test switch): the verdicts and their
// actions, the arrivals update from the background count's real outcome, the warning of a scan
// that was not recorded, the employee check-in and check-out in the store, and the row formats.
// "Today" is a fixed clock; the process runs in Europe/Zagreb.

#include "seeded_desk.h"
#include "silent_pass_service.h"

#include "l10n/localization_provider.h"
#include "platform/preferences_store.h"
#include "providers/app_providers.h"
#include "providers/user_data_provider.h"
#include "screens/members/dialogs/renew_pass_dialog.h"
#include "services/employee_service.h"
#include "services/pass_validator.h"
#include "toolkit/button.h"
#include "toolkit/check_box.h"
#include "toolkit/info_bar_host.h"
#include "toolkit/route_outlet.h"
#include "toolkit/router.h"
#include "utils/date_formatter.h"
#include "widgets/employee_checkout_dialog.h"
#include "widgets/scan_detail_formatter.h"
#include "widgets/scan_result_dialog.h"

#include <QLabel>
#include <QScopeGuard>
#include <QVBoxLayout>

using test_support::awaitTask;

namespace {

// The fixed "today". Every clock set up in this test returns 10:15 on this day.
const QDate kToday(2026, 6, 15);
// One month after kToday, so a pass with this expiry is still valid at scan time.
const QString kMonth = QStringLiteral("2026-07-15");

// Collects the text of every non-empty label under root, in findChildren order. A null root gives
// an empty list, so callers may pass a widget that might not exist.
QStringList labelTexts(const QWidget *root)
{
    QStringList texts;
    if (!root)
        return texts;
    for (const QLabel *label : root->findChildren<QLabel *>()) {
        if (!label->text().isEmpty())
            texts << label->text();
    }
    return texts;
}

// Returns the first button under root whose text matches exactly, or null when none does.
toolkit::Button *buttonNamed(QWidget *root, const QString &text)
{
    for (toolkit::Button *button : root->findChildren<toolkit::Button *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// A session counts as open by its isActive flag. A map without the flag counts as closed,
// including the default map that value(0) returns for an empty list.
bool isOpenSession(const QVariantMap &session)
{
    return session.value("isActive").toBool();
}

} // namespace

class TestScanResultDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void verdicts_data();
    void verdicts();
    void arrivals_data();
    void arrivals();
    void arrivalsWhenThePassServiceNeverAnswers();
    void scanNotRecorded();
    void firstFrame_data();
    void firstFrame();
    void employeeSession_data();
    void employeeSession();
    void formats_data();
    void formats();
    void closing();
    void memberOpensTheMemberPage();
    void renewInTheStore();
    void unfreezeInTheStore();
    void checkInInTheStore();
    void checkOut_data();
    void checkOut();
    void closedDuringCheckIn();
    void checkInFailure();

private:
    QString addPass(const QVariantMap &custom, const QString &memberId = QString());
    PassValidationResult scan(const QString &passId);
    ScanResultDialog *open(const PassValidationResult &result);
    bool arm(const Json &faults);
    QList<QVariantMap> sessionsOf(const QString &memberId);
    QStringList barMessages() const;

    // The argument turns on the backend's fault switch, which arm() posts to.
    SeededDesk _desk{{QStringLiteral("--test-faults")}};
    // Holds the preferences file for the whole run.
    QTemporaryDir _dir;
    std::unique_ptr<platform::PreferencesStore> _prefs;
    // Installed as the global providers instance for the run, and also handed to the validator and
    // the dialog.
    std::unique_ptr<AppProviders> _providers;
    std::unique_ptr<FixedAccount> _account;
    LocalizationProvider _localization;
    std::unique_ptr<QWidget> _window;
    // Records each value the dialog's state callback is called with, in order; cleared per test.
    QList<bool> _stateChanges;
    // Counter shared by addPass's pass ids, member names and payloads. It is never reset, so each
    // of them is unique across the run.
    int _passes = 0;
};

void TestScanResultDialog::initTestCase()
{
    QString why;
    QVERIFY2(_desk.start(&why), qPrintable(why));
    _prefs = std::make_unique<platform::PreferencesStore>(_dir.filePath("prefs.json"));
    // Awaited so the preference is written before any scan reads it.
    awaitTask(_prefs->setBool("showNotifications", false));
    _providers = std::make_unique<AppProviders>(_desk.auth(), _desk.store());
    // Installed before anything reads the global, and cleared in cleanupTestCase.
    AppProviders::setInstance(_providers.get());
    // Providers load user data asynchronously, so up to 20 seconds are allowed.
    QTRY_VERIFY_WITH_TIMEOUT(_providers->userData()->hasUserData(), 20000);
    _account = std::make_unique<FixedAccount>(_desk.passApiKey());
    // Creates the template every added pass refers to. Its pass layout is stored as a JSON string
    // that lists a fullName row and a mobile row.
    awaitTask(
        _desk.store()
            ->doc("templates/scan-dialog")
            .set(QVariantMap{
                {"userId", _desk.ownerUid()},
                {"name", "Scan dialog"},
                {"status", "draft"},
                {"created", qint64(1767225600000)},
                {"pass",
                 R"({"rows":[[{"id":"fullName","label":"Full name"},{"id":"mobile","label":"Mobile"}]]})"}}));
}

void TestScanResultDialog::init()
{
    // The same moment the validator's and the freezing service's clocks return, so the dates
    // shown, checked and written all agree.
    DateFormatter::setClock([] { return QDateTime(kToday, QTime(10, 15)); });
    _localization.setLocale(AppLocale(QStringLiteral("en")));
    _window = std::make_unique<QWidget>();
    _window->resize(800, 900);
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    _stateChanges.clear();
}

void TestScanResultDialog::cleanup()
{
    _window.reset();
    DateFormatter::setClock({});
}

void TestScanResultDialog::cleanupTestCase()
{
    // The global is cleared before the providers are destroyed, so it never points at a destroyed
    // object.
    AppProviders::setInstance(nullptr);
    _providers.reset();
}

// Posts a fault description to the backend's test endpoint and returns true only on HTTP 200,
// which is why callers wrap it in QVERIFY. employeeSession posts a count of 0 to end a query fault
// it armed earlier.
bool TestScanResultDialog::arm(const Json &faults)
{
    TestHttp http;
    return http.postJson(_desk.server().baseUrl() + "/__test__/faults", faults).status == 200;
}

// Seeds a member and a pass owned by the account, then returns the pass id. Without a memberId, a
// new member name is built from the same counter.
QString TestScanResultDialog::addPass(const QVariantMap &custom, const QString &memberId)
{
    const QString id = QStringLiteral("scan-dialog-pass-%1").arg(++_passes);
    // For example, the third call without a memberId creates "scan-dialog-pass-3" for member
    // "scan-dialog-member-3".
    const QString member =
        memberId.isEmpty() ? "scan-dialog-member-" + QString::number(_passes) : memberId;
    // The pass's member is the account's: its employee sessions belong to the account through it.
    awaitTask(_desk.store()
                  ->doc("members/" + member)
                  .set(QVariantMap{{"userId", _desk.ownerUid()}, {"name", "Iva Horvat"}}));
    // The redemption value is a fixed prefix followed by 100000 plus the counter, so it is unique
    // per pass. scan() reads it back as the payload.
    awaitTask(_desk.store()
                  ->doc("passes/" + id)
                  .set(QVariantMap{{"userId", _desk.ownerUid()},
                                   {"memberId", member},
                                   {"templateId", "scan-dialog"},
                                   {"passType", "physical"},
                                   {"redemptionValue", "04DD" + QString::number(100000 + _passes)},
                                   {"templateFields", QVariantMap()},
                                   {"customFields", custom}}));
    return id;
}

PassValidationResult TestScanResultDialog::scan(const QString &passId)
{
    // Wires the validator to the same store, preferences, providers and fixed clock that the
    // dialog uses.
    PassValidator::Platform platform;
    platform.firestore = _desk.store();
    platform.preferences = _prefs.get();
    platform.providers = _providers.get();
    platform.clock = [] { return QDateTime(kToday, QTime(10, 15)); };
    // An empty id scans "no-such-pass", a payload no pass has, which gives the not-found verdict.
    // Otherwise the stored redemption value is scanned.
    const QString payload =
        passId.isEmpty() ? QStringLiteral("no-such-pass")
                         : _desk.data("passes/" + passId).value("redemptionValue").toString();
    // Runs the real validation and waits for its result.
    return awaitTask(
        PassValidator(platform).validatePass(payload, _desk.ownerUid(), _window.get()));
}

ScanResultDialog *TestScanResultDialog::open(const PassValidationResult &result)
{
    ScanResultDialog::Services services;
    services.account = _account.get();
    services.locations = _providers->locations();
    // The freezing service gets the same fixed clock, so unfreezing counts its days from kToday.
    services.freezing =
        PassFreezingService(_desk.store(), [] { return QDateTime(kToday, QTime(10, 15)); });
    // The callback appends each showing value the dialog reports.
    auto *dialog = new ScanResultDialog(
        result, [this](bool showing) { _stateChanges << showing; }, services);
    // The dialog opens in the test window, whose info bar host barMessages() reads.
    dialog->open(_window.get());
    return dialog;
}

// Collects every employee session stored for the member, open or closed.
QList<QVariantMap> TestScanResultDialog::sessionsOf(const QString &memberId)
{
    QList<QVariantMap> sessions;
    const platform::QuerySnapshot found = awaitTask(
        _desk.store()->collection("employee_sessions").whereEqualTo("memberId", memberId).get());
    for (const auto &doc : found.docs)
        sessions << doc.data();
    return sessions;
}

// Returns one "title: message" entry per bar in the window, in the host's order. The list is empty
// when no host exists yet.
QStringList TestScanResultDialog::barMessages() const
{
    QStringList messages;
    if (toolkit::InfoBarHost *host = toolkit::InfoBarHost::find(_window.get())) {
        for (const toolkit::InfoBar *bar : host->bars())
            messages << bar->title() + ": " + bar->message();
    }
    return messages;
}

void TestScanResultDialog::verdicts_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QVariantMap>("custom"); // empty: a payload no pass has
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QString>("action"); // empty: none

    QTest::newRow("valid") << "en" << QVariantMap{{"validUntil", kMonth}, {"fullName", "Ana Kovač"}}
                           << "Pass Valid" << QStringList{"Valid Until", "Full Name"} << "Renew";
    // 1 June is before kToday, so the pass has expired and Renew is offered.
    QTest::newRow("expired") << "en" << QVariantMap{{"validUntil", "2026-06-01"}} << "Invalid Pass"
                             << QStringList{"Valid Until"} << "Renew";
    // A validFrom of 20 June, later than kToday, makes the pass frozen and therefore invalid. A
    // Frozen Until row appears before Valid Until, and Unfreeze is offered.
    const QVariantMap frozen{{"validUntil", kMonth}, {"validFrom", "2026-06-20"}};
    QTest::newRow("frozen") << "en" << frozen << "Invalid Pass"
                            << QStringList{"Frozen Until", "Valid Until"} << "Unfreeze";
    // The frozen row's label is Croatian; the row of the real expiry tells.
    QTest::newRow("frozen, Croatian") << "hr" << frozen << "Nevažeća propusnica"
                                      << QStringList{"Zamrznuto Do", "Važeća Do"} << "Odmrzni";
    QTest::newRow("valid, Croatian") << "hr" << QVariantMap{{"validUntil", kMonth}}
                                     << "Propusnica važeća" << QStringList{"Važeća Do"} << "Obnovi";
    QTest::newRow("not found") << "en" << QVariantMap() << "Invalid Pass" << QStringList()
                               << QString();
}

void TestScanResultDialog::verdicts()
{
    QFETCH(QString, language);
    QFETCH(QVariantMap, custom);
    QFETCH(QString, title);
    QFETCH(QStringList, labels);
    QFETCH(QString, action);
    _localization.setLocale(AppLocale(language));
    // Handles any events the locale change posted before the scan runs and the dialog is built.
    QCoreApplication::sendPostedEvents();
    // An empty custom map means the scan runs without a pass, which gives the not-found row.
    const PassValidationResult result = scan(custom.isEmpty() ? QString() : addPass(custom));
    ScanResultDialog *dialog = open(result);
    QVERIFY(labelTexts(dialog).contains(title));
    QStringList shown;
    // Only row labels carry the object name "rowLabel", so only they are collected, in order.
    for (const QLabel *label : dialog->findChildren<QLabel *>("rowLabel"))
        shown << label->text();
    QCOMPARE(shown, labels);
    // With no pass found there is neither an action button nor a member button, only a placeholder
    // text.
    if (action.isEmpty()) {
        QVERIFY(!dialog->actionButton());
        QVERIFY(!dialog->memberButton());
        QVERIFY(labelTexts(dialog).contains("No additional details"));
    } else {
        QVERIFY(dialog->actionButton());
        QCOMPARE(dialog->actionButton()->text(), action);
        QVERIFY(dialog->memberButton());
        QCOMPARE(dialog->memberButton()->text(), language == "hr" ? "Član" : "Member");
    }
    // No fault is armed in this test, so every scan is recorded.
    QVERIFY(!labelTexts(dialog).contains("This scan was not recorded"));
    dialog->reject();
}

void TestScanResultDialog::arrivals_data()
{
    QTest::addColumn<QString>("used");
    QTest::addColumn<QString>("max");
    QTest::addColumn<int>("passApiStatus"); // 0: served normally
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("hint"); // empty: none
    QTest::addColumn<bool>("warning");

    // The dialog first shows the stored count, then the background count's result. Here 7 of 10
    // becomes 8 of 10, which already shows the near-limit hint.
    QTest::newRow("7 of 10 becomes 8: near") << "7"
                                             << "10" << 0 << "8 / 10"
                                             << "Near arrival limit" << false;
    QTest::newRow("9 of 10 becomes 10: reached") << "9"
                                                 << "10" << 0 << "10 / 10"
                                                 << "Arrival limit reached" << false;
    // At 10 of 10 the count adds nothing, and the limit-reached hint is shown.
    QTest::newRow("full: nothing counted") << "10"
                                           << "10" << 0 << "10 / 10"
                                           << "Arrival limit reached" << false;
    // The count failed: the stored value stands, with a warning.
    QTest::newRow("count refused") << "7"
                                   << "10" << 503 << "7 / 10"
                                   << "" << true;
    QTest::newRow("count refused near") << "8"
                                        << "10" << 503 << "8 / 10"
                                        << "Near arrival limit" << true;
    // A stored maximum near the largest count: the comparison must not overflow.
    const QString huge = "9223372036854775807";
    // With 1 used against the largest maximum, the count gives 2 and no hint appears.
    QTest::newRow("largest maximum, few used") << "1" << huge << 0 << "2 / " + huge << "" << false;
    QTest::newRow("largest maximum, near")
        << "8000000000000000000" << huge << 0 << "8000000000000000001 / " + huge
        << "Near arrival limit" << false;
    // When used equals the largest maximum, nothing is added and the shown text stays "max / max".
    QTest::newRow("largest maximum, reached")
        << huge << huge << 0 << huge + " / " + huge << "Arrival limit reached" << false;
}

void TestScanResultDialog::arrivals()
{
    QFETCH(QString, used);
    QFETCH(QString, max);
    QFETCH(int, passApiStatus);
    QFETCH(QString, after);
    QFETCH(QString, hint);
    QFETCH(bool, warning);
    const QString passId = addPass(
        {{"validUntil", kMonth}, {"membershipArrivals", used}, {"membershipMaxArrivals", max}});
    // Arms a single 503 answer on /api/pass, so the background count is refused once.
    if (passApiStatus)
        QVERIFY(arm(Json{
            {"passApiStatus", {{"path", "/api/pass"}, {"status", passApiStatus}, {"count", 1}}}}));
    const PassValidationResult result = scan(passId);
    ScanResultDialog *dialog = open(result);
    // The stored count is shown before the background count answers.
    const QString before = used + " / " + max;
    QVERIFY(labelTexts(dialog->rowsBox()).contains(before));
    // The spinner is checked only when the validator started a count.
    if (result.arrivalCounted)
        QVERIFY(dialog->isUpdatingArrivals());
    QTRY_VERIFY(!dialog->isUpdatingArrivals());
    const QStringList texts = labelTexts(dialog->rowsBox());
    QVERIFY2(texts.contains(after), qPrintable(texts.join('|')));
    // Each hint is shown exactly when the row names it; an empty hint means neither is shown.
    for (const QString &h : {QString("Near arrival limit"), QString("Arrival limit reached")})
        QCOMPARE(texts.contains(h), h == hint);
    QCOMPARE(texts.contains("Arrival not counted"), warning);
    QCOMPARE(dialog->arrivalsNotCounted(), warning);
    // What the renew dialog would get follows what is shown.
    const QVariantMap custom = dialog->_renewPassMap().value("customFields").toMap();
    // Rebuilds "used / max" from the map that would be handed to the renew dialog.
    QCOMPARE(custom.value("membershipArrivals").toString() + " / " +
                 custom.value("membershipMaxArrivals").toString(),
             after);
    dialog->reject();
}

// The count hangs at a service that takes the connection and never answers: it ends at the
// pass calls' time limit, the spinner with it, and the stored count stands with the warning.
void TestScanResultDialog::arrivalsWhenThePassServiceNeverAnswers()
{
    SilentPassService silent;
    QVERIFY(silent.isListening());
    // The current address is kept so the guard can restore it.
    const QByteArray served = qgetenv("KIVORA_PASS_SITE_BASE_ADDRESS");
    qputenv("KIVORA_PASS_SITE_BASE_ADDRESS", silent.baseUrl().toUtf8());
    // Cuts the pass calls' time limit to one second so the hang ends quickly.
    qputenv("KIVORA_PASS_API_TIME_LIMIT_MS", "1000");
    // Restores the environment on every exit from the test, including failed checks.
    auto restore = qScopeGuard([served] {
        qputenv("KIVORA_PASS_SITE_BASE_ADDRESS", served);
        qunsetenv("KIVORA_PASS_API_TIME_LIMIT_MS");
    });
    const QString passId = addPass(
        {{"validUntil", kMonth}, {"membershipArrivals", "3"}, {"membershipMaxArrivals", "10"}});
    ScanResultDialog *dialog = open(scan(passId));
    QVERIFY(dialog->isUpdatingArrivals());
    // The one-second limit ends the count; 15 seconds leaves room to spare.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isUpdatingArrivals(), 15000);
    const QStringList texts = labelTexts(dialog->rowsBox());
    QVERIFY2(texts.contains("3 / 10"), qPrintable(texts.join('|')));
    QVERIFY(texts.contains("Arrival not counted"));
    dialog->reject();
}

void TestScanResultDialog::scanNotRecorded()
{
    const QString passId = addPass({{"validUntil", kMonth}});
    // Refuses the next commit to scan_events, so the scan's event is never written.
    QVERIFY(arm(Json{{"denyCommits", {{"collection", "scan_events"}, {"count", 1}}}}));
    const PassValidationResult result = scan(passId);
    // The result reports the failed write, while the verdict stays valid.
    QVERIFY(result.scanEventError);
    ScanResultDialog *dialog = open(result);
    QVERIFY(labelTexts(dialog).contains("Pass Valid"));
    QVERIFY(labelTexts(dialog).contains("This scan was not recorded"));
    dialog->reject();
}

// What the dialog draws first is its final layout: a grab right after open(), before the event
// loop runs (the first paint comes from there), equals one taken after it settled, and the icon,
// the title and the rows already have their final geometry.
void TestScanResultDialog::firstFrame_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QVariantMap>("custom"); // empty: a payload no pass has

    const QVariantMap rows{
        {"validUntil", kMonth}, {"fullName", "Ana Kovač"}, {"mobile", "+1 555 123 4567"}};
    QTest::newRow("valid, rows") << "en" << rows;
    QTest::newRow("valid, rows, Croatian") << "hr" << rows;
    QTest::newRow("expired") << "en" << QVariantMap{{"validUntil", "2026-06-01"}};
    QTest::newRow("not found") << "en" << QVariantMap();
}

void TestScanResultDialog::firstFrame()
{
    QFETCH(QString, language);
    QFETCH(QVariantMap, custom);
    _localization.setLocale(AppLocale(language));
    QCoreApplication::sendPostedEvents();
    const PassValidationResult result = scan(custom.isEmpty() ? QString() : addPass(custom));
    ScanResultDialog *dialog = open(result);
    // Takes a snapshot of positions as strings in window coordinates. It covers the dialog, icon
    // labels (those with a pixmap), row labels and values, the 24-pixel title and the rows box.
    // "hidden" stands for a widget that is absent or invisible.
    const auto geometryOf = [dialog] {
        QStringList parts;
        const auto rectOf = [dialog](const QWidget *w) {
            if (!w || !w->isVisible())
                return QStringLiteral("hidden");
            // Mapping to the window means a move of any ancestor also shows up.
            const QRect r(w->mapTo(dialog->window(), QPoint(0, 0)), w->size());
            return QStringLiteral("%1,%2 %3x%4")
                .arg(r.x())
                .arg(r.y())
                .arg(r.width())
                .arg(r.height());
        };
        parts << "dialog " + rectOf(dialog);
        for (const QLabel *label : dialog->findChildren<QLabel *>()) {
            if (!label->pixmap().isNull() || label->objectName() == "rowLabel" ||
                label->objectName() == "rowValue" || label->font().pixelSize() == 24)
                parts << label->text() + " " + rectOf(label);
        }
        parts << "rows " + rectOf(dialog->rowsBox());
        return parts;
    };
    // Taken right after open(), before the event loop has run.
    const QStringList first = geometryOf();
    const QImage firstGrab = dialog->grab().toImage();
    // Gives any deferred layout or loading time to settle.
    QTest::qWait(300);
    const QStringList settled = geometryOf();
    QCOMPARE(first, settled);
    const QImage settledGrab = dialog->grab().toImage();
    // On a mismatch, both images are saved beside the test binary for inspection.
    if (firstGrab != settledGrab) {
        const QString dir = QCoreApplication::applicationDirPath();
        firstGrab.save(dir + "/scan-result-first-frame.png");
        settledGrab.save(dir + "/scan-result-settled.png");
        QFAIL("the first frame differs from the settled one (both saved next to the test)");
    }
    dialog->reject();
}

void TestScanResultDialog::employeeSession_data()
{
    QTest::addColumn<bool>("checkedIn");
    QTest::addColumn<bool>("queryFails");
    QTest::addColumn<QString>("action");
    QTest::newRow("checked out") << false << false << "Check In";
    QTest::newRow("checked in") << true << false << "Check Out";
    // The failing (refused) query counts as checked out; an unavailable store would be
    // answered from the store client's cache instead.
    QTest::newRow("session query failing") << true << true << "Check In";
}

void TestScanResultDialog::employeeSession()
{
    QFETCH(bool, checkedIn);
    QFETCH(bool, queryFails);
    QFETCH(QString, action);
    // The member name uses the number addPass is about to assign, which keeps it unique per pass.
    const QString member = "scan-employee-" + QString::number(_passes + 1);
    const QString passId =
        addPass({{"isEmployeePass", "true"}, {"fullName", "Iva Horvat"}}, member);
    // Opens a session for the member before the scan, so the member reads as checked in.
    if (checkedIn)
        awaitTask(EmployeeService().recordMemberEmployeeCheckin(nullptr, member));
    const PassValidationResult result = scan(passId);
    QVERIFY(result.isValid);
    // Armed after the scan so that only the dialog's session queries are refused, up to three of
    // them.
    if (queryFails)
        QVERIFY(arm(Json{{"denyQueries", {{"collection", "employee_sessions"}, {"count", 3}}}}));
    ScanResultDialog *dialog = open(result);
    QVERIFY(dialog->isEmployeeScan());
    // The session lookup runs after open(), and the action text is final only once it is done.
    QTRY_VERIFY(dialog->employeeCheckDone());
    QCOMPARE(dialog->actionButton()->text(), action);
    QCOMPARE(dialog->hasActiveEmployeeSession(), action == "Check Out");
    if (queryFails)
        QVERIFY(arm(Json{{"denyQueries", {{"collection", "employee_sessions"}, {"count", 0}}}}));
    dialog->reject();
}

void TestScanResultDialog::formats_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shownLabel");
    QTest::addColumn<QString>(
        "shownValue"); // "{D:yyyy-MM-dd}": that medium date; "{DT:...}" with time

    // Eleven digits give country code 1, with the last ten grouped as (555) 123-4567.
    QTest::newRow("mobile +1") << "Mobile"
                               << "+1 555 123 4567"
                               << "Phone Number"
                               << "+1 (555) 123-4567";
    // Twelve digits are grouped the same way from the end. The last ten, 5912345678, become (591)
    // 234-5678, and the two left over, 38, form the prefix.
    QTest::newRow("phone +385") << "phone"
                                << "+385 91 234 5678"
                                << "Phone Number"
                                << "+38 (591) 234-5678";
    // Ten digits with no plus sign only get the grouping.
    QTest::newRow("ten digits") << "Tel"
                                << "091 123 4567"
                                << "Phone Number"
                                << "(091) 123-4567";
    // Too few digits to group, so the value is shown as stored.
    QTest::newRow("short stays") << "Phone"
                                 << "12345"
                                 << "Phone Number"
                                 << "12345";
    // Values under birthday-like labels become medium dates. This applies whether the value is
    // dotted day-first, ISO, year-first with slashes and single digits, or carries a time.
    QTest::newRow("birthday dotted") << "birthday"
                                     << "15.03.1990"
                                     << "Date of Birth"
                                     << "{D:1990-03-15}";
    QTest::newRow("birthday ISO") << "Birthday"
                                  << "1990-03-15"
                                  << "Date of Birth"
                                  << "{D:1990-03-15}";
    QTest::newRow("dob year first slash") << "dob"
                                          << "1990/3/5"
                                          << "Date of Birth"
                                          << "{D:1990-03-05}";
    QTest::newRow("bday ISO time") << "Bday"
                                   << "1990-03-15T00:00:00"
                                   << "Date of Birth"
                                   << "{D:1990-03-15}";
    // An impossible day or month is shown as stored, not as a rolled-over date.
    QTest::newRow("birthday day 31 in February") << "birthday"
                                                 << "31.02.1990"
                                                 << "Date of Birth"
                                                 << "31.02.1990";
    QTest::newRow("birthday month 13") << "date of birth"
                                       << "15.13.1990"
                                       << "Date of Birth"
                                       << "15.13.1990";
    QTest::newRow("birthday words stay") << "birthday"
                                         << "spring"
                                         << "Date of Birth"
                                         << "spring";
    QTest::newRow("start date") << "start date"
                                << "2024-05-01"
                                << "Start Date"
                                << "{D:2024-05-01}";
    // With a time in the value, the time is shown as well.
    QTest::newRow("start date with time") << "start date"
                                          << "2024-05-01 10:30"
                                          << "Start Date"
                                          << "{DT:2024-05-01 10:30}";
    // "05/01/2024" is read month first, as 1 May. "15/03/2024" in the next row can only be read
    // day first.
    QTest::newRow("created US") << "created"
                                << "05/01/2024"
                                << "Created"
                                << "{D:2024-05-01}";
    QTest::newRow("valid from day first") << "VALID FROM"
                                          << "15/03/2024"
                                          << "Valid From"
                                          << "{D:2024-03-15}";
    // Text that is not a date stays as it is, even under a date-like label.
    QTest::newRow("remaining stays") << "valid"
                                     << "3 days remaining"
                                     << "Valid"
                                     << "3 days remaining";
    // Every email-like label is shown as the same label, and the value is unchanged.
    QTest::newRow("e-mail") << "e-mail"
                            << "ana@example.com"
                            << "Email Address"
                            << "ana@example.com";
    QTest::newRow("email") << "Work Email"
                           << "ana@example.com"
                           << "Email Address"
                           << "ana@example.com";
    // Other labels are title-cased word by word.
    QTest::newRow("words") << "shoe SIZE"
                           << "42"
                           << "Shoe Size"
                           << "42";
}

void TestScanResultDialog::formats()
{
    QFETCH(QString, label);
    QFETCH(QString, value);
    QFETCH(QString, shownLabel);
    QFETCH(QString, shownValue);
    // Placeholders are turned into the formatter's own output, so the expectation follows whatever
    // date format the formatter uses instead of a fixed text.
    if (shownValue.startsWith("{D:") || shownValue.startsWith("{DT:")) {
        const bool withTime = shownValue.startsWith("{DT:");
        // Strips "{D:" or "{DT:" and the closing brace: "{D:1990-03-15}" gives "1990-03-15".
        const QString text = shownValue.mid(withTime ? 4 : 3).chopped(1);
        const QDateTime moment =
            withTime ? QDateTime::fromString(text, "yyyy-MM-dd HH:mm")
                     : QDateTime(QDate::fromString(text, "yyyy-MM-dd"), QTime(0, 0));
        shownValue = withTime
                         ? DateFormatter::formatDateTime(moment.toMSecsSinceEpoch(), nullptr, true)
                         : DateFormatter::formatDateOnly(moment.toMSecsSinceEpoch(), nullptr);
    }
    // One detail goes in with no context, and exactly one must come out with its fieldKey kept.
    const QList<QVariantMap> shown = ScanDetailFormatter::_getFilteredDetails(
        {{{"label", label}, {"value", value}, {"fieldKey", "x"}}}, nullptr);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].value("label").toString(), shownLabel);
    QCOMPARE(shown[0].value("value").toString(), shownValue);
    QCOMPARE(shown[0].value("fieldKey").toString(), QString("x"));
}

void TestScanResultDialog::closing()
{
    // One scan result serves every opening below.
    const PassValidationResult result = scan(addPass({{"validUntil", kMonth}}));
    // Space on a focused button closes the dialog rather than pressing the button.
    for (const int key : {int(Qt::Key_Space), int(Qt::Key_Return)}) {
        _stateChanges.clear();
        QPointer<ScanResultDialog> dialog = open(result);
        // Focus goes to the action button, so the key is delivered to it.
        dialog->actionButton()->setFocus();
        QTest::keyClick(dialog->actionButton(), Qt::Key(key));
        QVERIFY(!dialog->isOpen());
        // The callback reports a single closing and nothing else.
        QCOMPARE(_stateChanges, QList<bool>{false});
        QVERIFY(toolkit::ContentDialog::openDialogs(_window.get()).isEmpty()); // no renew dialog
    }
    // A click outside closes it without the callback: the shell learns it from the route.
    _stateChanges.clear();
    QPointer<ScanResultDialog> dialog = open(result);
    // This point lies near the window's corner, outside the dialog.
    QTest::mouseClick(dialog->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(!dialog->isOpen());
    QVERIFY(_stateChanges.isEmpty());
}

void TestScanResultDialog::memberOpensTheMemberPage()
{
    // A /members page with a :memberId child, which is enough for the member button to navigate
    // to.
    std::vector<toolkit::Route> routes{
        toolkit::Route::page("/members", [](const toolkit::RouteState &) { return new QWidget(); },
                             {toolkit::Route::page(":memberId", [](const toolkit::RouteState &) {
                                 return new QWidget();
                             })})};
    toolkit::Router router(std::move(routes), "/members");
    auto *layout = new QVBoxLayout(_window.get());
    // The router's view is placed in the window, so the dialog opens over it.
    layout->addWidget(router.view());
    const PassValidationResult result = scan(addPass({{"validUntil", kMonth}}));
    QPointer<ScanResultDialog> dialog = open(result);
    QTest::mouseClick(dialog->memberButton(), Qt::LeftButton);
    // The member button closes the dialog, reporting false once.
    QVERIFY(!dialog || !dialog->isOpen());
    QCOMPARE(_stateChanges, QList<bool>{false});
    // Navigation may happen after the dialog closes, hence the wait.
    QTRY_COMPARE(router.location(), "/members/" + *result.memberId);
}

void TestScanResultDialog::renewInTheStore()
{
    const QString passId = addPass({{"validUntil", "2026-06-01"}});
    QPointer<ScanResultDialog> dialog = open(scan(passId));
    // The stored date "2026-06-01" reaches the renew dialog as midnight in full date-time form.
    QCOMPARE(dialog->_renewPassMap().value("customFields").toMap().value("validUntil").toString(),
             QString("2026-06-01T00:00:00.000"));
    QTest::mouseClick(dialog->actionButton(), Qt::LeftButton);
    // The renew dialog opens on top of the scan dialog.
    QTRY_VERIFY(toolkit::ContentDialog::topDialog(_window.get()) != dialog.data());
    auto *renew = qobject_cast<RenewPassDialog *>(toolkit::ContentDialog::topDialog(_window.get()));
    QVERIFY(renew);
    QTRY_VERIFY(renew->renewButton()->isEnabled());
    QTest::mouseClick(renew->renewButton(), Qt::LeftButton);
    // A successful renewal closes the scan dialog as well.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog || !dialog->isOpen(), 10000);
    QCOMPARE(_stateChanges, QList<bool>{false});
    // The single renewal produces two bars with the same success text.
    QCOMPARE(barMessages().count("Success: Pass renewed successfully"), 2);
    // The new expiry is one month from kToday, at midnight.
    QCOMPARE(_desk.data("passes/" + passId).value("customFields").toMap().value("validUntil"),
             QVariant("2026-07-15T00:00:00.000"));
}

void TestScanResultDialog::unfreezeInTheStore()
{
    const QString passId = addPass({{"validUntil", kMonth}, {"validFrom", "2026-06-20"}});
    QPointer<ScanResultDialog> dialog = open(scan(passId));
    QVERIFY(dialog->_isPassFrozen());
    // Cancel first: nothing changes.
    QTest::mouseClick(dialog->actionButton(), Qt::LeftButton);
    // Unfreezing asks for confirmation in a dialog on top.
    toolkit::ContentDialog *confirm = toolkit::ContentDialog::topDialog(_window.get());
    QVERIFY(confirm && confirm != dialog.data());
    QTest::mouseClick(buttonNamed(confirm, "Cancel"), Qt::LeftButton);
    QTest::qWait(50);
    // Cancelling leaves the scan dialog open and idle.
    QVERIFY(dialog->isOpen() && !dialog->isProcessing());
    QTest::mouseClick(dialog->actionButton(), Qt::LeftButton);
    confirm = toolkit::ContentDialog::topDialog(_window.get());
    // This time the confirmation is accepted.
    QTest::mouseClick(buttonNamed(confirm, "Unfreeze"), Qt::LeftButton);
    // Either the busy state is seen, or the dialog has already closed.
    QTRY_VERIFY(dialog->isProcessing() || !dialog->isOpen());
    QTRY_VERIFY_WITH_TIMEOUT(!dialog || !dialog->isOpen(), 10000);
    QCOMPARE(_stateChanges, QList<bool>{false});
    QVERIFY(barMessages().contains("Success: Pass unfrozen successfully"));
    const QVariantMap custom = _desk.data("passes/" + passId).value("customFields").toMap();
    // Unfreezing on 15 June, five days before the frozen start of 20 June, moves validFrom to
    // today. validUntil moves five days earlier, from 15 July to 10 July.
    QCOMPARE(custom.value("validFrom").toString(), QString("2026-06-15"));
    QCOMPARE(custom.value("validUntil").toString(), QString("2026-07-10"));
}

void TestScanResultDialog::checkInInTheStore()
{
    const QString member = "scan-checkin-" + QString::number(_passes + 1);
    ScanResultDialog *dialog = open(scan(addPass({{"isEmployeePass", "true"}}, member)));
    QTRY_VERIFY(dialog->employeeCheckDone());
    QCOMPARE(dialog->actionButton()->text(), QString("Check In"));
    QTest::mouseClick(dialog->actionButton(), Qt::LeftButton);
    // The click sets the busy state at once.
    QVERIFY(dialog->isEmployeeProcessing());
    QVERIFY(dialog->actionButton()->isBusy());
    QVERIFY(!dialog->actionButton()->isEnabled());
    QTRY_VERIFY(!dialog->isEmployeeProcessing());
    // Checking in keeps the dialog open and turns the action into Check Out.
    QVERIFY(dialog->isOpen());
    QCOMPARE(dialog->actionButton()->text(), QString("Check Out"));
    QVERIFY(barMessages().contains("Employee Check-in: Successfully checked in as employee"));
    const QList<QVariantMap> sessions = sessionsOf(member);
    QCOMPARE(sessions.size(), 1);
    QVERIFY(isOpenSession(sessions[0]));
    // The state callback is not called; the dialog stays shown.
    QVERIFY(_stateChanges.isEmpty());
    dialog->reject();
}

void TestScanResultDialog::checkOut_data()
{
    QTest::addColumn<QString>("answer"); // "cancel", "true", "false"
    QTest::newRow("cancel") << "cancel";
    QTest::newRow("all tasks") << "true";
    QTest::newRow("not all tasks") << "false";
}

void TestScanResultDialog::checkOut()
{
    QFETCH(QString, answer);
    // The answer goes into the member name, so each row has a member of its own.
    const QString member = "scan-checkout-" + answer + QString::number(_passes + 1);
    const QString passId =
        addPass({{"isEmployeePass", "true"}, {"fullName", "Iva Horvat"}}, member);
    // Seeds an open session, so the action offered is Check Out.
    awaitTask(EmployeeService().recordMemberEmployeeCheckin(nullptr, member));
    ScanResultDialog *dialog = open(scan(passId));
    QTRY_VERIFY(dialog->employeeCheckDone());
    QCOMPARE(dialog->actionButton()->text(), QString("Check Out"));
    QTest::mouseClick(dialog->actionButton(), Qt::LeftButton);
    auto *confirm =
        qobject_cast<EmployeeCheckoutDialog *>(toolkit::ContentDialog::topDialog(_window.get()));
    QVERIFY(confirm);
    QCOMPARE(confirm->employeeName(), QString("Iva Horvat"));
    // The confirmation reports itself as not dismissible.
    QVERIFY(!confirm->isDismissible());
    if (answer == "cancel") {
        QTest::mouseClick(confirm->cancelButton(), Qt::LeftButton);
        // Leaves time for any work a cancel might start; none must follow.
        QTest::qWait(100);
        QVERIFY(!dialog->isEmployeeProcessing());
        QVERIFY(barMessages().isEmpty());
        // The session opened above is still open.
        QVERIFY(isOpenSession(sessionsOf(member).value(0)));
        dialog->reject();
        return;
    }
    if (answer == "true")
        confirm->tasksBox()->click();
    QTest::mouseClick(confirm->checkOutButton(), Qt::LeftButton);
    // Both the busy state and the active session end when the check-out completes.
    QTRY_VERIFY(!dialog->isEmployeeProcessing() && !dialog->hasActiveEmployeeSession());
    QCOMPARE(dialog->actionButton()->text(), QString("Check In"));
    // Exactly one bar follows the check-out.
    QTRY_COMPARE(barMessages().size(), 1);
    QCOMPARE(barMessages()[0],
             answer == "true"
                 ? QString("Employee Check-out: Successfully checked out with "
                           "all tasks completed")
                 : QString("Employee Check-out: Successfully checked out as employee"));
    const QVariantMap session = sessionsOf(member).value(0);
    QVERIFY(!isOpenSession(session));
    // The stored flag follows the box.
    QCOMPARE(session.value("allTasksCompleted"), QVariant(answer == "true"));
    dialog->reject();
}

void TestScanResultDialog::closedDuringCheckIn()
{
    const QString member = "scan-closed-" + QString::number(_passes + 1);
    QPointer<ScanResultDialog> dialog = open(scan(addPass({{"isEmployeePass", "true"}}, member)));
    QTRY_VERIFY(dialog->employeeCheckDone());
    QTest::mouseClick(dialog->actionButton(), Qt::LeftButton);
    QVERIFY(dialog->isEmployeeProcessing());
    // Closes the dialog while the check-in is still running.
    dialog->reject();
    // The QPointer turns null once the dialog has been deleted.
    QTRY_VERIFY(!dialog);
    // The check-in itself goes on; its answer shows nothing.
    QTRY_COMPARE(sessionsOf(member).size(), 1);
    // Gives a late answer time to show anything it would.
    QTest::qWait(100);
    QVERIFY(barMessages().isEmpty());
    QVERIFY(_stateChanges.isEmpty());
}

// A refused check-in: the error bar with the failure's text, the dialog stays and may retry.
void TestScanResultDialog::checkInFailure()
{
    const QString member = "scan-refused-" + QString::number(_passes + 1);
    ScanResultDialog *dialog = open(scan(addPass({{"isEmployeePass", "true"}}, member)));
    QTRY_VERIFY(dialog->employeeCheckDone());
    // Armed after the session lookup, so only the check-in's write is refused.
    QVERIFY(arm(Json{{"denyCommits", {{"collection", "employee_sessions"}, {"count", 1}}}}));
    QTest::mouseClick(dialog->actionButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isEmployeeProcessing(), 10000);
    QVERIFY(dialog->isOpen());
    QCOMPARE(dialog->actionButton()->text(), QString("Check In"));
    QVERIFY(dialog->actionButton()->isEnabled());
    QCOMPARE(barMessages().size(), 1);
    // The message begins with a fixed text, followed by the failure's own text.
    QVERIFY2(barMessages()[0].startsWith("Error: Failed to check in: "),
             qPrintable(barMessages()[0]));
    // The refused write leaves no session behind.
    QVERIFY(sessionsOf(member).isEmpty());
    dialog->reject();
}

QTEST_MAIN(TestScanResultDialog)
#include "test_scan_result_dialog.moc"
