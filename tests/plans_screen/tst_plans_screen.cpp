// The membership plans page and its add and edit dialogs against the seeded local backend: the
// list and its duration texts in both languages, the defaults of a new plan, the number checks
// (32-bit overflow included), the type switch that empties the arrivals, the soft delete, the
// edit that keeps price, created time and active flag, a plan removed elsewhere, a failed load
// with Retry, and screenshots of each state (build/tests/plans-screen-screenshots).

#include "screen_test_helpers.h"
#include "seeded_desk.h"

#include "l10n/localization_provider.h"
#include "screens/membership_plans/add_membership_plan_dialog.h"
#include "screens/membership_plans/edit_membership_plan_dialog.h"
#include "screens/membership_plans/membership_plans_screen.h"
#include "toolkit/button.h"
#include "toolkit/combo_box.h"
#include "toolkit/content_dialog.h"
#include "toolkit/empty_state.h"
#include "toolkit/info_bar.h"
#include "toolkit/info_bar_host.h"
#include "toolkit/text_box.h"
#include "widgets/list_item_card.h"

#include <QDir>
#include <QLabel>
#include <QVBoxLayout>

using test_support::awaitTask;

// Drives the plans screen through one shared SeededDesk, which is started once in initTestCase, so
// plans added by earlier test functions and data rows stay in the store for later ones. That is
// why each helper that adds a plan builds its name from the _names counter.
class TestPlansScreen : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once before all test functions. It starts the local backend and signs in. A failure
    // here stops every test, because each one reads and writes as _desk.ownerUid().
    void initTestCase();
    // Runs before each test function and data row. It resets the locale to English, because
    // durationTexts, savedWithDefaults and screenshots switch it. It then shows a fresh 1000x760
    // window, which openScreen fills.
    void init();
    // Destroying the window also destroys the screen placed in its layout, and _screen is a
    // QPointer, so it turns null. card() then returns nullptr instead of touching a dead widget.
    void cleanup();
    void durationTexts_data();
    void durationTexts();
    void savedWithDefaults_data();
    void savedWithDefaults();
    void numberChecks_data();
    void numberChecks();
    void typeSwitchEmptiesArrivals();
    void deleteKeepsDocument();
    void editKeepsStoredFields();
    void editOfDeletedPlan_data();
    void editOfDeletedPlan();
    void failedLoadAndRetry();
    void screenshots();

private:
    // Puts a new screen into the current window's layout. The screen starts its own load, so
    // callers wait with QTRY_* before looking at cards or content.
    MembershipPlansScreen *openScreen();
    // Writes a plan document straight to the store, bypassing the dialogs, and returns its id. A
    // null quantity QVariant stores no arrival count, the same shape savedWithDefaults expects
    // from a timeOnly plan.
    QString addPlan(const QString &name, const QString &type, int duration, const QString &unit,
                    const QVariant &quantity, double price = 0);
    // Finds the first plan card whose title equals name, or nullptr while the list is still
    // loading or the plan is gone. Names are kept unique so the first match is the intended plan.
    ListItemCard *card(const QString &name) const;
    // Asks the store, not the screen, for the names of this owner's plans with isActive true.
    // numberChecks compares this list before and after a rejected save to show nothing was
    // written.
    QStringList activePlanNames();
    // Arms a fault on the test server that denies the next count queries on the given collection.
    // It returns whether arming succeeded. The desk is started with --test-faults in the field
    // below.
    bool armDenial(const char *collection, int count);

    // One backend for the whole run, started in initTestCase and never reset between tests.
    SeededDesk _desk{{QStringLiteral("--test-faults")}};
    LocalizationProvider _localization;
    std::unique_ptr<QWidget> _window;
    QPointer<MembershipPlansScreen> _screen;
    // Counter shared by plan names and created times. Each ++_names makes both differ between rows
    // and test functions.
    int _names = 0;
};

void TestPlansScreen::initTestCase()
{
    QString why;
    QVERIFY2(_desk.start(&why), qPrintable(why));
    awaitTask(platform::Auth::instance()->initialize());
    QVERIFY(platform::Auth::instance()->currentUser());
}

void TestPlansScreen::init()
{
    _localization.setLocale(AppLocale(QStringLiteral("en")));
    _window = screen_test::shownWindow(&_localization, QSize(1000, 760));
    QVERIFY(_window);
}

void TestPlansScreen::cleanup()
{
    _window.reset();
}

