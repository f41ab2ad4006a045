// The add member dialog against the seeded local backend, with a fixed clock (Europe/Zagreb):
// the form's shapes and the save button, the e-mail rule, "No Pass", the field mapping (also of
// fields whose types are not in lower case), the expiry of each plan kind (the chosen start's
// end date is the one sent), a plan kept across "No Pass", a retry after a failed pass that adds
// no second member, and a physical pass with a tag read on the virtual reader.

#include "member_dialogs_fixture.h"

#include "providers/user_data_provider.h"
#include "screens/members/dialogs/add_member_dialog.h"
#include "screens/members/dialogs/pass_options_card.h"
#include "toolkit/button.h"
#include "toolkit/combo_box.h"
#include "toolkit/date_picker.h"
#include "toolkit/segmented_tabs.h"
#include "utils/iso_date_time.h"
#include "utils/text_controller.h"
#include "widgets/nfc_scanner.h"

#include <QCalendarWidget>
#include <QJsonArray>
#include <QPointer>
#include <QSignalSpy>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

using test_support::awaitTask;

namespace {

// The fixed "now" of every test, 2025-03-12 10:00 local time; the expiry rows derive from it, e.g.
// a month from today gives 2025-04-12.
const QDateTime kEnrolNow = localAt(2025, 3, 12, 10, 0);

// The two maps of a request body without the plan's own keys.
QVariantMap withoutPlanKeys(QVariantMap map)
{
    // These are the keys the plan adds to a pass's customFields; removing them leaves only the
    // values taken from the form, so fieldMapping can compare those exactly. The map is taken by
    // value, so the caller's copy keeps them.
    for (const char *key : {"membershipArrivals", "membershipMaxArrivals", "isEmployeePass",
                            "validUntil", "membershipType"})
        map.remove(QString::fromLatin1(key));
    return map;
}

} // namespace

// Run through runAddMemberDialogTests on the shared environment of env(), after it has started;
// each test makes its own default template and window.
class TestAddMemberDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Sets the clock before the window exists, so every date the dialog works out starts from
    // kEnrolNow; the add counter starts again at zero.
    void init();
    // Drops the window first, then gives DateFormatter an empty clock function.
    void cleanup();
    void formShapes_data();
    void formShapes();
    void requiredPhoneWithCodeOnly();
    void emailShape_data();
    void emailShape();
    void noPass();
    void fieldMapping_data();
    void fieldMapping();
    void expiry_data();
    void expiry();
    void retryAfterFailedPass();
    void physicalPass();
    void aDefaultTheAccountDoesNotHaveIsNone();
    void anEmployeesDeskAddsTheOwnersMemberOnTheOwnersPlan();
    void aFilledFormStaysAndItsPickersIgnoreTheWheel();

private:
    // Opens a dialog whose add callback counts into _added, on the given account or else the
    // environment's fixed one. It waits up to ten seconds for a chosen template with its fields
    // loaded. On timeout it still returns the dialog, and the test's own checks then fail.
    AddMemberDialog *openDialog(PassApiAccount *account = nullptr);
    // Signs the desk in as the demo account's `who` ("owner" or "employee") and waits for the
    // root's user data to load.
    void signInAs(const char *who);
    // Turns null once the dialog is deleted, so a closed dialog can be told apart from a dangling
    // pointer.
    QPointer<AddMemberDialog> _dialog;
    std::unique_ptr<QWidget> _window;
    // How many times the dialog reported a member as added; only a full success calls the
    // callback.
    int _added = 0;
};

void TestAddMemberDialog::init()
{
    DateFormatter::setClock([] { return kEnrolNow; });
    _window = env().window();
    _added = 0;
}

void TestAddMemberDialog::cleanup()
{
    _window.reset();
    DateFormatter::setClock({});
}

