// The Croatian catalogue against the code, as Qt's lupdate reads the code: every text that the
// application translates (Tr::tr, and the QT_TRANSLATE_NOOP marks of texts chosen through a
// variable) has its Croatian entry, and every entry of the catalogue is still a text of the code.
// lupdate updates a copy of the catalogue; the copy must come back with nothing unfinished and
// nothing vanished. On a failure, run lupdate as below on app/l10n/kivora_hr.ts itself and add
// the missing translations.

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {

struct CatalogueState
{
    QStringList unfinished; // in the code, no translation
    QStringList vanished;   // in the catalogue, no longer found in the code
    int messages = 0;
};

CatalogueState read(const QString &path)
{
    CatalogueState state;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return state;
    QXmlStreamReader xml(&file);
    QString source;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText();
            ++state.messages;
        } else if (xml.name() == QLatin1String("translation")) {
            const auto type = xml.attributes().value(QLatin1String("type"));
            if (type == QLatin1String("unfinished"))
                state.unfinished << source;
            else if (type == QLatin1String("vanished") || type == QLatin1String("obsolete"))
                state.vanished << source;
        }
    }
    return state;
}

} // namespace

class TestCatalogueMatchesCode : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyTextHasItsEntry()
    {
        QTemporaryDir dir;
        const QString copy = dir.filePath(QStringLiteral("kivora_hr.ts"));
        QVERIFY(QFile::copy(QStringLiteral(KIVORA_HR_TS), copy));
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
        const CatalogueState before = read(copy);
        QVERIFY(before.messages > 0);
        QVERIFY2(before.unfinished.isEmpty(),
                 qPrintable("untranslated entries: " + before.unfinished.join(" | ")));

        QProcess lupdate;
        lupdate.setProcessChannelMode(QProcess::MergedChannels);
        lupdate.start(QStringLiteral(KIVORA_LUPDATE),
                      {QStringLiteral("-locations"), QStringLiteral("none"),
                       QStringLiteral("-extensions"), QStringLiteral("cpp,h"),
                       QStringLiteral(KIVORA_APP_SOURCES), QStringLiteral("-ts"), copy});
        QVERIFY(lupdate.waitForFinished(120000));
        QVERIFY2(lupdate.exitCode() == 0, lupdate.readAll().constData());

        const CatalogueState after = read(copy);
        QVERIFY2(after.unfinished.isEmpty(),
                 qPrintable("texts of the code without a Croatian entry: " +
                            after.unfinished.join(" | ")));
        QVERIFY2(after.vanished.isEmpty(),
                 qPrintable("entries that lupdate no longer finds in the code: " +
                            after.vanished.join(" | ")));
    }
};

QTEST_MAIN(TestCatalogueMatchesCode)
#include "tst_catalogue_matches_code.moc"