MembershipPlansScreen *TestPlansScreen::openScreen()
{
    _screen = new MembershipPlansScreen;
    // Putting the screen in the window's layout makes the window its parent, so cleanup's reset
    // deletes it.
    _window->layout()->addWidget(_screen);
    return _screen;
}

QString TestPlansScreen::addPlan(const QString &name, const QString &type, int duration,
                                 const QString &unit, const QVariant &quantity, double price)
{
    const QVariantMap data{{"name", name},
                           {"description", QString()},
                           {"type", type},
                           {"duration", duration},
                           {"durationUnit", unit},
                           {"quantity", quantity},
                           {"price", price},
                           {"created", QDateTime::currentMSecsSinceEpoch() + ++_names},
                           {"updated", QVariant()},
                           {"isActive", true},
                           {"userId", _desk.ownerUid()}};
    // awaitTask blocks until the add finishes, so the document exists before the screen's first
    // load.
    return awaitTask(_desk.store()->collection("membership_plans").add(data)).id();
}

ListItemCard *TestPlansScreen::card(const QString &name) const
{
    if (!_screen)
        return nullptr;
    // planCards() may hold widgets other than ListItemCard. qobject_cast skips those instead of
    // crashing.
    for (QWidget *widget : _screen->planCards()) {
        auto *item = qobject_cast<ListItemCard *>(widget);
        if (item && item->title() == name)
            return item;
    }
    return nullptr;
}

QStringList TestPlansScreen::activePlanNames()
{
    const platform::QuerySnapshot found = awaitTask(_desk.store()
                                                        ->collection("membership_plans")
                                                        .whereEqualTo("userId", _desk.ownerUid())
                                                        .whereEqualTo("isActive", true)
                                                        .get());
    QStringList names;
    for (const platform::DocumentSnapshot &document : found.docs)
        names << document.data().value("name").toString();
    return names;
}

bool TestPlansScreen::armDenial(const char *collection, int count)
{
    // Sends the fault as a JSON-like map to the server's base URL. For example, denyQueries with
    // collection membership_plans and count 1 fails just the next plans query.
    return screen_test::arm(_desk.server().baseUrl(),
                            {{"denyQueries", {{"collection", collection}, {"count", count}}}});
}

void TestPlansScreen::durationTexts_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("quantity");
    QTest::addColumn<int>("duration");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("expected");
    // Singular rows expect the unit capitalized ("1 Week", "1 Month", "1 Year"), while plural rows
    // expect it lowercase ("2 weeks", "3 months").
    QTest::newRow("1 in 1 week en") << "en"
                                    << "timeWithQuantity" << 1 << 1 << "week"
                                    << "1 visit in 1 Week";
    QTest::newRow("1 in 1 week hr") << "hr"
                                    << "timeWithQuantity" << 1 << 1 << "week"
                                    << "1 dolazak u 1 tjedan";
    QTest::newRow("22 in 2 weeks en") << "en"
                                      << "timeWithQuantity" << 22 << 2 << "week"
                                      << "22 visits in 2 weeks";
    QTest::newRow("22 in 2 weeks hr") << "hr"
                                      << "timeWithQuantity" << 22 << 2 << "week"
                                      << "22 dolaska u 2 tjedana";
    // Croatian rows cover its plural forms for arrivals: 1 and 21 take one form, 22 another, and
    // 11 the third. So 21 reads like 1, not like 11.
    QTest::newRow("11 hr") << "hr"
                           << "timeWithQuantity" << 11 << 1 << "month"
                           << "11 dolazaka u 1 mjesec";
    QTest::newRow("11 en") << "en"
                           << "timeWithQuantity" << 11 << 1 << "month"
                           << "11 visits in 1 Month";
    QTest::newRow("21 hr") << "hr"
                           << "timeWithQuantity" << 21 << 3 << "month"
                           << "21 dolazak u 3 mjeseci";
    QTest::newRow("21 en") << "en"
                           << "timeWithQuantity" << 21 << 3 << "month"
                           << "21 visits in 3 months";
    QTest::newRow("3 months hr") << "hr"
                                 << "timeOnly" << 0 << 3 << "month"
                                 << "3 mjeseci";
    QTest::newRow("1 year en") << "en"
                               << "timeOnly" << 0 << 1 << "year"
                               << "1 Year";
    // For the employee type the duration values are ignored, and the card shows a fixed sentence
    // instead of a duration.
    QTest::newRow("employee hr") << "hr"
                                 << "employee" << 0 << 1 << "year"
                                 << "Pristup za zaposlenike s neograničenom valjanošću";
}

