// The renew dialog against the real local backend, with a fixed clock (Europe/Zagreb): the
// current expiry read from the pass map, the plans loaded from the store, each renewal's custom
// fields as the pass service stores them (enrolment values kept), the employee renewal without
// a top-level "validUntil", the busy state, and the failure text in both languages.

#include "seeded_desk.h"

#include "l10n/localization_provider.h"
#include "platform/auth/auth.h"
#include "screens/members/dialogs/renew_pass_dialog.h"
#include "services/pass_api_account.h"
#include "toolkit/button.h"
#include "toolkit/combo_box.h"
#include "toolkit/info_bar_host.h"
#include "utils/date_formatter.h"

#include <QJsonDocument>
#include <QJsonObject>

using test_support::awaitTask;

namespace {

// Builds a local-time moment in the zone the process runs in, with hours and minutes defaulting to
// midnight. at(2025, 5, 10) is the start of 10 May, the form the expiry readings and default dates
// are compared in.
QDateTime at(int y, int m, int d, int h = 0, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
}

// The fixed "now" every test starts from: 12 March 2025 at 10:00. One calendar month ahead of it
// is the 2025-04-12 midnight the renewal rows expect.
const QDateTime kNow = at(2025, 3, 12, 10, 0);

// The request bodies the pass client logs ("API request body: " and the JSON), while installed.
QStringList g_bodies;
// Holds the handler that was active when recordBodies was installed. It must be set before
// installation, because recordBodies forwards every message to it unconditionally.
QtMessageHandler g_previousHandler = nullptr;

// Keeps the text after the prefix of each logged request body. Every message, recorded or not, is
// still passed on to the previous handler, so the usual test output is unchanged.
void recordBodies(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QString prefix = QStringLiteral("API request body: ");
    if (message.startsWith(prefix))
        g_bodies << message.mid(prefix.size());
    g_previousHandler(type, context, message);
}

} // namespace

// Qt Test runs the private slots in declaration order, calling init() before and cleanup() after
// each one. Each _data slot supplies the rows for the test of the same name.
class TestRenewPassDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void expiryReadings_data();
    void expiryReadings();
    void defaultDate_data();
    void defaultDate();
    void plansFromStore();
    void renewal_data();
    void renewal();
    void failures_data();
    void failures();
    void renewalOnAClockChangeDay();

private:
    QString passWith(const QVariantMap &custom);
    RenewPassDialog *openDialog(const QVariantMap &pass, PassApiAccount *account);
    toolkit::InfoBar *lastBar() const;

    // The local backend shared by every test in the run. It is started once in initTestCase, and
    // the passes seeded into it accumulate over the run.
    SeededDesk _desk;
    // Holds the app language. init() resets it to English, and failures() switches it per row.
    LocalizationProvider _localization;
    // The window each dialog opens in, and the one whose info bar host lastBar() reads. It is
    // rebuilt for every test, so bars from one test are not seen in the next.
    std::unique_ptr<QWidget> _window;
    // An account carrying the desk's valid pass API key. failures() builds its own account with a
    // different key instead.
    std::unique_ptr<FixedAccount> _account;
    // Counts how many times the success callback given to a dialog has run; reset to zero in
    // init().
    int _renewed = 0;
    // Counter for member names. It is never reset, so every pass created during the run gets a
    // name of its own.
    int _members = 0;
};

void TestRenewPassDialog::initTestCase()
{
    // Receives the reason if the desk fails to start; QVERIFY2 prints it.
    QString why;
    QVERIFY2(_desk.start(&why), qPrintable(why));
    // Auth is initialised and a signed-in user is required before any dialog talks to the store.
    awaitTask(platform::Auth::instance()->initialize());
    QVERIFY(platform::Auth::instance()->currentUser());
    _account = std::make_unique<FixedAccount>(_desk.passApiKey());
}

void TestRenewPassDialog::init()
{
    // Each test starts at kNow. defaultDate and renewalOnAClockChangeDay replace this clock, and
    // cleanup() resets it again.
    DateFormatter::setClock([] { return kNow; });
    _localization.setLocale(AppLocale(QStringLiteral("en")));
    _window = std::make_unique<QWidget>();
    _window->resize(800, 900);
    _window->show();
    // Dialogs open into this window, so it must be exposed before any test clicks.
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    _renewed = 0;
}

void TestRenewPassDialog::cleanup()
{
    _window.reset();
    // Replaces the fixed clock with an empty function.
    DateFormatter::setClock({});
}

