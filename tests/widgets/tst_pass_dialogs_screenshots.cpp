// Screenshots of the phone input, the expiration selector, the renew dialog, the scan result
// dialog and the check-out confirmation in both themes and both languages, under a real X server,
// written to KIVORA_SCREENSHOT_DIR for review (not compared). "Now" is fixed and the plans are
// given, so every run draws the same content.

#include "l10n/localization_provider.h"
#include "screens/members/dialogs/renew_pass_dialog.h"
#include "toolkit/combo_box.h"
#include "toolkit/theme.h"
#include "utils/date_formatter.h"
#include "widgets/employee_checkout_dialog.h"
#include "widgets/expiration_selector.h"
#include "widgets/phone_input.h"
#include "widgets/scan_result_dialog.h"

#include <QDir>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Three plans, one per membership type, that the tests pick by id: "m" monthly, "v" ten visits
// within three months, "e" employee for a year.
QList<MembershipPlan> plans()
{
    // Every argument besides id, name, type, duration, unit and quantity gets the same fixed
    // value, so plans differ only in those.
    const auto plan = [](const char *id, const char *name, MembershipType type, int duration,
                         DurationUnit unit, std::optional<int> quantity) {
        return MembershipPlan(QString::fromLatin1(id), QString::fromUtf8(name), QString(), type,
                              duration, unit, quantity, 0.0, QDateTime::fromMSecsSinceEpoch(0),
                              std::nullopt, true, QStringLiteral("owner"));
    };
    return {plan("m", "Monthly", MembershipType::timeOnly, 1, DurationUnit::month, std::nullopt),
            plan("v", "10 visits", MembershipType::timeWithQuantity, 3, DurationUnit::month, 10),
            plan("e", "Employee", MembershipType::employee, 1, DurationUnit::year, std::nullopt)};
}

// The loader's task completes with plans() on its first run; callers wait for isLoadingPlans() to
// turn false before picking.
DynamicExpirationSelector::PlanLoader loader()
{
    return []() -> QCoro::Task<QList<MembershipPlan>> { co_return plans(); };
}

void pick(toolkit::ComboBox *box, const QVariant &value)
{
    // With no matching entry, findData gives -1 and that index is set and emitted as it stands.
    const int index = box->findData(value);
    box->setCurrentIndex(index);
    // Emitting activated as well as setting the index lets code that listens for a user's choice
    // react as if the entry were clicked.
    Q_EMIT box->activated(index);
}

QVariantMap row(const QString &label, const QString &value, const QString &key,
                std::optional<QDate> day = std::nullopt)
{
    QVariantMap map{{"label", label}, {"value", value}, {"fieldKey", key}};
    // Only rows given a day get a timestamp, in milliseconds at local midnight of that day; the
    // others have no such key.
    if (day)
        map.insert("timestamp", QDateTime(*day, QTime(0, 0)).toMSecsSinceEpoch());
    return map;
}

// Results as the validator makes them, with its labels in the language given.
PassValidationResult scanResult(const QString &scene, bool hr)
{
    // The "Valid Until" label is shared by the valid, frozen and employee scenes.
    const QString until = hr ? QStringLiteral("Važeća do") : QStringLiteral("Valid Until");
    PassValidationResult result;
    result.id = QStringLiteral("pass-1");
    result.memberId = QStringLiteral("member-1");
    result.isValid = true;
    const QDate expiry(2025, 4, 30);
    if (scene == "valid") {
        result.details = {
            row(until, "30. 4. 2025.", "validUntil", expiry),
            row(hr ? "Posjeti iskorišteni" : "Arrivals Used", "8 / 10", "membershipArrivals"),
            row("Full name", "Ana Kovač", "fullName"), row("Mobile", "+385 91 234 5678", "mobile"),
            row("birthday", "15.03.1990", "birthday")};
    } else if (scene == "frozen") {
        // A frozen pass is invalid: validUntil holds the frozen-until day, 20 March, the real end
        // moves to actualValidUntil, and a scan event error is set as well.
        result.isValid = false;
        result.details = {row(hr ? "Zamrznuto Do" : "Frozen Until", "20. 3. 2025.", "validUntil",
                              QDate(2025, 3, 20)),
                          row(until, "30. 4. 2025.", "actualValidUntil", expiry)};
        result.scanEventError = QStringLiteral("unavailable");
    } else if (scene == "employee") {
        // The employee pass has no end date: "-" and no timestamp.
        result.details = {row(until, "-", "validUntil"),
                          row("Full name", "Iva Horvat", "fullName")};
    } else {
        // Any other scene gets a default result, dropping the id, member and validity set above.
        result = PassValidationResult();
    }
    return result;
}

} // namespace