void TestPlansScreen::durationTexts()
{
    QFETCH(QString, locale);
    QFETCH(QString, type);
    QFETCH(int, quantity);
    QFETCH(int, duration);
    QFETCH(QString, unit);
    QFETCH(QString, expected);
    const QString name = QStringLiteral("Texts %1").arg(++_names);
    // A quantity of 0 in the data table means no count: the plan is written with a null quantity,
    // as timeOnly and employee plans are.
    addPlan(name, type, duration, unit, quantity ? QVariant(quantity) : QVariant());
    // The locale is set before the screen is created, so the card is built in that language. The
    // test does not rely on retranslation here.
    _localization.setLocale(AppLocale(locale));
    openScreen();
    // The card appears only after the screen's asynchronous load, hence the retrying check before
    // findChild.
    QTRY_VERIFY(card(name));
    auto *line = card(name)->findChild<QLabel *>("planDuration");
    QVERIFY(line);
    QCOMPARE(line->text(), expected);
}

void TestPlansScreen::savedWithDefaults_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("listed");
    QTest::newRow("en") << "en"
                        << "1 Month";
    QTest::newRow("hr") << "hr"
                        << "1 mjesec";
}

void TestPlansScreen::savedWithDefaults()
{
    QFETCH(QString, locale);
    QFETCH(QString, listed);
    _localization.setLocale(AppLocale(locale));
    openScreen();
    // The add button is clicked only once the list has loaded, so the dialog opens over a settled
    // screen.
    QTRY_COMPARE(_screen->content(), MembershipPlansScreen::Content::List);
    _screen->addButton()->click();
    auto *dialog = qobject_cast<AddMembershipPlanDialog *>(screen_test::topDialog(_window.get()));
    QVERIFY(dialog);
    // A new plan's duration defaults to 1. The other defaults (timeOnly, month, price 0, no
    // quantity) are checked on the stored document below.
    QCOMPARE(dialog->durationField()->text(), QStringLiteral("1"));
    const QString name = QStringLiteral("Defaults %1").arg(++_names);
    // The name is padded with spaces. Both card(name) and the store query below use the unpadded
    // name, so the dialog has to save it trimmed.
    dialog->nameField()->setText(QStringLiteral("  ") + name + QStringLiteral(" "));
    dialog->saveButton()->click();
    // Busy while the store answers: both buttons off, the ring and "Saving..." on the second.
    QVERIFY(dialog->isSaving());
    QVERIFY(!dialog->cancelButton()->isEnabled());
    QVERIFY(dialog->saveButton()->isBusy());
    // The dialog closes itself once the save succeeds. The card shows up after the screen reloads.
    QTRY_VERIFY(!screen_test::topDialog(_window.get()));
    QTRY_VERIFY(card(name));
    QCOMPARE(card(name)->findChild<QLabel *>("planDuration")->text(), listed);

    const platform::QuerySnapshot found = awaitTask(_desk.store()
                                                        ->collection("membership_plans")
                                                        .whereEqualTo("userId", _desk.ownerUid())
                                                        .whereEqualTo("name", name)
                                                        .get());
    // Exactly one match shows the click produced a single write, not a duplicate.
    QCOMPARE(found.size(), 1);
    const QVariantMap stored = found.docs.first().data();
    QCOMPARE(stored.value("type").toString(), QStringLiteral("timeOnly"));
    QCOMPARE(stored.value("duration").toLongLong(), 1);
    QCOMPARE(stored.value("durationUnit").toString(), QStringLiteral("month"));
    QCOMPARE(stored.value("price").toDouble(), 0.0);
    QVERIFY(stored.value("quantity").isNull());
    QCOMPARE(stored.value("isActive").toBool(), true);
    QCOMPARE(stored.value("userId").toString(), _desk.ownerUid());
}

