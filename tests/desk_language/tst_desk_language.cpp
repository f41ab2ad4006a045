// The desk started the way a user starts it, in the language of its "locale" preference from the
// first frame: the real start-up (runMain) in the host's real window with its plug-ins, against
// kivora-devserver with its demo business, signed in through the sign-in form as the demo owner.
// Every route of the shell is opened, and every dialog a route opens, in light and dark; on each
// the texts a user reads are checked (ShownTextCheck): nothing the catalogue translates left in
// the other language, no date in the other language's form, no label cut short.
//
// The language is the run's: KIVORA_TEST_LANGUAGE ("hr" or "en"); CTest runs both. Screenshots
// of every scene go to KIVORA_SCREENSHOT_DIR when it is set.

#include "devserver_harness.h"
#include "host_window_fixture.h"
#include "l10n/app_localizations.h"
#include "main/kivora.h"
#include "main/main.h"
#include "platform/app_context.h"
#include "platform/preferences_store.h"
#include "router/app_router.h"
#include "screens/login/login_screen.h"
#include "screens/login/sign_in_form.h"
#include "shown_text_check.h"
#include "tests/backend/await_task.h"
#include "theme.h"
#include "toolkit/button.h"
#include "toolkit/content_dialog.h"
#include "toolkit/navigation_pane.h"
#include "toolkit/progress_ring.h"
#include "toolkit/router.h"
#include "toolkit/text_box.h"
#include "widgets/custom_date_range_dialog.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

using test_support::awaitTask;

namespace {

constexpr int kTimeout = 30000;

QString text(const Json &value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// The buttons of a page that open a dialog, by their English texts or tooltips. Pressed one at a
// time; the dialog is then closed without an answer.
const char *const kDialogOpeners[] = {
    "Add Member",          "Edit Member",          "Delete",
    "Create Pass",         "Renew Pass",           "Freeze Pass",
    "Unfreeze Pass",       "Invalidate Pass",      "Activate Pass",
    "Add Location",        "Edit Location",        "Delete Location",
    "Add Membership Plan", "Edit Membership Plan", "Delete Membership Plan",
    "Create Template",
};

} // namespace

class TestDeskLanguage : public QObject
{
    Q_OBJECT

    QString _language = qEnvironmentVariable("KIVORA_TEST_LANGUAGE", QStringLiteral("hr"));
    QTemporaryDir _home;
    DevServerProcess _server{QStringList{QStringLiteral("--seed-demo")}};
    HostWindowFixture _host;
    Json _account;
    ShownTextCheck _check{QStringLiteral(KIVORA_HR_TS), _language};
    QDir _shots;
    bool _takeShots = false;
    QStringList _faults;
    QPointer<Kivora> _root;

    QWidget *window() const { return _host.topLevel(); }
    toolkit::Router *router() const { return appRouter(); }

    // Until nothing on the window is loading any more (or a few seconds passed).
    void settle()
    {
        QTest::qWait(300);
        (void)QTest::qWaitFor(
            [this] {
                const auto rings = window()->findChildren<toolkit::ProgressRing *>();
                return std::none_of(rings.begin(), rings.end(),
                                    [](const QWidget *r) { return r->isVisible(); });
            },
            5000);
        QTest::qWait(200);
    }

    // Checks the window in both themes (painting it, so that painted controls note what they
    // cut) and keeps a screenshot of each.
    void look(const QString &scene, const QStringList &alsoEnglish = {})
    {
        for (const auto &[theme, mode] : {std::pair{"light", toolkit::ThemeMode::Light},
                                          std::pair{"dark", toolkit::ThemeMode::Dark}}) {
            AppTheme::instance().setMode(mode);
            QTest::qWait(100);
            const QImage image = window()->grab().toImage();
            if (_takeShots)
                image.save(
                    _shots.filePath(QStringLiteral("%1-%2-%3.png").arg(scene, _language, theme)));
            _faults << _check.faults(window(), scene + QLatin1Char('-') + theme, alsoEnglish);
        }
        AppTheme::instance().setMode(toolkit::ThemeMode::Light);
        _faults.removeDuplicates();
    }

    // The member of the demo pass of `kase` ("valid", "employee", ...), from the store.
    QString memberOfPass(const char *kase)
    {
        StoreClient store(_server.baseUrl(), _account["projectId"], _account["webApiKey"]);
        if (store.signIn(_account["owner"]["email"], _account["owner"]["password"], false).status !=
            200)
            return {};
        for (const Json &pass : _account["passes"]) {
            if (text(pass["case"]) != QLatin1String(kase))
                continue;
            const HttpReply reply = store.get("passes/" + pass["id"].get<std::string>());
            return text(reply.json["fields"]["memberId"]["stringValue"]);
        }
        return {};
    }

