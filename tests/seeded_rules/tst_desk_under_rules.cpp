// The desk as shipped against `kivora-devserver --seed-demo`, whose security rules are on and
// which has no test switches: the demo owner and the demo employee login each sign in, load the
// account's data (the owner's credentials, locations, templates, members, the live employee
// list), validate a scan, which writes its scan event, and check the account's employee in and
// out. The employee login reads and writes its owner's data only through its employee record,
// so this is where a rule that is too narrow shows first. Then a second account signs up and
// attacks the demo account the ways a stranger would: every attempt is refused and the demo
// account's data is as it was.

#include "seeded_desk.h"

#include "platform/preferences_store.h"
#include "providers/app_providers.h"
#include "providers/locations_provider.h"
#include "providers/templates_provider.h"
#include "providers/user_data_provider.h"
#include "services/employee_members_subscription.h"
#include "services/employee_service.h"
#include "services/pass_validator.h"
#include "services/store_access.h"

#include <QSignalSpy>
#include <QWidget>

#include <memory>

using test_support::awaitTask;

class TestDeskUnderRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void login_data();
    void login();
    // Last: it ends with the owner's sign-ins used up for a while.
    void secondAccountChangesNothing();

private:
    // The redemption value of the seeded pass of `kind` ("valid", "physical", ...).
    QString seededPayload(const QString &kind) const;
    // Everything of the demo account its owner (signed in on `owner`) reads, by collection.
    Json demoAccountAsItsOwnerSees(StoreClient &owner);
    // The desk's own account state after signing in as `email`.
    void signInAtTheDesk(const QString &email, const QString &password,
                         std::unique_ptr<AppProviders> &providers);

    SeededDesk _desk;
    QTemporaryDir _dir;
    std::unique_ptr<platform::PreferencesStore> _prefs;
};

void TestDeskUnderRules::initTestCase()
{
    QString why;
    QVERIFY2(_desk.start(&why), qPrintable(why));
    _prefs = std::make_unique<platform::PreferencesStore>(_dir.filePath("prefs.json"));
    awaitTask(_prefs->setBool("showNotifications", false));
    awaitTask(_desk.auth()->signOut());
}

void TestDeskUnderRules::cleanup()
{
    AppProviders::setInstance(nullptr);
    if (_desk.auth()->currentUser())
        awaitTask(_desk.auth()->signOut());
}

QString TestDeskUnderRules::seededPayload(const QString &kind) const
{
    for (const Json &pass : _desk.account()["passes"]) {
        if (pass.value("case", std::string()) == kind.toStdString())
            return SeededDesk::text(pass["redemptionValue"]);
    }
    return QString();
}

void TestDeskUnderRules::login_data()
{
    QTest::addColumn<QString>("who");     // "owner" or "employee" of the demo account
    QTest::addColumn<QString>("scanned"); // the seeded pass it scans
    QTest::newRow("owner") << "owner"
                           << "valid";
    QTest::newRow("employee") << "employee"
                              << "physical";
}