AddMemberDialog *TestAddMemberDialog::openDialog(PassApiAccount *account)
{
    _dialog = new AddMemberDialog([this] { ++_added; }, account ? account : env().account.get());
    _dialog->open(_window.get());
    QElapsedTimer waited;
    waited.start();
    while (!(_dialog->selectedTemplate() && !_dialog->isLoadingFields()) &&
           waited.elapsed() < 10000)
        QTest::qWait(10);
    return _dialog;
}

void TestAddMemberDialog::signInAs(const char *who)
{
    // Signs out first so the following sign-in always switches the account, even when it is
    // already the one wanted.
    platform::Auth *auth = env().desk.auth();
    awaitTask(auth->signOut());
    const Json &login = env().desk.account()[who];
    awaitTask(auth->signInWithEmailAndPassword(SeededDesk::text(login["email"]),
                                               SeededDesk::text(login["password"])));
    UserDataProvider *userData = env().providers->userData();
    // The user data loads asynchronously after sign-in; up to twenty seconds are allowed for it.
    QTRY_VERIFY_WITH_TIMEOUT(userData->hasUserData() && !userData->isLoadPending(), 20000);
    QCOMPARE(userData->isEmployee(), QByteArray(who) == "employee");
    // For both accounts the effective user is the owner, which is what makes an employee's
    // additions the owner's.
    QCOMPARE(userData->effectiveUserId(), env().desk.ownerUid());
}

// Each row gives the template's form (or a form that fails to load), the box to type into, whether
// the e-mail box is expected and how many further (custom) fields the dialog builds.
void TestAddMemberDialog::formShapes_data()
{
    QTest::addColumn<bool>("formExists");
    QTest::addColumn<QVariantList>("fields");
    QTest::addColumn<QString>("typedInto"); // "name", "phone" or a further field's id
    QTest::addColumn<bool>("emailShown");
    QTest::addColumn<int>("further");
    QTest::newRow("no name, e-mail or phone field; a further field")
        << true << QVariantList{formField("note", "text", "custom")} << "note" << false << 1;
    QTest::newRow("no name, e-mail or phone field; the name")
        << true << QVariantList{formField("note", "text", "custom")} << "name" << false << 1;
    // With formExists false, defaultTemplate stores a form that is not JSON, so the load gives no
    // fields at all.
    QTest::newRow("failed form load; the phone")
        << false << QVariantList() << "phone" << false << 0;
    QTest::newRow("optional e-mail; the name")
        << true << QVariantList{formField("email", "email", "email")} << "name" << true << 0;
}

// Whatever the form, the name and phone boxes are offered (not required), and any entry
// enables "Add Member".
void TestAddMemberDialog::formShapes()
{
    QFETCH(bool, formExists);
    QFETCH(QVariantList, fields);
    QFETCH(QString, typedInto);
    QFETCH(bool, emailShown);
    QFETCH(int, further);
    // std::nullopt makes defaultTemplate write an unreadable form instead of a field list.
    env().defaultTemplate(formExists ? std::optional(fields) : std::nullopt);
    AddMemberDialog *dialog = openDialog();
    // An empty "no template" text shows that the new default template was found.
    QVERIFY(dialog->noTemplateText().isEmpty());
    QVERIFY(dialog->nameBox()->isVisibleTo(dialog));
    QVERIFY(dialog->phoneInput()->isVisibleTo(dialog));
    QCOMPARE(dialog->emailBox()->isVisibleTo(dialog), emailShown);
    QCOMPARE(dialog->customFields().size(), further);
    // With nothing typed the button is disabled; a single entry in any one box must be enough to
    // enable it.
    QVERIFY(!dialog->saveButton()->isEnabled());
    if (typedInto == "name")
        dialog->nameBox()->setText("Ana");
    else if (typedInto == "phone")
        dialog->phoneInput()->phoneBox()->setText("911234567");
    else
        dialog->customFieldController(typedInto)->setText("x");
    QVERIFY(dialog->saveButton()->isEnabled());
    dialog->reject();
}

