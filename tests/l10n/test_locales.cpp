/*
 * Tests locale names and which locales the application supports. AppLocale::fromName splits a name
 * into language, script and country codes. LocalizationProvider and AppLocalizationsDelegate agree
 * that English and Croatian are supported in any country or script, yet setLocale takes only plain
 * en or hr; it emits changed on each call it takes and installs the catalogue that
 * AppLocalizations::tr reads. lookupAppLocalizations maps a locale to the messages class of its
 * language and throws an AppException naming any other locale.
 */
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_delegate.h"
#include "l10n/app_localizations_en.h"
#include "l10n/app_localizations_hr.h"
#include "l10n/localization_provider.h"
#include "models/app_exception.h"

#include <QSignalSpy>
#include <QTest>

class TestLocales : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parsesLocaleNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("country");
        QTest::newRow("plain") << "en"
                               << "en"
                               << ""
                               << "";
        QTest::newRow("country") << "en_US"
                                 << "en"
                                 << ""
                                 << "US";
        // Dash and underscore both separate the parts, and name() gives them back with
        // underscores, so hr-HR becomes hr_HR.
        QTest::newRow("dash") << "hr-HR"
                              << "hr"
                              << ""
                              << "HR";
        // With three parts the middle one is the script: sr_Latn_RS gives sr, Latn and RS.
        QTest::newRow("script and country") << "sr_Latn_RS"
                                            << "sr"
                                            << "Latn"
                                            << "RS";
    }
    void parsesLocaleNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, language);
        QFETCH(QString, script);
        QFETCH(QString, country);
        const AppLocale locale = AppLocale::fromName(name);
        QCOMPARE(locale.languageCode(), language);
        QCOMPARE(locale.scriptCode(), script);
        QCOMPARE(locale.countryCode(), country);
        QCOMPARE(locale.name(), QString(name).replace('-', '_'));
    }

    void supportsEnglishAndCroatianOnly_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("supported");
        QTest::newRow("en") << "en" << true;
        QTest::newRow("en_US") << "en_US" << true;
        QTest::newRow("en_GB") << "en_GB" << true;
        QTest::newRow("hr") << "hr" << true;
        QTest::newRow("hr_HR") << "hr_HR" << true;
        // Support goes by language alone: hr_Latn_BA is supported whatever its script and country,
        // while sr_Latn_RS is not.
        QTest::newRow("hr_Latn_BA") << "hr_Latn_BA" << true;
        QTest::newRow("de") << "de" << false;
        QTest::newRow("sr") << "sr" << false;
        QTest::newRow("sr_Latn_RS") << "sr_Latn_RS" << false;
        // iw is the deprecated form of he, and it is unsupported like any language other than en
        // and hr.
        QTest::newRow("deprecated iw") << "iw" << false;
        QTest::newRow("empty") << "" << false;
    }
    void supportsEnglishAndCroatianOnly()
    {
        QFETCH(QString, name);
        QFETCH(bool, supported);
        QCOMPARE(LocalizationProvider::isSupported(AppLocale::fromName(name)), supported);
        // The provider's static check and the delegate's check must give the same answer for every
        // row.
        QCOMPARE(AppLocalizationsDelegate::instance().isSupported(AppLocale::fromName(name)),
                 supported);
    }

    void replacesDeprecatedLanguageCodes()
    {
        // canonicalLanguageCode replaces deprecated codes, iw with he and in with id, and leaves
        // current codes such as hr unchanged.
        QCOMPARE(AppLocale::fromName("iw_IL").canonicalLanguageCode(), QStringLiteral("he"));
        QCOMPARE(AppLocale::fromName("in").canonicalLanguageCode(), QStringLiteral("id"));
        QCOMPARE(AppLocale::fromName("hr").canonicalLanguageCode(), QStringLiteral("hr"));
    }

    void supportedLocalesInOrder()
    {
        // Order matters here: en comes before hr.
        QCOMPARE(LocalizationProvider::supportedLocales(),
                 (QList<AppLocale>{AppLocale("en"), AppLocale("hr")}));
    }

    void setLocaleTakesOnlyPlainSupportedLocales_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("taken");
        QTest::newRow("hr") << "hr" << true;
        QTest::newRow("en") << "en" << true;
        QTest::newRow("de") << "de" << false;
        QTest::newRow("sr") << "sr" << false;
        // Being supported is not enough: setLocale ignores en_US and hr_HR, with no signal and the
        // locale left at en.
        QTest::newRow("en_US") << "en_US" << false;
        QTest::newRow("hr_HR") << "hr_HR" << false;
    }
    void setLocaleTakesOnlyPlainSupportedLocales()
    {
        QFETCH(QString, name);
        QFETCH(bool, taken);
        LocalizationProvider provider;
        // A new provider starts at en.
        QCOMPARE(provider.locale(), AppLocale("en"));
        QSignalSpy spy(&provider, &LocalizationProvider::changed);
        provider.setLocale(AppLocale::fromName(name));
        QCOMPARE(spy.count(), taken ? 1 : 0);
        QCOMPARE(provider.locale(), taken ? AppLocale::fromName(name) : AppLocale("en"));
    }

    void setLocaleNotifiesAgainForTheActiveLanguage()
    {
        LocalizationProvider provider;
        QSignalSpy spy(&provider, &LocalizationProvider::changed);
        // Setting en on a provider already at en still emits, and so does setting hr twice: three
        // calls give three signals.
        provider.setLocale(AppLocale("en"));
        provider.setLocale(AppLocale("hr"));
        provider.setLocale(AppLocale("hr"));
        QCOMPARE(spy.count(), 3);
    }

    void setLocaleInstallsTheCatalogue()
    {
        LocalizationProvider provider;
        provider.setLocale(AppLocale("en"));
        QCOMPARE(AppLocalizations::tr("Show"), QStringLiteral("Show"));
        provider.setLocale(AppLocale("hr"));
        QCOMPARE(AppLocalizations::tr("Show"), QStringLiteral("Prikaži"));
        // de is ignored, so the Croatian catalogue stays installed.
        provider.setLocale(AppLocale("de"));
        QCOMPARE(AppLocalizations::tr("Show"), QStringLiteral("Prikaži"));
        provider.setLocale(AppLocale("en"));
        QCOMPARE(AppLocalizations::tr("Show"), QStringLiteral("Show"));
        provider.setLocale(AppLocale("hr"));
    }

    // The language is the application's: it outlasts the provider that applied it, and the
    // next provider's English takes the catalogue away again.
    void theLanguageIsTheApplications()
    {
        {
            // The provider is destroyed at the end of this block, before tr is checked.
            LocalizationProvider provider;
            provider.setLocale(AppLocale("hr"));
        }
        QCOMPARE(AppLocalizations::tr("Exit"), QStringLiteral("Izađi"));
        LocalizationProvider next;
        next.setLocale(AppLocale("en"));
        QCOMPARE(AppLocalizations::tr("Exit"), QStringLiteral("Exit"));
    }

    void looksUpMessagesByLanguage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("localeName");
        QTest::newRow("en") << "en"
                            << "en";
        // Lookup goes by language, so en_US gets the en messages and hr_HR the hr ones.
        QTest::newRow("en_US") << "en_US"
                               << "en";
        QTest::newRow("hr") << "hr"
                            << "hr";
        QTest::newRow("hr_HR") << "hr_HR"
                               << "hr";
    }
    void looksUpMessagesByLanguage()
    {
        QFETCH(QString, name);
        QFETCH(QString, localeName);
        const auto messages = lookupAppLocalizations(AppLocale::fromName(name));
        QCOMPARE(messages->localeName(), localeName);
        // The dynamic type must match the language as well, AppLocalizationsEn or
        // AppLocalizationsHr.
        if (localeName == QLatin1String("en"))
            QVERIFY(dynamic_cast<const AppLocalizationsEn *>(messages.get()));
        else
            QVERIFY(dynamic_cast<const AppLocalizationsHr *>(messages.get()));
        // The delegate's load() returns messages for the same language as the direct lookup.
        const auto loaded = AppLocalizationsDelegate::instance().load(AppLocale::fromName(name));
        QCOMPARE(loaded->localeName(), localeName);
    }

    void lookupOfOtherLanguagesNamesTheLocale_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("de_AT") << "de_AT";
        QTest::newRow("sr") << "sr";
        QTest::newRow("deprecated iw") << "iw";
    }
    void lookupOfOtherLanguagesNamesTheLocale()
    {
        QFETCH(QString, name);
        try {
            // Reaching QFAIL means the lookup accepted an unsupported locale; the expected
            // AppException must quote the name, for example "de_AT" with its quotes.
            lookupAppLocalizations(AppLocale::fromName(name));
            QFAIL("lookup did not fail");
        } catch (const AppException &e) {
            QVERIFY2(e.message().contains(QLatin1Char('"') + name + QLatin1Char('"')),
                     qPrintable(e.message()));
        }
    }

    void delegateNeverReloads()
    {
        const auto &delegate = AppLocalizationsDelegate::instance();
        // shouldReload() against the delegate itself is false, and instance() always returns the
        // same object.
        QVERIFY(!delegate.shouldReload(delegate));
        QCOMPARE(&AppLocalizationsDelegate::instance(), &delegate);
    }
};

QTEST_GUILESS_MAIN(TestLocales)
#include "test_locales.moc"