class TestPassDialogsScreenshots : public QObject
{
    Q_OBJECT

    LocalizationProvider _localization;
    // Directory taken from KIVORA_SCREENSHOT_DIR in initTestCase; every picture of the test is
    // written into it by file name only.
    QDir _out;

    // One picture of window per theme and language.
    void captureAll(QWidget *window, const QString &scene)
    {
        // Each call writes four files named scene-theme-language.png, for example
        // phone-input-dark-hr.png; the locale is set again before every theme, so each picture
        // follows its own language change.
        for (const char *language : {"en", "hr"}) {
            for (const auto &[theme, mode] : {std::pair{"light", toolkit::ThemeMode::Light},
                                              std::pair{"dark", toolkit::ThemeMode::Dark}}) {
                _localization.setLocale(AppLocale(QString::fromLatin1(language)));
                toolkit::Theme::instance().setMode(mode);
                // The pause gives the widgets time to relayout and repaint after the locale and
                // theme change, before grab() reads the window.
                QTest::qWait(200);
                const QImage image = window->grab().toImage();
                QVERIFY(!image.isNull());
                const QString name = QStringLiteral("%1-%2-%3.png").arg(scene, theme, language);
                QVERIFY2(image.save(_out.filePath(name)), qPrintable(name));
            }
        }
    }

    // One picture per theme and language of the dialog that open() shows over window.
    void captureDialog(QWidget *window, const QString &scene,
                       const std::function<toolkit::ContentDialog *(bool hr)> &open)
    {
        for (const char *language : {"en", "hr"}) {
            _localization.setLocale(AppLocale(QString::fromLatin1(language)));
            QTest::qWait(50);
            // The dialog is built once per language, because its texts are chosen by the hr flag
            // when it is made, and the same instance is drawn under both themes. QPointer turns
            // null if the dialog is destroyed, so reject() below is only called on a live one.
            QPointer<toolkit::ContentDialog> dialog = open(QLatin1String(language) == "hr");
            for (const auto &[theme, mode] : {std::pair{"light", toolkit::ThemeMode::Light},
                                              std::pair{"dark", toolkit::ThemeMode::Dark}}) {
                toolkit::Theme::instance().setMode(mode);
                QTest::qWait(250);
                const QImage image = window->grab().toImage();
                QVERIFY(!image.isNull());
                const QString name = QStringLiteral("%1-%2-%3.png").arg(scene, theme, language);
                QVERIFY2(image.save(_out.filePath(name)), qPrintable(name));
            }
            // The dialog is closed before the next language opens a new one, so two dialogs never
            // overlap in one picture.
            if (dialog)
                dialog->reject();
            QTest::qWait(50);
        }
    }

    std::unique_ptr<QWidget> window(QSize size)
    {
        auto w = std::make_unique<QWidget>();
        // Filling the background makes the grabbed picture show the theme's window colour instead
        // of an undefined area.
        w->setAutoFillBackground(true);
        w->resize(size);
        _localization.setLocale(_localization.locale());
        return w;
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString dir = qEnvironmentVariable("KIVORA_SCREENSHOT_DIR");
        // The test fails at once when the variable is unset, rather than writing pictures to an
        // unknown place.
        QVERIFY(!dir.isEmpty());
        QVERIFY(QDir().mkpath(dir));
        _out = QDir(dir);
        // Now is fixed at 12 March 2025, 10:00, so anything DateFormatter derives from the current
        // time reads the same on every run.
        DateFormatter::setClock([] { return QDateTime(QDate(2025, 3, 12), QTime(10, 0)); });
    }

