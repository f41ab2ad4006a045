/*
 * Tests that a language applied through LocalizationProvider reaches widgets. It reaches their
 * texts through AppLocalizations::of and through the catalogue read by AppLocalizations::tr, and
 * it also reaches the locale of windows and the default QLocale. TrayMenuPreview stands for a
 * screen: it sets its texts in retranslate() and again on each LanguageChange event, which is how
 * a switch reaches texts already shown. The tests depend on order: the first runs before any
 * provider has applied a language, and the last language applied stays in force after its provider
 * is destroyed.
 */
#include "l10n/app_localizations.h"
#include "l10n/localization_provider.h"

#include <QEvent>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

// A widget written the way screens are: texts set in retranslate(), again on LanguageChange.
class TrayMenuPreview : public QWidget
{
public:
    explicit TrayMenuPreview(QWidget *parent = nullptr)
        : QWidget(parent)
        , show(new QLabel(this))
        , exit(new QLabel(this))
    {
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(show);
        layout->addWidget(exit);
    }

    // Both labels are children of the preview, so they are deleted with it; the pointers are const
    // and never reseated.
    QLabel *const show;
    QLabel *const exit;

    void retranslate()
    {
        // The run's messages object for one label, the installed catalogue for the other.
        const AppLocalizations *messages = AppLocalizations::of(this);
        // With no messages object for this widget, the label falls back to the English source
        // text.
        show->setText(messages ? messages->text("Show") : QStringLiteral("Show"));
        exit->setText(AppLocalizations::tr("Exit"));
    }

protected:
    void changeEvent(QEvent *event) override
    {
        // LanguageChange is what Qt sends widgets when a translator is installed or removed;
        // without this handler the labels would keep the old language.
        if (event->type() == QEvent::LanguageChange)
            retranslate();
        QWidget::changeEvent(event);
    }
};

} // namespace

class TestLanguageSwitch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // First: before the root applied a language there is no messages object, and texts are
    // English.
    void beforeAnyLanguageTextsAreEnglish()
    {
        QCOMPARE(AppLocalizations::of(nullptr), nullptr);
        QCOMPARE(AppLocalizations::tr("Show"), QStringLiteral("Show"));
        QCOMPARE(LocalizationProvider::active(), nullptr);
    }

    void shownTextsFollowTheLanguage()
    {
        LocalizationProvider provider;
        provider.setLocale(AppLocale("en"));
        QWidget root;
        // retranslate() runs before the root is shown, so the first comparisons need no wait.
        auto *preview = new TrayMenuPreview(&root);
        preview->retranslate();
        root.show();
        QCOMPARE(preview->show->text(), QStringLiteral("Show"));
        QCOMPARE(AppLocalizations::of(preview)->localeName(), QStringLiteral("en"));

        // of() follows the new language at once, but the labels change only when LanguageChange is
        // delivered, so QTRY waits for that.
        provider.setLocale(AppLocale("hr"));
        QCOMPARE(AppLocalizations::of(preview)->localeName(), QStringLiteral("hr"));
        QTRY_COMPARE(preview->show->text(), QStringLiteral("Prikaži"));
        QTRY_COMPARE(preview->exit->text(), QStringLiteral("Izađi"));
        // The root widget's own locale switches to Croatian too, not only its texts.
        QCOMPARE(root.locale().language(), QLocale::Croatian);

        provider.setLocale(AppLocale("en"));
        QTRY_COMPARE(preview->show->text(), QStringLiteral("Show"));
        QTRY_COMPARE(preview->exit->text(), QStringLiteral("Exit"));
        QCOMPARE(root.locale().language(), QLocale::English);
    }

    // The widgets a screen makes outside its window: a top-level window (a dialog's or a
    // pop-up's), a widget not placed anywhere yet, made before or after the language was chosen.
    void everyWidgetReachesTheLanguage_data()
    {
        QTest::addColumn<bool>("madeBeforeTheChoice");
        QTest::newRow("made after hr was chosen") << false;
        QTest::newRow("made before hr was chosen") << true;
    }
    void everyWidgetReachesTheLanguage()
    {
        QFETCH(bool, madeBeforeTheChoice);
        LocalizationProvider provider;
        provider.setLocale(AppLocale("en"));
        std::unique_ptr<QWidget> window;
        std::unique_ptr<TrayMenuPreview> unplaced;
        auto make = [&] {
            window = std::make_unique<QWidget>();
            new QLabel(window.get());
            unplaced = std::make_unique<TrayMenuPreview>();
            unplaced->retranslate();
        };
        // The data row decides whether the widgets exist before hr is applied or are made after
        // it; both orders must end in Croatian.
        if (madeBeforeTheChoice)
            make();
        provider.setLocale(AppLocale("hr"));
        if (!madeBeforeTheChoice)
            make();
        // Shown only after the choice, so any Croatian seen here came from the applied language
        // and not from being shown first.
        window->show();

        // active() points to the provider that applied the current language.
        QCOMPARE(LocalizationProvider::active(), &provider);
        QCOMPARE(AppLocalizations::of(window->findChild<QLabel *>())->localeName(),
                 QStringLiteral("hr"));
        QCOMPARE(AppLocalizations::of(unplaced.get())->localeName(), QStringLiteral("hr"));
        QTRY_COMPARE(unplaced->show->text(), QStringLiteral("Prikaži"));
        QCOMPARE(window->locale().language(), QLocale::Croatian);
        QCOMPARE(window->findChild<QLabel *>()->locale().language(), QLocale::Croatian);
        QCOMPARE(unplaced->locale().language(), QLocale::Croatian);
        // Even the default QLocale is Croatian while hr is applied.
        QCOMPARE(QLocale().language(), QLocale::Croatian);
        provider.setLocale(AppLocale("en"));
        // Switching back to en resets the window's locale at once, with no wait.
        QCOMPARE(window->locale().language(), QLocale::English);
    }

    // Unsupported locales change nothing; the applied language outlives its provider.
    void theAppliedLanguageStays()
    {
        auto provider = std::make_unique<LocalizationProvider>();
        provider->setLocale(AppLocale("hr"));
        // Neither hr_HR nor de is taken by setLocale, so the messages object still reports hr.
        provider->setLocale(AppLocale("hr", "HR"));
        provider->setLocale(AppLocale("de"));
        QCOMPARE(AppLocalizations::of(nullptr)->localeName(), QStringLiteral("hr"));
        provider.reset();
        QCOMPARE(LocalizationProvider::active(), nullptr);
        // With the provider gone, both AppLocalizations::tr and QCoreApplication::translate under
        // AppLocalizations::context still return Croatian, so the catalogue stays installed.
        QCOMPARE(AppLocalizations::tr("Exit"), QStringLiteral("Izađi"));
        QCOMPARE(QCoreApplication::translate(AppLocalizations::context, "Exit"),
                 QStringLiteral("Izađi"));
    }
};

QTEST_MAIN(TestLanguageSwitch)
#include "test_language_switch.moc"
