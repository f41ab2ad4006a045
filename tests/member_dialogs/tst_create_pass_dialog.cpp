// The create pass dialog against the seeded local backend, with a fixed clock (Europe/Zagreb):
// the field mapping (a pure function) with and without the loaded form, the template from the
// desk's default, the expiry without a plan at the end of January, with an employee plan and
// with a chosen start, a tag read then switched to digital, and a failed creation.

#include "member_dialogs_fixture.h"

#include "screens/members/dialogs/create_pass_dialog.h"
#include "screens/members/dialogs/pass_field_mapping.h"
#include "screens/members/dialogs/pass_options_card.h"
#include "toolkit/button.h"
#include "toolkit/combo_box.h"
#include "toolkit/date_picker.h"
#include "toolkit/segmented_tabs.h"
#include "utils/iso_date_time.h"
#include "widgets/nfc_scanner.h"

#include <QCalendarWidget>
#include <QJsonArray>
#include <QPointer>

namespace {

// Runs the create pass dialog tests with QtTest against the seeded backend. Each dialog test opens
// a CreatePassDialog through openDialog, which waits for its template and form fields, then drives
// the widgets and reads the requests through a LogRecorder. init pins the DateFormatter clock to
// kIssueNow (12 March 2025, 10:00 local) and builds a fresh window, and cleanup drops both, so
// each test starts from the same time and window. The mapping test calls
// PassFieldMapping::fromMember directly, with no dialog at all.
const QDateTime kIssueNow = localAt(2025, 3, 12, 10, 0);

// Takes the first request body the recorder captured and returns the first entry of its "passes"
// array. The tests that call it create one pass, so this is that pass's JSON.
QJsonObject onlyPass(const LogRecorder &log)
{
    return log.bodies.value(0).value("passes").toArray().first().toObject();
}

} // namespace

class TestCreatePassDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void mapping_data();
    void mapping();
    void templateAndMapping();
    void expiry_data();
    void expiry();
    void tagThenDigital();
    void failure();

private:
    CreatePassDialog *openDialog(const QVariantMap &member, PassApiAccount *account = nullptr);
    std::unique_ptr<QWidget> _window;
    // Counts success callbacks. init resets it, so each test compares against 1 or 0.
    int _created = 0;
    // Never reset, so it only grows across the run. Each member or pass id built from it stays new
    // in the shared seeded backend.
    int _members = 0;
};

void TestCreatePassDialog::init()
{
    DateFormatter::setClock([] { return kIssueNow; });
    _window = env().window();
    _created = 0;
}

void TestCreatePassDialog::cleanup()
{
    _window.reset();
    DateFormatter::setClock({});
}

CreatePassDialog *TestCreatePassDialog::openDialog(const QVariantMap &member,
                                                   PassApiAccount *account)
{
    auto *dialog = new CreatePassDialog(
        member, [this] { ++_created; }, account ? account : env().account.get());
    dialog->open(_window.get());
    QElapsedTimer waited;
    waited.start();
    // Polls every 10 ms until the template has loaded and form fields exist, for at most 10000 ms.
    // On timeout the dialog is returned still loading, and the test's own checks fail later.
    while ((dialog->isLoadingTemplate() || !dialog->formFields()) && waited.elapsed() < 10000)
        QTest::qWait(10);
    return dialog;
}

