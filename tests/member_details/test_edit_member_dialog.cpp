/*
 * Drives the member edit dialog against the seeded local backend and checks what ends up in the
 * stored member document. initTestCase writes five draft templates whose ids start with "ed-" and
 * waits until the templates provider lists them; init opens a fresh window and clears the callback
 * record before each test, and cleanup closes it. Each test writes a new member through newMember
 * and opens a dialog on it with open, which returns once the form has loaded. It then edits the
 * boxes and calls save, which reports whether the dialog closed. Results are read back from the
 * store and from _updates and _updated, which the dialog's callback fills.
 */
#include "test_edit_member_dialog.h"

#include "member_desk.h"

#include "screens/members/dialogs/edit_member_dialog.h"
#include "toolkit/info_bar.h"
#include "toolkit/text_box.h"
#include "utils/text_controller.h"

#include <QLabel>
#include <QPointer>

using test_support::awaitTask;

namespace {

// Milliseconds since the epoch of midnight in local time on that date, the value the birthday rows
// expect when a date is typed without a time.
qint64 localMidnight(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(0, 0)).toMSecsSinceEpoch();
}

} // namespace

void TestEditMemberDialog::initTestCase()
{
    // Waits up to 20 s until the user data provider reports data, before any template is written
    // or looked up.
    QTRY_VERIFY_WITH_TIMEOUT(_desk.providers()->userData()->hasUserData(), 20000);
    SeededDesk &desk = _desk.desk();
    // Writes templates/<id> as a draft owned by the desk's owner, named after its id, with the
    // enroll form stored as a JSON string.
    const auto putTemplate = [&](const QString &id, const QString &form) {
        awaitTask(desk.store()
                      ->doc("templates/" + id)
                      .set(QVariantMap{{"userId", desk.ownerUid()},
                                       {"name", id},
                                       {"status", "draft"},
                                       {"created", qint64(1767225600000)},
                                       {"enrollForm", form}}));
    };
    // Fields the standard boxes take after a required phone: the last of a class decides.
    putTemplate("ed-classes",
                R"({"fields":[{"id":"name","type":"name","label":"Name","required":true},)"
                R"({"id":"phone","type":"tel","label":"Phone","required":true},)"
                R"({"id":"hotel_room","type":"text","label":"Hotel room","required":false},)"
                R"({"id":"company_name","type":"text","label":"Company"},)"
                R"({"id":"level","type":"text","label":"Level","required":true},)"
                R"({"label":"No id"},)"
                R"({"id":"birthday","type":"birthday","label":"Birthday"},)"
                R"({"id":"room.no","label":"Room"}]})");
    putTemplate("ed-email-optional",
                R"({"fields":[{"id":"email","type":"email","label":"E-mail","required":false}]})");
    putTemplate("ed-email-required",
                R"({"fields":[{"id":"email","type":"email","label":"E-mail","required":true}]})");
    // This form has no e-mail field, so the "no e-mail field" row expects no e-mail box and no
    // e-mail write.
    putTemplate("ed-no-email", R"({"fields":[{"id":"name","type":"name","required":true}]})");
    // The type is written in upper case; the birthdays rows still expect stored milliseconds to be
    // shown as a date in this box.
    putTemplate("ed-birthday", R"({"fields":[{"id":"bday","type":"BDAY","label":"Birthday"}]})");
    // Counts the provider's templates whose id starts with "ed-" and waits until all five written
    // above are listed.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            int found = 0;
            for (const QVariantMap &entry : _desk.providers()->templates()->templates())
                found += entry.value("id").toString().startsWith("ed-");
            return found == 5;
        }(),
        20000);
}

void TestEditMemberDialog::init()
{
    // Each test gets a fresh English window of 1100 by 860; screenshots replaces it with one of
    // its own size.
    _desk.openWindow("en", {1100, 860});
    // Clears the callback record so each test sees only its own saves.
    _updates = 0;
    _updated.clear();
}

void TestEditMemberDialog::cleanup()
{
    _desk.closeWindow();
}

// The counter is raised before use and never reset, so every test and data row gets a new
// document; e.g. a counter at 2 gives "ed-member-3" with the default name "Edit 3".
QString TestEditMemberDialog::newMember(QVariantMap data)
{
    const QString id = QStringLiteral("ed-member-%1").arg(++_members);
    if (!data.contains("name"))
        data.insert("name", "Edit " + QString::number(_members));
    _desk.putMember(id, data);
    return id;
}