void TestAddMemberDialog::requiredPhoneWithCodeOnly()
{
    // Here the phone is required, so the name alone must not enable saving.
    env().defaultTemplate(
        QVariantList{formField("name", "name", "name"), formField("phone", "tel", "phone", true)});
    AddMemberDialog *dialog = openDialog();
    dialog->nameBox()->setText("Ana");
    // The country code box already holds "+385" before anything is typed, yet saving stays
    // disabled: a code without a number does not fill a required phone.
    QCOMPARE(dialog->phoneInput()->countryCodeBox()->text(), QStringLiteral("+385"));
    QVERIFY(!dialog->saveButton()->isEnabled());
    // Blanks alone do not count as a number either.
    dialog->phoneInput()->phoneBox()->setText("   ");
    QVERIFY(!dialog->saveButton()->isEnabled());
    dialog->phoneInput()->phoneBox()->setText("911234567");
    QVERIFY(dialog->saveButton()->isEnabled());
    dialog->reject();
}

void TestAddMemberDialog::emailShape_data()
{
    // Each row is an address and whether the dialog's rule accepts it; surrounding blanks are
    // allowed, so the address is trimmed before it is checked.
    QTest::addColumn<QString>("email");
    QTest::addColumn<bool>("valid");
    QTest::newRow("a@b.c") << "a@b.c" << true;
    QTest::newRow("blanks around") << " a@b.c " << true;
    QTest::newRow("no point") << "a@b" << false;
    QTest::newRow("nothing before @") << "@b.c" << false;
    QTest::newRow("point first after @") << "a@.bc" << false;
    QTest::newRow("point last") << "a@bc." << false;
    QTest::newRow("two @") << "a@@b.c" << false;
}

// The rule, and the save that stops at the box's message and writes nothing.
void TestAddMemberDialog::emailShape()
{
    QFETCH(QString, email);
    QFETCH(bool, valid);
    // The static rule is checked on its own first; the valid rows stop there, and only rejected
    // addresses go through the dialog.
    QCOMPARE(AddMemberDialog::_isValidEmail(email), valid);
    if (valid)
        return;
    const QString templateId =
        env().defaultTemplate(QVariantList{formField("email", "email", "email", true)});
    AddMemberDialog *dialog = openDialog();
    dialog->emailBox()->setText(email);
    // The button is enabled with a malformed address; the rule is applied on the click.
    QVERIFY(dialog->saveButton()->isEnabled());
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    QCOMPARE(dialog->emailBox()->errorText(), QStringLiteral("Please enter a valid email address"));
    QVERIFY(!dialog->isSaving());
    // Gives any stray write time to land before the store is checked for a member.
    QTest::qWait(100);
    QVERIFY(env().where("members", "templateId", templateId).isEmpty());
    dialog->reject();
}

void TestAddMemberDialog::noPass()
{
    // Four fields: name, e-mail, phone and a custom "shoe" number, all filled, so the stored
    // member can be compared key by key.
    const QString templateId = env().defaultTemplate(
        QVariantList{formField("name", "name", "name"), formField("email", "email", "email"),
                     formField("phone", "tel", "phone"), formField("shoe", "number", "custom")});
    LogRecorder log;
    AddMemberDialog *dialog = openDialog();
    // The blanks around the name are trimmed away in the stored member.
    dialog->nameBox()->setText("  Ana Kovač ");
    dialog->emailBox()->setText("ana@example.com");
    dialog->phoneInput()->phoneBox()->setText("911234567");
    dialog->customFieldController("shoe")->setText("38");
    // The third tab is "No Pass"; it has no plan selector.
    dialog->passCard()->tabs()->setCurrentIndex(2);
    QCOMPARE(dialog->passCard()->passType(), QStringLiteral("nopass"));
    QVERIFY(!dialog->passCard()->selector());
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    QTRY_COMPARE(_added, 1);
    QVERIFY(!_dialog || !_dialog->isOpen());
    // No request body was logged, so no pass was requested.
    QVERIFY(log.bodies.isEmpty());
    toolkit::InfoBar *bar = MemberDialogsEnvironment::lastBar(_window.get());
    QVERIFY(bar);
    QCOMPARE(bar->message(), QStringLiteral("Member added successfully"));
    const auto members = env().where("members", "templateId", templateId);
    QCOMPARE(members.size(), 1);
    QVariantMap member = members.first().second;
    // userId and the creation time are taken out and checked apart, so the rest can be compared
    // exactly. The phone is stored as code plus number, "+385" followed by "911234567", and the
    // custom field is stored under its id.
    QCOMPARE(member.take("userId").toString(), env().desk.ownerUid());
    QVERIFY(member.take("created").toLongLong() > 0);
    QCOMPARE(member, (QVariantMap{{"templateId", templateId},
                                  {"name", QString::fromUtf8("Ana Kovač")},
                                  {"email", "ana@example.com"},
                                  {"phone", "+385911234567"},
                                  {"shoe", "38"}}));
    // A no-pass member has no pass document.
    QVERIFY(env().where("passes", "memberId", members.first().first).isEmpty());
}