void TestCreatePassDialog::mapping_data()
{
    QTest::addColumn<QVariantMap>("member");
    QTest::addColumn<bool>("formLoaded");
    // Ignored when formLoaded is false, because mapping then passes std::nullopt instead of the
    // list.
    QTest::addColumn<QVariantList>("fields");
    QTest::addColumn<QVariantMap>("custom");
    QTest::addColumn<QVariantMap>("templated");

    // Shared by the rows. Of these keys, the form-less row expects only email, fullName and
    // birthday in customFields and only email in templateFields.
    const QVariantMap member{{"id", "m1"},
                             {"name", "Ana"},
                             {"email", "ana@example.com"},
                             {"phone", "+385911234567"},
                             {"fullName", "Ana Kovač"},
                             {"birthday", 19900412},
                             {"note", ""},
                             {"created", 1},
                             {"templateId", "t"},
                             {"userId", "u"},
                             {"membershipPlanName", "Monthly"}};
    // With no form, the member's values go through with their types kept, so birthday stays the
    // number 19900412.
    QTest::newRow("form not loaded: the member's own values, numbers kept")
        << member << false << QVariantList()
        << QVariantMap{{"email", "ana@example.com"},
                       {"fullName", QString::fromUtf8("Ana Kovač")},
                       {"birthday", 19900412}}
        << QVariantMap{{"email", "ana@example.com"}};
    // With a form, the bday field yields the text "19900412". The note field yields nothing
    // because the member's note is empty. The field whose fieldValue is "email" lands in
    // templateFields instead.
    QTest::newRow("custom fullName and a birthday number as text")
        << member << true
        << QVariantList{formField("fullName", "text", "custom"),
                        formField("birthday", "bday", "custom"),
                        formField("note", "text", "custom"), formField("email", "email", "email")}
        << QVariantMap{{"fullName", QString::fromUtf8("Ana Kovač")}, {"birthday", "19900412"}}
        << QVariantMap{{"email", "ana@example.com"}};
    // Every field whose id, type or fieldValue is name, phone or tel gives nothing, including the
    // two fields with an empty id.
    QTest::newRow("name or phone targets dropped")
        << member << true
        << QVariantList{formField("name", "name", "name"), formField("phone", "tel", "phone"),
                        formField("fullName", "text", "name"),
                        formField(QString(), "name", "custom"),
                        formField(QString(), "tel", "custom")}
        << QVariantMap() << QVariantMap();
    QVariantMap noName = member;
    noName.remove("name");
    // The member has no "name" here, so a name-typed custom field is filled under its id fullName
    // with "Ana Kovač".
    QTest::newRow("no member name: the field's id")
        << noName << true << QVariantList{formField("fullName", "name", "custom")}
        << QVariantMap{{"fullName", QString::fromUtf8("Ana Kovač")}} << QVariantMap();
    // One field lacks a type and the other is built without a fieldValue; neither adds anything to
    // either map.
    QTest::newRow("a field without type or fieldValue")
        << member << true
        << QVariantList{QVariantMap{{"id", "fullName"}, {"fieldValue", "custom"}},
                        formField("fullName", "text")}
        << QVariantMap() << QVariantMap();
}

void TestCreatePassDialog::mapping()
{
    QFETCH(QVariantMap, member);
    QFETCH(bool, formLoaded);
    QFETCH(QVariantList, fields);
    QFETCH(QVariantMap, custom);
    QFETCH(QVariantMap, templated);
    // std::optional(fields) deduces std::optional<QVariantList>, matching what fromMember receives
    // when a form is loaded.
    const PassFieldMapping::Maps maps =
        PassFieldMapping::fromMember(member, formLoaded ? std::optional(fields) : std::nullopt);
    QCOMPARE(maps.customFields, custom);
    QCOMPARE(maps.templateFields, templated);
}