EditMemberDialog *TestEditMemberDialog::open(const QString &memberId)
{
    // The dialog is handed the stored member as a map, with its document id added under "id".
    QVariantMap member = _desk.desk().data("members/" + memberId);
    member.insert("id", memberId);
    // The callback counts its calls and keeps the last map it was given.
    auto *dialog = new EditMemberDialog(member, [this](const QVariantMap &written) {
        ++_updates;
        _updated = written;
    });
    dialog->open(_desk.window());
    // The QTRY macro returns on failure, which needs a void function, hence the lambda; on a
    // timeout the failure is recorded and the dialog is still returned.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(!dialog->isLoading(), 20000); }();
    return dialog;
}

bool TestEditMemberDialog::save(EditMemberDialog *dialog)
{
    // The dialog may be deleted once a save succeeds, so it is only read through the guard
    // afterwards.
    QPointer<EditMemberDialog> guard(dialog);
    dialog->saveButton()->click();
    // Lets queued events run once, so the wait below does not end on the dialog's state from
    // before the click was handled.
    QTest::qWait(0);
    const bool ended = QTest::qWaitFor([&] { return !guard || !guard->isSaving(); }, 20000);
    // True only when the dialog is gone within 20 s; a dialog still open after saving ends, e.g.
    // on a validation error, gives false.
    return ended && !guard;
}

void TestEditMemberDialog::classification()
{
    // The e-mail is stored although the template has no e-mail field.
    const QString id = newMember({{"templateId", "ed-classes"},
                                  {"name", "Ana"},
                                  {"phone", "+38591"},
                                  {"email", "ana@example.com"},
                                  {"hotel_room", "12B"},
                                  {"company_name", "Acme"},
                                  {"level", "2"}});
    EditMemberDialog *dialog = open(id);
    QVERIFY(!dialog->errorMessage());
    // hotel_room is a phone field and company_name a name field; both optional, so the last
    // one of each class leaves the box optional.
    QVERIFY(!dialog->isPhoneRequired());
    QVERIFY(!dialog->isNameRequired());
    // The template has no e-mail field, so there is no e-mail box even with an e-mail stored.
    QVERIFY(!dialog->hasEmailField());
    QVERIFY(!dialog->emailBox());
    QStringList further;
    for (const QVariant &field : dialog->customFields())
        further << field.toMap().value("id").toString();
    // The fields taken by the standard boxes and the one without an id are left out, and the
    // others keep the template's order.
    QCOMPARE(further, (QStringList{"level", "birthday", "room.no"}));
    QVERIFY(!dialog->customFieldBox("hotel_room"));
    QCOMPARE(dialog->customFieldBox("level")->text(), QStringLiteral("2"));
    // The window opened by init is 1100 px wide, above the 800 px at which screenshots expects two
    // columns.
    QVERIFY(dialog->showsTwoColumns());

    // An empty required further field stops the save; the optional name and phone do not.
    dialog->nameBox()->setText("");
    // A phone of spaces only, which the save later stores as an empty string.
    dialog->phoneBox()->setText("  ");
    dialog->customFieldBox("level")->setText("");
    // Fails because the required "level" box is empty, even though name and phone are empty too.
    QVERIFY(!save(dialog));
    QVERIFY(dialog->customFieldBox("level")->hasError());
    QVERIFY(!dialog->nameBox()->hasError());
    // A failed save leaves the stored member unchanged.
    QCOMPARE(_desk.desk().data("members/" + id).value("name"), QVariant("Ana"));

    // Surrounding spaces are trimmed on save, so "3" is stored.
    dialog->customFieldBox("level")->setText(" 3 ");
    QVERIFY(save(dialog));
    QCOMPARE(_updates, 1);
    const QVariantMap stored = _desk.desk().data("members/" + id);
    QCOMPARE(stored.value("name"), QVariant(""));
    QCOMPARE(stored.value("phone"), QVariant(""));
    QCOMPARE(stored.value("level"), QVariant("3"));
    QCOMPARE(stored.value("hotel_room"), QVariant("12B"));
    QCOMPARE(stored.value("company_name"), QVariant("Acme"));
    // A stored e-mail with no box on the form survives the save.
    QCOMPARE(stored.value("email"), QVariant("ana@example.com"));
    // The save also stamps "updated" with a positive value.
    QVERIFY(stored.value("updated").toLongLong() > 0);
    // The callback gets the whole member, the document id included.
    QCOMPARE(_updated.value("id"), QVariant(id));
    QCOMPARE(_updated.value("company_name"), QVariant("Acme"));
    QCOMPARE(_updated.value("level"), QVariant("3"));
    // A successful save shows its message in the window's last info bar.
    QVERIFY(_desk.lastBar());
    QCOMPARE(_desk.lastBar()->message(), QStringLiteral("Member updated successfully"));
}

