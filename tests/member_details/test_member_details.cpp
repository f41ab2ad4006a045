/*
 * Tests the member details screen against a seeded backend: the pass status table, the arrivals
 * line, template names, the information card, validity and freeze actions, deleting, the edit
 * dialog's reload, long names, unknown members, screens closed mid-load, and screenshots.
 * initTestCase seeds three templates once, and init and cleanup open and close the window around
 * every test. newMember writes numbered members and open puts a single screen in the window, then
 * waits until its member, passes and template have loaded. Data-driven tests pair each _data table
 * with QFETCH in the test of the same name.
 */
#include "test_member_details.h"

#include "member_desk.h"

#include "screens/members/dialogs/edit_member_dialog.h"
#include "screens/members/member_details_screen.h"
#include "services/pass_freezing.h"
#include "toolkit/button.h"
#include "toolkit/empty_state.h"
#include "toolkit/page_header.h"
#include "toolkit/row_table.h"
#include "toolkit/text_box.h"
#include "utils/date_formatter.h"

#include <QLabel>
#include <QVBoxLayout>

using test_support::awaitTask;
using Status = MemberPassDisplay::Status;

namespace {

// Today's local date moved by the given number of days, as yyyy-MM-dd text; isoDay(-1) is
// yesterday. Rows built with it depend on the day the test runs, so expiry cases stay relative to
// now.
QString isoDay(int daysFromToday)
{
    return QDate::currentDate().addDays(daysFromToday).toString(Qt::ISODate);
}

// Nests the fields under "customFields", where passes keep their dates, plan and arrival counts;
// top-level keys such as isValid are added afterwards with with().
QVariantMap custom(QVariantMap fields)
{
    return {{"customFields", fields}};
}

// The map is taken by value, so the caller's map is untouched and calls can nest, as in
// with(with(valid, "templateId", ...), "templateName", ...).
QVariantMap with(QVariantMap map, const QString &key, const QVariant &value)
{
    map.insert(key, value);
    return map;
}

} // namespace

void TestMemberDetails::initTestCase()
{
    // The owner's uid is needed for the templates' userId, so the seeding waits up to 20 s for
    // user data first.
    QTRY_VERIFY_WITH_TIMEOUT(_desk.providers()->userData()->hasUserData(), 20000);
    SeededDesk &desk = _desk.desk();
    // A form whose labels the information card takes, and one whose form is no JSON.
    awaitTask(desk.store()
                  ->doc("templates/md-form")
                  .set(QVariantMap{{"userId", desk.ownerUid()},
                                   {"name", "Details form"},
                                   {"status", "draft"},
                                   {"created", qint64(1767225600000)},
                                   {"enrollForm",
                                    R"({"fields":[{"id":"mobile","type":"TEL","label":"Mobile"},)"
                                    R"({"id":"mail","type":"email","label":"E-mail address"},)"
                                    R"({"id":"joined","type":"date","label":"Joined on"},)"
                                    R"({"id":"unlabelled","type":"text"}]})"}}));
    // An enrollForm that does not parse as JSON; the information test expects the screen's
    // fallback labels for this template.
    awaitTask(desk.store()
                  ->doc("templates/md-bad-form")
                  .set(QVariantMap{{"userId", desk.ownerUid()},
                                   {"name", "Broken form"},
                                   {"status", "draft"},
                                   {"created", qint64(1767225600001)},
                                   {"enrollForm", "{not json"}}));
    // A form with a birthday, which the information card shows as a date in every stored form.
    awaitTask(desk.store()
                  ->doc("templates/md-birthday")
                  .set(QVariantMap{{"userId", desk.ownerUid()},
                                   {"name", "Birthday form"},
                                   {"status", "draft"},
                                   {"created", qint64(1767225600002)},
                                   {"enrollForm",
                                    R"({"fields":[{"id":"name","type":"name","label":"Name"},)"
                                    R"({"id":"born","type":"birthday","label":"Born"}]})"}}));
}

