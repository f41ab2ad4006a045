// The pass web API client against the real local backend: pass creation for every plan kind and
// both pass types, the request body's optional parts, every failure text, renewal and validity
// changes, each checked by what the backend stored.

#include "await_task.h"
#include "devserver_harness.h"
#include "fixed_account.h"

#include "models/app_exception.h"
#include "models/membership_plan.h"
#include "services/card_scanning.h"
#include "services/pass_api_account.h"
#include "services/pass_creation.h"

#include <QCoro/QCoroTask>

#include <QFile>
#include <QJsonArray>
#include <QTest>

using test_support::awaitTask;

namespace {

// Gives no plan for any negative kind; otherwise a one-month plan priced 20.0, named "plan<kind>"
// and titled "Plan <kind>", with its MembershipType cast straight from kind. Only the
// timeWithQuantity kind gets the quantity 10, which the "quantity 10" row of createPass_data
// expects back as membershipMaxArrivals.
std::optional<MembershipPlan> plan(int kind) {
    if (kind < 0)
        return std::nullopt;
    const auto type = static_cast<MembershipType>(kind);
    return MembershipPlan(
        QStringLiteral("plan%1").arg(kind), QStringLiteral("Plan %1").arg(kind), QString(), type, 1,
        DurationUnit::month,
        type == MembershipType::timeWithQuantity ? std::optional<int>(10) : std::nullopt, 20.0,
        QDateTime::fromMSecsSinceEpoch(0), std::nullopt, true, QStringLiteral("owner"));
}

// The texts of a stored map value.
QVariantMap textMap(const Json &mapValue) {
    // Reads the texts from mapValue.fields of the store's wire form; a field with no "stringValue"
    // key becomes an empty text rather than being skipped.
    QVariantMap out;
    for (const auto &[key, value] : mapValue["mapValue"]["fields"].items())
        out[QString::fromStdString(key)] = QString::fromStdString(value.value("stringValue", ""));
    return out;
}

// Shared by every creation call. The createPass rows expect only its date, "2025-03-31", in
// customFields as validUntil.
const QDateTime expiration(QDate(2025, 3, 31), QTime(23, 30));

} // namespace

// QtTest runs initTestCase first, then each slot after its _data function. The data functions can
// therefore read _key and _template, which initTestCase fills. The REST client _store only reads
// back what the pass client wrote through the server.
class TestPassApi : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void createPass_data();
    void createPass();
    void requestBody_data();
    void requestBody();
    void creationFailures_data();
    void creationFailures();
    void unreachableService();
    void renewal_data();
    void renewal();
    void validity_data();
    void validity();

private:
    // The one stored pass of a member, or null.
    Json passOf(const QString &memberId);
    // Creates a digital pass for memberId with empty custom and template fields, and returns the
    // last path segment of the stored document's name. When passOf finds no pass or several, the
    // name is "", rfind gives npos, npos + 1 wraps to 0, and the result is an empty id.
    QString createFor(const QString &memberId, int planKind);

    // The server is started with its demo data seeded, which is what writes the demo-account.json
    // that initTestCase reads.
    DevServerProcess _server{{"--seed-demo"}};
    Json _account;
    std::unique_ptr<StoreClient> _store;
    QString _key;
    QString _template;
};

// Reads the demo account from the server's data folder and signs the REST client in as the owner.
// It then finds an active template of that owner and points both pass base addresses at this
// server. Any failed step ends the whole test case.
void TestPassApi::initTestCase() {
    QVERIFY(_server.start());
    QFile file(_server.dataDir() + "/demo-account.json");
    QVERIFY(file.open(QIODevice::ReadOnly));
    _account = Json::parse(file.readAll().toStdString(), nullptr, false);
    QVERIFY(_account.is_object());
    _key = QString::fromStdString(_account["passApiKey"]);
    _store = std::make_unique<StoreClient>(_server.baseUrl(), _account["projectId"],
                                           _account["webApiKey"]);
    // The sign-in must succeed before runQuery, which reads as the owner.
    QCOMPARE(
        _store->signIn(_account["owner"]["email"], _account["owner"]["password"], false).status,
        200);
    // The query filters only on the owner; the active status is checked in the loop below.
    HttpReply templates = _store->runQuery(
        Json{{"from", {{{"collectionId", "templates"}}}},
             {"where",
              {{"fieldFilter",
                {{"field", {{"fieldPath", "userId"}}},
                 {"op", "EQUAL"},
                 {"value", {{"stringValue", _account["owner"]["uid"]}}}}}}}});
    for (const Json &row : templates.json) {
        // A runQuery reply can hold rows with no "document", so those are skipped. When several
        // templates are active, the last one read wins.
        if (row.contains("document") &&
            row["document"]["fields"]["status"]["stringValue"] == "active") {
            const std::string name = row["document"]["name"];
            _template = QString::fromStdString(name.substr(name.rfind('/') + 1));
        }
    }
    QVERIFY(!_template.isEmpty());
    qputenv("KIVORA_PASS_API_BASE_ADDRESS", _server.baseUrl().toUtf8());
    qputenv("KIVORA_PASS_SITE_BASE_ADDRESS", _server.baseUrl().toUtf8());
}