void TestEditMemberDialog::email_data()
{
    QTest::addColumn<QString>("templateId");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed"); // "(keep)": the box left as it is
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("written"); // the stored "email" afterwards
    QTest::addColumn<QString>("error");
    const QString required = "This field is required";
    const QString invalid = "Please enter a valid email address";
    // An optional e-mail may be emptied; "" is then written.
    QTest::newRow("optional emptied") << "ed-email-optional"
                                      << "a@b.c"
                                      << "" << true << ""
                                      << "";
    // The box shows the stored value with its spaces, and saving untouched writes it trimmed.
    QTest::newRow("stored with spaces") << "ed-email-optional"
                                        << " a@b.c "
                                        << "(keep)" << true << "a@b.c"
                                        << "";
    // A wrong shape is rejected even when the field is optional, and the old value stays.
    QTest::newRow("optional, bad shape") << "ed-email-optional"
                                         << "a@b.c"
                                         << "a@bc" << false << "a@b.c" << invalid;
    QTest::newRow("two at signs") << "ed-email-required"
                                  << "a@b.c"
                                  << "a@b@c.d" << false << "a@b.c" << invalid;
    QTest::newRow("dot last") << "ed-email-required"
                              << "a@b.c"
                              << "a@bc." << false << "a@b.c" << invalid;
    // Spaces alone count as empty for a required e-mail.
    QTest::newRow("required emptied") << "ed-email-required"
                                      << "a@b.c"
                                      << "  " << false << "a@b.c" << required;
    QTest::newRow("required, good") << "ed-email-required"
                                    << "a@b.c"
                                    << " x@y.hr " << true << "x@y.hr"
                                    << "";
    // Without an e-mail field there is no box, and the stored e-mail is not written.
    QTest::newRow("no e-mail field") << "ed-no-email"
                                     << " a@b.c "
                                     << "(none)" << true << " a@b.c "
                                     << "";
}

void TestEditMemberDialog::email()
{
    QFETCH(QString, templateId);
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, saved);
    QFETCH(QString, written);
    QFETCH(QString, error);
    const QString id = newMember({{"templateId", templateId}, {"email", stored}});
    EditMemberDialog *dialog = open(id);
    // A box exists exactly when the row is not "(none)".
    QCOMPARE(dialog->emailBox() != nullptr, typed != QLatin1String("(none)"));
    if (dialog->emailBox()) {
        // The box starts with the stored text as it is, spaces included.
        QCOMPARE(dialog->emailBox()->text(), stored);
        if (typed != QLatin1String("(keep)"))
            dialog->emailBox()->setText(typed);
    }
    QCOMPARE(save(dialog), saved);
    // A refused save leaves its message on the e-mail box.
    if (!saved)
        QCOMPARE(dialog->emailBox()->errorText(), error);
    // Read back from the store: a refused save or a form without an e-mail field leaves the stored
    // value as it was.
    QCOMPARE(_desk.desk().data("members/" + id).value("email"), QVariant(written));
}