void TestAddMemberDialog::fieldMapping_data()
{
    QTest::addColumn<QVariantList>("fields");
    QTest::addColumn<QVariantMap>("custom");
    QTest::addColumn<QVariantMap>("templated");
    const QVariantMap email{{"email", "ana@example.com"}}; // the pass service copies it in
    // A name field without an id is labelled and keyed by its type, "name". The phone's fieldValue
    // "mobile" becomes its template key. "skipped" has no fieldValue and is meant to appear in
    // neither map.
    QTest::newRow("custom, another key, name without id")
        << QVariantList{formField(QString(), "name", "custom"),
                        formField("email", "email", "email"),
                        formField("phone", "tel", "mobile"),
                        formField("shoe", "number", "custom"),
                        formField("club", "text", "clubName"),
                        formField("skipped", "text")}
        << QVariantMap{{"name", "Ana"}, {"shoe", "38"}, {"email", "ana@example.com"}}
        << QVariantMap{
               {"email", "ana@example.com"}, {"mobile", "+385911234567"}, {"clubName", "Rowers"}};
    // The types "Name", "Email" and "TEL" must be recognised as name, e-mail and phone; the custom
    // name goes under its id "fullName".
    QTest::newRow("types not in lower case")
        << QVariantList{formField("fullName", "Name", "custom"),
                        formField("mail", "Email", "email"), formField("tel", "TEL", "phoneNumber")}
        << QVariantMap{{"fullName", "Ana"}, {"email", "ana@example.com"}}
        << QVariantMap{{"email", "ana@example.com"}, {"phoneNumber", "+385911234567"}};
}

void TestAddMemberDialog::fieldMapping()
{
    QFETCH(QVariantList, fields);
    QFETCH(QVariantMap, custom);
    QFETCH(QVariantMap, templated);
    env().defaultTemplate(fields);
    LogRecorder log;
    AddMemberDialog *dialog = openDialog();
    dialog->nameBox()->setText("Ana");
    dialog->emailBox()->setText("ana@example.com");
    dialog->phoneInput()->phoneBox()->setText("911234567");
    // Only fields the form declares get a controller; the others give null and are passed over.
    for (const char *id : {"shoe", "club", "skipped"}) {
        if (TextController *controller = dialog->customFieldController(id))
            controller->setText(id == QByteArray("shoe")   ? "38"
                                : id == QByteArray("club") ? "Rowers"
                                                           : "x");
    }
    QTest::qWait(50);
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    QTRY_COMPARE(_added, 1);
    QCOMPARE(log.bodies.size(), 1);
    // One pass is sent in the body's "passes" array; its customFields and templateFields hold the
    // mapped form.
    const QJsonObject pass = log.bodies.first().value("passes").toArray().first().toObject();
    QCOMPARE(withoutPlanKeys(pass.value("customFields").toObject().toVariantMap()), custom);
    QCOMPARE(pass.value("templateFields").toObject().toVariantMap(), templated);
}

