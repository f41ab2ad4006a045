// The desk at work, end to end with the real programs: kivora-devserver with its demo business,
// a pcscd of the test's own with the virtual reader, a private notification service, and
// kivora_desktop on the X display this test runs on (Xvfb), signed in through its form as the
// demo owner. A virtual phone taps an Apple pass, a Google pass and a tag (a physical pass) in
// turn; each must open its verdict's dialog, write its scan event, count its arrival where the
// pass counts them, raise a notification and be answered with the reader's beep. Then the
// employee's pass is tapped and checked in from its dialog. Between two taps of the pass with
// arrivals its count is set back to 0, as a renewal does.
//
// Everything is checked where a desk would see it: the stored documents, the notifications, the
// program's log lines (the dialog's title among them) and pcscd's log of the reader commands.
// Screenshots of each step go to KIVORA_SCREENSHOT_DIR when it is set.

#include "devserver_harness.h"
#include "helper/der.h"
#include "platform/preferences_store.h"
#include "tests/backend/await_task.h"
#include "tests/support/private_bus.h"
#include "vpcd/pcscd_harness.h"
#include "vpcd/vpcd_bridge.h"
#include "wallet/virtual_apple_wallet.h"
#include "wallet/virtual_google_wallet.h"
#include "wallet/virtual_tag.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace virtual_wallet;

namespace {

constexpr int kTimeout = 30000;
// The reader's short beep (buzzer on for 60 ms), as pcscd logs the bytes of a control request.
const QByteArray kBeep = "E0 00 00 28 01 06";
// Where the employee dialog's check-in button lies, from the window's centre, at its start size.
constexpr int kCheckInDx = 115;
constexpr int kCheckInDy = 166;

// The desktop's notification service: records every Notify call.
class RecordingNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QStringList summaries;

public Q_SLOTS:
    uint Notify(const QString &, uint replacesId, const QString &, const QString &summary,
                const QString &, const QStringList &, const QVariantMap &, int)
    {
        summaries.append(summary);
        return replacesId ? replacesId : uint(summaries.size());
    }
};