// A birthday shows as a date whatever form it is stored in (milliseconds before 2001 or 1970
// included), and after an edit that types one; an edit that leaves it alone keeps its form.
void TestMemberDetails::birthdays()
{
    // Local-midnight milliseconds; the 1965 value falls before 1970 and is negative, so the screen
    // must take negative numbers as dates too.
    const qint64 born1992 = QDateTime(QDate(1992, 5, 20), QTime(0, 0)).toMSecsSinceEpoch();
    const qint64 born1965 = QDateTime(QDate(1965, 2, 1), QTime(0, 0)).toMSecsSinceEpoch();
    // Each pair is a stored birthday and the day it must show as; the third is ISO text instead of
    // a number.
    const QList<std::pair<QVariant, QDate>> stored{{QVariant(born1992), QDate(1992, 5, 20)},
                                                   {QVariant(born1965), QDate(1965, 2, 1)},
                                                   {QVariant("1985-11-03"), QDate(1985, 11, 3)}};
    for (const auto &[value, day] : stored) {
        MemberDetailsScreen *screen =
            open(newMember({{"templateId", "md-birthday"}, {"born", value}}));
        // The expected text comes from the same formatter with the screen as context, so it
        // follows the page's locale instead of a fixed pattern.
        const QString date =
            DateFormatter::formatDateOnly(QVariant(QDateTime(day, QTime(0, 0))), screen);
        // Guards against an empty formatted date, which would make the row check below pass
        // against an empty value.
        QVERIFY(date.contains(QString::number(day.year())));
        bool shown = false;
        // Only a row labelled "Born" whose text equals the formatted date counts; other rows are
        // ignored.
        for (const auto &[label, text] : screen->informationRows())
            shown = shown || (label == "Born" && text == date);
        // On failure the message shows the stored value that was not displayed.
        QVERIFY2(shown, qPrintable(value.toString()));
    }

    // Typed in the edit dialog, a 1992 birthday is stored as milliseconds and still shown as a
    // date; an edit of the name only leaves a text birthday as it was stored.
    for (const bool typed : {true, false}) {
        // Each round starts from a fresh member with a text birthday, so the two cases do not see
        // each other's save.
        const QString id = newMember({{"templateId", "md-birthday"}, {"born", "1985-11-03"}});
        MemberDetailsScreen *screen = open(id);
        screen->editButton()->click();
        QTRY_VERIFY(_desk.topDialog());
        auto *dialog = qobject_cast<EditMemberDialog *>(_desk.topDialog());
        QVERIFY(dialog);
        // The birthday box is built from the template's form, so the wait covers both the dialog's
        // load and the box existing.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->isLoading() && dialog->customFieldBox("born"), 20000);
        if (typed)
            dialog->customFieldBox("born")->setText("1992-05-20");
        else
            dialog->nameBox()->setText("Renamed " + id);
        dialog->saveButton()->click();
        // The dialog closes only once the save has finished, so its absence marks the write as
        // done.
        QTRY_VERIFY_WITH_TIMEOUT(!_desk.topDialog(), 20000);
        // A saved edit makes the screen read the member and its template again; both must finish
        // before the stored value and the card are checked.
        QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoading() && !screen->isLoadingTemplate(), 20000);
        const QVariant born = _desk.desk().data("members/" + id).value("born");
        // A typed date is stored as milliseconds of local midnight, the same number as born1992; a
        // name-only edit leaves the text "1985-11-03" as it was.
        QCOMPARE(born, typed ? QVariant(born1992) : QVariant("1985-11-03"));
        const QString date = DateFormatter::formatDateOnly(
            QVariant(QDateTime(typed ? QDate(1992, 5, 20) : QDate(1985, 11, 3), QTime(0, 0))),
            screen);
        // The lambda yields whether the first "Born" row matches, or false while there is none
        // yet; QTRY re-evaluates it for up to 20 s as the reload lands.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const auto &[label, text] : screen->informationRows()) {
                    if (label == "Born")
                        return text == date;
                }
                return false;
            }(),
            20000);
    }
}

void TestMemberDetails::init()
{
    // Each test starts with a fresh window and no pass dialog factories; passDialogs installs its
    // own and clears them again.
    _desk.openWindow();
    MemberDetailsScreen::setPassDialogs({});
}

void TestMemberDetails::cleanup()
{
    // Closing the window after each test keeps screens and dialogs of one test from being seen by
    // the next.
    _desk.closeWindow();
}

QString TestMemberDetails::newMember(QVariantMap data)
{
    // The counter is incremented before use, so the first id is md-member-1; it runs across all
    // tests, so ids never repeat within a run.
    const QString id = QStringLiteral("md-member-%1").arg(++_members);
    // The default name reuses the same number, for example "Member 1" for md-member-1.
    if (!data.contains("name"))
        data.insert("name", "Member " + QString::number(_members));
    // Without a templateId the desk's active template is used; a given one, even an absent
    // template such as md-no-template, is kept as it is.
    if (!data.contains("templateId"))
        data.insert("templateId", _desk.desk().activeTemplate());
    // putMember writes the member document under members/<id>, which the tests later read back
    // through data().
    _desk.putMember(id, data);
    return id;
}

MemberDetailsScreen *TestMemberDetails::open(const QString &memberId)
{
    // Screens from earlier calls are deleted so the layout only ever holds the screen just opened;
    // only direct children of the window are searched.
    for (MemberDetailsScreen *earlier :
         _desk.window()->findChildren<MemberDetailsScreen *>(Qt::FindDirectChildrenOnly))
        delete earlier;
    auto *screen = new MemberDetailsScreen(memberId, nullptr, _desk.window());
    // The window gets a layout on the first call only; later calls reuse it.
    if (!_desk.window()->layout())
        new QVBoxLayout(_desk.window());
    _desk.window()->layout()->addWidget(screen);
    screen->show();
    // The QTRY macros return from the enclosing function on failure, and this function returns a
    // pointer, so they run inside a void lambda; on timeout the failure is recorded and the screen
    // is still returned.
    [&] {
        QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoading() && !screen->isLoadingPasses() &&
                                     !screen->isLoadingTemplate(),
                                 20000);
    }();
    return screen;
}