// Runs one query for passes matching both userId (the owner) and memberId.
Json TestPassApi::passOf(const QString &memberId) {
    auto equal = [](const char *field, const std::string &value) {
        return Json{{"fieldFilter",
                     {{"field", {{"fieldPath", field}}},
                      {"op", "EQUAL"},
                      {"value", {{"stringValue", value}}}}}};
    };
    HttpReply reply = _store->runQuery(
        Json{{"from", {{{"collectionId", "passes"}}}},
             {"where",
              {{"compositeFilter",
                {{"op", "AND"},
                 {"filters",
                  {equal("userId", _account["owner"]["uid"]),
                   equal("memberId", memberId.toStdString())}}}}}}});
    Json found;
    for (const Json &row : reply.json) {
        if (row.contains("document")) {
            // A second match returns null. Duplicates therefore look the same as a missing pass,
            // which is why every test uses a member id of its own.
            if (!found.is_null())
                return Json(); // more than one
            found = row["document"];
        }
    }
    return found;
}

QString TestPassApi::createFor(const QString &memberId, int planKind) {
    const FixedAccount account(_key);
    QVariantMap custom, templ;
    // The arguments, in the order used throughout: account, custom fields, expiration, locale,
    // member, plan, redemption value, pass type, template fields, template id.
    awaitTask(PassService::createPass(account, custom, expiration, QStringLiteral("en"),
                                      {{"id", memberId}}, plan(planKind), std::nullopt,
                                      QStringLiteral("digital"), templ, _template));
    const Json pass = passOf(memberId);
    const std::string name = pass.value("name", "");
    return QString::fromStdString(name.substr(name.rfind('/') + 1));
}

void TestPassApi::createPass_data() {
    // The columns say what the pass client sent and, in expected, the customFields it must have
    // written.
    QTest::addColumn<int>("planKind"); // -1: none, else the MembershipType
    QTest::addColumn<QString>("passType");
    QTest::addColumn<QString>("redemption"); // null: none given
    QTest::addColumn<QVariantMap>("expected");

    // The customFields written when there is no plan. Arrivals are "-" and the pass is not an
    // employee pass. validUntil is the expiration's date, and email is copied from the member.
    const QVariantMap time{{"membershipArrivals", "-"},
                           {"membershipMaxArrivals", "-"},
                           {"isEmployeePass", "false"},
                           {"validUntil", "2025-03-31"},
                           {"email", "ana@example.com"}};
    QVariantMap timeOnly = time;
    timeOnly["membershipType"] = "Plan 0";
    // A quantity plan starts at "0" arrivals out of its 10. An employee plan marks the pass and
    // writes "-" instead of an expiry date.
    QVariantMap quantity = time;
    quantity["membershipType"] = "Plan 1";
    quantity["membershipArrivals"] = "0";
    quantity["membershipMaxArrivals"] = "10";
    QVariantMap employee = time;
    employee["membershipType"] = "Plan 2";
    employee["isEmployeePass"] = "true";
    employee["validUntil"] = "-";

    QTest::newRow("no plan") << -1 << "digital" << QString() << time;
    QTest::newRow("time plan") << 0 << "digital" << QString() << timeOnly;
    QTest::newRow("quantity 10") << 1 << "digital" << QString() << quantity;
    QTest::newRow("employee") << 2 << "digital" << QString() << employee;
    QTest::newRow("physical with redemption value") << 0 << "physical"
                                                    << "04A1B2C3D4" << timeOnly;
    QTest::newRow("physical without redemption value") << 0 << "physical" << QString() << timeOnly;
    QTest::newRow("digital ignores a redemption value") << 0 << "digital"
                                                        << "04FFFF" << timeOnly;
}

