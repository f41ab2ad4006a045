/*
 * Seeds an empty data folder with a demo business and records how to log into it. seedIfEmpty runs
 * only when no account and no document exists; it creates the owner and employee logins through
 * the auth service, writes the owner's profile, locations, plans, templates and members straight
 * to the document store, creates one pass per display case through the pass API, adds scan events
 * and an employee session, and last writes passwords, keys and pass ids to a file only its owner
 * may read. References fix the order: the owner's uid names the profile, the active template's id
 * goes into members and passes, the valid pass's id into the scans.
 */
#include "demo_seeder.h"

#include "auth_service.h"
#include "crypto.h"
#include "document_store.h"
#include "pass_api.h"
#include "server_settings.h"
#include "sqlite_db.h"
#include "timestamp.h"
#include "value_codec.h"


#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <iostream>
#include <memory>
#include <stdexcept>

namespace devserver {

namespace {

constexpr std::int64_t kDayMillis = 86400000;

// The local calendar date `days` from today, as the desk writes validity dates.
std::string localDate(int days)
{
    // Negative days give past dates: localDate(-5) is five days ago as YYYY-MM-DD in the local
    // time zone, which makes the expired case's validUntil already passed.
    std::time_t t = std::time(nullptr) + static_cast<std::time_t>(days) * 86400;
    std::tm tm{};
    localtime_r(&t, &tm);
    char buffer[16];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &tm);
    return buffer;
}

// Wraps a string as a typed stringValue field, the form the stored document fields take here.
Json text(const std::string &v)
{
    return Json{{"stringValue", v}};
}

Json integer(std::int64_t v)
{
    return ValueCodec::integerValue(v);
}

// The template's pass layout as JSON text; its ids are the keys the seeded passes fill: name from
// templateFields, and validUntil, membershipType, the two arrival counts and email from
// customFields.
const char *kPassLayout = R"({"header":{"id":"name","label":"Member","isDate":false},
"rows":[[{"id":"validUntil","label":"Valid until","isDate":true},
{"id":"membershipType","label":"Membership","isDate":false}],
[{"id":"membershipArrivals","label":"Visits","isDate":false},
{"id":"membershipMaxArrivals","label":"Allowed visits","isDate":false}]],
"linkRows":[{"id":"email","label":"E-mail","isDate":false}],
"icon":{"preview":"https://example.invalid/demo/icon.png"},
"logo":{"preview":"https://example.invalid/demo/logo.png"}})";

// The active template stores this form as JSON text and the draft one converted by
// ValueCodec::fromPlain, so both stored forms of enrollForm occur in the data.
Json enrollFields()
{
    return Json::array({
        {{"id", "name"}, {"type", "name"}, {"label", "Full name"}, {"required", true},
         {"placeholder", "Jane Doe"}, {"fieldValue", "name"}},
        {{"id", "email"}, {"type", "email"}, {"label", "E-mail"}, {"required", true},
         {"placeholder", "jane@example.com"}, {"fieldValue", "email"}},
        {{"id", "phone"}, {"type", "tel"}, {"label", "Phone"}, {"required", false},
         {"placeholder", "+385 91 234 5678"}, {"fieldValue", "phone"}},
        {{"id", "birthday"}, {"type", "bday"}, {"label", "Birthday"}, {"required", false},
         {"placeholder", "1990-01-31"}, {"fieldValue", "custom"}},
    });
}

} // namespace

DemoSeeder::DemoSeeder(Database &db, DocumentStore &store, AuthService &auth,
                       const ServerSettings &settings, PassApi &passApi)
    : _db(db), _store(store), _auth(auth), _settings(settings), _passApi(passApi)
{
}

bool DemoSeeder::isEmpty()
{
    // The database mutex is held across the count; a failed step counts as not empty, so seeding
    // is skipped.
    std::lock_guard lock(_db.mutex());
    Statement count = _db.prepare(
        "SELECT (SELECT COUNT(*) FROM accounts) + (SELECT COUNT(*) FROM documents)");
    return count.step() && count.columnInt(0) == 0;
}

