// The freeze pass dialog against the seeded local backend, with a fixed clock (Europe/Zagreb):
// the days rule, the preview and its absence, a 10-day freeze before and across the autumn clock
// change whose preview shows exactly the dates stored, and failures in both languages.

#include "member_dialogs_fixture.h"

#include "models/app_exception.h"
#include "screens/members/dialogs/freeze_pass_dialog.h"
#include "services/pass_freezing.h"
#include "toolkit/button.h"
#include "toolkit/text_box.h"

#include <QPointer>

namespace {

// Runs the freeze pass dialog tests with QtTest against the seeded backend, with the clock pinned
// by init to 10 February 2025, 10:00 local. Passes are seeded with desk.passWith and read back
// with desk.data to check what was stored. openDialog opens a FreezePassDialog right away, and a
// success callback counts freezes in _frozen. dayOf formats a date at local midnight the way the
// dialog shows dates, so expected preview text is built with the same formatter. The tests cover
// the static days validator, preview rows, stored dates across the autumn clock change, and
// failures in English and Croatian.
QString dayOf(const QDate &date, const QWidget *context)
{
    return DateFormatter::formatDateOnly(QDateTime(date, QTime(0, 0)).toMSecsSinceEpoch(), context);
}

QVariantMap passOf(const QString &id, const QVariantMap &custom, const QVariantMap &templated = {})
{
    // An empty id leaves the key out; the failure test uses that to open a pass with no id.
    QVariantMap pass{{"customFields", custom}, {"templateFields", templated}};
    if (!id.isEmpty())
        pass.insert("id", id);
    return pass;
}

} // namespace

class TestFreezePassDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void days_data();
    void days();
    void emptyFieldFreezesNothing();
    void previewShown_data();
    void previewShown();
    void freeze_data();
    void freeze();
    void failure_data();
    void failure();
    void anExpiredPassIsNotFrozen_data();
    void anExpiredPassIsNotFrozen();

private:
    FreezePassDialog *openDialog(const QVariantMap &pass);
    std::unique_ptr<QWidget> _window;
    // Reset by init and compared with 1 on success or 0 on failure.
    int _frozen = 0;
    // Never reset, so each seeded pass id freeze_N is new in the shared backend.
    int _members = 0;
};

void TestFreezePassDialog::init()
{
    DateFormatter::setClock([] { return localAt(2025, 2, 10, 10, 0); });
    _window = env().window();
    _frozen = 0;
}

void TestFreezePassDialog::cleanup()
{
    _window.reset();
    DateFormatter::setClock({});
}

FreezePassDialog *TestFreezePassDialog::openDialog(const QVariantMap &pass)
{
    // Unlike the create dialog, nothing here loads before use, so there is no wait.
    auto *dialog = new FreezePassDialog(
        pass, [this] { ++_frozen; }, env().account.get());
    dialog->open(_window.get());
    return dialog;
}

void TestFreezePassDialog::days_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message"); // empty: valid
    const QString required = QStringLiteral("This field is required");
    const QString invalid = QStringLiteral("Please enter a valid number");
    const QString tooLong = QStringLiteral("Duration cannot exceed 365 days");
    // Blank text, after trimming, is required.
    QTest::newRow("empty") << "" << required;
    QTest::newRow("blanks") << "   " << required;
    // Whole numbers from 1 to 365 are valid and return an empty message.
    QTest::newRow("365") << "365" << QString();
    QTest::newRow("1") << "1" << QString();
    QTest::newRow("366") << "366" << tooLong;
    // Zero, negatives, non-numbers and decimals are all reported as not valid numbers.
    QTest::newRow("0") << "0" << invalid;
    QTest::newRow("-3") << "-3" << invalid;
    QTest::newRow("abc") << "abc" << invalid;
    QTest::newRow("1.5") << "1.5" << invalid;
    // Far past the int range, this is still reported as too long rather than as an invalid number.
    QTest::newRow("99999999999") << "99999999999" << tooLong;
}

void TestFreezePassDialog::days()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    // Static, so it is checked without opening a dialog; it returns an empty string for valid
    // text.
    QCOMPARE(FreezePassDialog::_validateDays(text, _window.get()), message);
}