void TestPassApi::createPass() {
    QFETCH(int, planKind);
    QFETCH(QString, passType);
    QFETCH(QString, redemption);
    QFETCH(QVariantMap, expected);

    // The data tag makes each row's member unique, so passOf finds exactly one pass. Spaces become
    // underscores, turning "no plan" into "member_no_plan".
    QString memberId = QStringLiteral("member_") + QTest::currentDataTag();
    memberId.replace(' ', '_');
    const QVariantMap member{{"id", memberId},
                             {"name", "Ana"},
                             {"email", "ana@example.com"},
                             {"phone", "+385911234567"}};
    // The account has an enabled WHATSAPP channel, so digital passes are created with a channel to
    // send to.
    const FixedAccount account(_key, {QStringLiteral("WHATSAPP")});
    QVariantMap custom{{"note", "kept"}};
    QVariantMap templ;
    const std::optional<QString> given =
        redemption.isNull() ? std::nullopt : std::optional<QString>(redemption);
    awaitTask(PassService::createPass(account, custom, expiration, QStringLiteral("hr"), member,
                                      plan(planKind), given, passType, templ, _template));

    // The "note" the caller put in custom must survive, so the service adds its fields rather than
    // replacing the map.
    expected["note"] = "kept";
    QCOMPARE(custom, expected); // changed in place
    // The template fields gain only the member's e-mail.
    QCOMPARE(templ, (QVariantMap{{"email", "ana@example.com"}}));

    const Json stored = passOf(memberId);
    QVERIFY(stored.is_object());
    // The stored maps must equal the ones changed in place, so what the caller holds matches what
    // the backend stored.
    QCOMPARE(textMap(stored["fields"]["customFields"]), expected);
    QCOMPARE(textMap(stored["fields"]["templateFields"]), templ);
    QCOMPARE(QString::fromStdString(stored["fields"]["passType"]["stringValue"]), passType);
    const QString value =
        QString::fromStdString(stored["fields"]["redemptionValue"]["stringValue"]);
    // A redemption value is stored as given only for a physical pass that has one. Otherwise the
    // service picks a non-empty one, which for the "digital ignores" row must also differ from the
    // "04FFFF" given.
    if (passType == "physical" && !redemption.isNull())
        QCOMPARE(value, redemption);
    else
        QVERIFY(value != redemption && !value.isEmpty()); // the service chose one
}

// Builds request bodies offline, with no server. The expected key lists are in alphabetical order
// because QJsonObject::keys() returns its keys sorted.
void TestPassApi::requestBody_data() {
    QTest::addColumn<QString>("passType");
    QTest::addColumn<QVariantMap>("member");
    QTest::addColumn<QStringList>("channels");
    QTest::addColumn<QString>("redemption");
    QTest::addColumn<QStringList>("bodyKeys");
    QTest::addColumn<QStringList>("passKeys");

    const QStringList base{"locale", "passes"};
    const QStringList pass{"customFields", "memberId", "passType", "templateFields", "templateId"};
    const QStringList whatsapp{"WHATSAPP"};
    QTest::newRow("phone of 7 is left out") << "digital" << QVariantMap{{"phone", "9123456"}}
                                            << QStringList() << QString() << base << pass;
    QTest::newRow("phone of 8 is sent")
        << "digital" << QVariantMap{{"phone", "91234567"}} << QStringList() << QString()
        << QStringList{"locale", "passes", "phone"} << pass;
    QTest::newRow("blank phone of 8 is left out") << "digital" << QVariantMap{{"phone", "        "}}
                                                  << QStringList() << QString() << base << pass;
    QTest::newRow("e-mail checked at its start")
        << "digital" << QVariantMap{{"email", "a@b.c trailing"}} << QStringList() << QString()
        << QStringList{"email", "locale", "passes"} << pass;
    QTest::newRow("bad e-mail is left out")
        << "digital" << QVariantMap{{"email", "a@b"}} << QStringList() << QString() << base << pass;
    QTest::newRow("digital with a channel sends it")
        << "digital" << QVariantMap() << whatsapp << "04AA"
        << QStringList{"locale", "passes", "sendTo"} << pass;
    QTest::newRow("digital without channels")
        << "digital" << QVariantMap() << QStringList() << QString() << base << pass;
    QTest::newRow("physical never sends channels")
        << "physical" << QVariantMap() << whatsapp << "04AA" << base
        << QStringList{"customFields",    "memberId",       "passType",
                       "redemptionValue", "templateFields", "templateId"};
}

