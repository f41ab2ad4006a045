// Screenshots of the member dialogs in both themes and languages, written to
// MEMBER_DIALOGS_SCREENSHOT_DIR for review (not compared). "Now" is fixed.

#include "member_dialogs_fixture.h"

#include "screens/members/dialogs/add_member_dialog.h"
#include "screens/members/dialogs/create_pass_dialog.h"
#include "screens/members/dialogs/freeze_pass_dialog.h"
#include "screens/members/dialogs/pass_options_card.h"
#include "toolkit/combo_box.h"
#include "toolkit/segmented_tabs.h"
#include "toolkit/text_box.h"
#include "toolkit/theme.h"
#include "utils/text_controller.h"

#include <QDir>

// Runs from runMemberDialogScreenshots instead of its own main, and each of the four data rows of
// dialogs writes six images, so a full run leaves 24 PNG files.
class TestMemberDialogScreenshots : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void dialogs_data();
    void dialogs();

private:
    void save(QWidget *window, const QString &name);
    QString _dir;
};

void TestMemberDialogScreenshots::initTestCase()
{
    // The folder comes from a build-time macro; mkpath creates any missing parents and also
    // succeeds when the folder already exists, so a rerun overwrites the earlier images.
    _dir = QStringLiteral(MEMBER_DIALOGS_SCREENSHOT_DIR);
    QDir().mkpath(_dir);
    // Only the name field gets the fourth argument true, and the "custom" birthday field is the
    // one that customFieldController("birthday") later looks up.
    env().defaultTemplate(
        QVariantList{formField("name", "name", "name", true), formField("email", "email", "email"),
                     formField("phone", "tel", "phone"), formField("birthday", "bday", "custom")},
        QStringLiteral("Gym membership"));
}

void TestMemberDialogScreenshots::cleanup()
{
    // Theme and clock are process-wide, so they are put back after every row (light mode, empty
    // clock function) and no row or later test inherits the previous row's dark mode or fixed
    // time.
    toolkit::Theme::instance().setMode(toolkit::ThemeMode::Light);
    DateFormatter::setClock({});
}

void TestMemberDialogScreenshots::save(QWidget *window, const QString &name)
{
    QTest::qWait(300); // rings and the selector's plans
    // For example, the first save of the "hr-dark" row writes <dir>/add-member-hr-dark.png.
    const QString path = _dir + QLatin1Char('/') + name + QStringLiteral(".png");
    // grab() renders the window and its child dialogs into a pixmap, and the ".png" extension
    // picks the format; a failed save fails the row.
    QVERIFY(window->grab().save(path));
}

void TestMemberDialogScreenshots::dialogs_data()
{
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<bool>("dark");
    QTest::newRow("en-light") << QByteArray("en") << false;
    QTest::newRow("hr-dark") << QByteArray("hr") << true;
    QTest::newRow("hr-light") << QByteArray("hr") << false;
    QTest::newRow("en-dark") << QByteArray("en") << true;
}

void TestMemberDialogScreenshots::dialogs()
{
    QFETCH(QByteArray, language);
    QFETCH(bool, dark);
    // "Now" is 2025-03-12 10:00 local, so the first freeze pass (valid until 2025-04-30) is still
    // running and the second (2025-03-01) has already ended.
    DateFormatter::setClock([] { return localAt(2025, 3, 12, 10, 0); });
    toolkit::Theme::instance().setMode(dark ? toolkit::ThemeMode::Dark : toolkit::ThemeMode::Light);
    // For example, language "hr" with dark true gives "hr-dark", which is appended to every image
    // name of the row.
    const QString suffix = QString::fromLatin1(language) + (dark ? "-dark" : "-light");

    auto window = env().window(language.constData());
    // Every row uses the same window size, so the images of the four rows line up for side-by-side
    // review.
    window->resize(1000, 900);
    auto *add = new AddMemberDialog({}, env().account.get());
    add->open(window.get());
    // Polls until a template is selected and its fields have loaded, so the boxes set below belong
    // to the loaded form.
    QTRY_VERIFY(add->selectedTemplate() && !add->isLoadingFields());
    add->nameBox()->setText(QString::fromUtf8("Ana Kovač"));
    add->emailBox()->setText("ana@example.com");
    add->customFieldController("birthday")->setText("1990-04-12");
    QTRY_VERIFY(!add->passCard()->selector()->isLoadingPlans());
    toolkit::ComboBox *plans = add->passCard()->selector()->planBox();
    // Picks the first plan whose text starts with "Monthly"; if none matches, findText gives -1
    // and itemData(-1) is an invalid QVariant.
    pickValue(plans, plans->itemData(plans->findText("Monthly", Qt::MatchStartsWith)));
    save(window.get(), "add-member-" + suffix);
    // Index 1 is the second tab of the pass card, captured under the "physical" name.
    add->passCard()->tabs()->setCurrentIndex(1);
    save(window.get(), "add-member-physical-" + suffix);
    // Each dialog is rejected before the next one opens on the same window, so each screenshot
    // shows only one dialog.
    add->reject();

    auto *create = new CreatePassDialog({{"id", "m1"}, {"name", "Ana"}}, {}, env().account.get());
    create->open(window.get());
    QTRY_VERIFY(!create->isLoadingTemplate());
    save(window.get(), "create-pass-" + suffix);
    create->reject();

    auto *freeze = new FreezePassDialog(
        {{"id", "p1"}, {"customFields", QVariantMap{{"validUntil", "2025-04-30"}}}}, {},
        env().account.get());
    freeze->open(window.get());
    freeze->daysBox()->setText("10");
    save(window.get(), "freeze-pass-" + suffix);
    // 400 days is entered and then submitted so that the dialog's error state is what gets
    // captured.
    freeze->daysBox()->setText("400");
    freeze->freezeButton()->click();
    save(window.get(), "freeze-pass-error-" + suffix);
    freeze->reject();

    auto *expired = new FreezePassDialog(
        {{"id", "p2"}, {"customFields", QVariantMap{{"validUntil", "2025-03-01"}}}}, {},
        env().account.get());
    expired->open(window.get());
    expired->daysBox()->setText("10");
    save(window.get(), "freeze-pass-expired-" + suffix);
    expired->reject();
}

// QTest::qExec returns the number of failed tests, so 0 means every row passed.
int runMemberDialogScreenshots(int argc, char **argv)
{
    TestMemberDialogScreenshots tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "tst_member_dialog_screenshots.moc"
