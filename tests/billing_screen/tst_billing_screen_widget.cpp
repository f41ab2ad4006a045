// The billing page against the seeded local backend and a stub of the pass API: the seeded
// account's usage in the tabs, the free-pass block and the balance following the user data,
// the period's range in the request, only the newest load storing data or showing a bar, one
// bar per failure with the data kept, a tab click charting its category without a reload, and
// the portal's warning and failure. Screenshots in both languages.
#include "reporting_desk.h"
#include "stub_pass_api.h"

#include "await_task.h"

#include "engine/client/method_channel.h"
#include "engine/kivora_engine.h"
#include "platform/auth/auth.h"
#include "platform/url_launcher.h"
#include "providers/user_data_provider.h"
#include "screens/billing/billing_category_tab.h"
#include "screens/billing/billing_screen.h"
#include "screens/billing/billing_usage.h"
#include "toolkit/button.h"
#include "toolkit/line_chart.h"
#include "widgets/duration_picker.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTest>
#include <QVariantAnimation>

using test_support::awaitTask;

namespace {

constexpr int kTimeout = 20000;

// Six lists of `days` daily points ending yesterday: meter i has value (k * (i + 1)) % 13.
QByteArray usageAnswer(int days, int offset = 0)
{
    QJsonArray lists;
    const QDateTime first(QDate::currentDate().addDays(-days), QTime(0, 0));
    for (int i = 0; i < 6; ++i) {
        QJsonArray points;
        for (int k = 0; k < days; ++k)
            points.append(QJsonObject{{"start_time", first.addDays(k).toSecsSinceEpoch()},
                                      {"aggregated_value", (k * (i + 1) + offset) % 13}});
        lists.append(points);
    }
    return QJsonDocument(lists).toJson(QJsonDocument::Compact);
}

} // namespace

class TestBillingScreenWidget : public QObject
{
    Q_OBJECT

    ReportingDesk &_d = ReportingDesk::instance();
    // The seeded server's addresses, put back after each test that points one at a stub.
    QByteArray _apiAddress;
    QByteArray _siteAddress;

    BillingScreen *open(const QString &language = QStringLiteral("en"))
    {
        _d.show({toolkit::Route::page(QStringLiteral("/user/billing"),
                                      [this](const toolkit::RouteState &) {
                                          return new BillingScreen(_d.desk.auth());
                                      }),
                 toolkit::Route::page(QStringLiteral("/elsewhere"), &ReportingDesk::stub)},
                QStringLiteral("/user/billing"), language);
        auto *screen = _d.page<BillingScreen>();
        if (screen && !QTest::qWaitFor([screen] { return !screen->isLoading(); }, kTimeout))
            qWarning("the first load did not end");
        return screen;
    }