// Worked dates from 2025-03-12: no plan or a monthly plan from today ends on 2025-04-12; a monthly
// plan starting 2025-04-20 ends on 2025-05-20; "10 visits" ends on 2025-06-12; the employee plan
// is sent as 2125-01-01 with validUntil "-".
void TestAddMemberDialog::expiry_data()
{
    QTest::addColumn<QString>("plan"); // empty: none
    QTest::addColumn<QDate>("start");  // invalid: today
    QTest::addColumn<bool>("throughNoPass");
    QTest::addColumn<QString>("sent"); // the date handed to the pass service
    QTest::addColumn<QString>("validUntil");
    QTest::newRow("no plan") << QString() << QDate() << false << "2025-04-12T00:00:00.000"
                             << "2025-04-12";
    QTest::newRow("employee plan") << "Employee" << QDate() << false << "2125-01-01T00:00:00.000"
                                   << "-";
    QTest::newRow("time plan from today")
        << "Monthly" << QDate() << false << "2025-04-12T00:00:00.000"
        << "2025-04-12";
    QTest::newRow("time plan with a chosen start")
        << "Monthly" << QDate(2025, 4, 20) << false << "2025-05-20T00:00:00.000"
        << "2025-05-20";
    QTest::newRow("plan kept through No Pass")
        << "10 visits" << QDate() << true << "2025-06-12T00:00:00.000"
        << "2025-06-12";
}

void TestAddMemberDialog::expiry()
{
    QFETCH(QString, plan);
    QFETCH(QDate, start);
    QFETCH(bool, throughNoPass);
    QFETCH(QString, sent);
    QFETCH(QString, validUntil);
    env().defaultTemplate(QVariantList{formField("name", "name", "name")});
    LogRecorder log;
    AddMemberDialog *dialog = openDialog();
    dialog->nameBox()->setText("Ana");
    PassOptionsCard *card = dialog->passCard();
    // Plans load asynchronously; choosing one before they arrive would find no item.
    QTRY_VERIFY(!card->selector()->isLoadingPlans());
    if (!plan.isEmpty()) {
        toolkit::ComboBox *box = card->selector()->planBox();
        // Finds the item by the start of its text, so the text may carry more after the plan name;
        // pickValue also emits activated, as a user's choice would.
        pickValue(box, box->itemData(box->findText(plan, Qt::MatchStartsWith)));
        QTRY_VERIFY(card->selectedPlan() && card->selectedPlan()->name() == plan);
    }
    if (start.isValid()) {
        // Choosing "customDate" as the start and then a calendar click on the date stands in for
        // the user picking it.
        pickValue(card->selector()->startBox(), QStringLiteral("customDate"));
        Q_EMIT card->selector()->datePicker()->calendar()->clicked(start);
    }
    // Going to "No Pass" and back to the first tab builds a new selector, which must still show
    // the chosen plan.
    if (throughNoPass) {
        card->tabs()->setCurrentIndex(2);
        card->tabs()->setCurrentIndex(0);
        QVERIFY(card->selector());
        QTRY_VERIFY(!card->selector()->isLoadingPlans());
        // The selector built afresh shows the plan the pass is made with.
        QVERIFY(card->selector()->selectedPlan());
        QCOMPARE(card->selector()->selectedPlan()->name(), plan);
    }
    QTest::qWait(50); // the reported date is stored a turn later
    // Read before saving, so the end date shown to the user can be compared with the one sent.
    const QString shownEnd = card->selector()->endDateText();
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    QTRY_COMPARE(_added, 1);
    // Exactly one "Expiration date: " line, holding the date sent to the pass service.
    QCOMPARE(log.expirations, QStringList{sent});
    QCOMPARE(log.bodies.size(), 1);
    const QJsonObject pass = log.bodies.first().value("passes").toArray().first().toObject();
    const QJsonObject customFields = pass.value("customFields").toObject();
    QCOMPARE(customFields.value("validUntil").toString(), validUntil);
    QCOMPARE(customFields.value("membershipType").toString(), plan);
    // With no plan or the employee plan there is no plan end date shown to compare against.
    if (!plan.isEmpty() && plan != "Employee") {
        // The end date the selector showed is the one the pass got.
        QCOMPARE(shownEnd, DateFormatter::formatDateOnly(
                               IsoDateTime::parse(sent)->toMSecsSinceEpoch(), _window.get()));
    }
}