// Each row is a pass and what the screen must make of it: its status, a "-" expiry, the critical
// colour, and the frozen state (renew disabled, unfreeze offered).
void TestMemberDetails::statusTable_data()
{
    QTest::addColumn<QVariantMap>("pass");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("noExpiry"); // expiration shows "-"
    QTest::addColumn<bool>("critical"); // expiration in the critical colour
    QTest::addColumn<bool>("frozen");   // renew disabled, unfreeze offered

    const QVariantMap valid{{"isValid", true}};
    // A stored isValid of false wins over the dates: both rows are Invalid, yet the first is still
    // treated as frozen and the second still gets the critical colour.
    QTest::newRow("invalid though frozen")
        << with(custom({{"validFrom", isoDay(3)}, {"validUntil", isoDay(30)}}), "isValid", false)
        << int(Status::Invalid) << false << false << true;
    QTest::newRow("invalid though expired")
        << with(custom({{"validUntil", isoDay(-5)}}), "isValid", false) << int(Status::Invalid)
        << false << true << false;
    // isValid must be a real boolean; the text "true" counts as Invalid.
    QTest::newRow("isValid a text") << with(custom({{"validUntil", isoDay(5)}}), "isValid", "true")
                                    << int(Status::Invalid) << false << false << false;
    // "-" means no expiry; a start two days ahead still marks the pass frozen while its status
    // stays Valid.
    QTest::newRow("unlimited, frozen start ahead")
        << with(custom({{"validUntil", "-"}, {"validFrom", isoDay(2)}}), "isValid", true)
        << int(Status::Valid) << true << false << true;
    // An employee plan, by its name or by the isEmployeePass flag, shows no expiry and stays Valid
    // although its date passed three days ago.
    QTest::newRow("employee plan, date passed")
        << with(custom({{"membershipType", "Employee Monthly"}, {"validUntil", isoDay(-3)}}),
                "isValid", true)
        << int(Status::Valid) << true << false << false;
    QTest::newRow("employee pass flag")
        << with(custom({{"isEmployeePass", "true"}, {"validUntil", isoDay(-3)}}), "isValid", true)
        << int(Status::Valid) << true << false << false;
    // Millisecond expiries are taken at the moment the table is built: one millisecond past is
    // Expired and critical, a day ahead is Valid.
    QTest::newRow("integer expiry 1 ms past")
        << with(custom({{"validUntil", QDateTime::currentMSecsSinceEpoch() - 1}}), "isValid", true)
        << int(Status::Expired) << false << true << false;
    QTest::newRow("integer expiry tomorrow")
        << with(custom({{"validUntil", QDateTime::currentMSecsSinceEpoch() + 86400000}}), "isValid",
                true)
        << int(Status::Valid) << false << false << false;
    // The door turns a pass away once its last day is over; the page says the same.
    QTest::newRow("text expiry yesterday")
        << with(custom({{"validUntil", isoDay(-1)}}), "isValid", true) << int(Status::Expired)
        << false << true << false;
    // A pass expiring today is still Valid; only after its last day does it turn Expired, as the
    // row before shows.
    QTest::newRow("text expiry today") << with(custom({{"validUntil", isoDay(0)}}), "isValid", true)
                                       << int(Status::Valid) << false << false << false;
    // A local date-time text without an offset is read as a date too; thirty days back it is
    // Expired.
    QTest::newRow("local date-time text last month")
        << with(custom({{"validUntil", isoDay(-30) + "T10:00:00.000"}}), "isValid", true)
        << int(Status::Expired) << false << true << false;
    // With the custom validUntil null, the expiry is taken from templateFields instead.
    QTest::newRow("expiry in the template fields")
        << QVariantMap{{"isValid", true},
                       {"customFields", QVariantMap{{"validUntil", QVariant()}}},
                       {"templateFields", QVariantMap{{"validUntil", isoDay(-2)}}}}
        << int(Status::Expired) << false << true << false;
    // A start date tomorrow makes the status Frozen, not Valid.
    QTest::newRow("validFrom tomorrow")
        << with(custom({{"validFrom", isoDay(1)}, {"validUntil", isoDay(40)}}), "isValid", true)
        << int(Status::Frozen) << false << false << true;
}