// The default template's form maps a stored member onto the pass that is created.
void TestCreatePassDialog::templateAndMapping()
{
    // Installs a default template with a custom fullName field and a clubName field, shown as
    // "Rowing club", and returns its id.
    const QString templateId =
        env().defaultTemplate(QVariantList{formField("fullName", "text", "custom"),
                                           formField("club", "text", "clubName")},
                              QStringLiteral("Rowing club"));
    const QVariantMap member{{"id", QStringLiteral("create_member_%1").arg(++_members)},
                             {"name", "Ana"},
                             {"fullName", "Ana K."},
                             {"club", "Rowers"}};
    // Built before the dialog so that it captures the creation request.
    LogRecorder log;
    CreatePassDialog *dialog = openDialog(member);
    QCOMPARE(dialog->templateText(), QStringLiteral("Rowing club"));
    QCOMPARE(dialog->selectedTemplate()->value("id").toString(), templateId);
    QVERIFY(dialog->createButton()->isEnabled());
    QTest::qWait(50);
    QTest::mouseClick(dialog->createButton(), Qt::LeftButton);
    // Right after the click the dialog is creating: cancel is disabled and the dialog cannot be
    // dismissed until the request settles.
    QVERIFY(dialog->isCreating());
    QVERIFY(!dialog->cancelButton()->isEnabled());
    QVERIFY(!dialog->isDismissible());
    QTRY_COMPARE(_created, 1);
    const QJsonObject pass = onlyPass(log);
    QCOMPARE(pass.value("templateId").toString(), templateId);
    QCOMPARE(pass.value("customFields").toObject().value("fullName").toString(),
             QStringLiteral("Ana K."));
    // The member's "club" value reaches templateFields under the field's fieldValue "clubName",
    // not under its id.
    QCOMPARE(pass.value("templateFields").toObject().toVariantMap(),
             (QVariantMap{{"clubName", "Rowers"}}));
    toolkit::InfoBar *bar = MemberDialogsEnvironment::lastBar(_window.get());
    QVERIFY(bar);
    QCOMPARE(bar->message(), QStringLiteral("Pass successfully created"));
    // The backend now stores one pass for this member id.
    QCOMPARE(env().where("passes", "memberId", member.value("id").toString()).size(), 1);
}

void TestCreatePassDialog::expiry_data()
{
    QTest::addColumn<QDateTime>("now");
    // An empty plan name leaves the plan box untouched.
    QTest::addColumn<QString>("plan"); // empty: none
    // An invalid start leaves the start box on its default; a valid one is picked as a custom
    // date.
    QTest::addColumn<QDate>("start");  // invalid: today
    QTest::addColumn<QString>("sent");
    // 31 January 17:00 with no plan gives 2 March in 2024 and 3 March in 2025. That fits one month
    // added to 31 January with the day overflowing February's 29 or 28 days.
    QTest::newRow("no plan, 31 January, leap year")
        << localAt(2024, 1, 31, 17) << QString() << QDate() << "2024-03-02T00:00:00.000";
    QTest::newRow("no plan, 31 January, common year")
        << localAt(2025, 1, 31, 17) << QString() << QDate() << "2025-03-03T00:00:00.000";
    // The employee plan sends 1 January 2125, whatever the issue date.
    QTest::newRow("employee plan")
        << kIssueNow << "Employee" << QDate() << "2125-01-01T00:00:00.000";
    // A monthly plan started on 20 April 2025 sends 20 May 2025 at midnight.
    QTest::newRow("time plan with a chosen start")
        << kIssueNow << "Monthly" << QDate(2025, 4, 20) << "2025-05-20T00:00:00.000";
}

void TestCreatePassDialog::expiry()
{
    QFETCH(QDateTime, now);
    QFETCH(QString, plan);
    QFETCH(QDate, start);
    QFETCH(QString, sent);
    // Replaces init's clock for this row only; cleanup clears it.
    DateFormatter::setClock([now] { return now; });
    env().defaultTemplate(QVariantList{formField("name", "name", "name")});
    LogRecorder log;
    CreatePassDialog *dialog =
        openDialog({{"id", QStringLiteral("create_member_%1").arg(++_members)}});
    PassOptionsCard *card = dialog->passCard();
    // Plans load asynchronously; picking before they arrive would find no item.
    QTRY_VERIFY(!card->selector()->isLoadingPlans());
    if (!plan.isEmpty()) {
        toolkit::ComboBox *box = card->selector()->planBox();
        // Picks the first plan whose text starts with the row's plan name, then waits until the
        // card's selected plan has exactly that name.
        pickValue(box, box->itemData(box->findText(plan, Qt::MatchStartsWith)));
        QTRY_VERIFY(card->selectedPlan() && card->selectedPlan()->name() == plan);
    }
    if (start.isValid()) {
        pickValue(card->selector()->startBox(), QStringLiteral("customDate"));
        // Emits the calendar's clicked signal directly, as if the user had chosen that day in the
        // picker.
        Q_EMIT card->selector()->datePicker()->calendar()->clicked(start);
    }
    QTest::qWait(50);
    // Read before creating, so the date on screen can be checked against the one sent.
    const QString shownEnd = card->selector()->endDateText();
    QTest::mouseClick(dialog->createButton(), Qt::LeftButton);
    QTRY_COMPARE(_created, 1);
    // The recorder's expirations hold one string per pass sent; this must be exactly the row's
    // value.
    QCOMPARE(log.expirations, QStringList{sent});
    if (start.isValid())
        QCOMPARE(shownEnd, DateFormatter::formatDateOnly(
                               IsoDateTime::parse(sent)->toMSecsSinceEpoch(), _window.get()));
}

