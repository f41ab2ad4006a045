// Adding and deleting members against the seeded local backend: the owner key and creation time
// filled in only where the map has none, the map changed in place, the account's id also at the
// employee's desk (so that the owner's members list shows the member), and the failures. "Now"
// is a fixed clock.

#include "account_backend.h"
#include "models/app_exception.h"
#include "platform/firestore/backend_exception.h"
#include "platform/firestore/document_snapshot.h"
#include "providers/user_data_provider.h"
#include "services/firestore_service.h"

#include <QTest>

using test_support::awaitTask;

namespace {

const QDateTime kNow(QDate(2025, 6, 2), QTime(8, 15));
const QString kOwner = QStringLiteral("<demo owner>");

} // namespace

class TestFirestoreService : public QObject
{
    Q_OBJECT

    AccountBackend _backend;

    std::unique_ptr<UserDataProvider> _userData;

    FirestoreService service() const
    {
        return FirestoreService(StoreAccess(
            _backend.store(), _backend.auth(), [] { return kNow; }, _userData.get()));
    }

    // Signs in and waits for the account's user data, as the desk does before the dialog opens.
    void signIn(const QString &email, const QString &password)
    {
        _backend.signIn(email, password);
        QTRY_VERIFY_WITH_TIMEOUT(_userData->hasUserData() && !_userData->isLoadPending(), 20000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        QVERIFY2(_backend.start(&why), qPrintable(why));
        _userData = std::make_unique<UserDataProvider>(_backend.auth(), _backend.store());
    }

    void cleanup() { _backend.signOut(); }

    void addMemberFillsOnlyWhatIsMissing_data()
    {
        QTest::addColumn<bool>("employee");
        QTest::addColumn<QVariantMap>("given");
        QTest::addColumn<bool>("keepsOwner");
        QTest::addColumn<bool>("keepsCreated");

        // A given owner key is the demo owner's (kOwner stands for it): the employee login
        // writes members of the account it works for, which the store's rules allow.
        const QVariantMap plain{{"name", "Ana"}, {"templateId", "t1"}};
        QVariantMap complete = plain;
        complete["userId"] = kOwner;
        complete["created"] = qint64(1234);
        QVariantMap ownerOnly = plain;
        ownerOnly["userId"] = kOwner;
        QTest::newRow("owner login, nothing given") << false << plain << false << false;
        QTest::newRow("employee login, nothing given") << true << plain << false << false;
        QTest::newRow("both given") << true << complete << true << true;
        QTest::newRow("owner given, no time") << true << ownerOnly << true << false;
    }

    void addMemberFillsOnlyWhatIsMissing()
    {
        QFETCH(bool, employee);
        QFETCH(QVariantMap, given);
        QFETCH(bool, keepsOwner);
        QFETCH(bool, keepsCreated);
        if (given.value("userId") == kOwner)
            given["userId"] = _backend.ownerUid();
        if (employee)
            signIn(_backend.employeeEmail(), _backend.employeePassword());
        else
            signIn(_backend.ownerEmail(), _backend.ownerPassword());
        // The account's id at either login: the member is the owner's.
        const QString accountId = _backend.ownerUid();

        QVariantMap member = given;
        auto adding = service().addMember(member);
        // Changed before the write is awaited, as the caller may show it at once.
        QVariantMap expected = given;
        if (!keepsOwner)
            expected["userId"] = accountId;
        if (!keepsCreated)
            expected["created"] = kNow.toMSecsSinceEpoch();
        QCOMPARE(member, expected);

        const platform::DocumentReference added = awaitTask(std::move(adding));
        QCOMPARE(added.parent().path(), QString("members"));
        QCOMPARE(added.id().size(), 20);
        // Read back by the login that wrote it, and by the owner (below, on deletion).
        const QVariantMap stored = awaitTask(_backend.store()->doc(added.path()).get()).data();
        QCOMPARE(stored.keys(), expected.keys());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(stored.value(it.key()).toString(), it.value().toString());

        awaitTask(service().deleteMember(added.id()));
        QVERIFY(_backend.data(added.path()).isEmpty());
    }

    void failures()
    {
        QVariantMap member{{"name", "Nobody"}};
        try {
            awaitTask(service().addMember(member));
            QFAIL("added a member while signed out");
        } catch (const AppException &error) {
            QCOMPARE(error.toString(), QString("Exception: User not logged in"));
        }
        QCOMPARE(member, (QVariantMap{{"name", "Nobody"}}));

        // Signed out, the store itself refuses: its failure reaches the caller unchanged.
        try {
            awaitTask(service().deleteMember("some-member"));
            QFAIL("deleted while signed out");
        } catch (const platform::BackendException &error) {
            QCOMPARE(error.code(), QString("unauthenticated"));
        }

        signIn(_backend.ownerEmail(), _backend.ownerPassword());
        for (const QString &id : {QString(), QString("members/x"), QString("x/y/z")}) {
            try {
                awaitTask(service().deleteMember(id));
                QFAIL(qPrintable("deleted with the id " + id));
            } catch (const AppException &error) {
                QCOMPARE(error.message(), "Invalid document id: \"" + id + "\"");
            }
        }
    }
};

QTEST_MAIN(TestFirestoreService)
#include "tst_firestore_service.moc"