// A pass that fails after the member was written: the retry creates only the pass.
void TestAddMemberDialog::retryAfterFailedPass()
{
    // A wrong pass API key makes pass creation fail after the member document has been written.
    const QString templateId =
        env().defaultTemplate(QVariantList{formField("name", "name", "name")});
    SwitchableAccount account;
    account.key = QStringLiteral("kv_wrong");
    AddMemberDialog *dialog = openDialog(&account);
    dialog->nameBox()->setText("Ana");
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    // While saving, the dialog can be neither dismissed nor cancelled.
    QVERIFY(dialog->isSaving());
    QVERIFY(!dialog->isDismissible());
    QVERIFY(!dialog->cancelButton()->isEnabled());
    QTRY_VERIFY(!dialog->isSaving());
    // After the failure the dialog stays open with an error bar, so the user can retry.
    QVERIFY(dialog->isOpen());
    toolkit::InfoBar *bar = MemberDialogsEnvironment::lastBar(_window.get());
    QVERIFY(bar);
    QCOMPARE(bar->title(), QStringLiteral("Error"));
    QVERIFY2(bar->message().startsWith("Failed to add member: Exception: Failed to create pass: "),
             qPrintable(bar->message()));
    // The member already exists after the failed attempt.
    QCOMPARE(env().where("members", "templateId", templateId).size(), 1);
    // The name box is locked, because the member already written keeps its data.
    QVERIFY(!dialog->nameBox()->isEnabled());

    // With the right key the retry creates only the pass: still one member, now with one pass.
    account.key = env().desk.passApiKey();
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    QTRY_COMPARE(_added, 1);
    const auto members = env().where("members", "templateId", templateId);
    QCOMPARE(members.size(), 1);
    QCOMPARE(env().where("passes", "memberId", members.first().first).size(), 1);
}