// The tag read stays when the type changes back to digital, and goes to the pass service (which
// uses it only for physical passes); the language chosen before stays too.
void TestCreatePassDialog::tagThenDigital()
{
    env().defaultTemplate(QVariantList{formField("name", "name", "name")});
    LogRecorder log;
    CreatePassDialog *dialog =
        openDialog({{"id", QStringLiteral("create_member_%1").arg(++_members)}});
    PassOptionsCard *card = dialog->passCard();
    pickValue(card->languageBox(), QStringLiteral("en"));
    // Tab 1 disables create until a tag has been read.
    card->tabs()->setCurrentIndex(1);
    QVERIFY(!dialog->createButton()->isEnabled());
    REQUIRE_READER();
    QTest::mouseClick(card->nfcScanner()->scanButton(), Qt::LeftButton);
    env().tap("04c0ffee");
    // Allows up to 15 s for the reader to report the tag.
    QTRY_VERIFY_WITH_TIMEOUT(card->nfcTagId(), 15000);
    env().lift();
    QVERIFY(dialog->createButton()->isEnabled());
    // Back on tab 0 the read tag is kept. The sent pass still says digital and has no
    // redemptionValue.
    card->tabs()->setCurrentIndex(0);
    QCOMPARE(card->nfcTagId().value_or(QString()), QStringLiteral("04C0FFEE"));
    QTest::mouseClick(dialog->createButton(), Qt::LeftButton);
    QTRY_COMPARE(_created, 1);
    // The language picked at the start is sent as the request body's top-level locale.
    QCOMPARE(log.bodies.first().value("locale").toString(), QStringLiteral("en"));
    const QJsonObject pass = onlyPass(log);
    QCOMPARE(pass.value("passType").toString(), QStringLiteral("digital"));
    QVERIFY(!pass.contains("redemptionValue"));
}

void TestCreatePassDialog::failure()
{
    env().defaultTemplate(QVariantList{formField("name", "name", "name")});
    // An account with no API key, so the creation request fails.
    SwitchableAccount account; // no key
    // The button text follows Croatian, while the error bar's title and message stay English.
    env().localization.setLocale(AppLocale(QStringLiteral("hr")));
    CreatePassDialog *dialog =
        openDialog({{"id", QStringLiteral("create_member_%1").arg(++_members)}}, &account);
    QCOMPARE(dialog->createButton()->text(), QStringLiteral("Stvori propusnicu"));
    QTest::mouseClick(dialog->createButton(), Qt::LeftButton);
    // After the failure the dialog stays open, create is enabled again and the success callback
    // never ran.
    QTRY_VERIFY(!dialog->isCreating());
    QVERIFY(dialog->isOpen());
    QVERIFY(dialog->createButton()->isEnabled());
    QCOMPARE(_created, 0);
    toolkit::InfoBar *bar = MemberDialogsEnvironment::lastBar(_window.get());
    QVERIFY(bar);
    QCOMPARE(bar->title(), QStringLiteral("Error")); // English in both languages
    QCOMPARE(bar->message(),
             QStringLiteral("Failed to create pass: Exception: API key not available. Please "
                            "check your account settings."));
    // Closes the dialog the test left open after the failure.
    dialog->reject();
}

int runCreatePassDialogTests(int argc, char **argv)
{
    TestCreatePassDialog tests;
    // Returns QTest's result for this class; nonzero means a failure.
    return QTest::qExec(&tests, argc, argv);
}

#include "tst_create_pass_dialog.moc"