void TestDeskUnderRules::login()
{
    QFETCH(QString, who);
    QFETCH(QString, scanned);
    const Json &login = _desk.account()[who.toStdString()];
    awaitTask(_desk.auth()->signInWithEmailAndPassword(SeededDesk::text(login["email"]),
                                                       SeededDesk::text(login["password"])));

    // The account's state: the owner's document with the credentials the server issued.
    AppProviders providers(_desk.auth(), _desk.store());
    AppProviders::setInstance(&providers);
    UserDataProvider *userData = providers.userData();
    QTRY_VERIFY_WITH_TIMEOUT(userData->hasUserData() && !userData->isLoading(), 20000);
    QCOMPARE(userData->error(), std::nullopt);
    QCOMPARE(userData->isEmployee(), who == "employee");
    QCOMPARE(userData->effectiveUserId(), std::optional(_desk.ownerUid()));
    QCOMPARE(userData->apiKey(), std::optional(_desk.passApiKey()));
    QCOMPARE(userData->privateKeyPem(),
             std::optional(SeededDesk::text(_desk.account()["privateKeyPem"])));
    QCOMPARE(userData->collectorId(),
             std::optional(SeededDesk::text(_desk.account()["collectorId"])));

    // The account's locations and templates, as the providers load them.
    LocationsProvider *locations = providers.locations();
    TemplatesProvider *templates = providers.templates();
    QTRY_VERIFY_WITH_TIMEOUT(locations->isInitialized() && !locations->isLoading(), 20000);
    QCOMPARE(locations->locations().size(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(templates->isInitialized() && !templates->isLoading(), 20000);
    QCOMPARE(templates->templates().size(), 2);
    QCOMPARE(templates->activeTemplates().size(), 1);

    // The account's members, and its one employee through the live list.
    const platform::QuerySnapshot members = awaitTask(
        _desk.store()->collection("members").whereEqualTo("userId", _desk.ownerUid()).get());
    QCOMPARE(members.size(), 8);
    const StoreAccess access(_desk.store(), _desk.auth());
    QObject screen;
    EmployeeMembersSubscription *employees =
        EmployeeService(access, _prefs.get()).getEmployeeMembersStream(userData, &screen);
    QSignalSpy failures(employees, &EmployeeMembersSubscription::failed);
    QTRY_COMPARE_WITH_TIMEOUT(employees->rows().size(), 1, 20000);
    QVERIFY(failures.isEmpty());
    const QString employeeMember = employees->rows().first().id;
    QCOMPARE(employees->rows().first().name, QString("Nikola Peric"));

    // A scan of a valid seeded pass, with its scan event written for the account.
    PassValidator::Platform platform;
    platform.firestore = _desk.store();
    platform.preferences = _prefs.get();
    platform.providers = &providers;
    QWidget window;
    const QString payload = seededPayload(scanned);
    QVERIFY(!payload.isEmpty());
    const PassValidationResult result =
        awaitTask(PassValidator(platform).validatePass(payload, _desk.ownerUid(), &window));
    QVERIFY2(result.isValid, qPrintable(result.message));
    QVERIFY(result.scanEventId);
    const QVariantMap event = _desk.data("scan_events/" + *result.scanEventId);
    QCOMPARE(event.value("userId").toString(), _desk.ownerUid());
    QCOMPARE(event.value("isValid").toBool(), true);

    // The employee checked in at the desk, and out again.
    const EmployeeService service(access, _prefs.get());
    awaitTask(service.recordMemberEmployeeCheckin(locations, employeeMember));
    QVERIFY(awaitTask(service.hasMemberActiveEmployeeSession(employeeMember)));
    QTRY_VERIFY_WITH_TIMEOUT(employees->rows().first().hasActiveSession, 20000);
    awaitTask(service.recordMemberEmployeeCheckout(employeeMember, true));
    QVERIFY(!awaitTask(service.hasMemberActiveEmployeeSession(employeeMember)));
    QVERIFY(failures.isEmpty());
}

Json TestDeskUnderRules::demoAccountAsItsOwnerSees(StoreClient &client)
{
    const std::string owner = _desk.ownerUid().toStdString();
    Json seen = {{"users", client.get("users/" + owner).json}};
    auto byField = [&](const std::string &collection, const std::string &field) {
        return client
            .runQuery(Json{{"from", {{{"collectionId", collection}}}},
                           {"where",
                            {{"fieldFilter",
                              {{"field", {{"fieldPath", field}}},
                               {"op", "EQUAL"},
                               {"value", {{"stringValue", owner}}}}}}}})
            .json;
    };
    for (const char *collection :
         {"members", "passes", "templates", "locations", "membership_plans", "scan_events"})
        seen[collection] = byField(collection, "userId");
    seen["employees"] = byField("employees", "mainUserId");
    // Read times change with every read.
    for (auto &[collection, rows] : seen.items()) {
        if (!rows.is_array())
            continue;
        for (Json &row : rows)
            row.erase("readTime");
    }
    return seen;
}

void TestDeskUnderRules::signInAtTheDesk(const QString &email, const QString &password,
                                         std::unique_ptr<AppProviders> &providers)
{
    if (_desk.auth()->currentUser())
        awaitTask(_desk.auth()->signOut());
    awaitTask(_desk.auth()->signInWithEmailAndPassword(email, password));
    providers = std::make_unique<AppProviders>(_desk.auth(), _desk.store());
    AppProviders::setInstance(providers.get());
    UserDataProvider *userData = providers->userData();
    QTRY_VERIFY_WITH_TIMEOUT(userData->hasAttemptedLoad() && !userData->isLoading(), 20000);
}

void TestDeskUnderRules::secondAccountChangesNothing()
{
    const Json &demo = _desk.account();
    const std::string owner = demo["owner"]["uid"];
    const std::string ownerEmail = demo["owner"]["email"];
    const QString base = _desk.server().baseUrl();
    // The owner registers a new hire, whose login does not exist yet.
    StoreClient ownerClient(base, demo["projectId"], demo["webApiKey"]);
    QCOMPARE(ownerClient.signIn(ownerEmail, demo["owner"]["password"], false).status, 200);
    auto text = [](const std::string &value) { return Json{{"stringValue", value}}; };
    QCOMPARE(ownerClient
                 .put("employees/new-hire",
                      {{"email", text("new-hire@example.com")}, {"mainUserId", text(owner)}})
                 .status,
             200);
    const Json before = demoAccountAsItsOwnerSees(ownerClient);
    QVERIFY(before.is_object() && !before["members"].empty());

    StoreClient second(base, demo["projectId"], demo["webApiKey"]);
    const HttpReply signedUp = second.signIn("second@example.com", "second's password", true);
    QCOMPARE(signedUp.status, 200);
    const std::string secondUid = signedUp.json["localId"];
    QCOMPARE(second.put("users/" + secondUid, {{"displayName", text("Second studio")}}).status,
             200);
    auto where = [](const std::string &collection, const Json &filter) {
        return Json{{"from", {{{"collectionId", collection}}}}, {"where", filter}};
    };
    auto equal = [&](const std::string &field, const std::string &value) {
        return Json{{"fieldFilter",
                     {{"field", {{"fieldPath", field}}}, {"op", "EQUAL"}, {"value", text(value)}}}};
    };

    // 1. Queries are refused from their filters: the demo account's, anyone's, a card's value.
    for (const Json &query :
         {where("members", equal("userId", owner)), where("members", equal("userId", "nobody")),
          where("passes", equal("redemptionValue", seededPayload("physical").toStdString())),
          where("members", equal("phone", "+385 91 000 0000")),
          Json{{"from", {{{"collectionId", "scan_events"}}}},
               {"where",
                {{"fieldFilter",
                  {{"field", {{"fieldPath", "scanTime"}}},
                   {"op", "GREATER_THAN"},
                   {"value", {{"integerValue", "0"}}}}}}},
               {"limit", 1}}}) {
        const HttpReply reply = second.runQuery(query);
        QVERIFY2(reply.status == 403, query.dump().c_str());
    }
    QCOMPARE(second.runQuery(where("members", equal("userId", secondUid))).status, 200);

    // 2. The search: the project's key is no search key, and its own key sees its own only.
    const Json ownersMembers = {{"facetFilters", {"userId:" + owner}}};
    auto search = [&](const std::string &key) {
        return second.http().send("POST", base + "/1/indexes/members/query",
                                  QByteArray::fromStdString(ownersMembers.dump()),
                                  {{"X-Algolia-Application-Id", "kivora-local"},
                                   {"X-Algolia-API-Key", QByteArray::fromStdString(key)}});
    };
    QCOMPARE(search(demo["webApiKey"]).status, 403);
    const HttpReply mine = second.get("users/" + secondUid);
    const HttpReply found = search(mine.json["fields"]["searchKey"]["stringValue"]);
    QCOMPARE(found.status, 200);
    QCOMPARE(found.json["nbHits"], Json(0));

    // 3. No employee record makes the demo owner its employee, nor itself anyone's.
    QCOMPARE(second
                 .put("employees/take-over",
                      {{"email", text(ownerEmail)}, {"mainUserId", text(secondUid)}})
                 .status,
             403);
    QCOMPARE(second
                 .put("employees/self",
                      {{"email", text("second@example.com")}, {"mainUserId", text(secondUid)}})
                 .status,
             403);
    // A record made for a login before it had its own account (as a third account may, for
    // an address that later becomes another business) is not taken by that login's desk.
    StoreClient third(base, demo["projectId"], demo["webApiKey"]);
    const HttpReply thirdUp = third.signIn("third@example.com", "third's password", true);
    QCOMPARE(thirdUp.status, 200);
    const std::string thirdUid = thirdUp.json["localId"];
    StoreClient fourth(base, demo["projectId"], demo["webApiKey"]);
    const HttpReply fourthUp = fourth.signIn("fourth@example.com", "fourth's password", true);
    QCOMPARE(fourthUp.status, 200);
    QCOMPARE(third
                 .put("employees/early",
                      {{"email", text("fourth@example.com")}, {"mainUserId", text(thirdUid)}})
                 .status,
             200);
    const std::string fourthUid = fourthUp.json["localId"];
    QCOMPARE(fourth.put("users/" + fourthUid, {{"displayName", text("Fourth studio")}}).status,
             200);
    std::unique_ptr<AppProviders> providers;
    signInAtTheDesk("fourth@example.com", "fourth's password", providers);
    QCOMPARE(providers->userData()->error(), std::nullopt);
    QVERIFY(!providers->userData()->isEmployee());
    QCOMPARE(providers->userData()->effectiveUserId(),
             std::optional(QString::fromStdString(fourthUid)));
    QCOMPARE(fourth.runQuery(where("members", equal("userId", thirdUid))).status, 403);

    // 4. Whoever signs up first with the new hire's address is not bound to the owner's record.
    StoreClient squatter(base, demo["projectId"], demo["webApiKey"]);
    QCOMPARE(squatter.signIn("new-hire@example.com", "squatter's password", true).status, 200);
    QCOMPARE(squatter.get("users/" + owner).status, 403);
    QCOMPARE(squatter.runQuery(where("members", equal("userId", owner))).status, 403);
    signInAtTheDesk("new-hire@example.com", "squatter's password", providers);
    QVERIFY(providers->userData()->error());
    QCOMPARE(providers->userData()->apiKey(), std::nullopt);
    QCOMPARE(providers->userData()->privateKeyPem(), std::nullopt);
    QCOMPARE(providers->userData()->searchKey(), std::nullopt);
    AppProviders::setInstance(nullptr);
    awaitTask(_desk.auth()->signOut());

    // 6. The billing state is the service's to write, its own account's too.
    for (const auto &[field, value] : {std::pair{"isSubscribed", Json{{"booleanValue", true}}},
                                       std::pair{"passCount", Json{{"integerValue", "100000"}}}}) {
        const QString url = second.documentsUrl("/users/" + secondUid) +
                            QStringLiteral("?updateMask.fieldPaths=") + field;
        QCOMPARE(second.call("PATCH", url, Json{{"fields", {{field, value}}}}).status, 403);
        QCOMPARE(second
                     .call("PATCH",
                           second.documentsUrl("/users/" + owner) +
                               QStringLiteral("?updateMask.fieldPaths=") + field,
                           Json{{"fields", {{field, value}}}})
                     .status,
                 403);
    }

    // 7. An id in overlong UTF-8 ("..") is refused, not stored where no one can address it.
    const HttpReply overlong =
        second.call("POST", second.documentsUrl("/locations?documentId=%C0%AE%C0%AE"),
                    Json{{"fields", {{"userId", text(secondUid)}}}});
    QCOMPARE(overlong.status, 400);
    QCOMPARE(second
                 .call("PATCH", second.documentsUrl("/locations/%C0%AE%C0%AE"),
                       Json{{"fields", {{"userId", text(secondUid)}}}})
                 .status,
             400);
    const HttpReply own = second.runQuery(where("locations", equal("userId", secondUid)));
    QCOMPARE(own.status, 200);
    QVERIFY(!own.json.front().contains("document"));

    // 8. Its own password change ends its earlier token at once.
    const std::string earlier = second.token();
    const HttpReply changed =
        second.http().postJson(second.authUrl("accounts:update"),
                               Json{{"idToken", earlier}, {"password", "a new password"}});
    QCOMPARE(changed.status, 200);
    QCOMPARE(second.get("users/" + secondUid).status, 401);

    // 5. Wrong passwords at unknown addresses lock out no one else; the owner's own limit
    // holds at exactly ten, and the owner's employee still signs in.
    for (int i = 0; i < 20; ++i)
        QCOMPARE(StoreClient(base, demo["projectId"], demo["webApiKey"])
                     .signIn("guess" + std::to_string(i) + "@example.com", "guess", false)
                     .json["error"]["message"],
                 Json("INVALID_LOGIN_CREDENTIALS"));
    StoreClient guesser(base, demo["projectId"], demo["webApiKey"]);
    for (int i = 0; i < 10; ++i)
        QCOMPARE(guesser.signIn(ownerEmail, "guess", false).json["error"]["message"],
                 Json("INVALID_LOGIN_CREDENTIALS"));
    const std::string refused = guesser.signIn(ownerEmail, "guess", false).json["error"]["message"];
    QVERIFY2(refused.rfind("TOO_MANY_ATTEMPTS_TRY_LATER", 0) == 0, refused.c_str());
    QCOMPARE(guesser.signIn(demo["employee"]["email"], demo["employee"]["password"], false).status,
             200);

    // Nothing of the demo account changed (read by its owner's session from before the
    // limit was reached).
    QCOMPARE(demoAccountAsItsOwnerSees(ownerClient), before);
}

QTEST_MAIN(TestDeskUnderRules)
#include "tst_desk_under_rules.moc"