void TestMemberDetails::statusTable()
{
    QFETCH(QVariantMap, pass);
    QFETCH(int, status);
    QFETCH(bool, noExpiry);
    QFETCH(bool, critical);
    QFETCH(bool, frozen);
    const QString member = newMember();
    // The number ranks the member's passes; templateNames shows the pass given 3 listed before
    // those given 2 and 1.
    _desk.putPass(member + "-pass", member, 1, pass);
    MemberDetailsScreen *screen = open(member);
    QCOMPARE(screen->passRows().size(), 1);
    const MemberPassDisplay::PassRow row = screen->passRows().first();
    QCOMPARE(int(row.status), status);
    QCOMPARE(row.expiration == QLatin1String("-"), noExpiry);
    QCOMPARE(row.expirationCritical, critical);
    // Column 0 of a pass row is renew, column 1 freeze or unfreeze, and column 2 activate or
    // deactivate, checked through their object names.
    QCOMPARE(screen->passAction(0, 0)->isEnabled(), !frozen);
    QCOMPARE(screen->passAction(0, 1)->objectName(),
             frozen ? QStringLiteral("unfreezePass") : QStringLiteral("freezePass"));
    QCOMPARE(screen->passAction(0, 2)->objectName(),
             row.isValid ? QStringLiteral("deactivatePass") : QStringLiteral("activatePass"));
    // The row must hold exactly one label named "expiration", coloured with the theme's Critical
    // role when critical and its Text role otherwise.
    const QList<QLabel *> expirations =
        screen->passTable()->row(0)->findChildren<QLabel *>("expiration");
    QCOMPARE(expirations.size(), 1);
    QCOMPARE(expirations.first()->palette().color(QPalette::WindowText),
             toolkit::Theme::instance().color(critical ? toolkit::ColorRole::Critical
                                                       : toolkit::ColorRole::Text));
}

// The line "used/max arrivals" appears only when both counts read as numbers and the maximum is
// above zero; it turns critical once used reaches the maximum, as 10 of 10 and 12 of 10 show.
void TestMemberDetails::arrivals_data()
{
    QTest::addColumn<QVariant>("used");
    QTest::addColumn<QVariant>("maximum");
    QTest::addColumn<QString>("line"); // empty: no line
    QTest::addColumn<bool>("critical");
    QTest::newRow("3 of 10") << QVariant("3") << QVariant("10") << "3/10 arrivals" << false;
    QTest::newRow("10 of 10") << QVariant("10") << QVariant("10") << "10/10 arrivals" << true;
    QTest::newRow("12 of 10") << QVariant("12") << QVariant("10") << "12/10 arrivals" << true;
    QTest::newRow("used -") << QVariant("-") << QVariant("10") << QString() << false;
    QTest::newRow("max -") << QVariant("3") << QVariant("-") << QString() << false;
    QTest::newRow("max 0") << QVariant("0") << QVariant("0") << QString() << false;
    QTest::newRow("spaced") << QVariant(" 3 ") << QVariant("10") << "3/10 arrivals" << false;
    QTest::newRow("integers") << QVariant(qint64(4)) << QVariant(qint64(5)) << "4/5 arrivals"
                              << false;
    QTest::newRow("used missing") << QVariant() << QVariant("10") << QString() << false;
}

void TestMemberDetails::arrivals()
{
    QFETCH(QVariant, used);
    QFETCH(QVariant, maximum);
    QFETCH(QString, line);
    QFETCH(bool, critical);
    QVariantMap fields{{"membershipType", "10 visits"},
                       {"membershipMaxArrivals", maximum},
                       {"validUntil", isoDay(20)}};
    // An invalid QVariant leaves membershipArrivals out entirely instead of storing a null.
    if (used.isValid())
        fields.insert("membershipArrivals", used);
    const QString member = newMember();
    _desk.putPass(member + "-pass", member, 1, with(custom(fields), "isValid", true));
    MemberDetailsScreen *screen = open(member);
    QCOMPARE(screen->passRows().size(), 1);
    const MemberPassDisplay::PassRow row = screen->passRows().first();
    // The plan name comes through as an optional, here holding "10 visits".
    QCOMPARE(row.membershipType, std::optional<QString>("10 visits"));
    QCOMPARE(row.arrivals.has_value(), !line.isEmpty());
    const QList<QLabel *> labels = screen->passTable()->row(0)->findChildren<QLabel *>("arrivals");
    // Without a line no "arrivals" label is created at all, so there is nothing more to check.
    QCOMPARE(labels.size(), line.isEmpty() ? 0 : 1);
    if (line.isEmpty())
        return;
    QCOMPARE(labels.first()->text(), line);
    QCOMPARE(labels.first()->palette().color(QPalette::WindowText),
             toolkit::Theme::instance().color(critical ? toolkit::ColorRole::Critical
                                                       : toolkit::ColorRole::SecondaryText));
}

// Three passes: one on the active template, one whose missing template is covered by a stored
// templateName, and one with neither, which must show as "Unknown".
void TestMemberDetails::templateNames()
{
    const QString member = newMember();
    const QVariantMap valid = with(custom({{"validUntil", isoDay(9)}}), "isValid", true);
    _desk.putPass(member + "-known", member, 3, valid);
    _desk.putPass(member + "-stored", member, 2,
                  with(with(valid, "templateId", "md-gone"), "templateName", "Old camp"));
    _desk.putPass(member + "-unknown", member, 1, with(valid, "templateId", "md-gone"));
    // The templates provider loads on its own, so the test waits for its list before looking up
    // the active template's name.
    QTRY_VERIFY_WITH_TIMEOUT(!_desk.providers()->templates()->templates().isEmpty(), 20000);
    QString activeName;
    for (const QVariantMap &entry : _desk.providers()->templates()->templates()) {
        if (entry.value("id") == _desk.desk().activeTemplate())
            activeName = entry.value("name").toString();
    }
    QVERIFY(!activeName.isEmpty());
    MemberDetailsScreen *screen = open(member);
    QStringList names;
    for (const MemberPassDisplay::PassRow &row : screen->passRows())
        names << row.templateName;
    // Newest first.
    QCOMPARE(names, (QStringList{activeName, "Old camp", "Unknown"}));
    // Switching the locale updates the fallback name on the open screen without reopening it; QTRY
    // waits for the change.
    _desk.setLocale("hr");
    QTRY_COMPARE(screen->passRows().last().templateName, QStringLiteral("Nepoznato"));
}