QString TestRenewPassDialog::passWith(const QVariantMap &custom)
{
    // The first call seeds "renew_member_1", the next "renew_member_2", and so on. Callers check
    // the returned id is non-empty before using it.
    return _desk.passWith(QStringLiteral("renew_member_%1").arg(++_members), custom);
}

RenewPassDialog *TestRenewPassDialog::openDialog(const QVariantMap &pass, PassApiAccount *account)
{
    // No parent is passed to the constructor. The callback counts successful renewals, which is
    // how the tests see whether the caller was told.
    auto *dialog = new RenewPassDialog(
        pass, [this] { ++_renewed; }, account);
    dialog->open(_window.get());
    return dialog;
}

toolkit::InfoBar *TestRenewPassDialog::lastBar() const
{
    toolkit::InfoBarHost *host = toolkit::InfoBarHost::find(_window.get());
    // The newest bar is the last in the host's list. Returns null when the window has no host yet
    // or no bar has been shown.
    return host && !host->bars().isEmpty() ? host->bars().last() : nullptr;
}

void TestRenewPassDialog::expiryReadings_data()
{
    QTest::addColumn<QVariantMap>("pass");
    QTest::addColumn<QDateTime>("expiry"); // invalid: none

    // Wraps a value as the pass's customFields.validUntil, the first place the expiry is read
    // from.
    const auto custom = [](const QVariant &v) {
        return QVariantMap{{"customFields", QVariantMap{{"validUntil", v}}}};
    };
    QTest::newRow("date text") << custom("2025-05-10") << at(2025, 5, 10);
    QTest::newRow("local date-time late in the day")
        << custom("2025-05-10T23:30:00.000") << at(2025, 5, 10);
    // A UTC time keeps its UTC date (01:30 on 11 May in Zagreb).
    QTest::newRow("UTC date-time") << custom("2025-05-10T23:30:00.000Z") << at(2025, 5, 10);
    // The milliseconds for 23:30 local time are read back as the local date, 10 May, with the time
    // of day dropped.
    QTest::newRow("integer milliseconds, local date")
        << custom(qlonglong(at(2025, 5, 10, 23, 30).toMSecsSinceEpoch())) << at(2025, 5, 10);
    // "-" marks an unlimited pass and reads as no expiry. The same holds for unparseable text and
    // for a value that is neither text nor a number.
    QTest::newRow("unlimited") << custom("-") << QDateTime();
    QTest::newRow("junk text") << custom("soon") << QDateTime();
    QTest::newRow("junk type") << custom(true) << QDateTime();
    // A null custom value falls through to templateFields, as a missing one does in the next row.
    // The time of day is dropped in both cases.
    QTest::newRow("null: template fields")
        << QVariantMap{{"customFields", QVariantMap{{"validUntil", QVariant()}}},
                       {"templateFields", QVariantMap{{"validUntil", "2025-06-01"}}}}
        << at(2025, 6, 1);
    QTest::newRow("missing: template fields")
        << QVariantMap{{"templateFields", QVariantMap{{"validUntil", "2025-06-01T08:00"}}}}
        << at(2025, 6, 1);
    QTest::newRow("none anywhere") << QVariantMap{{"id", "x"}} << QDateTime();
}

void TestRenewPassDialog::expiryReadings()
{
    QFETCH(QVariantMap, pass);
    QFETCH(QDateTime, expiry);
    // The static reader is called directly, with no dialog open.
    const std::optional<QDateTime> read = RenewPassDialog::_extractCurrentExpiryDate(pass);
    // An invalid expected QDateTime stands for "no expiry", so has_value must match its validity.
    QCOMPARE(read.has_value(), expiry.isValid());
    if (read)
        QCOMPARE(*read, expiry);
}

void TestRenewPassDialog::defaultDate_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("expected");
    // One calendar month from 31 January rolls past the shorter February rather than clamping. In
    // 2025 February has 28 days, so the date lands 3 days into March. In 2024 it has 29, so it
    // lands on 2 March. The 17:00 time of day is dropped.
    QTest::newRow("31 January, common year") << at(2025, 1, 31, 17) << at(2025, 3, 3);
    QTest::newRow("31 January, leap year") << at(2024, 1, 31, 17) << at(2024, 3, 2);
}