void TestFreezePassDialog::emptyFieldFreezesNothing()
{
    const QVariantMap custom{{"validUntil", "2025-03-01"}};
    const QString id = env().desk.passWith(QStringLiteral("freeze_%1").arg(++_members), custom);
    FreezePassDialog *dialog = openDialog(passOf(id, custom));
    QVERIFY(!dialog->isPreviewShown());
    // With an empty field, clicking freeze only shows the required error and starts no freeze.
    QTest::mouseClick(dialog->freezeButton(), Qt::LeftButton);
    QCOMPARE(dialog->daysBox()->errorText(), QStringLiteral("This field is required"));
    QVERIFY(!dialog->isFreezing());
    // Gives a stray request 100 ms to land before checking that the stored fields are untouched.
    QTest::qWait(100);
    QCOMPARE(env().desk.data("passes/" + id).value("customFields").toMap(), custom);
    dialog->reject();
}

void TestFreezePassDialog::previewShown_data()
{
    QTest::addColumn<QVariantMap>("pass");
    QTest::addColumn<QString>("days");
    QTest::addColumn<bool>("card");
    // When valid, three rows are expected; otherwise the row list must be empty.
    QTest::addColumn<QDate>("until"); // the new expiry shown; invalid: no rows
    // Expiry 1 March plus 10 days gives a new expiry of 11 March.
    QTest::newRow("10 days, expiry 1 March")
        << passOf("p", {{"validUntil", "2025-03-01"}}) << "10" << true << QDate(2025, 3, 11);
    // Over the 365-day limit the preview still shows dates: 1 March 2025 plus 400 days is 5 April
    // 2026.
    QTest::newRow("over the limit: dates anyway")
        << passOf("p", {{"validUntil", "2025-03-01"}}) << "400" << true << QDate(2026, 4, 5);
    // An expiry found only in templateFields, with a time of day, still gives the date 11 March.
    QTest::newRow("expiry only in the template fields")
        << passOf("p", {}, {{"validUntil", "2025-03-01T12:00:00"}}) << "10" << true
        << QDate(2025, 3, 11);
    // A "-" expiry, or days that are not a number, shows the card header with no rows.
    QTest::newRow("unlimited expiry: header only")
        << passOf("p", {{"validUntil", "-"}}) << "10" << true << QDate();
    QTest::newRow("no number: header only")
        << passOf("p", {{"validUntil", "2025-03-01"}}) << "abc" << true << QDate();
    // No expiry at all, or an empty days field, hides the card.
    QTest::newRow("no expiry: no card") << passOf("p", {}) << "10" << false << QDate();
    QTest::newRow("empty field: no card")
        << passOf("p", {{"validUntil", "2025-03-01"}}) << "" << false << QDate();
}

void TestFreezePassDialog::previewShown()
{
    QFETCH(QVariantMap, pass);
    QFETCH(QString, days);
    QFETCH(bool, card);
    QFETCH(QDate, until);
    FreezePassDialog *dialog = openDialog(pass);
    dialog->daysBox()->setText(days);
    QCOMPARE(dialog->isPreviewShown(), card);
    QStringList shown;
    // Joins each row as label|value so the whole preview compares in one QCOMPARE.
    for (const auto &[label, value] : dialog->previewRows())
        shown << label + QLatin1Char('|') + value;
    QStringList expected;
    if (until.isValid()) {
        // Matches the date of init's clock.
        const QDate today(2025, 2, 10);
        const QString from = dayOf(today.addDays(days.toInt()), _window.get());
        // For 10 days: a freeze period from 10 to 20 February, valid from 20 February, and the
        // row's new expiry.
        expected =
            QStringList{"Freeze Period|" + dayOf(today, _window.get()) + " - " + from,
                        "Valid From|" + from, "New Expiration|" + dayOf(until, _window.get())};
    }
    QCOMPARE(shown, expected);
    dialog->reject();
}

void TestFreezePassDialog::freeze_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QVariant>("expiry");
    QTest::addColumn<QString>("validFrom");
    QTest::addColumn<QString>("validUntil");
    // Issued 1 October for 10 days: valid from 11 October, and the expiry of 10 October moves to
    // 20 October.
    QTest::newRow("before the autumn change")
        << localAt(2025, 10, 1, 10) << QVariant("2025-10-10") << "2025-10-11"
        << "2025-10-20";
    // Issued 20 October: valid from 30 October, and the expiry of 24 October moves to 3 November.
    // The span crosses the end-of-October clock change, yet whole days are still counted.
    QTest::newRow("across the autumn change, date text")
        << localAt(2025, 10, 20, 10) << QVariant("2025-10-24") << "2025-10-30"
        << "2025-11-03";
    // The same expiry given as milliseconds since the epoch of local midnight on 24 October must
    // store the same dates.
    QTest::newRow("across the autumn change, milliseconds")
        << localAt(2025, 10, 20, 10)
        << QVariant(qlonglong(localAt(2025, 10, 24).toMSecsSinceEpoch())) << "2025-10-30"
        << "2025-11-03";
}