void TestPlansScreen::numberChecks_data()
{
    QTest::addColumn<bool>("arrivals");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // Each bad value produces one of these two messages, and the exact English text is compared,
    // which relies on init having set English.
    const QString invalid = QStringLiteral("Please enter a valid number");
    const QString required = QStringLiteral("This field is required");
    // Every case runs once for the duration field and once for the arrivals field, giving 12 rows.
    for (bool arrivals : {false, true}) {
        const char *field = arrivals ? "arrivals " : "duration ";
        // Prefixing the row tag with the field keeps the 12 tags unique, such as "duration zero"
        // and "arrivals zero".
        const auto row = [&](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(QString::fromLatin1(field) + QLatin1String(name)));
        };
        row("zero") << arrivals << "0" << invalid;
        row("negative") << arrivals << "-3" << invalid;
        row("letters") << arrivals << "abc" << invalid;
        // 99999999999 is larger than a 32-bit int can hold (2147483647), so it has to be rejected
        // as invalid and not wrapped to some other number.
        row("overflow") << arrivals << "99999999999" << invalid;
        row("empty") << arrivals << "" << required;
        // Whitespace-only input counts as empty and gets the required message, not the
        // invalid-number one.
        row("blank") << arrivals << "   " << required;
    }
}

void TestPlansScreen::numberChecks()
{
    QFETCH(bool, arrivals);
    QFETCH(QString, text);
    QFETCH(QString, message);
    openScreen();
    QTRY_VERIFY(!_screen->isLoading());
    // Taken after loading finishes, so the comparison at the end covers only what this save could
    // write.
    const QStringList before = activePlanNames();
    _screen->addButton()->click();
    auto *dialog = qobject_cast<AddMembershipPlanDialog *>(screen_test::topDialog(_window.get()));
    QVERIFY(dialog);
    dialog->nameField()->setText(QStringLiteral("Checked plan"));
    if (arrivals) {
        // The quantity field belongs to the timeWithQuantity tab, so that tab is selected before
        // typing arrivals.
        dialog->typeTab(MembershipType::timeWithQuantity)->click();
        dialog->quantityField()->setText(text);
    } else {
        dialog->durationField()->setText(text);
    }
    dialog->saveButton()->click();
    toolkit::TextBox *field = arrivals ? dialog->quantityField() : dialog->durationField();
    // The error text is set during the click itself, with no waiting, and no save starts.
    QCOMPARE(field->errorText(), message);
    QVERIFY(!dialog->isSaving());
    // Gives any stray asynchronous save time to close the dialog or write a plan before the last
    // two checks.
    QTest::qWait(200);
    QCOMPARE(screen_test::topDialog(_window.get()), dialog);
    QCOMPARE(activePlanNames(), before);
}

void TestPlansScreen::typeSwitchEmptiesArrivals()
{
    openScreen();
    _screen->addButton()->click();
    auto *dialog = qobject_cast<AddMembershipPlanDialog *>(screen_test::topDialog(_window.get()));
    QVERIFY(dialog);
    dialog->nameField()->setText(QStringLiteral("Switched plan"));
    dialog->typeTab(MembershipType::timeWithQuantity)->click();
    // isVisibleTo(dialog) checks visibility relative to the dialog, which does not depend on
    // whether the window is actually mapped on screen.
    QVERIFY(dialog->quantityField()->isVisibleTo(dialog));
    dialog->quantityField()->setText(QStringLiteral("8"));
    dialog->typeTab(MembershipType::timeOnly)->click();
    QVERIFY(!dialog->quantityField()->isVisibleTo(dialog));
    // Leaving the arrivals tab clears the field, and returning does not bring back the 8, so the
    // save below fails with the required message.
    QCOMPARE(dialog->quantityField()->text(), QString());
    dialog->typeTab(MembershipType::timeWithQuantity)->click();
    QCOMPARE(dialog->quantityField()->text(), QString());
    dialog->saveButton()->click();
    QCOMPARE(dialog->quantityField()->errorText(), QStringLiteral("This field is required"));
    QVERIFY(!dialog->isSaving());

    // The employee tab shows the note in place of the duration; it is saved with duration 1.
    dialog->typeTab(MembershipType::employee)->click();
    QVERIFY(dialog->employeeNote()->isVisibleTo(dialog));
    QVERIFY(!dialog->durationField()->isVisibleTo(dialog));
    // Invalid text in the hidden duration field does not block saving an employee plan, since that
    // type is stored with duration 1 whatever the field holds.
    dialog->durationField()->setText(QStringLiteral("abc"));
    const QString name = QStringLiteral("Staff %1").arg(++_names);
    dialog->nameField()->setText(name);
    dialog->saveButton()->click();
    QTRY_VERIFY(card(name));
    const platform::QuerySnapshot found = awaitTask(_desk.store()
                                                        ->collection("membership_plans")
                                                        .whereEqualTo("userId", _desk.ownerUid())
                                                        .whereEqualTo("name", name)
                                                        .get());
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.docs.first().data().value("type").toString(), QStringLiteral("employee"));
    // The stored duration is 1 even though the field held "abc".
    QCOMPARE(found.docs.first().data().value("duration").toLongLong(), 1);
}