    static QString shownAs(const char *english) { return AppLocalizations::tr(english); }

    QList<QAbstractButton *> openers(QWidget *page) const
    {
        QList<QAbstractButton *> found;
        for (const char *english : kDialogOpeners) {
            const QString shown = shownAs(english);
            const auto buttons = page->findChildren<QAbstractButton *>();
            for (QAbstractButton *button : buttons) {
                if (button->isVisible() && button->isEnabled() &&
                    (button->text() == shown || button->toolTip() == shown ||
                     button->accessibleName() == shown)) {
                    found << button;
                    break;
                }
            }
        }
        return found;
    }

    // A plan dialog: the chosen type's tab is bold from the start, and the validation messages
    // of an empty form find room without a scroll bar.
    void checkPlanDialog(toolkit::ContentDialog *dialog, const QString &name)
    {
        auto *save = dialog->findChild<QAbstractButton *>(QStringLiteral("savePlanButton"));
        if (!save)
            return;
        for (auto *tab : dialog->findChildren<toolkit::Button *>()) {
            if (tab->objectName().startsWith(QLatin1String("typeTab_")) &&
                tab->buttonStyle() == toolkit::ButtonStyle::Accent && !tab->isTextBold())
                _faults << name + QStringLiteral(": the chosen tab is not bold");
        }
        auto *nameBox = dialog->findChild<toolkit::TextBox *>(QStringLiteral("planNameField"));
        if (nameBox)
            nameBox->setText(QString());
        save->click();
        settle();
        look(name + QStringLiteral("-validation"));
    }

    // Presses each dialog opener of the current page, looks at the dialog and closes it.
    void openDialogsOf(const QString &scene)
    {
        QWidget *page = router()->currentPage();
        QVERIFY(page);
        const QString path = router()->location();
        for (QAbstractButton *button : openers(page)) {
            const QString label = button->text().isEmpty() ? button->toolTip() : button->text();
            button->click();
            if (!QTest::qWaitFor([this] { return toolkit::ContentDialog::topDialog(window()); },
                                 5000)) {
                qWarning().noquote() << scene << ": no dialog from" << label;
                continue;
            }
            settle();
            toolkit::ContentDialog *dialog = toolkit::ContentDialog::topDialog(window());
            const QString name =
                scene + QStringLiteral("-dialog-") + label.simplified().replace(' ', '_');
            look(name);
            checkPlanDialog(dialog, name);
            dialog->reject();
            QTRY_VERIFY(!toolkit::ContentDialog::topDialog(window()));
            if (router()->location() != path) {
                router()->go(path);
                settle();
            }
        }
    }

    // Every fault of the step, one line each, then the step fails when there was one.
    void report()
    {
        for (const QString &fault : std::as_const(_faults))
            qWarning().noquote() << fault;
        QVERIFY2(_faults.isEmpty(), qPrintable(QStringLiteral("%1 faults").arg(_faults.size())));
    }

    void visit(const QString &path, const QString &scene)
    {
        router()->go(path);
        QTRY_COMPARE_WITH_TIMEOUT(router()->location(), path, kTimeout);
        settle();
        look(scene);
        openDialogsOf(scene);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_check.loaded());
        // Shown in English in both languages by design.
        _check.allowEnglish({QStringLiteral("Continue"), QStringLiteral("Retry"),
                             QStringLiteral("OK"), QStringLiteral("Template Selected")});
        // The demo business's own data: a template's field label, a plan's name.
        _check.allowEnglish({QStringLiteral("Phone"), QStringLiteral("Employee")});
        const QString shots = qEnvironmentVariable("KIVORA_SCREENSHOT_DIR");
        if (!shots.isEmpty()) {
            QVERIFY(QDir().mkpath(shots));
            _shots = QDir(shots);
            _takeShots = true;
        }
        QVERIFY(_server.start());
        QFile file(_server.dataDir() + QStringLiteral("/demo-account.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        _account = Json::parse(file.readAll().toStdString(), nullptr, false);
        QVERIFY(_account.is_object());

        // The language is chosen before the program starts, as a user's earlier run left it.
        const QString preferences = _home.filePath(QStringLiteral("preferences.json"));
        platform::PreferencesStore store(preferences);
        QVERIFY(awaitTask(store.setString(QStringLiteral("locale"), _language)));
        QVERIFY(awaitTask(store.setBool(QStringLiteral("showNotifications"), false)));

        const QString base = _server.baseUrl();
        const QByteArray host = QStringLiteral("127.0.0.1:%1").arg(_server.port()).toUtf8();
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("XDG_DATA_HOME", _home.filePath(QStringLiteral("data")).toUtf8());
        qputenv("KIVORA_PREFERENCES_FILE", preferences.toUtf8());
        qputenv("KIVORA_PASS_API_BASE_ADDRESS", base.toUtf8());
        qputenv("KIVORA_PASS_SITE_BASE_ADDRESS", base.toUtf8());
        qputenv("KIVORA_SEARCH_HOST", base.toUtf8());
        qputenv("FIRESTORE_EMULATOR_HOST", host);
        qputenv("FIREBASE_AUTH_EMULATOR_HOST", host);
        qputenv("KIVORA_BACKEND_PROJECT_ID", text(_account["projectId"]).toUtf8());
        qputenv("KIVORA_BACKEND_API_KEY", text(_account["webApiKey"]).toUtf8());
        qputenv("KIVORA_SEARCH_API_KEY", text(_account["webApiKey"]).toUtf8());

        QVERIFY(_host.open());
        platform::AppContext::initialize(HostWindowFixture::appState()->context);
        awaitTask(runMain());
        _root = _host.view->findChild<Kivora *>();
        QVERIFY(_root);
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<LoginScreen *>(router()->currentPage()), kTimeout);
        QTRY_COMPARE(window()->minimumSize(), QSize(1024, 768));
        window()->resize(1280, 800);
        settle();
    }