// The preview shows the dates the freeze stores.
void TestFreezePassDialog::freeze()
{
    QFETCH(QDateTime, now);
    QFETCH(QVariant, expiry);
    QFETCH(QString, validFrom);
    QFETCH(QString, validUntil);
    DateFormatter::setClock([now] { return now; });
    const QVariantMap custom{{"validUntil", expiry}, {"shoe", "38"}};
    const QString id = env().desk.passWith(QStringLiteral("freeze_%1").arg(++_members), custom);
    QVERIFY(!id.isEmpty());
    QPointer<FreezePassDialog> dialog = openDialog(passOf(id, custom));
    dialog->daysBox()->setText("10");
    // Captured before freezing so the preview can be compared with what gets stored.
    const auto rows = dialog->previewRows();
    QCOMPARE(rows.size(), 3);
    QTest::mouseClick(dialog->freezeButton(), Qt::LeftButton);
    QVERIFY(dialog->isFreezing());
    QVERIFY(!dialog->cancelButton()->isEnabled());
    // While freezing, cancel is disabled and the freeze button shows as busy.
    QVERIFY(dialog->freezeButton()->isBusy());
    QTRY_COMPARE(_frozen, 1);
    QVERIFY(!dialog || !dialog->isOpen());
    toolkit::InfoBar *bar = MemberDialogsEnvironment::lastBar(_window.get());
    QVERIFY(bar);
    QCOMPARE(bar->message(), QStringLiteral("Pass frozen successfully"));

    const QVariantMap stored = env().desk.data("passes/" + id).value("customFields").toMap();
    QCOMPARE(stored.value("validFrom").toString(), validFrom);
    QCOMPARE(stored.value("validUntil").toString(), validUntil);
    // Rows 1 and 2 are Valid From and New Expiration, and they must match the stored dates
    // formatted by dayOf.
    QCOMPARE(rows.at(1).second, dayOf(QDate::fromString(validFrom, Qt::ISODate), _window.get()));
    QCOMPARE(rows.at(2).second, dayOf(QDate::fromString(validUntil, Qt::ISODate), _window.get()));
}

void TestFreezePassDialog::failure_data()
{
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<bool>("withId");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    // In English the prefix "Failed to freeze pass: Exception:" appears twice; in Croatian only
    // the outer one is translated.
    QTest::newRow("no expiry to push back")
        << QByteArray("en") << true << "Error"
        << "Failed to freeze pass: Exception: Failed to freeze pass: Exception: Pass has no "
           "expiration date";
    QTest::newRow("no expiry to push back, Croatian")
        << QByteArray("hr") << true << QString::fromUtf8("Greška")
        << QString::fromUtf8("Neuspješno zamrzavanje propusnice: Exception: Failed to freeze "
                             "pass: Exception: Pass has no expiration date");
    // Without an id the message reports the missing id and nothing else.
    QTest::newRow("no pass id") << QByteArray("en") << false << "Error"
                                << "Failed to freeze pass: Exception: Pass ID is missing";
}

void TestFreezePassDialog::failure()
{
    QFETCH(QByteArray, language);
    QFETCH(bool, withId);
    QFETCH(QString, title);
    QFETCH(QString, message);
    // Replaces init's window with one in the row's language.
    _window = env().window(language.constData());
    const QVariantMap custom{{"shoe", "38"}};
    const QString id = env().desk.passWith(QStringLiteral("freeze_%1").arg(++_members), custom);
    FreezePassDialog *dialog =
        openDialog(passOf(withId ? id : QString(), {}, {{"validUntil", "2025-03-01"}}));
    dialog->daysBox()->setText("5");
    QTest::mouseClick(dialog->freezeButton(), Qt::LeftButton);
    QTRY_VERIFY(!dialog->isFreezing());
    QVERIFY(dialog->isOpen());
    // After a failure the typed days stay, cancel is usable again and no success callback ran.
    QCOMPARE(dialog->daysBox()->text(), QStringLiteral("5"));
    QVERIFY(dialog->cancelButton()->isEnabled());
    QCOMPARE(_frozen, 0);
    toolkit::InfoBar *bar = MemberDialogsEnvironment::lastBar(_window.get());
    QVERIFY(bar);
    QCOMPARE(bar->severity(), toolkit::InfoSeverity::Error);
    QCOMPARE(bar->title(), title);
    QCOMPARE(bar->message(), message);
    // The stored custom fields are unchanged.
    QCOMPARE(env().desk.data("passes/" + id).value("customFields").toMap(), custom);
    dialog->reject();
}