void TestPassApi::requestBody() {
    QFETCH(QString, passType);
    QFETCH(QVariantMap, member);
    QFETCH(QStringList, channels);
    QFETCH(QString, redemption);
    QFETCH(QStringList, bodyKeys);
    QFETCH(QStringList, passKeys);
    const std::optional<QString> given =
        redemption.isNull() ? std::nullopt : std::optional<QString>(redemption);
    // The member id "m1" and template "t1" are fixed because no row varies them.
    const QJsonObject body =
        PassService::requestBody({}, "en", member, "m1", given, passType, {}, "t1", channels);
    QCOMPARE(body.keys(), bodyKeys);
    QCOMPARE(body["passes"].toArray().size(), 1);
    QCOMPARE(body["passes"].toArray()[0].toObject().keys(), passKeys);
    // When present, "sendTo" holds the account's channel list as given.
    if (body.contains("sendTo"))
        QCOMPARE(body["sendTo"].toArray().toVariantList(), QVariantList{"WHATSAPP"});
}

void TestPassApi::creationFailures_data() {
    QTest::addColumn<QVariant>("key"); // QString, or invalid for none
    QTest::addColumn<QVariant>("memberId");
    QTest::addColumn<QString>("templateId");
    QTest::addColumn<QString>("message");

    // A null key and an empty key fail with the same bare text. Member id errors are wrapped in
    // "Failed to create pass:", and server refusals also carry the HTTP status and the server's
    // JSON body.
    const QString noKey = "API key not available. Please check your account settings.";
    QTest::newRow("no key") << QVariant() << QVariant("m1") << _template << noKey;
    QTest::newRow("empty key") << QVariant(QString("")) << QVariant("m1") << _template << noKey;
    QTest::newRow("no member id") << QVariant(_key) << QVariant() << _template
                                  << "Failed to create pass: Exception: Member ID is required";
    QTest::newRow("member id not a text")
        << QVariant(_key) << QVariant(7) << _template
        << "Failed to create pass: Exception: Member ID must be a text";
    // An unknown template id makes the server answer 404 with its own error text.
    QTest::newRow("bad status") << QVariant(_key) << QVariant("m1") << "nope"
                                << "Failed to create pass: Exception: Failed to create pass: 404 - "
                                   "{\"error\":\"Template nope not found\"}";
    QTest::newRow("wrong key") << QVariant("kv_wrong") << QVariant("m1") << _template
                               << "Failed to create pass: Exception: Failed to create pass: 401 - "
                                  "{\"error\":\"Invalid API key\"}";
}

void TestPassApi::creationFailures() {
    QFETCH(QVariant, key);
    QFETCH(QVariant, memberId);
    QFETCH(QString, templateId);
    QFETCH(QString, message);
    // An invalid QVariant means an account with no key at all, which differs from an empty-text
    // key.
    const FixedAccount account(key.isValid() ? std::optional<QString>(key.toString())
                                             : std::nullopt);
    QVariantMap custom, templ;
    QVariantMap member;
    // The "member id not a text" row stores the int 7 as the member's id.
    if (memberId.isValid())
        member["id"] = memberId;
    try {
        awaitTask(PassService::createPass(account, custom, expiration, "en", member, std::nullopt,
                                          std::nullopt, "digital", templ, templateId));
        QFAIL("no failure");
    } catch (const AppException &e) {
        // toString() adds one more "Exception: " before the message, which is why the expected
        // text is prefixed here.
        QCOMPARE(e.toString(), "Exception: " + message);
    }
}

// Points the pass API at port 1 on loopback, where no server listens, so the connection itself
// fails.
void TestPassApi::unreachableService() {
    const QByteArray saved = qgetenv("KIVORA_PASS_API_BASE_ADDRESS");
    qputenv("KIVORA_PASS_API_BASE_ADDRESS", "http://127.0.0.1:1");
    const FixedAccount account(_key);
    QVariantMap custom, templ;
    QString message;
    try {
        awaitTask(PassService::createPass(account, custom, expiration, "en", {{"id", "m1"}},
                                          std::nullopt, std::nullopt, "digital", templ, _template));
    } catch (const AppException &e) {
        message = e.message();
    }
    // The address is restored before checking, so a failed check does not leave later slots
    // sending to port 1.
    qputenv("KIVORA_PASS_API_BASE_ADDRESS", saved);
    // The network layer's own text, not wrapped as one of ours.
    QVERIFY2(message.startsWith("Failed to create pass: ") && !message.contains("Exception: ") &&
                 message.size() > 23,
             qPrintable(message));
}

