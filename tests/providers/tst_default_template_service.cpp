// The desk's default template in the preferences: what is stored, how store timestamps are kept,
// and what reads back from stored texts that are not a template.

#include "await_task.h"
#include "models/app_exception.h"
#include "platform/firestore/timestamp.h"
#include "platform/preferences_store.h"
#include "services/default_template_service.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using test_support::awaitTask;

// One temporary directory holds the preferences file for every test in this class, and init()
// empties the store before each test so no stored default carries over from one test to the next.
class TestDefaultTemplateService : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;

    static platform::PreferencesStore &prefs() { return platform::PreferencesStore::instance(); }

private Q_SLOTS:
    void initTestCase()
    {
        // This is set in initTestCase, before any test calls prefs(), so the singleton store's
        // file path points inside the temporary directory.
        qputenv("KIVORA_PREFERENCES_FILE", _dir.filePath("preferences.json").toUtf8());
    }

    // Clearing before each test, not after, means every test starts with no defaultTemplateId and
    // no defaultTemplateData.
    void init() { awaitTask(prefs().clear()); }

    void storesTheTemplateWithTimestampsAsMilliseconds()
    {
        QVERIFY(!awaitTask(DefaultTemplateService::hasSelectedDefaultTemplate()));
        // Worked conversion: 1700000000 s and 500000000 ns give 1700000000 * 1000 + 500 =
        // 1700000000500 ms. The next timestamp's 999999999 ns gives 1700000001999, so the checks
        // below show nanoseconds are cut down to milliseconds, not rounded up.
        const auto halfPast = QVariant::fromValue(platform::Timestamp{1700000000, 500000000});
        const auto nearlyNext = QVariant::fromValue(platform::Timestamp{1700000001, 999999999});
        // Timestamps sit at the top level, in a map, in a list inside a map, and in a list inside
        // a list. Texts and integers sit beside them, so the checks show the conversion reaches
        // every level and leaves other values as they are.
        const QVariantMap chosen{
            {"id", "t1"},
            {"name", "Gym"},
            {"created", halfPast},
            {"status", "active"},
            {"count", qint64(3)},
            {"enrollForm", QVariantMap{{"fields", QVariantList{QVariantMap{{"at", nearlyNext}}}},
                                       {"at", halfPast}}},
            {"history", QVariantList{halfPast, "x", QVariantList{nearlyNext}}},
        };
        awaitTask(DefaultTemplateService::setDefaultTemplate(chosen));

        QCOMPARE(awaitTask(DefaultTemplateService::getDefaultTemplateId()), QString("t1"));
        QVERIFY(awaitTask(DefaultTemplateService::hasSelectedDefaultTemplate()));
        const std::optional<QVariantMap> stored =
            awaitTask(DefaultTemplateService::getDefaultTemplateData());
        QVERIFY(stored);
        QCOMPARE(stored->value("created"), QVariant(qint64(1700000000500)));
        // The type is checked as well as the value, because QVariant equality can hold across
        // different numeric types.
        QCOMPARE(stored->value("created").typeId(), QMetaType::LongLong);
        QCOMPARE(stored->value("name"), QVariant("Gym"));
        QCOMPARE(stored->value("count"), QVariant(qint64(3)));
        const QVariantMap form = stored->value("enrollForm").toMap();
        QCOMPARE(form.value("at"), QVariant(qint64(1700000000500)));
        QCOMPARE(form.value("fields").toList().first().toMap().value("at"),
                 QVariant(qint64(1700000001999)));
        const QVariantList history = stored->value("history").toList();
        QCOMPARE(history.value(0), QVariant(qint64(1700000000500)));
        QCOMPARE(history.value(1), QVariant("x"));
        QCOMPARE(history.value(2).toList().value(0), QVariant(qint64(1700000001999)));
    }

    // A default that did not reach the disk would be gone at the next start: the call fails.
    void aWriteThatDoesNotReachTheDiskFails()
    {
        // The file is removed first so that mkpath can put a folder at exactly the path where the
        // file would be saved.
        const QString path = prefs().path();
        QFile::remove(path);
        QDir().mkpath(path); // a folder where the file would go: no save can replace it
        QString failure;
        try {
            awaitTask(DefaultTemplateService::setDefaultTemplate({{"id", "t1"}, {"name", "Gym"}}));
        } catch (const AppException &e) {
            failure = e.message();
        }
        // The folder is removed before the comparison, so a failed comparison does not leave the
        // next tests unable to save.
        QDir(path).removeRecursively();
        // If no AppException is thrown, failure stays empty and this comparison fails.
        QCOMPARE(failure, QString("The preferences could not be saved"));
    }

    void aTemplateWithoutATextIdWritesNothing_data()
    {
        QTest::addColumn<QVariantMap>("chosen");
        QTest::newRow("no id") << QVariantMap{{"name", "Gym"}};
        // An integer id is rejected as well, so the id must already be text; a value that can only
        // be converted to text does not count.
        QTest::newRow("number id") << QVariantMap{{"id", qint64(4)}, {"name", "Gym"}};
    }

    void aTemplateWithoutATextIdWritesNothing()
    {
        QFETCH(QVariantMap, chosen);
        QVERIFY_THROWS_EXCEPTION(AppException,
                                 awaitTask(DefaultTemplateService::setDefaultTemplate(chosen)));
        // Both keys are checked, so a rejected template leaves neither the id nor the data in the
        // store.
        QVERIFY(!prefs().containsKey("defaultTemplateId"));
        QVERIFY(!prefs().containsKey("defaultTemplateData"));
        QVERIFY(!awaitTask(DefaultTemplateService::hasSelectedDefaultTemplate()));
    }

    // None of these rows parses to a JSON object: broken JSON, an array, a bare string, and the
    // empty text.
    void storedTextsThatAreNoTemplateReadAsNone_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("not JSON") << "{\"id\": ";
        QTest::newRow("a list") << "[{\"id\": \"t1\"}]";
        QTest::newRow("a text") << "\"t1\"";
        QTest::newRow("empty") << "";
    }

    void storedTextsThatAreNoTemplateReadAsNone()
    {
        QFETCH(QString, text);
        awaitTask(prefs().setString("defaultTemplateData", text));
        // For each row the read gives an empty optional instead of throwing.
        QVERIFY(!awaitTask(DefaultTemplateService::getDefaultTemplateData()));
    }
};

QTEST_MAIN(TestDefaultTemplateService)
#include "tst_default_template_service.moc"