void TestFreezePassDialog::anExpiredPassIsNotFrozen_data()
{
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("message");
    QTest::newRow("en") << QByteArray("en")
                        << "This pass has expired, so a freeze would end before it starts. Renew "
                           "the pass instead."
                        << "Failed to freeze pass: This pass has expired, so a freeze would end "
                           "before it starts. Renew the pass instead.";
    QTest::newRow("hr") << QByteArray("hr")
                        << QString::fromUtf8("Ova je propusnica istekla pa bi zamrzavanje "
                                             "završilo prije nego što počne. Umjesto toga "
                                             "obnovite propusnicu.")
                        << QString::fromUtf8("Neuspješno zamrzavanje propusnice: Ova je "
                                             "propusnica istekla pa bi zamrzavanje završilo "
                                             "prije nego što počne. Umjesto toga obnovite "
                                             "propusnicu.");
}

// Expired on 5 February and frozen for 10 days on the 10th, a pass would be valid from the 20th
// to the 15th: the preview says why instead of showing those dates, and nothing is saved.
void TestFreezePassDialog::anExpiredPassIsNotFrozen()
{
    QFETCH(QByteArray, language);
    QFETCH(QString, note);
    QFETCH(QString, message);
    _window = env().window(language.constData());
    const QVariantMap custom{{"validUntil", "2025-02-05"}, {"shoe", "38"}};
    const QString id = env().desk.passWith(QStringLiteral("freeze_%1").arg(++_members), custom);
    FreezePassDialog *dialog = openDialog(passOf(id, custom));
    dialog->daysBox()->setText("10");
    QVERIFY(dialog->isPreviewShown());
    // The card shows, but with no date rows; instead it flags that the pass would never open and
    // shows the expired note.
    QVERIFY(dialog->previewRows().isEmpty());
    QVERIFY(dialog->wouldNeverOpen());
    QCOMPARE(dialog->expiredNote(), note);
    // The click only raises an error bar; no freeze starts.
    QTest::mouseClick(dialog->freezeButton(), Qt::LeftButton);
    QVERIFY(!dialog->isFreezing());
    QVERIFY(dialog->isOpen());
    toolkit::InfoBar *bar = MemberDialogsEnvironment::lastBar(_window.get());
    QVERIFY(bar);
    QCOMPARE(bar->severity(), toolkit::InfoSeverity::Error);
    QCOMPARE(bar->message(), message);
    // Waits 200 ms so a late callback or write would show up in the checks below.
    QTest::qWait(200);
    QCOMPARE(_frozen, 0);
    QCOMPARE(env().desk.data("passes/" + id).value("customFields").toMap(), custom);

    dialog->reject();

    // The service refuses such a freeze too, for any caller.
    QString failure;
    try {
        // Calls the freezing service directly with the same pass, 10 days and the same moment, and
        // expects it to throw an AppException.
        test_support::awaitTask(
            PassFreezingService().freezePass(*env().account, 10, id, localAt(2025, 2, 10, 10, 0)));
    } catch (const AppException &e) {
        failure = e.message();
    }
    // If nothing was thrown, failure stays empty and the check prints it.
    QVERIFY2(failure.contains("The pass has expired"), qPrintable(failure));
    QCOMPARE(env().desk.data("passes/" + id).value("customFields").toMap(), custom);
}

int runFreezePassDialogTests(int argc, char **argv)
{
    TestFreezePassDialog tests;
    // Returns QTest's result for this class; nonzero means a failure.
    return QTest::qExec(&tests, argc, argv);
}

#include "tst_freeze_pass_dialog.moc"