// Physical: no tag keeps the button disabled; a tag already in use fails and the retry with
// another tag read on the reader adds no second member.
void TestAddMemberDialog::physicalPass()
{
    // The second tab is the physical pass; it needs a tag read on the reader before saving.
    const QString templateId =
        env().defaultTemplate(QVariantList{formField("name", "name", "name")});
    AddMemberDialog *dialog = openDialog();
    dialog->nameBox()->setText("Ana");
    dialog->passCard()->tabs()->setCurrentIndex(1);
    QVERIFY(dialog->passCard()->nfcScanner()->isVisibleTo(dialog));
    QVERIFY(!dialog->saveButton()->isEnabled());
    // The checks above run even without a reader; everything after this skips if the virtual
    // reader is not served.
    REQUIRE_READER();

    // A tag that another pass holds.
    QVariantMap custom, templated;
    // A pass made in advance for member "holder" holds tag 04AABB01, so the dialog's first pass
    // with that tag fails.
    awaitTask(PassService::createPass(*env().account, custom, kEnrolNow.addMonths(1), "en",
                                      {{"id", "holder"}}, std::nullopt, QString("04AABB01"),
                                      "physical", templated, templateId));
    NfcScanner *scanner = dialog->passCard()->nfcScanner();
    QTest::mouseClick(scanner->scanButton(), Qt::LeftButton);
    // The uid is tapped in lower-case hexadecimal; the dialog reports it in upper case.
    env().tap("04aabb01");
    QTRY_VERIFY_WITH_TIMEOUT(dialog->passCard()->nfcTagId(), 15000);
    // Lifting the tag means the next tap is a fresh arrival on the reader.
    env().lift();
    QCOMPARE(*dialog->passCard()->nfcTagId(), QStringLiteral("04AABB01"));
    QVERIFY(dialog->saveButton()->isEnabled());
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    QTRY_VERIFY(!dialog->isSaving());
    toolkit::InfoBar *bar = MemberDialogsEnvironment::lastBar(_window.get());
    QVERIFY(bar);
    QVERIFY2(
        bar->message().startsWith("Failed to add member: Exception: Failed to create pass: ") &&
            bar->message().contains("04AABB01 already exists"),
        qPrintable(bar->message()));
    // The same tag again: still one member.
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    QTRY_VERIFY(!dialog->isSaving());
    QCOMPARE(env().where("members", "templateId", templateId).size(), 1);

    // Rescanning replaces the tag; the retry with 04AABB02 then succeeds.
    QTest::mouseClick(scanner->rescanButton(), Qt::LeftButton);
    env().tap("04aabb02");
    QTRY_COMPARE_WITH_TIMEOUT(dialog->passCard()->nfcTagId().value_or(QString()),
                              QStringLiteral("04AABB02"), 15000);
    env().lift();
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    QTRY_COMPARE(_added, 1);
    const auto members = env().where("members", "templateId", templateId);
    QCOMPARE(members.size(), 1);
    const auto passes = env().where("passes", "memberId", members.first().first);
    QCOMPARE(passes.size(), 1);
    QCOMPARE(passes.first().second.value("passType").toString(), QStringLiteral("physical"));
    // The physical pass stores the tag as its redemption value.
    QCOMPARE(passes.first().second.value("redemptionValue").toString(), QStringLiteral("04AABB02"));
}

// Returns QTest::qExec's result, non-zero when a test failed; main adds up these results.
int runAddMemberDialogTests(int argc, char **argv)
{
    TestAddMemberDialog tests;
    return QTest::qExec(&tests, argc, argv);
}

// A default template the account does not have (one chosen while another account was signed
// in) is none: the dialog asks for a template and adds no member with that "templateId".
void TestAddMemberDialog::aDefaultTheAccountDoesNotHaveIsNone()
{
    // The default points at a template this account's store does not hold.
    awaitTask(DefaultTemplateService::setDefaultTemplate(
        {{"id", "another-accounts-template"}, {"name", "Elsewhere"}, {"status", "active"}}));
    _dialog = new AddMemberDialog([this] { ++_added; }, env().account.get());
    _dialog->open(_window.get());
    // Waits for the dialog to give up looking for the template and ask for one.
    QTRY_VERIFY_WITH_TIMEOUT(!_dialog->noTemplateText().isEmpty(), 10000);
    QVERIFY(!_dialog->selectedTemplate());
    QCOMPARE(_dialog->noTemplateText(), QStringLiteral("Please select a template to continue"));
    QVERIFY(!_dialog->saveButton()->isEnabled());
    // The click on the disabled button must change nothing; the wait gives any write time to
    // appear.
    QTest::mouseClick(_dialog->saveButton(), Qt::LeftButton);
    QTest::qWait(200);
    QCOMPARE(_added, 0);
    QVERIFY(env().where("members", "templateId", "another-accounts-template").isEmpty());
    _dialog->reject();
}