void TestEditMemberDialog::birthdays_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("typed"); // empty: unchanged
    QTest::addColumn<QVariant>("written");
    // A plain ISO date is written as milliseconds at local midnight.
    QTest::newRow("ISO date") << QVariant() << ""
                              << "1990-04-12" << QVariant(localMidnight(1990, 4, 12));
    // With a time, the time is kept in the milliseconds written.
    QTest::newRow("ISO date-time")
        << QVariant() << ""
        << "1990-04-12T08:30:00"
        << QVariant(QDateTime(QDate(1990, 4, 12), QTime(8, 30)).toMSecsSinceEpoch());
    // A form the dialog does not parse is written as the typed text.
    QTest::newRow("dotted date stays text") << QVariant() << ""
                                            << "12.04.1990" << QVariant("12.04.1990");
    // No roll-over into March.
    QTest::newRow("30 February stays text") << QVariant() << ""
                                            << "2024-02-30" << QVariant("2024-02-30");
    const qint64 morning = QDateTime(QDate(1990, 4, 12), QTime(9, 15)).toMSecsSinceEpoch();
    // Milliseconds are shown as their date, and an untouched box writes back the same milliseconds
    // with their 09:15 time, not midnight.
    QTest::newRow("milliseconds shown as a date, kept") << QVariant(morning) << "1990-04-12"
                                                        << "" << QVariant(morning);
    // A changed date drops the old time: midnight of the new date is written.
    QTest::newRow("milliseconds, changed date")
        << QVariant(morning) << "1990-04-12"
        << "1991-05-13" << QVariant(localMidnight(1991, 5, 13));
    // Unchanged, a birthday keeps the form it was stored in.
    QTest::newRow("stored text date, kept") << QVariant("1990-04-12") << "1990-04-12"
                                            << "" << QVariant("1990-04-12");
    // A stored text date that is changed is written as milliseconds, not text.
    QTest::newRow("stored text date, changed")
        << QVariant("1990-04-12") << "1990-04-12"
        << "1990-04-13" << QVariant(localMidnight(1990, 4, 13));
}

void TestEditMemberDialog::birthdays()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QFETCH(QVariant, written);
    QVariantMap data{{"templateId", "ed-birthday"}};
    // Without a stored value the member has no "bday" key and the box starts empty.
    if (stored.isValid())
        data.insert("bday", stored);
    const QString id = newMember(data);
    EditMemberDialog *dialog = open(id);
    toolkit::TextBox *box = dialog->customFieldBox("bday");
    QVERIFY(box);
    QCOMPARE(box->text(), shown);
    // An empty typed value leaves the box as loaded.
    if (!typed.isEmpty())
        box->setText(typed);
    QVERIFY(save(dialog));
    const QVariant value = _desk.desk().data("members/" + id).value("bday");
    QCOMPARE(value.toString(), written.toString());
    // The text alone cannot tell "1990-04-12" as a string from a number, so the check also
    // requires both to be strings or both not.
    QCOMPARE(value.typeId() == QMetaType::QString, written.typeId() == QMetaType::QString);
}

void TestEditMemberDialog::failedLoads_data()
{
    QTest::addColumn<QVariant>("templateId");
    QTest::addColumn<QString>("message");
    // No "templateId" key at all, from an invalid QVariant, gives the first message; an unknown id
    // gives the second.
    QTest::newRow("no template id")
        << QVariant()
        << "Failed to load form fields: Exception: Template ID is missing from "
           "member data";
    QTest::newRow("unknown template")
        << QVariant("ed-nope")
        << "Failed to load form fields: Exception: Template not found: ed-nope";
}

void TestEditMemberDialog::failedLoads()
{
    QFETCH(QVariant, templateId);
    QFETCH(QString, message);
    QVariantMap data;
    // An invalid QVariant leaves the key out of the member.
    if (templateId.isValid())
        data.insert("templateId", templateId);
    EditMemberDialog *dialog = open(newMember(data));
    QCOMPARE(dialog->errorMessage(), std::optional<QString>(message));
    QVERIFY(dialog->errorBar()->isVisible());
    QCOMPARE(dialog->errorBar()->message(), message);
    // A failed load builds no boxes and disables saving; only cancel stays usable.
    QVERIFY(!dialog->saveButton()->isEnabled());
    QVERIFY(!dialog->nameBox());
    QVERIFY(dialog->cancelButton()->isEnabled());
    dialog->cancelButton()->click();
    // Cancelling closes the dialog without calling the callback.
    QTRY_VERIFY(!_desk.topDialog());
    QCOMPARE(_updates, 0);
}