void TestMemberDetails::information_data()
{
    QTest::addColumn<QString>("templateId");
    QTest::addColumn<QVariantMap>("extra");
    QTest::addColumn<QStringList>("rows"); // "label=value", in order

    // The placeholders are replaced in information(), since the formatted text needs the screen as
    // the formatter's context.
    const qint64 day2005 = QDateTime(QDate(2005, 6, 15), QTime(0, 0)).toMSecsSinceEpoch();
    // Filled in with the page's own date formats.
    const QString shown2005 = "{2005}";
    const QString created = "{created}";
    // joined is shown as a date where the form types it as one, code stays a raw number, gone is
    // null and gets no row, and unlabelled gets a row from its key.
    const QVariantMap extra{{"joined", day2005},
                            {"code", qint64(946684800000)},
                            {"notes", "Prefers mornings"},
                            {"unlabelled", "x"},
                            {"gone", QVariant()}};
    // With a usable form its labels are used; the expected rows put phone, email and created
    // first, then the other keys sorted by key.
    QTest::newRow("form labels") << "md-form" << extra
                                 << QStringList{"Mobile=+385911234567",
                                                "E-mail address=ana@example.com",
                                                "Created=" + created,
                                                "Code=946684800000",
                                                "Joined on=" + shown2005,
                                                "Notes=Prefers mornings",
                                                "Unlabelled=x"};
    // The unparsable form gives no labels, so the rows fall back to Phone, Email and labels made
    // from the keys, such as Joined.
    QTest::newRow("malformed form")
        << "md-bad-form" << extra
        << QStringList{"Phone=+385911234567", "Email=ana@example.com", "Created=" + created,
                       "Code=946684800000",   "Joined=" + shown2005,   "Notes=Prefers mornings",
                       "Unlabelled=x"};
    // With no such template only the stored keys appear: phone, email, created and notes.
    QTest::newRow("template gone") << "md-no-template" << QVariantMap{{"notes", "n"}}
                                   << QStringList{"Phone=+385911234567", "Email=ana@example.com",
                                                  "Created=" + created, "Notes=n"};
}

void TestMemberDetails::information()
{
    QFETCH(QString, templateId);
    QFETCH(QVariantMap, extra);
    QFETCH(QStringList, rows);
    QVariantMap data = extra;
    data.insert("templateId", templateId);
    data.insert("phone", "+385911234567");
    data.insert("email", "ana@example.com");
    MemberDetailsScreen *screen = open(newMember(data));
    const qint64 day2005 = QDateTime(QDate(2005, 6, 15), QTime(0, 0)).toMSecsSinceEpoch();
    const QString shown2005 = DateFormatter::formatDateOnly(day2005, screen);
    QVERIFY(shown2005.contains("2005"));
    // The replacements are done in place on each expected row, turning the placeholders into the
    // page's date formats.
    for (QString &row : rows)
        row.replace("{2005}", shown2005)
            .replace("{created}", DateFormatter::formatFromMillis(qint64(1767225600000), screen));
    QStringList shown;
    for (const auto &[label, value] : screen->informationRows())
        shown << label + "=" + value;
    // The comparison is in order, so the screen's row order is checked as well as the labels and
    // values.
    QCOMPARE(shown, rows);
}

void TestMemberDetails::validity_data()
{
    // An invalid key gives the account no key at all; the empty text in the next row must fail
    // with the same message.
    QTest::addColumn<QVariant>("key"); // invalid: the account has no key
    QTest::addColumn<bool>("valid");   // the pass's stored "isValid"
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("changed");
    const QString key = _desk.desk().passApiKey();
    QTest::newRow("no key") << QVariant() << true
                            << "Failed to toggle pass status: Exception: API key not found"
                            << false;
    QTest::newRow("empty key") << QVariant("") << true
                               << "Failed to toggle pass status: Exception: API key not found"
                               << false;
    // A key the backend refuses ends with the deactivate failure message and leaves the pass
    // unchanged.
    QTest::newRow("refused key (401)")
        << QVariant("not-the-key") << true
        << "Failed to toggle pass status: Exception: Failed to deactivate pass" << false;
    QTest::newRow("deactivate") << QVariant(key) << true << "Pass deactivated successfully" << true;
    QTest::newRow("activate") << QVariant(key) << false << "Pass activated successfully" << true;
}