// Without a plan the dialog renews by the default: one calendar month from today, at midnight.
void TestRenewPassDialog::defaultDate()
{
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, expected);
    // Overrides init()'s clock for this row. The lambda captures the row's moment by copy.
    DateFormatter::setClock([now] { return now; });
    RenewPassDialog *dialog = openDialog({{"id", "p"}}, _account.get());
    // Before any plan loads, the dialog already holds the "oneMonth" choice, so the date is
    // correct straight after open().
    QCOMPARE(dialog->selectedDuration(), std::optional<QString>(QStringLiteral("oneMonth")));
    QCOMPARE(dialog->selectedExpirationDate(), std::optional(expected));
    // The selector reports the same "oneMonth" date; the button may renew.
    QTest::qWait(50);
    QCOMPARE(dialog->selectedExpirationDate(), std::optional(expected));
    QVERIFY(dialog->renewButton()->isEnabled());
    dialog->reject();
}

void TestRenewPassDialog::plansFromStore()
{
    // Nothing has been selected, so the dialog starts on its default.
    RenewPassDialog *dialog = openDialog({{"id", "p"}}, _account.get());
    DynamicExpirationSelector *selector = dialog->selector();
    // Plan loading starts as the dialog opens, so the flag is already set before the event loop
    // runs.
    QVERIFY(selector->isLoadingPlans());
    QTRY_VERIFY(!selector->isLoadingPlans());
    QStringList names;
    for (const MembershipPlan &plan : selector->membershipPlans())
        names << plan.name();
    // The names are sorted because the order in which plans arrive is not what this test checks.
    names.sort();
    QCOMPARE(names, (QStringList{"10 visits", "Employee", "Monthly"}));
    // The combo box holds one entry per loaded plan.
    QCOMPARE(selector->planBox()->count(), 3);
    dialog->reject();
}

void TestRenewPassDialog::renewal_data()
{
    QTest::addColumn<QString>("planName"); // empty: no plan chosen
    QTest::addColumn<QVariantMap>("before");
    QTest::addColumn<QVariantMap>("after");
    QTest::addColumn<QString>("topLevelValidUntil"); // empty: none sent

    // The stored custom fields for the renewal rows that start from a monthly pass. Its expiry is
    // 31 March, yet each renewal counts from today: a month from 12 March gives the 12 April
    // below.
    const QVariantMap before{{"shoeSize", "42"},          {"membershipType", "Monthly"},
                             {"membershipArrivals", "3"}, {"membershipMaxArrivals", "-"},
                             {"isEmployeePass", "false"}, {"validUntil", "2025-03-31"}};
    const QString month = QStringLiteral("2025-04-12T00:00:00.000");
    // Renewing without a plan clears the plan keys the pass had. membershipType is sent as JSON
    // null, and both arrival counts become "-".
    QTest::newRow("no plan, pass had one")
        << QString() << before << QVariantMap{{"shoeSize", "42"},
                                              {"membershipType", QVariant::fromValue(nullptr)},
                                              {"membershipArrivals", "-"},
                                              {"membershipMaxArrivals", "-"},
                                              {"isEmployeePass", "false"},
                                              {"validUntil", month}}
        << month;
    // A pass that had no plan keeps the keys it had, including an arrival count of "3". It also
    // gains isEmployeePass and validUntil.
    QTest::newRow("no plan, pass without one")
        << QString() << QVariantMap{{"shoeSize", "42"}, {"membershipArrivals", "3"}}
        << QVariantMap{{"shoeSize", "42"},
                       {"membershipArrivals", "3"},
                       {"isEmployeePass", "false"},
                       {"validUntil", month}}
        << month;
    QTest::newRow("time plan") << QStringLiteral("Monthly") << before
                               << QVariantMap{{"shoeSize", "42"},
                                              {"membershipType", "Monthly"},
                                              {"membershipArrivals", "-"},
                                              {"membershipMaxArrivals", "-"},
                                              {"isEmployeePass", "false"},
                                              {"validUntil", month}}
                               << month;
    // The "10 visits" plan renews to three months from 12 March and resets the count to 0 of 10.
    const QString threeMonths = QStringLiteral("2025-06-12T00:00:00.000");
    QTest::newRow("quantity plan")
        << QStringLiteral("10 visits") << before
        << QVariantMap{{"shoeSize", "42"},          {"membershipType", "10 visits"},
                       {"membershipArrivals", "0"}, {"membershipMaxArrivals", "10"},
                       {"isEmployeePass", "false"}, {"validUntil", threeMonths}}
        << threeMonths;
    // The employee plan sets validUntil to "-" and isEmployeePass to "true" in the custom fields.
    // The request body then carries no top-level validUntil.
    QTest::newRow("employee plan: no top-level validUntil")
        << QStringLiteral("Employee") << before
        << QVariantMap{{"shoeSize", "42"},          {"membershipType", "Employee"},
                       {"membershipArrivals", "-"}, {"membershipMaxArrivals", "-"},
                       {"isEmployeePass", "true"},  {"validUntil", "-"}}
        << QString();
}