std::string DemoSeeder::addDocument(const std::string &collection, Json fields,
                                    const std::string &id)
{
    // An empty id gets 20 random alphanumerics; the precondition that the document does not yet
    // exist keeps a seed from overwriting a stored document.
    Write write;
    write.path = collection + "/" + (id.empty() ? Crypto::randomAlphanumeric(20) : id);
    write.fields = std::move(fields);
    write.precondition.kind = Precondition::Kind::Exists;
    write.precondition.exists = false;
    _store.commit({write});
    // Strips the "collection/" prefix: path "members/abc" returns "abc".
    return id.empty() ? write.path.substr(collection.size() + 1) : id;
}

bool DemoSeeder::seedIfEmpty(const std::filesystem::path &accountFile)
{
    // When data exists nothing is written and the caller sees false.
    if (!isEmpty()) {
        std::cerr << "kivora-devserver: the data folder already holds data; not seeding"
                  << std::endl;
        return false;
    }
    const std::int64_t now = Timestamp::nowMillis();
    const std::string ownerEmail = "owner@kivora-demo.test";
    const std::string employeeEmail = "desk@kivora-demo.test";
    // Random passwords recorded nowhere but the account file written at the end.
    const std::string ownerPassword = Crypto::randomAlphanumeric(20);
    const std::string employeePassword = Crypto::randomAlphanumeric(20);
    auto owner = _auth.createAccount(ownerEmail, ownerPassword, "Demo Fitness Studio");
    // The owner makes its employee's login, which binds the employee record to it.
    auto employee = _auth.createAccount(employeeEmail, employeePassword, "Front desk", owner.uid);

    // The key issued to the owner is stored in the profile below and repeated in the account file.
    const std::string passApiKey = _passApi.keys().issue(owner.uid);
    const std::string pem = Crypto::generateP256PrivateKeyPem();
    // Always eight digits, the first of them 2.
    const std::string collectorId = "2" + Crypto::randomDigits(7);
    // The owner's profile takes the owner's uid as its document id, where the other documents get
    // random ids; passCount starts at 0.
    addDocument("users",
                {{"apiKey", text(passApiKey)},
                 {"privateKey", {{"mapValue", {{"fields", {{"pem", text(pem)}}}}}}},
                 {"smartTap", {{"mapValue", {{"fields", {{"collectorId", text(collectorId)}}}}}}},
                 {"displayName", text("Demo Fitness Studio")},
                 {"isSubscribed", {{"booleanValue", false}}},
                 {"passCount", integer(0)}},
                owner.uid);
    addDocument("employees", {{"email", text(employee.email)},
                              {"mainUserId", text(owner.uid)},
                              {"displayName", text("Front desk")},
                              {"created", integer(now)}});

    // Only the first location's id is kept, for the scan events and the employee session that name
    // it.
    const std::string mainLocation = addDocument(
        "locations", {{"name", text("Main studio")}, {"address", text("Ilica 1, Zagreb")},
                      {"userId", text(owner.uid)}, {"created", integer(now - 2 * kDayMillis)},
                      {"updated", integer(now - 2 * kDayMillis)}});
    addDocument("locations", {{"name", text("Riverside")}, {"userId", text(owner.uid)},
                              {"created", integer(now - kDayMillis)},
                              {"updated", integer(now - kDayMillis)}});

    // Time-only plans pass a null quantity; only the visit plan carries 10.
    auto plan = [&](const std::string &name, const std::string &type, std::int64_t duration,
                    const std::string &unit, Json quantity, double price) {
        Json fields = {{"name", text(name)}, {"description", text(name + " membership")},
                       {"type", text(type)}, {"duration", integer(duration)},
                       {"durationUnit", text(unit)}, {"quantity", quantity},
                       {"price", ValueCodec::doubleValue(price)}, {"created", integer(now)},
                       {"updated", {{"nullValue", nullptr}}}, {"isActive", {{"booleanValue", true}}},
                       {"userId", text(owner.uid)}};
        addDocument("membership_plans", fields);
    };
    plan("Monthly", "timeOnly", 1, "month", {{"nullValue", nullptr}}, 45.0);
    plan("10 visits", "timeWithQuantity", 3, "month", integer(10), 60.0);
    plan("Employee", "employee", 1, "year", {{"nullValue", nullptr}}, 0.0);

    // Thirty days ago, scaled from milliseconds to microseconds and stored as a timestampValue,
    // unlike the integer milliseconds used for the other dates.
    const Json created = {{"timestampValue",
                           Timestamp::fromMicros((now - 30 * kDayMillis) * 1000).format()}};
    const std::string activeTemplate = addDocument(
        "templates", {{"userId", text(owner.uid)}, {"name", text("Gym membership")},
                      {"title", text("Demo Fitness Studio")}, {"status", text("active")},
                      {"created", created}, {"pass", text(kPassLayout)},
                      {"enrollForm", text(Json{{"fields", enrollFields()}}.dump())}});
    addDocument("templates",
                {{"userId", text(owner.uid)}, {"name", text("Summer camp")},
                 {"title", text("Summer camp")}, {"status", text("draft")}, {"created", created},
                 {"pass", text("{}")},
                 {"enrollForm", ValueCodec::fromPlain(Json{{"fields", enrollFields()}},
                                                      "enrollForm")}});

    struct Person {
        const char *name, *email, *phone, *birthday;
    };
    const Person people[] = {
        {"Ivana Horvat", "ivana.horvat@example.com", "+385911234567", "1990-04-12"},
        {"Marko Kovac", "marko.kovac@example.com", "+385921112223", "1985-11-03"},
        {"Ana Babic", "ana.babic@example.com", "+385981234000", "1998-02-27"},
        {"Luka Novak", "luka.novak@example.com", "+385955550101", "2001-07-19"},
        {"Petra Juric", "petra.juric@example.com", "+385914443332", "1993-09-08"},
        {"Tomislav Maric", "tomislav.maric@example.com", "+385917778889", "1979-12-24"},
        {"Maja Knezevic", "maja.knezevic@example.com", "+385976660000", "1995-05-05"},
        {"Nikola Peric", "desk.employee@example.com", "+385913330000", "1992-03-15"},
    };
    // Member i is created (10 - i) hours ago, so the first is 10 hours old and the eighth 3 hours;
    // members[i] keeps each id for the pass cases, scans and session.
    std::vector<std::string> members;
    for (std::size_t i = 0; i < std::size(people); ++i) {
        const Person &p = people[i];
        members.push_back(addDocument(
            "members", {{"name", text(p.name)}, {"email", text(p.email)},
                        {"phone", text(p.phone)}, {"birthday", text(p.birthday)},
                        {"templateId", text(activeTemplate)}, {"userId", text(owner.uid)},
                        {"created", integer(now - static_cast<std::int64_t>(10 - i) * 3600000)}}));
    }

    struct PassCase {
        const char *name;
        const char *type;
        std::size_t member;
        Json customFields;
    };
    // Plain strings, not typed fields, because they go into the pass API's request body; "-" marks
    // no value.
    auto fields = [](const std::string &plan, const std::string &until, const char *arrivals,
                     const char *max, bool employeePass) {
        return Json{{"validUntil", until},         {"membershipType", plan},
                    {"membershipArrivals", arrivals}, {"membershipMaxArrivals", max},
                    {"isEmployeePass", employeePass ? "true" : "false"}};
    };
    // Valid from seven days ahead until 37 days ahead, so the frozen pass's period has not yet
    // begun.
    Json frozen = fields("Monthly", localDate(37), "-", "-", false);
    frozen["validFrom"] = localDate(7);
    // Each case takes a different member, indices 0 to 7; member 7 is also the one whose session
    // is seeded below.
    const PassCase cases[] = {
        {"valid", "digital", 0, fields("Monthly", localDate(30), "-", "-", false)},
        {"physical", "physical", 1, fields("Monthly", localDate(30), "-", "-", false)},
        {"expired", "digital", 2, fields("Monthly", localDate(-5), "-", "-", false)},
        {"frozen", "digital", 3, frozen},
        {"arrivalsAvailable", "digital", 4, fields("10 visits", localDate(60), "3", "10", false)},
        {"arrivalsFull", "physical", 5, fields("10 visits", localDate(60), "10", "10", false)},
        {"switchedOff", "digital", 6, fields("Monthly", localDate(30), "-", "-", false)},
        {"employee", "digital", 7, fields("Employee", "-", "-", "-", true)},
    };
    Json passList = Json::array();
    std::string validPassId, validRedemption;
    for (const PassCase &c : cases) {
        const Person &person = people[c.member];
        Json custom = c.customFields;
        custom["email"] = person.email;
        Json pass = {{"templateId", activeTemplate},
                     {"memberId", members[c.member]},
                     {"passType", c.type},
                     {"templateFields", {{"name", person.name}, {"email", person.email}}},
                     {"customFields", custom}};
        // Physical passes get a tag UID of "04" plus twelve random hex digits, 14 characters;
        // digital ones leave the redemption value to createPasses and record what it returns.
        if (std::string(c.type) == "physical") {
            // Stored as the reader delivers a tag UID: upper-case hexadecimal.
            std::string uid = "04" + Crypto::toHex(Crypto::randomBytes(6));
            std::transform(uid.begin(), uid.end(), uid.begin(),
                           [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
            pass["redemptionValue"] = uid;
        }
        Json body = {{"passes", Json::array({pass})}, {"locale", "en"}};
        // One pass per request, so the first result is the pass just made.
        auto made = _passApi.createPasses(owner.uid, body).front();
        // The switched-off case is created valid and then turned off through updatePass.
        if (std::string(c.name) == "switchedOff")
            _passApi.updatePass(owner.uid, {{"id", made.id}, {"isValid", false}});
        // The valid pass's id and redemption value feed the scan events below.
        if (std::string(c.name) == "valid") {
            validPassId = made.id;
            validRedemption = made.redemptionValue;
        }
        passList.push_back({{"id", made.id}, {"redemptionValue", made.redemptionValue},
                            {"passType", c.type}, {"case", c.name}});
    }
    // Two scans of the valid pass, yesterday and today, each ten minutes before the current time
    // of day.
    for (int daysAgo : {1, 0}) {
        addDocument("scan_events",
                    {{"userId", text(owner.uid)}, {"passId", text(validPassId)},
                     {"templateId", text(activeTemplate)}, {"memberId", text(members[0])},
                     {"memberName", text(people[0].name)}, {"isValid", {{"booleanValue", true}}},
                     {"redemptionValue", text(validRedemption)},
                     {"scanTime", integer(now - daysAgo * kDayMillis - 600000)},
                     {"scanMode", text("desktop")}, {"validationDetails", {{"mapValue", Json::object()}}},
                     {"locationId", text(mainLocation)}, {"locationName", text("Main studio")}});
    }
    // A finished eight-hour shift that began a day ago, for member 7.
    addDocument("employee_sessions",
                {{"memberId", text(members[7])}, {"loginTime", integer(now - kDayMillis)},
                 {"logoutTime", integer(now - kDayMillis + 8 * 3600000)},
                 {"isActive", {{"booleanValue", false}}}, {"locationId", text(mainLocation)},
                 {"locationName", text("Main studio")}, {"created", integer(now - kDayMillis)},
                 {"updated", integer(now - kDayMillis + 8 * 3600000)},
                 {"allTasksCompleted", {{"booleanValue", true}}}});

    // Carries both passwords and the private key PEM, hence writePrivateFile.
    Json account = {
        {"projectId", _settings.project()},
        {"webApiKey", _settings.webApiKey()},
        {"owner", {{"email", owner.email}, {"password", ownerPassword}, {"uid", owner.uid}}},
        {"employee",
         {{"email", employee.email}, {"password", employeePassword}, {"uid", employee.uid}}},
        {"passApiKey", passApiKey},
        {"privateKeyPem", pem},
        {"collectorId", collectorId},
        {"passes", passList},
    };
    writePrivateFile(accountFile, account.dump(2) + "\n");
    std::cerr << "kivora-devserver: demo account written to " << accountFile.string()
              << std::endl;
    return true;
}

void DemoSeeder::writePrivateFile(const std::filesystem::path &path, const std::string &content)
{
    // Written beside the target and renamed over it, so a reader never sees half a file.
    const std::string temporary = path.string() + ".tmp";
    ::unlink(temporary.c_str());
    // A stale temporary file is removed first so O_EXCL can create it afresh; O_EXCL also fails if
    // one appears in between, and 0600 keeps it to its owner.
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot write " + temporary);
    // fchmod sets exactly 0600 whatever the umask did to open's mode.
    bool ok = ::fchmod(fd, 0600) == 0;
    std::size_t written = 0;
    // Loops over partial writes; a zero or negative return stops with failure.
    while (ok && written < content.size()) {
        ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        ok = n > 0;
        written += ok ? static_cast<std::size_t>(n) : 0;
    }
    // fsync flushes the contents before the file takes the target's name; close runs even after a
    // failed write.
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    // Any failure removes the temporary file and throws, leaving an existing target untouched.
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        throw std::runtime_error("cannot write " + path.string());
    }
}

} // namespace devserver