void TestMemberDetails::validity()
{
    QFETCH(QVariant, key);
    QFETCH(bool, valid);
    QFETCH(QString, message);
    QFETCH(bool, changed);
    const QString member = newMember();
    const QString passId = member + "-pass";
    _desk.putPass(passId, member, 1, with(custom({{"validUntil", isoDay(9)}}), "isValid", valid));
    // The account lives on the stack and the screen keeps a pointer to it; the screen is deleted
    // at the end, before the account goes out of scope.
    FixedAccount account(key.isValid() ? std::optional<QString>(key.toString()) : std::nullopt);
    auto *screen = new MemberDetailsScreen(member, &account, _desk.window());
    screen->resize(_desk.window()->size());
    screen->show();
    QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoading() && !screen->isLoadingPasses(), 20000);

    // Cancel changes nothing.
    screen->passAction(0, 2)->click();
    QTRY_VERIFY(_desk.topDialog());
    QVERIFY(_desk.clickDialogButton("Cancel"));
    QTRY_VERIFY(!_desk.topDialog());
    QVERIFY(!screen->isLoadingPasses());

    screen->passAction(0, 2)->click();
    QTRY_VERIFY(_desk.topDialog());
    // The confirm button is named after the action, which depends on the pass's stored state.
    QVERIFY(_desk.clickDialogButton(valid ? "Invalidate" : "Activate"));
    QTRY_VERIFY_WITH_TIMEOUT(_desk.lastBar() && _desk.lastBar()->message() == message, 20000);
    QCOMPARE(_desk.lastBar()->title(),
             changed ? QStringLiteral("Success") : QStringLiteral("Error"));
    QVERIFY(!screen->isLoadingPasses());
    // The stored flag is read back from the backend: flipped when the change went through, the
    // same otherwise.
    const bool stored = _desk.desk().data("passes/" + passId).value("isValid").toBool();
    QCOMPARE(stored, changed ? !valid : valid);
    // The screen's row must agree with what was stored after the reload.
    QCOMPARE(screen->passRows().first().isValid, stored);
    delete screen;
}

void TestMemberDetails::unfreeze()
{
    const QString member = newMember();
    const QString passId = member + "-pass";
    // The pass starts five days ahead and ends thirty-five days ahead, so it shows as Frozen.
    _desk.putPass(
        passId, member, 1,
        with(custom({{"validFrom", isoDay(5)}, {"validUntil", isoDay(35)}}), "isValid", true));
    FixedAccount account(_desk.desk().passApiKey());
    auto *screen = new MemberDetailsScreen(member, &account, _desk.window());
    screen->resize(_desk.window()->size());
    screen->show();
    QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoading() && !screen->isLoadingPasses(), 20000);
    QCOMPARE(int(screen->passRows().first().status), int(Status::Frozen));

    // Renewing a frozen pass is refused with its freeze end.
    QVERIFY(!screen->passAction(0, 0)->isEnabled());
    // The renew button is disabled, so the renew path is called directly; it must refuse with a
    // bar titled "Pass Frozen" and open no dialog.
    screen->_renewPass(screen->passes().first());
    QTRY_VERIFY(_desk.lastBar());
    QCOMPARE(_desk.lastBar()->title(), QStringLiteral("Pass Frozen"));
    QVERIFY(_desk.lastBar()->message().startsWith("Pass is frozen until: "));
    QVERIFY(!_desk.topDialog());

    screen->passAction(0, 1)->click();
    QTRY_VERIFY(_desk.topDialog());
    QVERIFY(_desk.clickDialogButton("Cancel"));
    QTRY_VERIFY(!_desk.topDialog());
    // A cancelled unfreeze leaves the stored start date five days ahead.
    QCOMPARE(_desk.desk().data("passes/" + passId).value("customFields").toMap().value("validFrom"),
             QVariant(isoDay(5)));

    screen->passAction(0, 1)->click();
    QTRY_VERIFY(_desk.topDialog());
    QVERIFY(_desk.clickDialogButton("Unfreeze Pass"));
    QTRY_VERIFY_WITH_TIMEOUT(
        _desk.lastBar() && _desk.lastBar()->message() == "Pass unfrozen successfully", 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoadingPasses(), 20000);
    const QVariantMap stored = _desk.desk().data("passes/" + passId).value("customFields").toMap();
    // Unfreezing starts the pass today and keeps its length: 35 - 5 = 30 days, so it now ends at
    // isoDay(30).
    QCOMPARE(stored.value("validFrom"), QVariant(isoDay(0)));
    QCOMPARE(stored.value("validUntil"), QVariant(isoDay(30)));
    QCOMPARE(int(screen->passRows().first().status), int(Status::Valid));
    // Once Valid again, the renew action is enabled.
    QVERIFY(screen->passAction(0, 0)->isEnabled());
    delete screen;
}

