/*
 * Tests a preferences store that keeps typed values under string keys in a JSON file. Values
 * written through one instance must come back with the same types from a new instance on the same
 * path. A file that cannot be parsed is copied aside with an ".unreadable" suffix and the store
 * starts without its values. Entries whose payload does not fit their declared type are dropped
 * with a warning, while the valid entries still load.
 */
#include "platform/preferences_store.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using platform::PreferencesStore;

class TestPreferencesStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void valuesKeepTheirTypesAcrossARestart()
    {
        QTemporaryDir dir;
        // The "nested" subfolder does not exist yet, so the reads after the restart pass only if
        // saving creates the folder.
        QString path = dir.filePath(QStringLiteral("nested/preferences.json"));
        {
            // The inner block ends this store before `again` opens the same path, so the second
            // instance sees only what reached the file. Only the first write is awaited; the other
            // results are discarded, and the reads below check that those writes landed anyway.
            PreferencesStore store(path);
            QVERIFY(QCoro::waitFor(store.setString(QStringLiteral("locale"), QStringLiteral("hr"))));
            (void)store.setBool(QStringLiteral("enableInvalidPassBeep"), false);
            (void)store.setInt(QStringLiteral("big"), (qint64(1) << 60) + 1);
            (void)store.setDouble(QStringLiteral("ratio"), 0.25);
            (void)store.setStringList(QStringLiteral("list"), {QStringLiteral("a"), QString()});
            (void)store.setString(QStringLiteral("gone"), QStringLiteral("x"));
            (void)store.remove(QStringLiteral("gone"));
        }
        PreferencesStore again(path);
        QCOMPARE(again.getString(QStringLiteral("locale")), std::optional<QString>(QStringLiteral("hr")));
        QCOMPARE(again.getBool(QStringLiteral("enableInvalidPassBeep")), std::optional<bool>(false));
        // 2^60 + 1 = 1152921504606846977 needs more than a double's 53-bit mantissa, so this
        // passes only if the integer is never carried as a double.
        QCOMPARE(again.getInt(QStringLiteral("big")), std::optional<qint64>((qint64(1) << 60) + 1));
        QCOMPARE(again.getDouble(QStringLiteral("ratio")), std::optional<double>(0.25));
        // The empty second element must come back as an element of its own, not be dropped.
        QCOMPARE(again.getStringList(QStringLiteral("list")),
                 std::optional<QStringList>(QStringList{QStringLiteral("a"), QString()}));
        QVERIFY(!again.containsKey(QStringLiteral("gone")));
        // A value read as another type is absent, not converted.
        QVERIFY(!again.getBool(QStringLiteral("locale")).has_value());
        // The integer stored under "big" is not turned into text either.
        QVERIFY(!again.getString(QStringLiteral("big")).has_value());
    }

    void anUnreadableFileIsSetAsideNotLost()
    {
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("preferences.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // JSON cut off in the middle of a value, so parsing fails.
        file.write("{\"values\": {\"locale\": ");
        file.close();

        // ignoreMessage also fails the test if no warning starting with this text is emitted.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Preferences: could not read")));
        PreferencesStore store(path);
        QVERIFY(!store.containsKey(QStringLiteral("locale")));
        QVERIFY(QFile::exists(path + QStringLiteral(".unreadable")));
        (void)store.setString(QStringLiteral("locale"), QStringLiteral("en"));
        QFile aside(path + QStringLiteral(".unreadable"));
        QVERIFY(aside.open(QIODevice::ReadOnly));
        // Saving to the original path afterwards leaves the aside copy byte for byte as it was.
        QCOMPARE(aside.readAll(), QByteArray("{\"values\": {\"locale\": "));
    }

    void malformedEntriesAreSkippedOthersKept()
    {
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("preferences.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // "b" declares an int but holds the string "12x", and "c" declares a bool but holds "yes";
        // only "a" is well formed.
        file.write(R"({"version":1,"values":{"a":{"string":"ok"},"b":{"int":"12x"},"c":{"bool":"yes"}}})");
        file.close();
        QTest::ignoreMessage(QtWarningMsg, "Preferences: ignored the malformed value of b");
        QTest::ignoreMessage(QtWarningMsg, "Preferences: ignored the malformed value of c");
        PreferencesStore store(path);
        QCOMPARE(store.getString(QStringLiteral("a")), std::optional<QString>(QStringLiteral("ok")));
        QVERIFY(!store.containsKey(QStringLiteral("b")));
    }
};

QTEST_GUILESS_MAIN(TestPreferencesStore)
#include "tst_preferences_store.moc"
