// Screenshots of the sign-in screen and the main shell in both themes and both languages, under
// a real X server, written to KIVORA_SCREENSHOT_DIR for review (not compared).

#include "router_shell_fixture.h"

#include "l10n/app_locale.h"
#include "platform/preferences_store.h"
#include "screens/login/login_screen.h"
#include "screens/login/sign_in_form.h"
#include "providers/templates_provider.h"
#include "screens/templates/template_grid.h"
#include "screens/templates/template_picker_screen.h"
#include "screens/templates/template_screen.h"
#include "screens/templates/templates_screen.h"
#include "shell/main_shell.h"
#include "toolkit/button.h"
#include "toolkit/navigation_pane.h"
#include "toolkit/text_box.h"
#include "toolkit/theme.h"

#include <QDir>
#include <QImage>
#include <QTest>

using test_support::awaitTask;

// Drives the running application through sign-in, the default-template picker, the main shell, the
// templates page and one template's dashboard, and saves a PNG of the window at each stop. The
// slots run in declaration order and share one fixture and one running app, so each slot starts on
// the page the previous one left. initTestCase waits for the login screen, templatePicker signs in
// and continues to /members, mainShell waits for the shell's main view, and the last two slots
// navigate with the router. captureAll is the single capture path, and each call writes four files
// named scene-theme-language.png.
class TestRouterShellScreenshots : public QObject
{
    Q_OBJECT

    RouterShellFixture _f;
    // Set once in initTestCase from the environment; captureAll joins each file name onto it.
    QDir _out;

    // Can be null until the shell is mounted, which is why mainShell tests it inside its QTRY
    // condition before using it.
    MainShell *shell() const { return _f.shell(); }

    // One picture per theme and language; each is checked to be a drawn window.
    void captureAll(const QString &scene)
    {
        // Language is the outer loop, so scene "login" is written as login-light-en,
        // login-dark-en, login-light-hr, login-dark-hr; the last locale and theme set (hr, dark)
        // stay in force for the following slots.
        for (const char *language : {"en", "hr"}) {
            for (const auto &[theme, mode] : {std::pair{"light", toolkit::ThemeMode::Light},
                                              std::pair{"dark", toolkit::ThemeMode::Dark}}) {
                _f.localization.setLocale(AppLocale(QString::fromLatin1(language)));
                toolkit::Theme::instance().setMode(mode);
                // The fixed wait lets widgets repaint after the locale and theme change; grabbing
                // at once could show the previous look.
                QTest::qWait(200);
                const QImage image = _f.root->grab().toImage();
                QVERIFY(!image.isNull());
                // Every picture is tied to a 1280x800 window, so a root of any other size fails
                // the slot instead of saving a differently sized image.
                QCOMPARE(image.size(), QSize(1280, 800));
                const QString name = QStringLiteral("%1-%2-%3.png").arg(scene, theme, language);
                // The file name is the failure message, so an unwritable directory names the
                // picture that was lost.
                QVERIFY2(image.save(_out.filePath(name)), qPrintable(name));
            }
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString dir = qEnvironmentVariable("KIVORA_SCREENSHOT_DIR");
        // An unset variable fails the whole run at once, before the app is started.
        QVERIFY(!dir.isEmpty());
        QVERIFY(QDir().mkpath(dir));
        _out = QDir(dir);
        QVERIFY(_f.start());
        // The four seeded templates give the picker grid a short name, a long name that wraps, a
        // nameless one with an empty-object layout, and one more.
        QVERIFY(_f.putTemplate("t1", "Gym membership", "", "2026-03-04T10:00:00Z"));
        QVERIFY(_f.putTemplate("t2", "Summer camp for children, mornings and afternoons", "",
                               "2026-03-03T10:00:00Z"));
        QVERIFY(_f.putTemplate("t3", "", "{}", "2026-03-02T10:00:00Z"));
        QVERIFY(_f.putTemplate("t4", "Yoga ten visits", "", "2026-03-01T10:00:00Z"));
        // Templates are stored before the application starts, so they are already in the store
        // when it runs.
        _f.startApp();
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<LoginScreen *>(_f.router->currentPage()), 20000);
        QVERIFY(QTest::qWaitForWindowExposed(_f.root.get()));
    }

    void cleanupTestCase() { _f.stopApp(); }

    void loginScreen()
    {
        auto *login = qobject_cast<LoginScreen *>(_f.router->currentPage());
        QVERIFY(login);
        // Only the email is typed and nothing is submitted, so the app stays on the login page
        // that templatePicker expects.
        login->signInForm()->emailBox()->setText(QStringLiteral("desk@example.com"));
        captureAll(QStringLiteral("login"));
    }

    void templatePicker()
    {
        auto *login = qobject_cast<LoginScreen *>(_f.router->currentPage());
        QVERIFY(login);
        login->signInForm()->emailBox()->setText(QString::fromLatin1(BackendFixture::kEmail));
        login->signInForm()->passwordBox()->setText(QString::fromLatin1(BackendFixture::kPassword));
        // The test expects this sign-in to land on the picker rather than on the shell.
        QTest::mouseClick(login->signInForm()->submitButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<TemplatePickerScreen *>(_f.router->currentPage()),
                                 20000);
        auto *picker = qobject_cast<TemplatePickerScreen *>(_f.router->currentPage());
        // The failure message prints the numeric content state and the provider's error, which
        // tells a stuck load from a failed one.
        QTRY_VERIFY2_WITH_TIMEOUT(
            picker->content() == TemplatePickerScreen::Content::Grid,
            qPrintable(QStringLiteral("%1 %2").arg(int(picker->content())).arg(
                _f.providers->templates()->error().value_or(QStringLiteral("no error")))),
            20000);
        // Selecting the second card makes the capture show a selection.
        QTest::mouseClick(picker->grid()->cards().at(1), Qt::LeftButton);
        captureAll(QStringLiteral("template-picker"));
        // Continue leads to /members, which mainShell relies on to find the shell.
        QTest::mouseClick(picker->continueButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(_f.router->location(), QStringLiteral("/members"), 20000);
    }

    void mainShell()
    {
        QTRY_VERIFY_WITH_TIMEOUT(shell() && shell()->currentView() == MainShell::View::Main, 20000);
        // Expanded only for the capture and collapsed afterwards, so later scenes show the pane in
        // its usual state.
        shell()->navigationPane()->setFooterExpanded(true);
        captureAll(QStringLiteral("shell"));
        shell()->navigationPane()->setFooterExpanded(false);
    }

    void templatesScreen()
    {
        // The page is read right after go without waiting, so the router has to switch its current
        // page synchronously.
        _f.router->go(QStringLiteral("/templates"));
        auto *screen = qobject_cast<TemplatesScreen *>(_f.router->currentPage());
        QVERIFY(screen);
        QTRY_COMPARE_WITH_TIMEOUT(screen->content(), TemplatesScreen::Content::Grid, 20000);
        captureAll(QStringLiteral("templates"));
    }

    void templateDashboard()
    {
        const QVariantMap entry{{"id", "t1"}, {"name", "Gym membership"}};
        // The dashboard gets a hand-made template map and an empty layout map, so no header image
        // address is given.
        _f.router->push(QStringLiteral("/templates/t1"),
                        QVariantMap{{"template", entry}, {"passTemplate", QVariantMap{}}});
        QVERIFY(qobject_cast<TemplateScreen *>(_f.router->currentPage()));
        captureAll(QStringLiteral("template-dashboard"));
    }
};

QTEST_MAIN(TestRouterShellScreenshots)
#include "tst_router_shell_screenshots.moc"