void TestMemberDetails::deleteMember()
{
    const QString member = newMember({{"name", "Dora Delete"}});
    _desk.putPass(member + "-pass", member, 1,
                  with(custom({{"validUntil", isoDay(9)}}), "isValid", true));
    // The hr locale is set before opening, so the confirm dialog, its button and the result
    // message are all in that language.
    _desk.setLocale("hr");
    MemberDetailsScreen *screen = open(member);
    screen->deleteButton()->click();
    QTRY_VERIFY(_desk.topDialog());
    // The text says what happens: the member goes, the passes stay.
    QString text;
    // The dialog's text is taken from the label that names the member.
    for (QLabel *label : _desk.topDialog()->findChildren<QLabel *>()) {
        if (label->text().contains("Dora Delete"))
            text = label->text();
    }
    QVERIFY2(text.contains("Dora Delete") && text.contains("propusnice ostaju"), qPrintable(text));
    QVERIFY(!text.contains("uklonit će sve povezane propusnice"));
    QVERIFY(_desk.clickDialogButton("Obriši"));
    QTRY_VERIFY_WITH_TIMEOUT(
        _desk.lastBar() && _desk.lastBar()->message() == "Član je uspješno obrisan", 20000);
    // The member document loses its fields, while its pass stays stored and still valid.
    QVERIFY(!_desk.desk().data("members/" + member).contains("name"));
    QVERIFY(_desk.desk().data("passes/" + member + "-pass").value("isValid").toBool());
}

// The create and freeze buttons open the dialogs the application gives, with the member or the
// pass; the dialog's callback reads the passes again.
void TestMemberDetails::passDialogs()
{
    QVariantMap given;
    std::function<void()> callback;
    // The factory records the map it is handed and keeps the callback, so the test can check what
    // was passed and later run the callback itself.
    const auto factory = [&](const QVariantMap &map, std::function<void()> done) {
        given = map;
        callback = std::move(done);
        auto *dialog = new toolkit::ContentDialog;
        dialog->setTitle("Stand-in");
        return dialog;
    };
    // The same factory fills both slots, one for creating a pass and one for freezing it.
    MemberDetailsScreen::setPassDialogs({factory, factory});
    const QString member = newMember();
    _desk.putPass(member + "-old", member, 1,
                  with(custom({{"validUntil", isoDay(9)}}), "isValid", true));
    MemberDetailsScreen *screen = open(member);
    QCOMPARE(screen->passes().size(), 1);

    screen->createPassButton()->click();
    QTRY_VERIFY(_desk.topDialog());
    QCOMPARE(given.value("id"), QVariant(member));
    // Rejecting closes the dialog without running the callback; the test writes a new pass and
    // then runs the callback to make the screen read the passes again.
    _desk.topDialog()->reject();
    _desk.putPass(member + "-new", member, 2,
                  with(custom({{"validUntil", isoDay(19)}}), "isValid", true));
    callback();
    QTRY_COMPARE_WITH_TIMEOUT(screen->passes().size(), 2, 20000);
    // The new pass, given 2, is listed first.
    QCOMPARE(screen->passes().first().value("id"), QVariant(member + "-new"));

    // The old pass is now the second row, so its freeze action is at row 1, column 1, and must
    // hand over the old pass's map.
    screen->passAction(1, 1)->click();
    QTRY_VERIFY(_desk.topDialog());
    QCOMPARE(given.value("id"), QVariant(member + "-old"));
    _desk.topDialog()->reject();
    MemberDetailsScreen::setPassDialogs({});
}

// A saved edit reads the member, its passes and its template again.
void TestMemberDetails::editReloads()
{
    MemberDetailsScreen *screen =
        open(newMember({{"name", "Before Edit"}, {"email", "before@example.com"}}));
    QCOMPARE(screen->header()->title(), QStringLiteral("Before Edit"));
    screen->editButton()->click();
    QTRY_VERIFY(_desk.topDialog());
    auto *dialog = qobject_cast<EditMemberDialog *>(_desk.topDialog());
    QVERIFY(dialog);
    // The dialog's name box is filled only after it has loaded, so the wait must come before
    // reading its text.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isLoading(), 20000);
    QCOMPARE(dialog->nameBox()->text(), QStringLiteral("Before Edit"));
    dialog->nameBox()->setText("After Edit");
    dialog->saveButton()->click();
    // The header title changes only after the save has been written and the member read again.
    QTRY_COMPARE_WITH_TIMEOUT(screen->header()->title(), QStringLiteral("After Edit"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoading() && !screen->isLoadingTemplate(), 20000);
}

// A long name is cut with an ellipsis instead of widening the page.
void TestMemberDetails::longNameIsCut()
{
    // Twelve repeats, with the trailing space trimmed, give a name far wider than the window.
    const QString name = QString("Very Long Member Name ").repeated(12).trimmed();
    MemberDetailsScreen *screen = open(newMember({{"name", name}}));
    QCOMPARE(screen->header()->title(), name);
    // The screen's minimum width stays below the window's, so the name does not push the page
    // wider.
    QVERIFY(screen->minimumSizeHint().width() < _desk.window()->width());
    QLabel *shown = nullptr;
    // The header label showing the name is found by its tooltip, which holds the full name while
    // its text is cut.
    for (QLabel *label : screen->header()->findChildren<QLabel *>()) {
        if (label->toolTip() == name)
            shown = label;
    }
    QVERIFY(shown);
    // The shown text ends with U+2026, the ellipsis character.
    QVERIFY(shown->text().endsWith(QChar(0x2026)));
    QVERIFY(screen->editButton()->isVisible());
    // The edit button stays visible and inside the header despite the long name.
    QVERIFY(screen->editButton()->geometry().right() <= screen->header()->width());
}

void TestMemberDetails::unknownMember_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    // Each row gives the header title that stays up and the message shown in the bar for a member
    // that does not exist.
    QTest::newRow("en") << "en"
                        << "Loading Member Details..."
                        << "Error loading member data";
    QTest::newRow("hr") << "hr"
                        << "Učitavanje detalja člana"
                        << "Greška pri učitavanju podataka member";
}