void TestRenewPassDialog::renewal()
{
    QFETCH(QString, planName);
    QFETCH(QVariantMap, before);
    QFETCH(QVariantMap, after);
    QFETCH(QString, topLevelValidUntil);

    // The store holds the full before map, shoeSize included.
    const QString id = passWith(before);
    QVERIFY(!id.isEmpty());
    // The map a caller gives need not hold the enrolment values: the stored ones are kept.
    QVariantMap shown = before;
    // The dialog never sees shoeSize, yet every after map still holds "42", so the stored value is
    // the one sent.
    shown.remove(QStringLiteral("shoeSize"));
    QPointer<RenewPassDialog> dialog =
        openDialog({{"id", id}, {"customFields", shown}}, _account.get());
    // A plan can only be picked from the box once the plans have loaded.
    QTRY_VERIFY(!dialog->selector()->isLoadingPlans());
    if (!planName.isEmpty()) {
        toolkit::ComboBox *box = dialog->selector()->planBox();
        // Matched by prefix, so the entry only needs to begin with the plan's name.
        const int index = box->findText(planName, Qt::MatchStartsWith);
        QVERIFY(index >= 0);
        box->setCurrentIndex(index);
        // The index is set and activated is emitted, the same signal a user's pick would give.
        Q_EMIT box->activated(index);
        // Waits until the selector reports a plan-based duration, whose key starts with
        // "membership_".
        QTRY_VERIFY(dialog->selectedDuration().value_or(QString()).startsWith("membership_"));
    }
    QTest::qWait(50); // the reported date is stored a frame later

    // Only the request made by this click should be recorded.
    g_bodies.clear();
    // The recording handler is installed only around the click, and the earlier handler is put
    // back once the renewal ends.
    g_previousHandler = qInstallMessageHandler(recordBodies);
    QTest::mouseClick(dialog->renewButton(), Qt::LeftButton);
    // The click sets the busy state synchronously, before the request answers.
    QVERIFY(dialog->isRenewing());
    QVERIFY(!dialog->cancelButton()->isEnabled());
    QVERIFY(dialog->renewButton()->isBusy());
    QVERIFY(!dialog->isDismissible());
    // A click outside or Escape while busy would drop the success and the caller's reload.
    QTest::mouseClick(dialog->parentWidget(), Qt::LeftButton, {}, QPoint(3, 3));
    QTest::keyClick(dialog, Qt::Key_Escape);
    // Both attempts are ignored while the renewal is in progress.
    QVERIFY(dialog && dialog->isOpen());
    // The success callback runs once the request finishes.
    QTRY_COMPARE(_renewed, 1);
    qInstallMessageHandler(g_previousHandler);
    // After success the dialog closes and may be deleted, which the QPointer reports as null.
    QVERIFY(!dialog || !dialog->isOpen());

    // The service is sent the stored fields with the plan's keys laid over them, whatever it
    // does with the keys it is not sent.
    QCOMPARE(g_bodies.size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(g_bodies.first().toUtf8()).object();
    QCOMPARE(body.value("customFields").toObject().toVariantMap(), after);
    // A missing key reads as an empty string here, so the contains check below is what tells an
    // absent key from an empty one.
    QCOMPARE(body.value("validUntil").toString(), topLevelValidUntil);
    QCOMPARE(body.contains("validUntil"), !topLevelValidUntil.isEmpty());
    toolkit::InfoBar *bar = lastBar();
    QVERIFY(bar);
    QCOMPARE(bar->severity(), toolkit::InfoSeverity::Success);
    QCOMPARE(bar->title(), QStringLiteral("Success"));
    QCOMPARE(bar->message(), QStringLiteral("Pass renewed successfully"));

    // The stored pass matches the request body field for field.
    const QVariantMap stored = _desk.data("passes/" + id);
    QCOMPARE(stored.value("customFields").toMap(), after);
    QCOMPARE(stored.value("validUntil").toString(), topLevelValidUntil);
    QCOMPARE(stored.contains("validUntil"), !topLevelValidUntil.isEmpty());
}

// In America/Santiago the clock goes from 23:59:59 on 6 September 2025 to 01:00 on the 7th: the
// default month from 7 August ends on a day without a midnight, which starts at 01:00. Run in
// that zone by its own CTest entry; elsewhere there is nothing to see.
void TestRenewPassDialog::renewalOnAClockChangeDay()
{
    const QDate changeDay(2025, 9, 7);
    // A local midnight that does not exist gives an invalid QDateTime, so a valid one means this
    // zone has no gap on that day.
    if (QDateTime(changeDay, QTime(0, 0), Qt::LocalTime).isValid())
        QSKIP("this zone has a midnight on 7 September 2025 (run with TZ=America/Santiago)");
    // 7 August plus one month is 7 September, whose day starts at 01:00 in that zone.
    DateFormatter::setClock([] { return at(2025, 8, 7, 10); });
    const QString id = passWith({{"membershipArrivals", "3"}});
    QVERIFY(!id.isEmpty());
    QPointer<RenewPassDialog> dialog = openDialog({{"id", id}}, _account.get());
    QTRY_VERIFY(!dialog->selector()->isLoadingPlans());
    // The expected date is the first moment of that day, 01:00, not a midnight.
    const QDateTime expected(changeDay, QTime(1, 0), Qt::LocalTime);
    QCOMPARE(dialog->selectedExpirationDate(), std::optional(expected));
    QTest::qWait(50); // the reported date is stored a frame later
    QVERIFY(dialog->renewButton()->isEnabled());

    g_bodies.clear();
    g_previousHandler = qInstallMessageHandler(recordBodies);
    QTest::mouseClick(dialog->renewButton(), Qt::LeftButton);
    QTRY_COMPARE(_renewed, 1);
    qInstallMessageHandler(g_previousHandler);
    QCOMPARE(g_bodies.size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(g_bodies.first().toUtf8()).object();
    // The date is sent as local wall time with no offset. It appears identically in the body's top
    // level, in its custom fields and in the stored pass.
    const QString sent = QStringLiteral("2025-09-07T01:00:00.000");
    QCOMPARE(body.value("validUntil").toString(), sent);
    QCOMPARE(body.value("customFields").toObject().value("validUntil").toString(), sent);
    QCOMPARE(_desk.data("passes/" + id).value("validUntil").toString(), sent);
}

void TestRenewPassDialog::failures_data()
{
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<bool>("withId");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");

    // Only the title and the message prefix are translated; the exception text that follows stays
    // in English in both languages.
    QTest::newRow("refused, English") << QByteArray("en") << true << "Error"
                                      << "Failed to renew pass: Exception: Failed to renew pass";
    QTest::newRow("refused, Croatian")
        << QByteArray("hr") << true << "Greška"
        << "Neuspjelo obnavljanje propusnice: Exception: Failed to renew pass";
    // Without an id in the pass map, the failure text names the missing id instead.
    QTest::newRow("no pass id") << QByteArray("en") << false << "Error"
                                << "Failed to renew pass: Exception: Pass ID is missing";
}

void TestRenewPassDialog::failures()
{
    QFETCH(QByteArray, language);
    QFETCH(bool, withId);
    QFETCH(QString, title);
    QFETCH(QString, message);

    _localization.setLocale(AppLocale(QString::fromLatin1(language)));
    const QVariantMap custom{{"shoeSize", "42"}, {"validUntil", "2025-03-31"}};
    // The pass exists in the store even for the no-id row, so the final check still finds its
    // fields unchanged.
    const QString id = passWith(custom);
    // The backend does not accept this key, so the renewal is refused.
    FixedAccount wrongKey(QStringLiteral("kv_wrong"));
    QVariantMap pass{{"customFields", custom}};
    if (withId)
        pass.insert(QStringLiteral("id"), id);
    // The dialog is given this stack-allocated account, and it is rejected before the account goes
    // out of scope.
    RenewPassDialog *dialog = openDialog(pass, &wrongKey);
    // Lets the default date be reported before the click, as the other tests do.
    QTest::qWait(50);
    QTest::mouseClick(dialog->renewButton(), Qt::LeftButton);
    // Waits for the request to end, whatever its outcome.
    QTRY_VERIFY(!dialog->isRenewing());

    // The dialog stays with its choices; the caller is not told.
    QVERIFY(dialog->isOpen());
    QVERIFY(dialog->isDismissible());
    QVERIFY(dialog->cancelButton()->isEnabled());
    QVERIFY(dialog->renewButton()->isEnabled());
    QCOMPARE(_renewed, 0);
    toolkit::InfoBar *bar = lastBar();
    QVERIFY(bar);
    QCOMPARE(bar->severity(), toolkit::InfoSeverity::Error);
    QCOMPARE(bar->title(), title);
    QCOMPARE(bar->message(), message);
    // A failed renewal leaves the stored custom fields exactly as they were seeded.
    QCOMPARE(_desk.data("passes/" + id).value("customFields").toMap(), custom);
    dialog->reject();
}

QTEST_MAIN(TestRenewPassDialog)
#include "test_renew_pass_dialog.moc"
