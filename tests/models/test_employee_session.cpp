/*
 * Qt Test cases for EmployeeSession: reading a Firestore-style map (no document id), defaults for
 * missing or null keys, rejection of wrongly typed values, and the duration text and value derived
 * from login, logout and the active flag. Timestamps are stored as epoch milliseconds and come
 * back as local-time QDateTime values. Duration rows build sessions directly through the
 * constructor, measuring open sessions against the current time.
 */
#include "models/app_exception.h"
#include "models/employee_session.h"

#include <QTest>

class TestEmployeeSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsDocument()
    {
        const QVariantMap doc{{"memberId", "m1"},
                              {"loginTime", qint64(1700000000000)},
                              {"logoutTime", qint64(1700003600000)},
                              {"isActive", false},
                              {"locationId", "l1"},
                              {"locationName", "Front"},
                              {"created", qint64(1)},
                              {"updated", qint64(2)},
                              {"allTasksCompleted", true}};
        const EmployeeSession s = EmployeeSession::fromFirestore(doc);
        QCOMPARE(s.loginTime().toMSecsSinceEpoch(), qint64(1700000000000));
        // Epoch milliseconds are turned into a QDateTime in local time, not UTC.
        QCOMPARE(s.loginTime().timeSpec(), Qt::LocalTime);
        QCOMPARE(s.logoutTime()->toMSecsSinceEpoch(), qint64(1700003600000));
        QVERIFY(!s.isActive());
        QCOMPARE(s.locationId(), std::optional<QString>("l1"));
        QCOMPARE(s.locationName(), std::optional<QString>("Front"));
        QCOMPARE(s.allTasksCompleted(), std::optional<bool>(true));
    }

    void readsDefaults()
    {
        // A null logoutTime means no logout; with every other key missing, login is epoch 0, the
        // session is inactive and all optional fields are empty.
        const EmployeeSession s = EmployeeSession::fromFirestore({{"logoutTime", QVariant()}});
        QCOMPARE(s.loginTime().toMSecsSinceEpoch(), 0);
        QVERIFY(!s.logoutTime());
        QVERIFY(!s.isActive());
        QVERIFY(!s.locationId());
        QVERIFY(!s.locationName());
        QVERIFY(!s.allTasksCompleted());
    }

    void failsOnWrongValueTypes_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("memberId number") << "memberId" << QVariant(5);
        QTest::newRow("created text") << "created" << QVariant("x");
        QTest::newRow("updated bool") << "updated" << QVariant(true);
        QTest::newRow("loginTime text") << "loginTime" << QVariant("2024-01-01");
        // Timestamps must be integers: text and a real number are both rejected, even though 1.5
        // is numeric.
        QTest::newRow("logoutTime real") << "logoutTime" << QVariant(1.5);
        QTest::newRow("isActive text") << "isActive" << QVariant("yes");
        QTest::newRow("locationName number") << "locationName" << QVariant(3);
        // Booleans are not taken from numbers: 1 for allTasksCompleted throws instead of reading
        // as true.
        QTest::newRow("allTasksCompleted number") << "allTasksCompleted" << QVariant(1);
    }
    void failsOnWrongValueTypes()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QVERIFY_THROWS_EXCEPTION(AppException, EmployeeSession::fromFirestore({{key, value}}));
    }

    void formatsDuration_data()
    {
        QTest::addColumn<qint64>("minutesAgo");
        QTest::addColumn<int>("lengthMinutes"); // -1: no logout
        QTest::addColumn<bool>("isActive");
        QTest::addColumn<QString>("text");
        // Under an hour prints "Nm"; from an hour up prints "Hh Mm" with minutes even when zero,
        // so 125 gives "2h 5m" and 60 gives "1h 0m". A closed session ignores how long ago it
        // began.
        QTest::newRow("closed 45m") << qint64(300) << 45 << false << "45m";
        QTest::newRow("closed 2h 5m") << qint64(300) << 125 << false << "2h 5m";
        QTest::newRow("closed exactly 1h") << qint64(300) << 60 << false << "1h 0m";
        QTest::newRow("closed under a minute") << qint64(300) << 0 << false << "0m";
        // An open session with no logout is measured up to now, so a login 61 minutes ago prints
        // "1h 1m".
        QTest::newRow("open 59m") << qint64(59) << -1 << true << "59m";
        QTest::newRow("open 61m") << qint64(61) << -1 << true << "1h 1m";
        // With no logout and the active flag false, there is no duration at all and the text is
        // "-".
        QTest::newRow("not open, no logout") << qint64(30) << -1 << false << "-";
    }
    void formatsDuration()
    {
        QFETCH(qint64, minutesAgo);
        QFETCH(int, lengthMinutes);
        QFETCH(bool, isActive);
        QFETCH(QString, text);
        // Login is placed minutesAgo before now so that open rows measure roughly that long; each
        // row's text must still hold after the few moments the test takes.
        const QDateTime login = QDateTime::currentDateTime().addSecs(-60 * minutesAgo);
        std::optional<QDateTime> logout;
        if (lengthMinutes >= 0)
            logout = login.addSecs(60 * lengthMinutes);
        const EmployeeSession s(login, logout, isActive, std::nullopt, std::nullopt, std::nullopt);
        QCOMPARE(s.formattedDuration(), text);
        // sessionDuration is empty exactly when the text is "-".
        QCOMPARE(s.sessionDuration().has_value(), text != QStringLiteral("-"));
    }

    void logoutWinsOverActiveFlag()
    {
        const QDateTime login = QDateTime::fromMSecsSinceEpoch(0);
        // A recorded logout takes precedence over isActive: 90 s after login gives 90000 ms, not
        // the time elapsed until now.
        const EmployeeSession s(login, login.addSecs(90), true, std::nullopt, std::nullopt,
                                std::nullopt);
        QCOMPARE(s.sessionDuration(), std::optional(std::chrono::milliseconds(90000)));
    }
};

QTEST_GUILESS_MAIN(TestEmployeeSession)
#include "test_employee_session.moc"