QString text(const Json &value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// Runs xdotool on the test's display; its output, trimmed.
QString xdotool(const QStringList &arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    tool.waitForFinished(20000);
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

} // namespace

class TestDeskEndToEnd : public QObject
{
    Q_OBJECT

    QTemporaryDir _home;
    DevServerProcess _server{QStringList{QStringLiteral("--seed-demo")}};
    vpcd::PcscdHarness _pcscd;
    std::unique_ptr<vpcd::VpcdBridge> _bridge;
    PrivateBus _bus;
    RecordingNotifications _notifications;
    QProcess _desk;
    QByteArray _deskLog;
    std::unique_ptr<StoreClient> _store;
    Json _account;
    openssl::EvpPkey _key;
    QString _window;
    QString _screenshots;
    int _shot = 0;

    QString pass(const char *kase, const char *field) const
    {
        for (const Json &p : _account["passes"]) {
            if (text(p["case"]) == QLatin1String(kase))
                return text(p[field]);
        }
        return QString();
    }

    // Log lines of the desk so far.
    int deskCount(const QByteArray &line)
    {
        _deskLog += _desk.readAll();
        return int(_deskLog.count(line));
    }

    bool deskWaits(const QByteArray &line, int count = 1)
    {
        return QTest::qWaitFor([&] { return deskCount(line) >= count; }, kTimeout);
    }

    Json document(const QString &path)
    {
        const HttpReply reply = _store->get(path.toStdString());
        return reply.status == 200 ? reply.json : Json();
    }

    // A where clause of field == value for each pair, all of them.
    static Json allEqual(const std::vector<std::pair<std::string, Json>> &pairs)
    {
        Json filters = Json::array();
        for (const auto &[field, value] : pairs)
            filters.push_back(
                {{"fieldFilter",
                  {{"field", {{"fieldPath", field}}}, {"op", "EQUAL"}, {"value", value}}}});
        return {{"compositeFilter", {{"op", "AND"}, {"filters", filters}}}};
    }

    int scanEventsOf(const QString &passId)
    {
        // The store answers only a query that names the account.
        const Json query = {
            {"from", Json::array({{{"collectionId", "scan_events"}}})},
            {"where",
             allEqual({{"userId", {{"stringValue", text(_account["owner"]["uid"]).toStdString()}}},
                       {"passId", {{"stringValue", passId.toStdString()}}}})}};
        const HttpReply reply = _store->runQuery(query);
        int n = 0;
        for (const Json &row : reply.json)
            n += row.contains("document") ? 1 : 0;
        return n;
    }

    QString arrivalsOf(const QString &passId)
    {
        const Json doc = document(QStringLiteral("passes/") + passId);
        return text(doc["fields"]["customFields"]["mapValue"]["fields"]["membershipArrivals"]
                       ["stringValue"]);
    }

    // The Apple pass type identifier of a pass: its account's and its template's.
    QString appleTypeIdOf(const QString &passId)
    {
        const QString templateId = text(
            document(QStringLiteral("passes/") + passId)["fields"]["templateId"]["stringValue"]);
        return QStringLiteral("pass.") + text(_account["owner"]["uid"]) + QLatin1Char('.') +
               templateId;
    }

    int beeps() { return int(_pcscd.log().count(kBeep)); }

    void screenshot(const QString &name)
    {
        if (_screenshots.isEmpty())
            return;
        // Bounded: a screenshot that does not come is not worth the run.
        QProcess grab;
        grab.start(
            QStringLiteral("import"),
            {QStringLiteral("-window"), QStringLiteral("root"),
             QDir(_screenshots).filePath(QStringLiteral("%1-%2.png").arg(++_shot).arg(name))});
        if (!grab.waitForFinished(20000)) {
            qWarning("screenshot %s: import did not finish within 20 s", qPrintable(name));
            grab.kill();
            grab.waitForFinished(5000);
        }
    }

    // Clicks at a point of the desk's window given as an offset from its centre (its layouts
    // centre their content, so the offsets hold at the window's start size).
    void clickFromCentre(int dx, int dy)
    {
        const QString geometry = xdotool({QStringLiteral("getwindowgeometry"), _window});
        const qsizetype at = geometry.indexOf(QStringLiteral("Geometry: "));
        const QStringList size =
            geometry.mid(at + 10).section(QLatin1Char('\n'), 0, 0).split(QLatin1Char('x'));
        const int x = size.value(0).toInt() / 2 + dx;
        const int y = size.value(1).toInt() / 2 + dy;
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), _window,
                 QString::number(x), QString::number(y), QStringLiteral("click"),
                 QStringLiteral("1")});
    }

    // One tap: the card lies on the reader until the desk answered it.
    void tap(std::shared_ptr<VirtualCard> card, const QByteArray &title)
    {
        const int shown = deskCount("=== MAIN: Scan result dialog shown: ");
        const int titled = deskCount("=== MAIN: Scan result dialog shown: " + title + " ===");
        _bridge->insert(std::move(card));
        QVERIFY2(deskWaits("=== MAIN: Scan result dialog shown: ", shown + 1),
                 _deskLog.right(3000).constData());
        _bridge->remove();
        QTest::qWait(1000); // laid out and painted, for the screenshot
        QCOMPARE(deskCount("=== MAIN: Scan result dialog shown: " + title + " ==="), titled + 1);
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString desk = QStringLiteral(KIVORA_DESKTOP);
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("no X display (run through xvfb-run)");
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty() ||
            !PrivateBus::available())
            QSKIP("xdotool or dbus-daemon is not installed");
        _screenshots = qEnvironmentVariable("KIVORA_SCREENSHOT_DIR");
        if (!_screenshots.isEmpty())
            QDir().mkpath(_screenshots);

        QVERIFY(_server.start());
        QFile file(_server.dataDir() + QStringLiteral("/demo-account.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        _account = Json::parse(file.readAll().toStdString(), nullptr, false);
        QVERIFY(_account.is_object());
        _key = der::ecPrivateKeyFromPem(text(_account["privateKeyPem"]));
        QVERIFY(_key);
        _store = std::make_unique<StoreClient>(_server.baseUrl(), _account["projectId"],
                                               _account["webApiKey"]);
        QCOMPARE(
            _store->signIn(_account["owner"]["email"], _account["owner"]["password"], false).status,
            200);

        QString why;
        _pcscd.setDebugLog(true);
        if (!_pcscd.start(&why))
            QSKIP(qPrintable(QStringLiteral("pcscd with the virtual reader: ") + why));
        _bridge = std::make_unique<vpcd::VpcdBridge>(_pcscd.port());
        // Progress marks: a run stopped by CTest's time limit shows how far it came.
        qInfo("pcscd with the virtual reader is up");

        // A session bus of this test with its notification service.
        QVERIFY(_bus.start());
        const QString address = _bus.address();
        QDBusConnection service = QDBusConnection::connectToBus(address, QStringLiteral("notes"));
        QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/Notifications"),
                                       &_notifications, QDBusConnection::ExportAllSlots));
        QVERIFY(service.registerService(QStringLiteral("org.freedesktop.Notifications")));

        // The default template is chosen, so the sign-in leads to the members.
        const QString preferences = _home.filePath(QStringLiteral("preferences.json"));
        platform::PreferencesStore store(preferences);
        QVERIFY(test_support::awaitTask(
            store.setBool(QStringLiteral("hasSelectedDefaultTemplate"), true)));

        const QString base = _server.baseUrl();
        const QString host = QStringLiteral("127.0.0.1:%1").arg(_server.port());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), _home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("KIVORA_PREFERENCES_FILE"), preferences);
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("KIVORA_PASS_API_BASE_ADDRESS"), base);
        env.insert(QStringLiteral("KIVORA_PASS_SITE_BASE_ADDRESS"), base);
        env.insert(QStringLiteral("KIVORA_SEARCH_HOST"), base);
        env.insert(QStringLiteral("KIVORA_FIRESTORE_EMULATOR_HOST"), host);
        env.insert(QStringLiteral("KIVORA_AUTH_EMULATOR_HOST"), host);
        env.insert(QStringLiteral("KIVORA_BACKEND_PROJECT_ID"), text(_account["projectId"]));
        env.insert(QStringLiteral("KIVORA_BACKEND_API_KEY"), text(_account["webApiKey"]));
        env.insert(QStringLiteral("KIVORA_SEARCH_API_KEY"), text(_account["webApiKey"]));
        _desk.setProcessEnvironment(env);
        _desk.setProcessChannelMode(QProcess::MergedChannels);
        _desk.start(desk, {});
        QVERIFY(_desk.waitForStarted(10000));

        QVERIFY(QTest::qWaitFor(
            [&] {
                _window = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                   QStringLiteral("--pid"), QString::number(_desk.processId())})
                              .section(QLatin1Char('\n'), 0, 0);
                return !_window.isEmpty();
            },
            kTimeout));
        QVERIFY(deskWaits("Router redirect: location /login signed in false -> no redirect"));
        qInfo("the desk shows its sign-in window");
        QTest::qWait(500);
        screenshot(QStringLiteral("sign-in"));

        // The email box lies 53 px above the window's centre; Enter goes on to the password,
        // and Enter there signs in.
        clickFromCentre(0, -53);
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"),
                 text(_account["owner"]["email"])});
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"),
                 text(_account["owner"]["password"])});
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        QVERIFY2(deskWaits("UserDataProvider: User data loaded successfully"),
                 _deskLog.right(3000).constData());
        QVERIFY2(deskWaits("PCSC reader connected: Virtual PCD 00 00"),
                 _deskLog.right(3000).constData());
        QVERIFY(deskWaits("Power management preferences initialized: System sleep prevention: "
                          "true, USB sleep prevention: true"));
        QTest::qWait(1000);
        screenshot(QStringLiteral("members"));
    }

    void cleanupTestCase()
    {
        _bridge.reset();
        if (_desk.state() != QProcess::NotRunning) {
            _desk.terminate();
            if (!_desk.waitForFinished(10000))
                _desk.kill();
            _desk.waitForFinished(5000);
        }
        _pcscd.stop();
        QDBusConnection::disconnectFromBus(QStringLiteral("notes"));
        _bus.stop();
        _server.stop();
    }

    void applePass()
    {
        const QString passId = pass("valid", "id");
        const QString typeId = appleTypeIdOf(passId);
        const int events = scanEventsOf(passId), notes = int(_notifications.summaries.size()),
                  beeped = beeps();
        tap(std::make_shared<VirtualAppleWallet>(_key.get(), typeId,
                                                 pass("valid", "redemptionValue").toUtf8()),
            "Pass Valid");
        screenshot(QStringLiteral("apple"));
        QTRY_COMPARE_WITH_TIMEOUT(scanEventsOf(passId), events + 1, kTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(int(_notifications.summaries.size()), notes + 1, kTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(beeps(), beeped + 1, kTimeout);
        // A time-based pass has no count.
        QCOMPARE(arrivalsOf(passId), QStringLiteral("-"));
    }

    void googlePass()
    {
        const QString passId = pass("arrivalsAvailable", "id");
        const quint32 collector = text(_account["collectorId"]).toUInt();
        const int events = scanEventsOf(passId), notes = int(_notifications.summaries.size()),
                  beeped = beeps();
        QCOMPARE(arrivalsOf(passId), QStringLiteral("3"));
        QTest::qWait(2100); // past the reader's cool-down and duplicate window
        tap(std::make_shared<VirtualGoogleWallet>(
                _key.get(), collector, pass("arrivalsAvailable", "redemptionValue").toUtf8(),
                VirtualGoogleWallet::Options()),
            "Pass Valid");
        screenshot(QStringLiteral("google"));
        QTRY_COMPARE_WITH_TIMEOUT(scanEventsOf(passId), events + 1, kTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(arrivalsOf(passId), QStringLiteral("4"), kTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(int(_notifications.summaries.size()), notes + 1, kTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(beeps(), beeped + 1, kTimeout);
    }

    // The pass's count is set back to 0 between two taps, as a renewal of a quantity pass does:
    // the next tap counts from it.
    void aCountSetBackToZeroIsCountedFrom()
    {
        const QString passId = pass("arrivalsAvailable", "id");
        const quint32 collector = text(_account["collectorId"]).toUInt();
        QTRY_COMPARE_WITH_TIMEOUT(arrivalsOf(passId), QStringLiteral("4"), kTimeout);
        const QString url =
            _store->documentsUrl("/passes/" + passId.toStdString()) +
            QStringLiteral("?updateMask.fieldPaths=customFields.membershipArrivals");
        const Json body = {
            {"fields",
             {{"customFields",
               {{"mapValue", {{"fields", {{"membershipArrivals", {{"stringValue", "0"}}}}}}}}}}}};
        QCOMPARE(_store->call("PATCH", url, body).status, 200);
        QCOMPARE(arrivalsOf(passId), QStringLiteral("0"));
        QTest::qWait(2100); // past the reader's cool-down and duplicate window
        tap(std::make_shared<VirtualGoogleWallet>(
                _key.get(), collector, pass("arrivalsAvailable", "redemptionValue").toUtf8(),
                VirtualGoogleWallet::Options()),
            "Pass Valid");
        screenshot(QStringLiteral("count-set-back"));
        QTRY_COMPARE_WITH_TIMEOUT(arrivalsOf(passId), QStringLiteral("1"), kTimeout);
        QTest::qWait(1000); // a second count would have landed by now
        QCOMPARE(arrivalsOf(passId), QStringLiteral("1"));
    }

    void tagOfAPhysicalPass()
    {
        const QString passId = pass("physical", "id");
        const int events = scanEventsOf(passId), notes = int(_notifications.summaries.size()),
                  beeped = beeps();
        QTest::qWait(2100);
        tap(std::make_shared<VirtualTag>(
                QByteArray::fromHex(pass("physical", "redemptionValue").toLatin1())),
            "Pass Valid");
        screenshot(QStringLiteral("tag"));
        QTRY_COMPARE_WITH_TIMEOUT(scanEventsOf(passId), events + 1, kTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(int(_notifications.summaries.size()), notes + 1, kTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(beeps(), beeped + 1, kTimeout);
        // One dialog at a time: each tap replaced the one before.
        QCOMPARE(deskCount("=== MAIN: Error"), 0);
    }

    void employeeChecksInFromTheDialog()
    {
        const QString passId = pass("employee", "id");
        const QString typeId = appleTypeIdOf(passId);
        QTest::qWait(2100);
        tap(std::make_shared<VirtualAppleWallet>(_key.get(), typeId,
                                                 pass("employee", "redemptionValue").toUtf8()),
            "Pass Valid");
        QTest::qWait(1000); // the session query answers and the check-in button appears
        screenshot(QStringLiteral("employee"));
        clickFromCentre(kCheckInDx, kCheckInDy);
        QTest::qWait(1500);
        screenshot(QStringLiteral("checked-in"));
        // Sessions are read by their member, whom the pass names.
        const HttpReply employeePass =
            _store->get("passes/" + pass("employee", "id").toStdString());
        const Json memberId = employeePass.json["fields"]["memberId"];
        const Json query = {
            {"from", Json::array({{{"collectionId", "employee_sessions"}}})},
            {"where", allEqual({{"memberId", memberId}, {"isActive", {{"booleanValue", true}}}})}};
        QVERIFY(QTest::qWaitFor(
            [&] {
                const HttpReply reply = _store->runQuery(query);
                for (const Json &row : reply.json) {
                    if (row.contains("document"))
                        return true;
                }
                return false;
            },
            kTimeout));
    }
};

QTEST_MAIN(TestDeskEndToEnd)
#include "tst_desk_end_to_end.moc"