// At the employee's desk the plan chooser offers the owner's plans, and the member and pass it
// adds are the owner's: the owner's members list (by "userId") holds the member.
void TestAddMemberDialog::anEmployeesDeskAddsTheOwnersMemberOnTheOwnersPlan()
{
    // The template is made while the owner is signed in, before switching to the employee.
    const QString templateId =
        env().defaultTemplate(QVariantList{formField("name", "name", "name")});
    signInAs("employee");
    LogRecorder log;
    AddMemberDialog *dialog = openDialog();
    QVERIFY(dialog->selectedTemplate());
    dialog->nameBox()->setText("Marta at the desk");
    PassOptionsCard *card = dialog->passCard();
    QTRY_VERIFY(!card->selector()->isLoadingPlans());
    QStringList plans;
    for (const MembershipPlan &plan : card->selector()->membershipPlans())
        plans << plan.name();
    plans.sort();
    // Sorted so the check does not depend on the order in which the plans are listed.
    QCOMPARE(plans, (QStringList{"10 visits", "Employee", "Monthly"}));
    toolkit::ComboBox *box = card->selector()->planBox();
    pickValue(box, box->itemData(box->findText("Monthly", Qt::MatchStartsWith)));
    QTRY_VERIFY(card->selectedPlan() && card->selectedPlan()->name() == "Monthly");
    QTest::qWait(50);
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(_added, 1, 10000);
    const auto added = env().where("members", "templateId", templateId);
    QCOMPARE(added.size(), 1);
    // The member added at the employee's desk carries the owner's id.
    QCOMPARE(added.first().second.value("userId").toString(), env().desk.ownerUid());
    const auto passes = env().where("passes", "memberId", added.first().first);
    QCOMPARE(passes.size(), 1);
    QCOMPARE(passes.first().second.value("customFields").toMap().value("membershipType"),
             QVariant("Monthly"));

    // Signs back in as the owner, so the following tests start from the owner, and checks that the
    // owner's member list holds the new member.
    signInAs("owner");
    const auto owners = env().where("members", "userId", env().desk.ownerUid());
    bool listed = false;
    for (const auto &[id, data] : owners)
        listed = listed || id == added.first().first;
    QVERIFY(listed);
}

// As at the desk: the form filled in, the page scrolled with the pointer over the message
// language, then a click just beside the dialog. The language stays, the form stays open with
// what was typed; only Cancel or Escape throws it away.
void TestAddMemberDialog::aFilledFormStaysAndItsPickersIgnoreTheWheel()
{
    // A form that fails to load, so only the name and phone boxes are shown.
    env().defaultTemplate(std::nullopt);
    AddMemberDialog *dialog = openDialog();
    // Shows whether the dialog was deleted by the click beside it.
    QPointer<AddMemberDialog> guard(dialog);
    // The window must be active for the typed keys and clicks to reach the dialog.
    _window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(_window.get()));
    toolkit::ComboBox *language = dialog->passCard()->languageBox();
    QVERIFY(language->isVisibleTo(dialog));
    const QVariant before = language->value();
    QSignalSpy picked(language, &toolkit::ComboBox::valueSelected);

    QTest::keyClicks(dialog->nameBox()->lineEdit(), QStringLiteral("Ana Horvat"));
    const QRect top = dialog->geometry();
    // Two notches one way and one back, sent straight to the language box as spontaneous events so
    // they are handled like a real mouse wheel.
    for (int delta : {-120, -120, 120}) {
        const QPoint at = language->rect().center();
        QWheelEvent wheel(at, language->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        qApp->notify(language, &wheel);
    }
    // Neither the value changed nor a selection signal was emitted: the box ignored the wheel.
    QCOMPARE(language->value(), before);
    QCOMPARE(picked.count(), 0);

    // A click eight pixels to the left of the dialog lands on the widget it is shown on, just
    // outside the dialog.
    QWidget *backdrop = dialog->parentWidget();
    QTest::mouseClick(backdrop, Qt::LeftButton, {}, QPoint(dialog->x() - 8, dialog->y() + 40));
    QTest::qWait(100);
    QVERIFY(guard && dialog->isOpen());
    QCOMPARE(dialog->nameBox()->text(), QStringLiteral("Ana Horvat"));
    // The dialog has not moved: its top edge is where it was before the wheel and the click.
    QCOMPARE(dialog->geometry().top(), top.top());
    // Escape closes the dialog without adding a member.
    QTest::keyClick(dialog, Qt::Key_Escape);
    QVERIFY(!dialog->isOpen());
    QCOMPARE(_added, 0);
}

#include "tst_add_member_dialog.moc"