void TestMemberDetails::unknownMember()
{
    QFETCH(QString, locale);
    QFETCH(QString, title);
    QFETCH(QString, message);
    _desk.setLocale(locale);
    // No account is given; the load fails before any pass action would need one.
    auto *screen = new MemberDetailsScreen("md-no-such-member", nullptr, _desk.window());
    screen->show();
    QTRY_VERIFY_WITH_TIMEOUT(_desk.lastBar(), 20000);
    QCOMPARE(_desk.lastBar()->message(), message);
    QVERIFY(!screen->isLoading());
    // No member data is kept, the header keeps its loading title and the edit button stays hidden.
    QVERIFY(!screen->memberData());
    QCOMPARE(screen->header()->title(), title);
    QVERIFY(!screen->editButton()->isVisible());
    delete screen;
}

void TestMemberDetails::closedWhileLoading()
{
    const QString member = newMember();
    _desk.putPass(member + "-pass", member, 1,
                  with(custom({{"validUntil", isoDay(9)}}), "isValid", true));
    // Deleting after 0, 1, 5 and 20 event turns interrupts the load at different stages.
    for (int turns : {0, 1, 5, 20}) {
        auto *screen = new MemberDetailsScreen(member, nullptr, _desk.window());
        screen->show();
        for (int i = 0; i < turns; ++i)
            QCoreApplication::processEvents();
        delete screen;
    }
    // The reads that were under way end without a page: nothing shows, nothing breaks.
    QTest::qWait(1500);
    QVERIFY(!_desk.lastBar());
}

void TestMemberDetails::screenshots_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("dark");
    QTest::newRow("en-light") << "en" << false;
    QTest::newRow("hr-dark") << "hr" << true;
    QTest::newRow("hr-light") << "hr" << false;
}

void TestMemberDetails::screenshots()
{
    QFETCH(QString, locale);
    QFETCH(bool, dark);
    // The member is static, created on the first row and reused by the later rows, so every
    // screenshot shows the same four passes.
    static QString member;
    if (member.isEmpty()) {
        member = newMember({{"name", "Ivana Horvat"},
                            {"templateId", "md-form"},
                            {"phone", "+385911234567"},
                            {"email", "ivana.horvat@example.com"},
                            {"joined", QDateTime(QDate(2005, 6, 15), QTime()).toMSecsSinceEpoch()},
                            {"notes", "Prefers morning classes"}});
        // The four passes show an expired visit pass with arrivals, a physical pass that is
        // frozen, an employee pass without expiry, and an invalid monthly pass.
        _desk.putPass(member + "-1", member, 1,
                      with(custom({{"membershipType", "10 visits"},
                                   {"membershipArrivals", "3"},
                                   {"membershipMaxArrivals", "10"},
                                   {"validUntil", isoDay(-1)}}),
                           "isValid", true));
        _desk.putPass(member + "-2", member, 2,
                      with(with(custom({{"validFrom", isoDay(4)}, {"validUntil", isoDay(60)}}),
                                "isValid", true),
                           "passType", "physical"));
        _desk.putPass(
            member + "-3", member, 3,
            with(custom({{"membershipType", "Employee"}, {"validUntil", "-"}}), "isValid", true));
        _desk.putPass(member + "-4", member, 4,
                      with(custom({{"membershipType", "Monthly"}, {"validUntil", isoDay(20)}}),
                           "isValid", false));
    }
    // The theme is set for this shot and reset to light afterwards, so the tests that follow see
    // the light colours.
    toolkit::Theme::instance().setMode(dark ? toolkit::ThemeMode::Dark : toolkit::ThemeMode::Light);
    _desk.setLocale(locale);
    MemberDetailsScreen *screen = open(member);
    QCOMPARE(screen->passRows().size(), 4);
    // The short wait lets the screen paint before the screenshot is taken.
    QTest::qWait(100);
    _desk.screenshot(QStringLiteral("member-details-%1-%2").arg(locale, dark ? "dark" : "light"));
    toolkit::Theme::instance().setMode(toolkit::ThemeMode::Light);

    // The empty pass list, once.
    if (locale == QLatin1String("en")) {
        MemberDetailsScreen *empty = open(newMember({{"name", "No Passes"}}));
        QVERIFY(empty->noPassesState()->isVisible());
        _desk.screenshot("member-details-no-passes");
    }
}
