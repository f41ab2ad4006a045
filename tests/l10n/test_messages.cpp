/*
 * Checks the English and Croatian message classes directly, without a provider. It covers
 * parameterised messages, plain texts looked up by their English source, and plural forms. It also
 * checks that the Croatian class holds every plain entry of the .ts catalogue at KIVORA_HR_TS.
 * Messages come either from lookupAppLocalizations by language code or from constructing
 * AppLocalizationsEn and AppLocalizationsHr.
 */
#include "l10n/app_localizations_en.h"
#include "l10n/app_localizations_hr.h"

#include <QFile>
#include <QTest>
#include <QXmlStreamReader>

class TestMessages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parameterisedMessages_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("validating");
        QTest::addColumn<QString>("renewing");
        QTest::newRow("en") << "en" << "Exception: Failed to renew pass"
                            << "Error validating pass: Exception: Failed to renew pass"
                            << "Failed to renew pass: Exception: Failed to renew pass";
        // An empty error leaves only the prefix with its trailing blank.
        QTest::newRow("en, empty") << "en" << "" << "Error validating pass: "
                                   << "Failed to renew pass: ";
        // The error is inserted as is: the %1 and the trailing blank inside it survive, so a
        // placeholder in the argument is not filled in a second time.
        QTest::newRow("hr") << "hr" << "timeout %1 "
                            << "Greška pri validaciji propusnice: timeout %1 "
                            << "Neuspjelo obnavljanje propusnice: timeout %1 ";
        QTest::newRow("hr, empty") << "hr" << "" << "Greška pri validaciji propusnice: "
                                   << "Neuspjelo obnavljanje propusnice: ";
    }
    void parameterisedMessages()
    {
        QFETCH(QString, language);
        QFETCH(QString, error);
        QFETCH(QString, validating);
        QFETCH(QString, renewing);
        const auto messages = lookupAppLocalizations(AppLocale(language));
        QCOMPARE(messages->errorValidatingPass(error), validating);
        QCOMPARE(messages->failedToRenewPass(error), renewing);
    }

    void textsOfBothLanguages_data()
    {
        QTest::addColumn<QByteArray>("english");
        QTest::addColumn<QString>("croatian");
        QTest::newRow("tray") << QByteArray("Show") << "Prikaži";
        QTest::newRow("title") << QByteArray("Error") << "Greška";
        // Source texts must match exactly as the catalogue holds them after XML decoding,
        // including an ampersand, an apostrophe and leading or trailing blanks.
        QTest::newRow("entity") << QByteArray("Billing & Usage") << "Naplata i korištenje";
        QTest::newRow("apostrophe") << QByteArray("Don't have an account?") << "Nemate račun?";
        QTest::newRow("trailing blank")
            << QByteArray("Failed to renew pass: ") << "Neuspjelo obnavljanje propusnice: ";
        QTest::newRow("leading blank") << QByteArray(" is required") << " je obavezno";
        // %1 moves to a different place in the Croatian text.
        QTest::newRow("reordered") << QByteArray("%1 devices found") << "Pronađeno %1 uređaja";
        // A text missing from the catalogue comes back as the English source.
        QTest::newRow("not in catalogue") << QByteArray("Must start with +") << "Must start with +";
    }
    void textsOfBothLanguages()
    {
        QFETCH(QByteArray, english);
        QFETCH(QString, croatian);
        // The English class returns each source text unchanged.
        QCOMPARE(AppLocalizationsEn().text(english.constData()), QString::fromUtf8(english));
        QCOMPARE(AppLocalizationsHr().text(english.constData()), croatian);
    }

    void countWords_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("visit");
        // In English, only 1 takes the singular; 0 and 21 take the plural.
        QTest::newRow("en 1") << "en" << 1 << "day" << "visit";
        QTest::newRow("en 0") << "en" << 0 << "days" << "visits";
        QTest::newRow("en 21") << "en" << 21 << "days" << "visits";
        // Croatian uses three forms here: dan and dolazak after 1 and 21, dana and dolaska after 3
        // and 22, and dana and dolazaka after 11, 12, 5 and 0.
        QTest::newRow("hr 1") << "hr" << 1 << "dan" << "dolazak";
        QTest::newRow("hr 21") << "hr" << 21 << "dan" << "dolazak";
        QTest::newRow("hr 11") << "hr" << 11 << "dana" << "dolazaka";
        QTest::newRow("hr 3") << "hr" << 3 << "dana" << "dolaska";
        QTest::newRow("hr 22") << "hr" << 22 << "dana" << "dolaska";
        QTest::newRow("hr 12") << "hr" << 12 << "dana" << "dolazaka";
        QTest::newRow("hr 5") << "hr" << 5 << "dana" << "dolazaka";
        QTest::newRow("hr 0") << "hr" << 0 << "dana" << "dolazaka";
    }
    void countWords()
    {
        QFETCH(QString, language);
        QFETCH(int, n);
        QFETCH(QString, day);
        QFETCH(QString, visit);
        const auto messages = lookupAppLocalizations(AppLocale(language));
        // plural() is keyed by the English singular and plural, and n picks the form.
        QCOMPARE(messages->plural("day", "days", n), day);
        QCOMPARE(messages->plural("visit", "visits", n), visit);
    }

    // The compiled, embedded catalogue holds every entry of its source with the same text.
    void everyCatalogueEntryIsEmbedded()
    {
        QFile file(QStringLiteral(KIVORA_HR_TS));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        const AppLocalizationsHr hr;
        int plain = 0;
        QString source;
        bool numerus = false;
        // Each message element comes before its source and translation, so numerus and source
        // always describe the entry whose translation is being read; numerus entries are not
        // compared.
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            if (xml.name() == QLatin1String("message")) {
                numerus = xml.attributes().value("numerus") == QLatin1String("yes");
            } else if (xml.name() == QLatin1String("source")) {
                source = xml.readElementText();
            } else if (xml.name() == QLatin1String("translation") && !numerus) {
                const QString translation = xml.readElementText();
                // An empty translation fails the test, with the source text as the message.
                QVERIFY2(!translation.isEmpty(), qPrintable(source));
                QCOMPARE(hr.text(source.toUtf8().constData()), translation);
                ++plain;
            }
        }
        // Without these checks, a parse error or a catalogue with no plain entries would pass
        // silently.
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QVERIFY(plain > 0);
    }
};

QTEST_GUILESS_MAIN(TestMessages)
#include "test_messages.moc"