void TestPlansScreen::deleteKeepsDocument()
{
    const QString name = QStringLiteral("Doomed %1").arg(++_names);
    const QString id = addPlan(name, "timeOnly", 2, "week", QVariant());
    openScreen();
    QTRY_VERIFY(card(name));

    // Cancel leaves it.
    card(name)->findChild<toolkit::Button *>("deletePlanButton")->click();
    QTRY_VERIFY(screen_test::topDialog(_window.get()));
    // The confirmation dialog must contain at least one label, meaning it has some text and not
    // just buttons.
    QCOMPARE(screen_test::topDialog(_window.get())->findChild<QLabel *>() != nullptr, true);
    screen_test::button(screen_test::topDialog(_window.get()), "Cancel")->click();
    QTRY_VERIFY(!screen_test::topDialog(_window.get()));
    // Cancel must leave the document untouched. _desk.data reads it directly from the backend.
    QVERIFY(_desk.data("membership_plans/" + id).value("isActive").toBool());

    card(name)->findChild<toolkit::Button *>("deletePlanButton")->click();
    QTRY_VERIFY(screen_test::topDialog(_window.get()));
    screen_test::button(screen_test::topDialog(_window.get()), "Delete")->click();
    // Waits both for the card to disappear and for the reload to finish, so the store checks below
    // see the final state.
    QTRY_VERIFY(!card(name) && !_screen->isLoading());
    // Deleting is soft: the document keeps its name, with isActive set to false and updated
    // stamped.
    const QVariantMap stored = _desk.data("membership_plans/" + id);
    QCOMPARE(stored.value("name").toString(), name);
    QCOMPARE(stored.value("isActive").toBool(), false);
    QVERIFY(stored.value("updated").toLongLong() > 0);
    QTRY_VERIFY(screen_test::lastBar(_window.get()));
    QCOMPARE(screen_test::lastBar(_window.get())->message(),
             QStringLiteral("Membership plan deleted successfully"));
}

void TestPlansScreen::editKeepsStoredFields()
{
    const QString name = QStringLiteral("Priced %1").arg(++_names);
    // The plan is seeded with price 49.5, a value the test never touches in the dialog. After the
    // save it must still be 49.5.
    const QString id = addPlan(name, "timeWithQuantity", 1, "month", 10, 49.5);
    // A snapshot taken before editing, used to prove that created survives the save unchanged.
    const QVariantMap before = _desk.data("membership_plans/" + id);
    openScreen();
    QTRY_VERIFY(card(name));
    card(name)->findChild<toolkit::Button *>("editPlanButton")->click();
    auto *dialog = qobject_cast<EditMembershipPlanDialog *>(screen_test::topDialog(_window.get()));
    QVERIFY(dialog);
    QCOMPARE(dialog->nameField()->text(), name);
    QCOMPARE(dialog->quantityField()->text(), QStringLiteral("10"));
    QCOMPARE(dialog->durationField()->text(), QStringLiteral("1"));
    QCOMPARE(dialog->selectedType(), MembershipType::timeWithQuantity);
    QCOMPARE(dialog->selectedDurationUnit(), DurationUnit::month);
    dialog->quantityField()->setText(QStringLiteral("12"));
    dialog->durationField()->setText(QStringLiteral("2"));
    // Sets the unit box and emits valueSelected, as a user's pick would, so both the box value and
    // anything connected to the signal see week.
    dialog->unitBox()->setValue(static_cast<int>(DurationUnit::week));
    Q_EMIT dialog->unitBox()->valueSelected(static_cast<int>(DurationUnit::week));
    dialog->saveButton()->click();
    QTRY_VERIFY(!screen_test::topDialog(_window.get()));
    QTRY_VERIFY(card(name));
    // The card text comes from the reloaded plan, so the retrying compare waits until it shows the
    // edited values (12, 2, week).
    QTRY_COMPARE(card(name)->findChild<QLabel *>("planDuration")->text(),
                 QStringLiteral("12 visits in 2 weeks"));
    const QVariantMap stored = _desk.data("membership_plans/" + id);
    QCOMPARE(stored.value("quantity").toLongLong(), 12);
    QCOMPARE(stored.value("duration").toLongLong(), 2);
    QCOMPARE(stored.value("durationUnit").toString(), QStringLiteral("week"));
    QCOMPARE(stored.value("price").toDouble(), 49.5);
    // created must still equal the value written by addPlan. The edit may change updated but must
    // not change created.
    QCOMPARE(stored.value("created"), before.value("created"));
    QCOMPARE(stored.value("isActive").toBool(), true);
    QVERIFY(stored.value("updated").toLongLong() > 0);
}

