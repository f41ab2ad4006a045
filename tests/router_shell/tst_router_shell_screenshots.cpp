// Screenshots of the sign-in screen and the main shell in both themes and both languages, under
// a real X server, written to KIVORA_SCREENSHOT_DIR for review (not compared).

#include "router_shell_fixture.h"

#include "l10n/app_locale.h"
#include "platform/preferences_store.h"
#include "screens/login/login_screen.h"
#include "screens/login/sign_in_form.h"
#include "shell/main_shell.h"
#include "toolkit/button.h"
#include "toolkit/navigation_pane.h"
#include "toolkit/text_box.h"
#include "toolkit/theme.h"

#include <QDir>
#include <QImage>
#include <QTest>

using test_support::awaitTask;

class TestRouterShellScreenshots : public QObject
{
    Q_OBJECT

    RouterShellFixture _f;
    QDir _out;

    MainShell *shell() const
    {
        for (QWidget *w = _f.router->currentPage(); w; w = w->parentWidget()) {
            if (auto *s = qobject_cast<MainShell *>(w))
                return s;
        }
        return nullptr;
    }

    // One picture per theme and language; each is checked to be a drawn window.
    void captureAll(const QString &scene)
    {
        for (const char *language : {"en", "hr"}) {
            for (const auto &[theme, mode] : {std::pair{"light", toolkit::ThemeMode::Light},
                                              std::pair{"dark", toolkit::ThemeMode::Dark}}) {
                _f.localization.setLocale(AppLocale(QString::fromLatin1(language)));
                toolkit::Theme::instance().setMode(mode);
                QTest::qWait(200);
                const QImage image = _f.root->grab().toImage();
                QVERIFY(!image.isNull());
                QCOMPARE(image.size(), QSize(1280, 800));
                const QString name = QStringLiteral("%1-%2-%3.png").arg(scene, theme, language);
                QVERIFY2(image.save(_out.filePath(name)), qPrintable(name));
            }
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString dir = qEnvironmentVariable("KIVORA_SCREENSHOT_DIR");
        QVERIFY(!dir.isEmpty());
        QVERIFY(QDir().mkpath(dir));
        _out = QDir(dir);
        QVERIFY(_f.start());
        _f.startApp();
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<LoginScreen *>(_f.router->currentPage()), 20000);
        QVERIFY(QTest::qWaitForWindowExposed(_f.root.get()));
    }

    void cleanupTestCase() { _f.stopApp(); }

    void loginScreen()
    {
        auto *login = qobject_cast<LoginScreen *>(_f.router->currentPage());
        QVERIFY(login);
        login->signInForm()->emailBox()->setText(QStringLiteral("desk@example.com"));
        captureAll(QStringLiteral("login"));
    }

    void mainShell()
    {
        awaitTask(platform::PreferencesStore::instance().setBool(
            QStringLiteral("hasSelectedDefaultTemplate"), true));
        auto *login = qobject_cast<LoginScreen *>(_f.router->currentPage());
        QVERIFY(login);
        login->signInForm()->emailBox()->setText(QString::fromLatin1(BackendFixture::kEmail));
        login->signInForm()->passwordBox()->setText(QString::fromLatin1(BackendFixture::kPassword));
        QTest::mouseClick(login->signInForm()->submitButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(shell() && shell()->currentView() == MainShell::View::Main, 20000);
        shell()->navigationPane()->setFooterExpanded(true);
        captureAll(QStringLiteral("shell"));
    }
};

QTEST_MAIN(TestRouterShellScreenshots)
#include "tst_router_shell_screenshots.moc"