void TestEditMemberDialog::otherDeskChangeSurvives()
{
    const QString id = newMember({{"templateId", "ed-email-optional"},
                                  {"email", "a@b.c"},
                                  {"notes", "old"},
                                  {"phone", "+3851"}});
    EditMemberDialog *dialog = open(id);
    // Another desk changes keys this dialog has no box for.
    awaitTask(_desk.desk()
                  .store()
                  ->doc("members/" + id)
                  .update({{"notes", "changed elsewhere"}, {"created", qint64(42)}}));
    dialog->phoneBox()->setText("+385 99");
    QVERIFY(save(dialog));
    const QVariantMap stored = _desk.desk().data("members/" + id);
    // The save kept the other desk's "notes" and "created" instead of writing back the values read
    // when the dialog opened.
    QCOMPARE(stored.value("notes"), QVariant("changed elsewhere"));
    QCOMPARE(stored.value("created"), QVariant(qint64(42)));
    QCOMPARE(stored.value("phone"), QVariant("+385 99"));
}

void TestEditMemberDialog::keyWithDot()
{
    const QString id = newMember({{"templateId", "ed-classes"}, {"room.no", "7"}, {"level", "1"}});
    EditMemberDialog *dialog = open(id);
    QCOMPARE(dialog->customFieldBox("room.no")->text(), QStringLiteral("7"));
    dialog->customFieldBox("room.no")->setText("12");
    QVERIFY(save(dialog));
    const QVariantMap stored = _desk.desk().data("members/" + id);
    QCOMPARE(stored.value("room.no"), QVariant("12"));
    // The dotted key is stored as one top-level field, not as "no" inside a "room" map.
    QVERIFY(!stored.contains("room"));
}

void TestEditMemberDialog::reloadWhileLoading()
{
    const QString id = newMember({{"templateId", "ed-classes"}, {"level", "5"}});
    QVariantMap member = _desk.desk().data("members/" + id);
    member.insert("id", id);
    auto *dialog = new EditMemberDialog(member, {});
    dialog->open(_desk.window());
    // Checked right after open, while the first load is still running.
    QVERIFY(dialog->isLoading());
    // The language changes while the form loads: a second load starts; the boxes are built
    // once more from the load that ends last, over fresh controllers.
    _desk.setLocale("hr");
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isLoading(), 20000);
    // Leaves time for any rebuild still pending after loading ends.
    QTest::qWait(300);
    // The three further fields of "ed-classes": level, birthday and room.no.
    QCOMPARE(dialog->customFieldControllers().size(), 3);
    QCOMPARE(dialog->customFieldControllers().value("level")->text(), QStringLiteral("5"));
    QCOMPARE(dialog->customFieldBox("level")->text(), QStringLiteral("5"));
    // Three controllers for the further fields plus three more; controllers of the first build
    // left as children would raise the count.
    QCOMPARE(dialog->findChildren<TextController *>().size(), 3 + 3);
    // The Croatian label shows the boxes were rebuilt by the load started after the locale
    // changed.
    QCOMPARE(dialog->saveButton()->text(), QStringLiteral("Spremi promjene"));
}

void TestEditMemberDialog::screenshots_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("dark");
    QTest::newRow("en-wide") << "en" << 1100 << false;
    QTest::newRow("hr-narrow-dark") << "hr" << 640 << true;
}

void TestEditMemberDialog::screenshots()
{
    QFETCH(QString, locale);
    QFETCH(int, width);
    QFETCH(bool, dark);
    // The dark theme is set before the window opens and set back to light after the screenshot, so
    // later tests are not left dark.
    toolkit::Theme::instance().setMode(dark ? toolkit::ThemeMode::Dark : toolkit::ThemeMode::Light);
    // Replaces the window init opened with one of the row's width.
    _desk.openWindow(locale, {width, 860});
    const QString id = newMember({{"templateId", "ed-classes"},
                                  {"name", "Ivana Horvat"},
                                  {"phone", "+385911234567"},
                                  {"level", "Advanced"},
                                  {"birthday", localMidnight(1990, 4, 12)},
                                  {"room.no", "12"}});
    EditMemberDialog *dialog = open(id);
    // Two columns only when the window is wider than 800 px, e.g. 1100 yes and 640 no.
    QCOMPARE(dialog->showsTwoColumns(), width > 800);
    QTest::qWait(100);
    // Saved as e.g. edit-member-en-wide.png in the screenshot folder.
    _desk.screenshot(QStringLiteral("edit-member-%1").arg(QTest::currentDataTag()));
    toolkit::Theme::instance().setMode(toolkit::ThemeMode::Light);
    // Closes the dialog before cleanup closes the window.
    dialog->reject();
}