void TestPlansScreen::editOfDeletedPlan_data()
{
    QTest::addColumn<bool>("removed");
    QTest::addColumn<QString>("cause");
    // A plan that was hard-removed only has its message prefix checked, because the rest of the
    // text comes from the backend's error. A plan soft-deleted elsewhere has to give the full
    // sentence.
    QTest::newRow("removed outright") << true << "Failed to update membership plan: ";
    QTest::newRow("deleted on another desk")
        << false << "Failed to update membership plan: The membership plan was deleted";
}

// Another desk deletes the plan while its edit dialog is open here: the save fails with the
// error bar, keeps the input, and neither brings the plan back nor changes it.
void TestPlansScreen::editOfDeletedPlan()
{
    QFETCH(bool, removed);
    QFETCH(QString, cause);
    const QString name = QStringLiteral("Vanishing %1").arg(++_names);
    const QString id = addPlan(name, "timeOnly", 1, "month", QVariant());
    openScreen();
    QTRY_VERIFY(card(name));
    card(name)->findChild<toolkit::Button *>("editPlanButton")->click();
    auto *dialog = qobject_cast<EditMembershipPlanDialog *>(screen_test::topDialog(_window.get()));
    QVERIFY(dialog);
    // The change is made directly in the store while the dialog is already open, so the dialog
    // still holds the old plan.
    if (removed)
        awaitTask(_desk.store()->doc("membership_plans/" + id).remove());
    else
        awaitTask(_desk.store()
                      ->doc("membership_plans/" + id)
                      .update({{"isActive", false}, {"updated", 1}}));
    dialog->nameField()->setText(QStringLiteral("Renamed"));
    dialog->saveButton()->click();
    QTRY_VERIFY(!dialog->isSaving());
    QTRY_VERIFY(screen_test::lastBar(_window.get()));
    toolkit::InfoBar *bar = screen_test::lastBar(_window.get());
    QCOMPARE(bar->title(), QStringLiteral("Error"));
    // The expected message nests: the bar's own "Failed to update membership plan: Exception: "
    // prefix wraps cause, which starts with the same words again.
    QVERIFY2(bar->message().startsWith("Failed to update membership plan: Exception: " + cause),
             qPrintable(bar->message()));
    // On failure the dialog stays open with the typed name kept and both buttons re-enabled, so
    // the user can retry or cancel.
    QCOMPARE(screen_test::topDialog(_window.get()), dialog);
    QCOMPARE(dialog->nameField()->text(), QStringLiteral("Renamed"));
    QVERIFY(dialog->cancelButton()->isEnabled());
    QVERIFY(dialog->saveButton()->isEnabled());
    const QVariantMap stored = _desk.data("membership_plans/" + id);
    if (removed) {
        // A hard-removed plan must not be recreated by the failed save, which shows up as an empty
        // document read.
        QVERIFY(stored.isEmpty());
    } else {
        QCOMPARE(stored.value("name").toString(), name);
        QCOMPARE(stored.value("isActive").toBool(), false);
    }
}

void TestPlansScreen::failedLoadAndRetry()
{
    // Only one query is denied, so the screen's first load fails and the Retry load goes through.
    QVERIFY(armDenial("membership_plans", 1));
    openScreen();
    QTRY_COMPARE(_screen->content(), MembershipPlansScreen::Content::Error);
    QVERIFY2(
        _screen->errorBar()->message().startsWith("Exception: Failed to fetch membership plans: "),
        qPrintable(_screen->errorBar()->message()));
    QCOMPARE(_screen->errorBar()->title(), QStringLiteral("Error"));
    // Captures the error state while it is shown, before Retry replaces it.
    QVERIFY(screen_test::shoot(_window.get(), QStringLiteral("plans-error-en"),
                               QStringLiteral(KIVORA_SCREENSHOT_DEFAULT_DIR)));
    _screen->retryButton()->click();
    QTRY_COMPARE(_screen->content(), MembershipPlansScreen::Content::List);
    // After a successful retry the error message is cleared, not just hidden behind the list.
    QVERIFY(!_screen->errorMessage());
}