void TestPassApi::renewal_data() {
    QTest::addColumn<int>("planKind");
    QTest::addColumn<QString>("customUntil");
    QTest::addColumn<bool>("topLevelUntil");

    // Only a date-time validUntil sent with the renewal should also appear as a top-level
    // validUntil. A "-" sent for an employee or unlimited pass must not.
    QTest::newRow("time pass") << 0 << "2025-06-30T10:15:00.000" << true;
    QTest::newRow("employee pass") << 2 << "-" << false;
    QTest::newRow("unlimited pass") << 0 << "-" << false;
}

void TestPassApi::renewal() {
    QFETCH(int, planKind);
    QFETCH(QString, customUntil);
    QFETCH(bool, topLevelUntil);
    // The planKind and topLevelUntil pairs differ on every row, so each row renews a pass of its
    // own member.
    const QString memberId = QStringLiteral("renew_%1_%2").arg(planKind).arg(topLevelUntil);
    const QString passId = createFor(memberId, planKind);
    QVERIFY(!passId.isEmpty());

    QVariantMap custom{{"isEmployeePass", planKind == 2 ? "true" : "false"},
                       {"validUntil", customUntil}};
    // The service lays the fields sent over the stored ones.
    QVariantMap expected = textMap(passOf(memberId)["fields"]["customFields"]);
    // QVariantMap::insert replaces keys already present, so expected is the stored map with the
    // sent fields laid over it.
    expected.insert(custom);
    const QDateTime until(QDate(2025, 6, 30), QTime(10, 15));
    QVERIFY(awaitTask(
        CardScanningService::renewPassWithCustomFields(FixedAccount(_key), custom, passId, until)));
    const Json stored = passOf(memberId);
    QCOMPARE(textMap(stored["fields"]["customFields"]), expected);
    QCOMPARE(stored["fields"].contains("validUntil"), topLevelUntil);
    if (topLevelUntil)
        QCOMPARE(stored["fields"]["validUntil"]["stringValue"], "2025-06-30T10:15:00.000");

    // Refusals give false: no key, a wrong key, an unknown pass.
    QVERIFY(!awaitTask(CardScanningService::renewPassWithCustomFields(FixedAccount(std::nullopt),
                                                                      custom, passId, until)));
    QVERIFY(!awaitTask(CardScanningService::renewPassWithCustomFields(FixedAccount(QString("")),
                                                                      custom, passId, until)));
    QVERIFY(!awaitTask(CardScanningService::renewPassWithCustomFields(
        FixedAccount(_key), custom, QStringLiteral("unknownPass"), until)));
}

void TestPassApi::validity_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("isValid");
    // Only the exact text "activate" makes a pass valid. Case matters, so "Activate" deactivates
    // like any other text.
    QTest::newRow("deactivate") << "deactivate" << false;
    QTest::newRow("activate") << "activate" << true;
    QTest::newRow("anything else deactivates") << "Activate" << false;
}

void TestPassApi::validity() {
    QFETCH(QString, action);
    QFETCH(bool, isValid);
    QString memberId = QStringLiteral("validity_") + QTest::currentDataTag();
    memberId.replace(' ', '_');
    const QString passId = createFor(memberId, 0);
    QVERIFY(!passId.isEmpty());
    if (isValid) // start switched off, so that the change shows
        QVERIFY(awaitTask(CardScanningService::togglePassValidity("deactivate", _key, passId)));
    QVERIFY(awaitTask(CardScanningService::togglePassValidity(action, _key, passId)));
    // The stored flag is read from the wire form's booleanValue.
    QCOMPARE(passOf(memberId)["fields"]["isValid"]["booleanValue"].get<bool>(), isValid);

    // A wrong key, a null key and an unknown pass each give false rather than throwing.
    QVERIFY(!awaitTask(CardScanningService::togglePassValidity(action, "kv_wrong", passId)));
    QVERIFY(!awaitTask(CardScanningService::togglePassValidity(action, QString(), passId)));
    QVERIFY(!awaitTask(CardScanningService::togglePassValidity(action, _key, "unknownPass")));
}

// The .moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestPassApi)
#include "test_pass_api.moc"