    void phoneInput()
    {
        auto w = window(QSize(420, 200));
        auto *column = new QVBoxLayout(w.get());
        column->addWidget(new PhoneInput(QStringLiteral("+385911234567"), QString(), {}, true));
        // The second input starts empty with a validator that rejects blank or whitespace-only
        // text, giving an input in its error state next to a filled one.
        auto *wrong =
            new PhoneInput(QString(), QStringLiteral("385"), {}, true, [](const QString &v) {
                return v.trimmed().isEmpty() ? QStringLiteral("Phone is required") : QString();
            });
        column->addWidget(wrong);
        column->addStretch();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // Validation runs after the window is exposed and before capture, so the "Phone is
        // required" error is part of all four pictures.
        wrong->validate();
        captureAll(w.get(), QStringLiteral("phone-input"));
    }

    void expirationSelector()
    {
        auto w = window(QSize(400, 480));
        auto *column = new QVBoxLayout(w.get());
        DynamicExpirationSelector::Configuration configuration;
        // The current expiry, 10 May 2025, lies after the fixed now; the picture pairs plan "v"
        // with a start after this expiry.
        configuration.currentExpiryDate = QDateTime(QDate(2025, 5, 10), QTime(0, 0));
        auto *selector = new DynamicExpirationSelector(configuration, loader());
        column->addWidget(selector);
        column->addStretch();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // QTRY_VERIFY polls while processing events until the loader's coroutine has delivered the
        // plans; picking before that would find no entries.
        QTRY_VERIFY(!selector->isLoadingPlans());
        pick(selector->planBox(), QStringLiteral("v"));
        pick(selector->startBox(), QStringLiteral("afterExpiry"));
        captureAll(w.get(), QStringLiteral("expiration-selector"));
    }

    void renewDialog()
    {
        auto w = window(QSize(520, 760));
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // The pass carries id p1 and a validUntil of 2025-05-10 in its custom fields, the same day
        // as the selector test.
        auto *dialog = new RenewPassDialog(
            {{"id", "p1"}, {"customFields", QVariantMap{{"validUntil", "2025-05-10"}}}}, {},
            nullptr, loader());
        dialog->open(w.get());
        QTRY_VERIFY(!dialog->selector()->isLoadingPlans());
        pick(dialog->selector()->planBox(), QStringLiteral("m"));
        captureAll(w.get(), QStringLiteral("renew-dialog"));
        // Switching to the employee plan changes the selector in place, and the second set of four
        // pictures shows that state.
        pick(dialog->selector()->planBox(), QStringLiteral("e"));
        captureAll(w.get(), QStringLiteral("renew-dialog-employee"));
        dialog->reject();
    }

    void scanResultDialog()
    {
        auto w = window(QSize(640, 760));
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // Four scenes give sixteen pictures, four each; "not-found" reaches the default branch of
        // scanResult.
        for (const QString scene : {"valid", "frozen", "employee", "not-found"}) {
            // The lambda captures scene by reference, but captureDialog calls it before this
            // iteration ends, so each dialog gets its own scene.
            captureDialog(w.get(), "scan-result-" + scene, [&](bool hr) {
                auto *dialog = new ScanResultDialog(scanResult(scene, hr), {});
                dialog->open(w.get());
                return dialog;
            });
        }
        // The check-out dialog ignores the language flag; its name is fixed, and only the texts
        // the locale changes differ between languages.
        captureDialog(w.get(), "employee-checkout", [&](bool) {
            auto *dialog = new EmployeeCheckoutDialog(QStringLiteral("Iva Horvat"));
            dialog->open(w.get());
            return dialog;
        });
    }
};

// QTEST_MAIN creates the application object the widgets need, then runs each private slot in
// order, initTestCase first.
QTEST_MAIN(TestPassDialogsScreenshots)
#include "tst_pass_dialogs_screenshots.moc"