void TestPlansScreen::screenshots()
{
    openScreen();
    QTRY_COMPARE(_screen->content(), MembershipPlansScreen::Content::List);
    QVERIFY(screen_test::shoot(_window.get(), QStringLiteral("plans-list-en"),
                               QStringLiteral(KIVORA_SCREENSHOT_DEFAULT_DIR)));
    _localization.setLocale(AppLocale(QStringLiteral("hr")));
    // The locale is switched while the screen is open. Waiting for the add button's text shows the
    // screen retranslates in place before the screenshot.
    QTRY_COMPARE(_screen->addButton()->text(), QStringLiteral("Dodaj Članarinu"));
    QVERIFY(screen_test::shoot(_window.get(), QStringLiteral("plans-list-hr"),
                               QStringLiteral(KIVORA_SCREENSHOT_DEFAULT_DIR)));

    _screen->addButton()->click();
    auto *add = qobject_cast<AddMembershipPlanDialog *>(screen_test::topDialog(_window.get()));
    QVERIFY(add);
    add->typeTab(MembershipType::timeWithQuantity)->click();
    // Saving timeWithQuantity with nothing filled in makes the field checks show, and the
    // screenshot captures those errors.
    add->saveButton()->click();
    QVERIFY(screen_test::shoot(_window.get(), QStringLiteral("plans-add-dialog-checks-hr"),
                               QStringLiteral(KIVORA_SCREENSHOT_DEFAULT_DIR)));
    // reject() closes the dialog without saving, and the wait confirms it is gone before the next
    // dialog opens.
    add->reject();
    QTRY_VERIFY(!screen_test::topDialog(_window.get()));

    _localization.setLocale(AppLocale(QStringLiteral("en")));
    QTRY_COMPARE(_screen->addButton()->text(), QStringLiteral("Add Membership Plan"));
    _screen->addButton()->click();
    QVERIFY(screen_test::topDialog(_window.get()));
    QVERIFY(screen_test::shoot(_window.get(), QStringLiteral("plans-add-dialog-en"),
                               QStringLiteral(KIVORA_SCREENSHOT_DEFAULT_DIR)));
    screen_test::topDialog(_window.get())->reject();
    QTRY_VERIFY(!screen_test::topDialog(_window.get()));

    // Uses the first card on screen, so the list must hold at least one plan. Earlier test
    // functions and the seed data provide it.
    auto *first = qobject_cast<ListItemCard *>(_screen->planCards().first());
    first->findChild<toolkit::Button *>("editPlanButton")->click();
    auto *edit = qobject_cast<EditMembershipPlanDialog *>(screen_test::topDialog(_window.get()));
    QVERIFY(edit);
    // Switching to the employee tab is only for the picture. The dialog is rejected afterwards, so
    // the plan is not changed.
    edit->typeTab(MembershipType::employee)->click();
    QVERIFY(screen_test::shoot(_window.get(), QStringLiteral("plans-edit-dialog-employee-en"),
                               QStringLiteral(KIVORA_SCREENSHOT_DEFAULT_DIR)));
    edit->reject();
    QTRY_VERIFY(!screen_test::topDialog(_window.get()));

    // Opens the delete confirmation for the same card and then rejects it, leaving that plan
    // active.
    first->findChild<toolkit::Button *>("deletePlanButton")->click();
    QTRY_VERIFY(screen_test::topDialog(_window.get()));
    QVERIFY(screen_test::shoot(_window.get(), QStringLiteral("plans-delete-confirm-en"),
                               QStringLiteral(KIVORA_SCREENSHOT_DEFAULT_DIR)));
    screen_test::topDialog(_window.get())->reject();
    QTRY_VERIFY(!screen_test::topDialog(_window.get()));
}

// Creates the application and runs the private slots in declaration order, so screenshots runs
// last and sees plans added by the earlier tests.
QTEST_MAIN(TestPlansScreen)
#include "tst_plans_screen.moc"