    void setUser(const QVariantMap &fields)
    {
        // The billing fields are the service's to write, never the account's.
        Json wire = Json::object();
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            const QVariant &value = it.value();
            if (value.typeId() == QMetaType::Bool)
                wire[it.key().toStdString()] = {{"booleanValue", value.toBool()}};
            else if (value.typeId() == QMetaType::Double)
                wire[it.key().toStdString()] = {{"doubleValue", value.toDouble()}};
            else if (value.typeId() == QMetaType::QString)
                wire[it.key().toStdString()] = {{"stringValue", value.toString().toStdString()}};
            else
                wire[it.key().toStdString()] = {
                    {"integerValue", std::to_string(value.toLongLong())}};
        }
        QVERIFY(_d.desk.setFieldsAsServer("users/" + _d.desk.ownerUid(), wire));
        awaitTask(_d.providers->userData()->loadUserData());
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("KIVORA_BILLING_METERS", "m_long;m_once;m_update;m_sms;m_whatsapp;m_viber");
        QString why;
        if (!_d.start(&why))
            QFAIL(qPrintable(why));
        _apiAddress = qgetenv("KIVORA_PASS_API_BASE_ADDRESS");
        _siteAddress = qgetenv("KIVORA_PASS_SITE_BASE_ADDRESS");
        setUser({{"isSubscribed", false}, {"passCount", 0}});
    }
    void cleanup()
    {
        qputenv("KIVORA_PASS_API_BASE_ADDRESS", _apiAddress);
        qputenv("KIVORA_PASS_SITE_BASE_ADDRESS", _siteAddress);
        _d.close();
    }
    void cleanupTestCase() { setUser({{"isSubscribed", false}, {"passCount", 0}}); }

    // The seeded account's own meters: each tab shows the units and cost of its position's
    // list, and the chart area the chart or the no-data text, never the ring.
    void seededUsage()
    {
        BillingScreen *screen = open();
        QVERIFY(screen);
        QVERIFY(screen->hasUsage());
        for (const BillingCategory &category : screen->categories()) {
            const qint64 units = BillingUsage::units(screen->usage(category.position));
            QCOMPARE(screen->tab(category.position)->unitsText(), BillingUsage::unitsText(units));
            QCOMPARE(screen->tab(category.position)->costText(),
                     BillingUsage::money(category.unitPrice * double(units)));
        }
        QVERIFY(screen->chartPage() == screen->chart() ||
                screen->chartPage() == screen->noDataLabel());
        QVERIFY(_d.bars().isEmpty());
    }

    void freePasses_data()
    {
        QTest::addColumn<QVariant>("passCount");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("red");
        QTest::newRow("45") << QVariant(45) << "5/50" << true;
        QTest::newRow("40") << QVariant(40) << "10/50" << false;
        QTest::newRow("60") << QVariant(60) << "0/50" << true;
        QTest::newRow("null") << QVariant::fromValue(nullptr) << "50/50" << false;
    }
    void freePasses()
    {
        QFETCH(QVariant, passCount);
        QFETCH(QString, shown);
        QFETCH(bool, red);
        BillingScreen *screen = open();
        QVERIFY(screen);
        setUser({{"passCount", passCount}});
        QTRY_COMPARE_WITH_TIMEOUT(screen->balanceValue()->text(), shown, kTimeout);
        QCOMPARE(screen->balanceCaption()->text(), "Free passes remaining");
        QCOMPARE(screen->balanceValue()->styleSheet().contains("#e81123"), red);
        setUser({{"passCount", 0}});
    }

    // At the employee's desk the page reads the owner's account: its free passes and its
    // subscription, and the portal is asked for the owner's account.
    void anEmployeesDeskShowsTheOwnersAccount()
    {
        platform::Auth *auth = _d.desk.auth();
        const Json &employee = _d.desk.account()["employee"];
        const Json &owner = _d.desk.account()["owner"];
        auto signInAs = [&](const Json &login) {
            awaitTask(auth->signOut());
            awaitTask(auth->signInWithEmailAndPassword(SeededDesk::text(login["email"]),
                                                       SeededDesk::text(login["password"])));
            UserDataProvider *userData = _d.providers->userData();
            QTRY_VERIFY_WITH_TIMEOUT(userData->hasUserData() && !userData->isLoadPending(),
                                     kTimeout);
        };
        // The owner's document is the owner's to write.
        setUser({{"passCount", 8}, {"isSubscribed", false}});
        signInAs(employee);
        QVERIFY(_d.providers->userData()->isEmployee());
        BillingScreen *screen = open();
        QVERIFY(screen);
        QTRY_COMPARE_WITH_TIMEOUT(screen->balanceValue()->text(), QString("42/50"), kTimeout);
        _d.close();

        signInAs(owner);
        setUser({{"isSubscribed", true}});
        signInAs(employee);
        StubPassApi site;
        site.answer = R"({})";
        qputenv("KIVORA_PASS_SITE_BASE_ADDRESS", site.address().toUtf8());
        screen = open();
        QVERIFY(screen);
        QTRY_COMPARE_WITH_TIMEOUT(screen->balanceCaption()->text(), QString("Total balance"),
                                  kTimeout);
        screen->openBillingManagement();
        QTRY_VERIFY_WITH_TIMEOUT(!screen->isPortalBusy(), kTimeout);
        QCOMPARE(site.requests.size(), 1);
        QCOMPARE(QJsonDocument::fromJson(site.requests.first().body).object().value("userId"),
                 _d.desk.ownerUid());
        QVERIFY(!_d.bars().contains("Subscription Required: Please upgrade to a subscription "
                                    "plan to access billing management."));
        _d.close();
        signInAs(owner);
        setUser({{"isSubscribed", false}, {"passCount", 0}});
    }

    // A subscribed account sees the sum of the six costs.
    void totalBalance()
    {
        StubPassApi api;
        api.answer = R"([[{"start_time": 1764547200, "aggregated_value": 10}], [],
                         [{"start_time": 1764547200, "aggregated_value": 25}]])";
        qputenv("KIVORA_PASS_API_BASE_ADDRESS", api.address().toUtf8());
        setUser({{"isSubscribed", true}});
        BillingScreen *screen = open();
        QVERIFY(screen);
        QCOMPARE(screen->balanceCaption()->text(), "Total balance");
        QCOMPARE(screen->balanceValue()->text(), "€1.00"); // 10 x 0.05 + 25 x 0.02
        QCOMPARE(screen->tab(1)->costText(), "€0.00");
        QCOMPARE(screen->tab(5)->unitsText(), "0");
        setUser({{"isSubscribed", false}});
    }

    // The chosen period's range goes into the request as whole seconds.
    void periodInRequest()
    {
        StubPassApi api;
        qputenv("KIVORA_PASS_API_BASE_ADDRESS", api.address().toUtf8());
        BillingScreen *screen = open();
        QVERIFY(screen);
        QCOMPARE(api.requests.size(), 1);
        screen->picker()->choosePeriod(DurationPeriod::today);
        QTRY_COMPARE_WITH_TIMEOUT(api.requests.size(), 2, kTimeout);
        const QJsonObject body = QJsonDocument::fromJson(api.requests.last().body).object();
        const QDate today = QDate::currentDate();
        QCOMPARE(body.value("start").toInteger(), QDateTime(today, QTime(0, 0)).toSecsSinceEpoch());
        QCOMPARE(body.value("end").toInteger(),
                 QDateTime(today, QTime(23, 59, 59)).toSecsSinceEpoch());
        QCOMPARE(body.value("events").toArray().first().toString(), "m_long");
        QCOMPARE(screen->selectedDuration().period(), DurationPeriod::today);
    }

    // A slow earlier load that ends after a newer one changes nothing: neither its data nor
    // its failure.
    void overtakenLoad_data()
    {
        QTest::addColumn<int>("slowStatus");
        QTest::newRow("slow success") << 200;
        QTest::newRow("slow failure") << 500;
    }
    void overtakenLoad()
    {
        QFETCH(int, slowStatus);
        StubPassApi api;
        qputenv("KIVORA_PASS_API_BASE_ADDRESS", api.address().toUtf8());
        BillingScreen *screen = open();
        QVERIFY(screen);
        api.delays = {0, 1500, 0};
        api.status = slowStatus;
        api.answer = R"([[{"start_time": 1764547200, "aggregated_value": 5}]])";
        screen->refresh();
        QTRY_COMPARE_WITH_TIMEOUT(api.requests.size(), 2, kTimeout);
        api.status = 200;
        api.answer = R"([[{"start_time": 1764547200, "aggregated_value": 9}]])";
        screen->refresh();
        QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoading(), kTimeout);
        QCOMPARE(screen->tab(0)->unitsText(), "9");
        // Let the slow answer arrive, then look again.
        QTest::qWait(2500);
        QCOMPARE(screen->tab(0)->unitsText(), "9");
        QVERIFY(!screen->isLoading());
        QVERIFY(_d.bars().isEmpty());
    }

    // One bar per failure; the data shown so far stays.
    void failures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("401") << 401 << QByteArray(R"({"error": "Invalid API key"})");
        QTest::newRow("malformed") << 200 << QByteArray(R"([{"start_time": 1}])");
        QTest::newRow("fraction") << 200
                                  << QByteArray(
                                         R"([[{"start_time": 1, "aggregated_value": 1.5}]])");
    }
    void failures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        StubPassApi api;
        api.answer = R"([[{"start_time": 1764547200, "aggregated_value": 7}]])";
        qputenv("KIVORA_PASS_API_BASE_ADDRESS", api.address().toUtf8());
        BillingScreen *screen = open();
        QVERIFY(screen);
        QCOMPARE(screen->tab(0)->unitsText(), "7");
        api.status = status;
        api.answer = answer;
        screen->refresh();
        QTRY_COMPARE_WITH_TIMEOUT(_d.bars(), QStringList{"Error: Failed to load usage data"},
                                  kTimeout);
        QVERIFY(!screen->isLoading());
        QCOMPARE(screen->tab(0)->unitsText(), "7");
        QCOMPARE(screen->chartPage(), screen->chart());
    }

    // A tab click charts its category without a new request.
    void tabClick()
    {
        StubPassApi api;
        api.answer = usageAnswer(31);
        qputenv("KIVORA_PASS_API_BASE_ADDRESS", api.address().toUtf8());
        BillingScreen *screen = open();
        QVERIFY(screen);
        QCOMPARE(screen->selectedCategory(), 0);
        QVERIFY(screen->tab(0)->isChecked());
        QTest::mouseClick(screen->tab(3), Qt::LeftButton);
        QCOMPARE(screen->selectedCategory(), 3);
        QVERIFY(screen->tab(3)->isChecked());
        QVERIFY(!screen->tab(0)->isChecked());
        QCOMPARE(screen->chart()->points().size(), 31);
        QCOMPARE(screen->chart()->points().at(1).value, double((1 * 4) % 13));
        QCOMPARE(api.requests.size(), 1);
    }

    // A subscribed account: the "Redirecting" bar, the portal request with the sign-in id and
    // no key, then the answer's address opened through the host's URL launcher (answered here,
    // so no browser starts): no further bar when it opens, the launch failure's bar when the
    // host could not open it, nothing without an address.
    void portalOpensTheAddress_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QStringList>("opened");
        QTest::addColumn<QString>("error"); // the end of the error bar, or empty for none
        const QByteArray portal = R"({"url": "https://billing.example.com/session/7"})";
        QTest::newRow("opened") << portal << true
                                << QStringList{"https://billing.example.com/session/7"}
                                << QString();
        QTest::newRow("not opened")
            << portal << false << QStringList{"https://billing.example.com/session/7"}
            << "Could not launch billing portal URL";
        QTest::newRow("no address") << QByteArray("{}") << true << QStringList() << QString();
    }
    void portalOpensTheAddress()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, opens);
        QFETCH(QStringList, opened);
        QFETCH(QString, error);
        StubPassApi site;
        site.answer = answer;
        qputenv("KIVORA_PASS_SITE_BASE_ADDRESS", site.address().toUtf8());
        QStringList launched;
        KivoraEngineRef engine = _d.desk.channels().controller->engine();
        const engine::MethodChannel launcher(
            engine::BinaryMessenger(KivoraPluginRegistrarGetMessenger(
                KivoraEngineGetPluginRegistrar(engine, "url_launcher"))),
            platform::UrlLauncher::kChannel);
        launcher.setMethodCallHandler(
            [&](const engine::MethodCall &call, engine::MethodResult result) {
                const engine::EncodableValue *url = call.arguments.find("url");
                const std::string *text = url ? url->getIf<std::string>() : nullptr;
                if (call.method == "launch" && text)
                    launched.append(QString::fromStdString(*text));
                result.success(engine::EncodableValue(opens));
            });
        setUser({{"isSubscribed", true}});
        // Also on a failed check: the handler refers to this function's locals.
        const auto restore = qScopeGuard([&] {
            launcher.setMethodCallHandler(nullptr);
            setUser({{"isSubscribed", false}});
        });
        BillingScreen *screen = open();
        QVERIFY(screen);
        screen->openBillingManagement();
        QTRY_VERIFY_WITH_TIMEOUT(!screen->isPortalBusy(), kTimeout);
        QCOMPARE(site.requests.size(), 1);
        QCOMPARE(site.requests.first().path, "/api/payment/manage");
        QCOMPARE(QJsonDocument::fromJson(site.requests.first().body).object().value("userId"),
                 _d.desk.ownerUid());
        QVERIFY(!site.requests.first().headers.contains("x-api-key"));
        QCOMPARE(launched, opened);
        QStringList bars = _d.bars();
        QVERIFY(!bars.isEmpty());
        QCOMPARE(bars.takeFirst(), "Redirecting to Stripe Customer Portal...: You will be "
                                   "redirected to manage your billing and subscription settings.");
        if (error.isEmpty()) {
            QCOMPARE(bars, QStringList());
        } else {
            QCOMPARE(bars.size(), 1);
            QVERIFY2(bars.first().startsWith("Error: Failed to access billing portal. Please try "
                                             "again. Error: ") &&
                         bars.first().endsWith(error),
                     qPrintable(bars.first()));
        }
        QVERIFY(screen->manageButton()->isEnabled());
    }

    // A tab click moves the chart linearly over 150 ms from the old category's values, axis end
    // and colour to the new ones; the chart of a finished load appears at once. The transition's
    // clock is set by hand, so nothing here depends on the machine's speed.
    void chartTransition_data()
    {
        QTest::addColumn<int>("ms");
        QTest::newRow("start") << 0;
        QTest::newRow("a fifth") << 30;
        QTest::newRow("half") << 75;
        QTest::newRow("end") << 150;
    }
    void chartTransition()
    {
        QFETCH(int, ms);
        StubPassApi api;
        api.answer = usageAnswer(31);
        qputenv("KIVORA_PASS_API_BASE_ADDRESS", api.address().toUtf8());
        BillingScreen *screen = open();
        QVERIFY(screen);
        toolkit::LineChart *chart = screen->chart();
        QVERIFY(!chart->isAnimating());
        const toolkit::LineChart::Frame before = chart->frame();
        QTest::mouseClick(screen->tab(3), Qt::LeftButton);
        QVERIFY(chart->isAnimating());
        QCOMPARE(chart->transition()->duration(), 150);
        chart->transition()->setCurrentTime(ms);
        const double t = ms / 150.0;
        QCOMPARE(chart->isAnimating(), ms < 150);
        const toolkit::LineChart::Frame now = chart->frame();
        for (int k : {0, 1, 7, 30}) {
            const double from = before.values.at(k);
            const double to = chart->points().at(k).value;
            QVERIFY2(std::abs(now.values.at(k) - (from + (to - from) * t)) < 1e-9,
                     qPrintable(QStringLiteral("point %1 at %2").arg(k).arg(now.values.at(k))));
        }
        const double yTo = chart->chartLayout()->yMax;
        QVERIFY(std::abs(now.yMax - (before.yMax + (yTo - before.yMax) * t)) < 1e-9);
        const QColor colourTo = screen->categories().at(3).color;
        QVERIFY(std::abs(now.line.redF() -
                         (before.line.redF() + (colourTo.redF() - before.line.redF()) * t)) < 0.01);
        // A reload shows its chart at once.
        screen->refresh();
        QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoading(), kTimeout);
        QVERIFY(!chart->isAnimating());
        QCOMPARE(chart->frame().values.at(1), chart->points().at(1).value);
    }

    void portal()
    {
        StubPassApi site;
        site.status = 500;
        qputenv("KIVORA_PASS_SITE_BASE_ADDRESS", site.address().toUtf8());
        BillingScreen *screen = open();
        QVERIFY(screen);
        screen->openBillingManagement();
        QTRY_COMPARE_WITH_TIMEOUT(
            _d.bars(),
            QStringList{"Subscription Required: Please upgrade to a subscription plan to access "
                        "billing management."},
            kTimeout);
        QVERIFY(!screen->isPortalBusy());
        QVERIFY(site.requests.isEmpty());

        setUser({{"isSubscribed", true}});
        _d.close();
        screen = open();
        screen->openBillingManagement();
        QVERIFY(screen->isPortalBusy());
        QVERIFY(!screen->manageButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!screen->isPortalBusy(), kTimeout);
        setUser({{"isSubscribed", false}});
        QCOMPARE(site.requests.size(), 1);
        QCOMPARE(QJsonDocument::fromJson(site.requests.first().body).object().value("userId"),
                 _d.desk.ownerUid());
        QVERIFY(!site.requests.first().headers.contains("x-api-key"));
        const QStringList bars = _d.bars();
        QCOMPARE(bars.size(), 2);
        QCOMPARE(bars.first(), "Redirecting to Stripe Customer Portal...: You will be redirected "
                               "to manage your billing and subscription settings.");
        QVERIFY2(bars.last().startsWith("Error: Failed to access billing portal. Please try "
                                        "again. Error: ") &&
                     bars.last().endsWith("Failed to create billing portal session"),
                 qPrintable(bars.last()));
        QVERIFY(screen->manageButton()->isEnabled());
    }

    // The chart as painted: each point's column has the line's colour at its height and the
    // fill at 15 % a little below, dots exactly under 15 points, one grid row per interval and
    // the model's label step and axis end; again for the category of a clicked tab. A year of
    // days is drawn column by column, with vertical grid lines thinned out.
    void chartPixels_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("labelStep");
        QTest::addColumn<bool>("dots");
        QTest::newRow("366") << 366 << 73 << false;
        QTest::newRow("31") << 31 << 6 << false;
        QTest::newRow("15") << 15 << 3 << false;
        QTest::newRow("14") << 14 << 3 << true;
        QTest::newRow("7") << 7 << 1 << true;
        QTest::newRow("1") << 1 << 1 << true;
    }
    void chartPixels()
    {
        QFETCH(int, days);
        QFETCH(int, labelStep);
        QFETCH(bool, dots);
        StubPassApi api;
        api.answer = usageAnswer(days, 3);
        qputenv("KIVORA_PASS_API_BASE_ADDRESS", api.address().toUtf8());
        BillingScreen *screen = open();
        QVERIFY(screen);
        for (int tab : {0, 4}) {
            if (tab) {
                QTest::mouseClick(screen->tab(tab), Qt::LeftButton);
                QTRY_VERIFY(!screen->chart()->isAnimating());
            }
            toolkit::LineChart *chart = screen->chart();
            QCOMPARE(screen->chartPage(), chart);
            const toolkit::LineChart::Layout &layout = *chart->chartLayout();
            QCOMPARE(layout.labelStep, labelStep);
            QCOMPARE(layout.dots, dots);
            QCOMPARE(layout.lineWidth, 3.0);
            const QColor line = screen->categories().at(tab).color;
            QCOMPARE(chart->lineColor(), line);
            const QImage image = chart->grab().toImage();
            QCOMPARE(layout.dotRim, QColor(Qt::white));
            // The same chart with red rims shows where dots are painted.
            toolkit::LineChart::Layout probe = layout;
            probe.dotRim = Qt::red;
            const toolkit::LineChart::Layout kept = layout;
            chart->setLayout(probe);
            const QImage rims = chart->grab().toImage();
            chart->setLayout(kept);
            const QColor background = image.pixelColor(2, 2);
            auto near = [](const QColor &a, const QColor &b, int tolerance) {
                return std::abs(a.red() - b.red()) <= tolerance &&
                       std::abs(a.green() - b.green()) <= tolerance &&
                       std::abs(a.blue() - b.blue()) <= tolerance;
            };
            auto blend = [&](const QColor &over, const QColor &under, double alpha) {
                return QColor::fromRgbF(over.redF() * alpha + under.redF() * (1 - alpha),
                                        over.greenF() * alpha + under.greenF() * (1 - alpha),
                                        over.blueF() * alpha + under.blueF() * (1 - alpha));
            };
            const qreal ratio = chart->devicePixelRatioF();
            for (int i = 0; i < days; ++i) {
                const QPointF at = chart->pointPosition(i) * ratio;
                const QColor onLine = image.pixelColor(int(at.x()), int(at.y()));
                QVERIFY2(near(onLine, line, 40),
                         qPrintable(QStringLiteral("point %1 is %2").arg(i).arg(onLine.name())));
                const qreal plotBottom = chart->plotArea().bottom() * ratio;
                if (days > 31 && i > 0 && i + 1 < days) {
                    // Points a few pixels apart: the line stays between its neighbours' heights
                    // (plus its half width), so the fill shows below the lowest of them. The
                    // first and last points sit on the border.
                    qreal lowest = at.y();
                    for (int j : {i - 1, i + 1})
                        if (j >= 0 && j < days)
                            lowest = std::max(lowest, chart->pointPosition(j).y() * ratio);
                    int y = int(lowest + 4 * ratio);
                    // Off the grid lines: one column right of the point, away from any row.
                    for (double value : chart->gridValues()) {
                        const qreal row = (chart->plotArea().bottom() -
                                           chart->plotArea().height() * value / layout.yMax) *
                                          ratio;
                        if (std::abs(y - row) < 2 * ratio)
                            y = int(row + 3 * ratio);
                    }
                    if (y < plotBottom - 2) {
                        const QColor fill = image.pixelColor(int(at.x() + ratio), y);
                        QVERIFY2(near(fill, blend(line, background, 0.15), 6),
                                 qPrintable(QStringLiteral("fill below %1 is %2 over %3")
                                                .arg(i)
                                                .arg(fill.name(), background.name())));
                    }
                } else if (days > 1 && days <= 31 && plotBottom - at.y() > 14) {
                    // Toward the higher neighbour, so the curve stays above the probe.
                    const QList<DailyPoint> points = screen->usage(tab);
                    const qint64 left = i > 0 ? points.at(i - 1).value : -1;
                    const qint64 right = i + 1 < days ? points.at(i + 1).value : -1;
                    const int x = int(at.x() + (right >= left ? 4 : -4) * ratio);
                    const QColor fill = image.pixelColor(x, int(at.y() + 9 * ratio));
                    QVERIFY2(near(fill, blend(line, background, 0.15), 6),
                             qPrintable(QStringLiteral("fill below %1 is %2 over %3")
                                            .arg(i)
                                            .arg(fill.name(), background.name())));
                }
                int red = 0;
                for (int dx = -5; dx <= 5; ++dx)
                    for (int dy = -5; dy <= 5; ++dy) {
                        const QColor c = rims.pixelColor(int(at.x()) + dx, int(at.y()) + dy);
                        red += c.red() > 180 && c.green() < 120 && c.blue() < 120;
                    }
                QVERIFY2((red > 0) == dots,
                         qPrintable(QStringLiteral("%1 red pixels at %2").arg(red).arg(i)));
            }
            // One grid row every 5 units from 0 to the axis end.
            QCOMPARE(chart->gridValues().size(), int(layout.yMax / 5) + 1);
            const int every = layout.xInterval(chart->plotArea().width());
            QCOMPARE(every > 1, days > 31);
            QCOMPARE(chart->verticalGridPositions().size(), (days + every - 1) / every);
            if (days == 366 && tab == 0)
                _d.screenshot(QStringLiteral("billing-year-en"));
            if (days == 1)
                QCOMPARE(chart->pointPosition(0).x(), chart->plotArea().center().x());
        }
    }

    // A load still running when the page closes shows nothing and changes nothing.
    void closedScreen()
    {
        StubPassApi api;
        qputenv("KIVORA_PASS_API_BASE_ADDRESS", api.address().toUtf8());
        BillingScreen *screen = open();
        QVERIFY(screen);
        api.delays = {0, 800};
        api.status = 500;
        screen->refresh();
        QTRY_COMPARE_WITH_TIMEOUT(api.requests.size(), 2, kTimeout);
        _d.router->go(QStringLiteral("/elsewhere"));
        QTest::qWait(1200);
        QVERIFY(_d.bars().isEmpty());
    }

    // A load asked for after the page closed, in the turn before its deletion, sends nothing and
    // does not show the progress ring.
    void loadAfterClose()
    {
        StubPassApi api;
        qputenv("KIVORA_PASS_API_BASE_ADDRESS", api.address().toUtf8());
        BillingScreen *screen = open();
        QVERIFY(screen);
        QCOMPARE(api.requests.size(), 1);
        QPointer<BillingScreen> alive(screen);
        QWidget *page = screen->chartPage();
        _d.router->go(QStringLiteral("/elsewhere"));
        QVERIFY(alive); // deleted on a later turn
        screen->refresh();
        QVERIFY(!screen->isLoading());
        QCOMPARE(screen->chartPage(), page);
        QTRY_VERIFY(!alive);
        QTest::qWait(200);
        QCOMPARE(api.requests.size(), 1);
    }

    // The chart's texts in both languages: bottom labels every k-th point and the tooltip's
    // date, line break and units; hovering a point shows it.
    void chartTexts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("en") << "en"
                            << "1 Dec"
                            << "Dec 1, 2025\n7 units";
        QTest::newRow("hr") << "hr"
                            << "1 pro"
                            << "1. pro 2025.\n7 jedinica";
    }
    void chartTexts()
    {
        QFETCH(QString, language);
        QFETCH(QString, label);
        QFETCH(QString, tooltip);
        StubPassApi api;
        // Answered out of order: charted by date.
        api.answer = R"([[{"start_time": 1764720000, "aggregated_value": 2},
                          {"start_time": 1764547200, "aggregated_value": 7},
                          {"start_time": 1764633600, "aggregated_value": 4}]])";
        qputenv("KIVORA_PASS_API_BASE_ADDRESS", api.address().toUtf8());
        BillingScreen *screen = open(language);
        QVERIFY(screen);
        toolkit::LineChart *chart = screen->chart();
        QCOMPARE(chart->points().size(), 3);
        QCOMPARE(chart->points().at(0).value, 7.0);
        QCOMPARE(chart->points().at(2).value, 2.0);
        QCOMPARE(chart->chartLayout()->yMax, 17.0);
        QCOMPARE(chart->points().at(0).label, label);
        QCOMPARE(chart->chartLayout()->tooltip(0), tooltip);
        QTest::mouseMove(chart, chart->pointPosition(2).toPoint());
        QTRY_COMPARE(chart->hoveredIndex(), 2);
        QTest::mouseMove(chart, chart->pointPosition(0).toPoint());
        QTRY_COMPARE(chart->hoveredIndex(), 0);
        _d.screenshot("billing-tooltip-" + language);
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::newRow("en") << "en"
                            << "Long-term passes";
        QTest::newRow("hr") << "hr"
                            << "Dugoročne propusnice";
    }
    void screenshots()
    {
        QFETCH(QString, language);
        QFETCH(QString, title);
        StubPassApi api;
        api.answer = usageAnswer(31);
        qputenv("KIVORA_PASS_API_BASE_ADDRESS", api.address().toUtf8());
        setUser({{"passCount", 44}});
        BillingScreen *screen = open(language);
        QVERIFY(screen);
        QCOMPARE(screen->tab(0)->label(), title);
        QCOMPARE(screen->chartPage(), screen->chart());
        _d.screenshot("billing-" + language);
        QTest::mouseClick(screen->tab(4), Qt::LeftButton);
        QTest::qWait(300); // the tab's fade
        _d.screenshot("billing-whatsapp-" + language);
        api.answer = "[]";
        screen->refresh();
        QTRY_COMPARE_WITH_TIMEOUT(screen->chartPage(), screen->noDataLabel(), kTimeout);
        _d.screenshot("billing-empty-" + language);
        setUser({{"passCount", 0}});
    }
};

int runBillingScreenWidgetTests(int argc, char **argv)
{
    TestBillingScreenWidget test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_billing_screen_widget.moc"