    // The sign-in screen, with a failed sign-in's error under the form first.
    void signIn()
    {
        auto *login = qobject_cast<LoginScreen *>(router()->currentPage());
        QVERIFY(login);
        _faults.clear();
        look(QStringLiteral("sign-in"));
        SignInForm *form = login->signInForm();
        form->emailBox()->setText(text(_account["owner"]["email"]));
        form->passwordBox()->setText(QStringLiteral("not-the-password"));
        form->submitButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!form->errorText().isEmpty(), kTimeout);
        settle();
        look(QStringLiteral("sign-in-error"));

        form->passwordBox()->setText(text(_account["owner"]["password"]));
        form->submitButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(router()->location() == QLatin1String("/template-picker") ||
                                     router()->location() == QLatin1String("/members"),
                                 kTimeout);
        settle();
        if (router()->location() == QLatin1String("/template-picker"))
            // The first-run picker's own texts are English in both languages.
            look(QStringLiteral("template-picker"),
                 {QStringLiteral("Create Template"), QStringLiteral("No Templates Found")});
        report();
    }

    // The account footer open, so that its entries are on every screen that follows.
    void footerOpen()
    {
        router()->go(QStringLiteral("/members"));
        QTRY_VERIFY_WITH_TIMEOUT(window()->findChild<toolkit::NavigationPane *>(), kTimeout);
        window()->findChild<toolkit::NavigationPane *>()->setFooterExpanded(true);
        settle();
    }

    void everyRoute_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("members") << "/members";
        QTest::newRow("templates") << "/templates";
        QTest::newRow("settings") << "/settings";
        QTest::newRow("message-preferences") << "/settings/message-preferences";
        QTest::newRow("campaigns") << "/campaigns";
        QTest::newRow("billing") << "/user/billing";
        QTest::newRow("employees") << "/employees";
        QTest::newRow("membership-plans") << "/membership-plans";
        QTest::newRow("entry-logs") << "/entry-logs";
        QTest::newRow("locations") << "/locations";
    }
    void everyRoute()
    {
        QFETCH(QString, path);
        _faults.clear();
        visit(path, QString::fromLatin1(QTest::currentDataTag()));
        report();
    }

    // A member of the demo business with passes, and an employee: their pages and dialogs.
    void detailPages_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("member-details") << "/members/" + memberOfPass("valid");
        QTest::newRow("employee-details") << "/employees/" + memberOfPass("employee");
    }
    void detailPages()
    {
        QFETCH(QString, path);
        QVERIFY(!path.endsWith(QLatin1Char('/')));
        _faults.clear();
        visit(path, QString::fromLatin1(QTest::currentDataTag()));
        report();
    }

    // The reporting period's custom range, as the entry logs page asks for it.
    void customRangeDialog()
    {
        router()->go(QStringLiteral("/entry-logs"));
        settle();
        _faults.clear();
        auto asking = CustomDateRangeDialog::ask(router()->currentPage(),
                                                 QDateTime(QDate(2026, 12, 1), QTime(0, 0)),
                                                 QDateTime(QDate(2026, 12, 16), QTime(0, 0)));
        QTRY_VERIFY(toolkit::ContentDialog::topDialog(window()));
        settle();
        look(QStringLiteral("custom-range"));
        toolkit::ContentDialog::topDialog(window())->reject();
        awaitTask(std::move(asking));
        report();
    }
};

QTEST_MAIN(TestDeskLanguage)
#include "tst_desk_language.moc"
