// The router, the main shell and the sign-in screen against the local backend: the sign-in
// redirect, where a sign-in leads with and without a default template, a restart with the
// session kept, the pane's selection, the shell's loading and error views, the logout, the
// template page's navigation extra and the sign-in form's failures.

#include "router_shell_fixture.h"

#include "helper/card_dispatch.h"
#include "providers/templates_provider.h"
#include "wallet/test_key.h"
#include "wallet/virtual_apple_wallet.h"

#include "l10n/app_locale.h"
#include "platform/preferences_store.h"
#include "plugins/url_launcher/url_launcher_plugin.h"
#include "providers/reader_provider.h"
#include "screens/login/login_screen.h"
#include "screens/login/sign_in_form.h"
#include "shell/main_shell.h"
#include "shell/window_buttons.h"
#include "tests/support/fake_url_opener.h"
#include "toolkit/button.h"
#include "toolkit/content_dialog.h"
#include "toolkit/info_bar.h"
#include "toolkit/info_bar_host.h"
#include "toolkit/navigation_pane.h"
#include "toolkit/text_box.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

using test_support::awaitTask;

namespace {

// Upper bound in milliseconds for every QTRY wait below. Each round trip to the devserver, a
// sign-in or a user-data load, must finish within 20 seconds or the check fails.
constexpr int kTimeout = 20000;

// Gives the current page's objectName, or an empty string when there is no router or no page.
// Tests compare it with screen names such as "BillingScreen".
QString pageName(toolkit::Router *router)
{
    QWidget *page = router ? router->currentPage() : nullptr;
    return page ? page->objectName() : QString();
}

} // namespace

// QtTest runs the private slots in the order they are declared, and all of them share one fixture
// and one running application. Each backend test therefore starts from the sign-in state and
// location the one before it left, so cases cannot be reordered or run alone without changing what
// they check.
class TestRouterShell : public QObject
{
    Q_OBJECT

    RouterShellFixture _f;

    // Null whenever the current page is not inside a MainShell, for example on the login screen or
    // on the page for an unknown location.
    MainShell *shell() const { return _f.shell(); }

    // The window's caption on the screen shown: the title's drag area that moves the window and
    // the caption buttons (the system title bar is hidden, so there are no others).
    bool captionShown() const
    {
        // Both parts must be visible: at least one WindowButtons and at least one widget named
        // "titleDragArea" anywhere under the router's view. findChildren searches recursively, so
        // it does not matter how deeply the screen nests them.
        QWidget *view = _f.router ? _f.router->view() : nullptr;
        if (!view)
            return false;
        bool buttons = false, dragArea = false;
        for (const WindowButtons *b : view->findChildren<WindowButtons *>())
            buttons = buttons || b->isVisible();
        for (const QWidget *d : view->findChildren<QWidget *>(QStringLiteral("titleDragArea")))
            dragArea = dragArea || d->isVisible();
        return buttons && dragArea;
    }

    // qobject_cast gives null when the current page is some other screen, so this works directly
    // as a QTRY condition while a redirect to /login is still pending.
    LoginScreen *login() const
    {
        return _f.router ? qobject_cast<LoginScreen *>(_f.router->currentPage()) : nullptr;
    }

    // Writes the "hasSelectedDefaultTemplate" preference and waits for the write to finish. The
    // sign-in tests set it first and then check whether sign-in leads to the template picker or to
    // the members.
    void setDefaultTemplateChosen(bool chosen)
    {
        awaitTask(platform::PreferencesStore::instance().setBool(
            QStringLiteral("hasSelectedDefaultTemplate"), chosen));
    }

    // Switches the catalogue through the fixture's localisation scope. Flushing posted events
    // makes the new texts visible to checks that follow at once, although several checks still use
    // QTRY.
    void setLanguage(const char *code)
    {
        _f.localization.setLocale(AppLocale(QString::fromLatin1(code)));
        // Qt tells the widgets of a new catalogue through a posted event.
        QCoreApplication::sendPostedEvents();
    }

    // Types the credentials into the form and submits it.
    void signInThroughForm(const QString &email, const QString &password)
    {
        // After a sign-out the router reaches /login asynchronously, so this waits for the login
        // screen before it touches the form.
        QTRY_VERIFY_WITH_TIMEOUT(login(), kTimeout);
        SignInForm *form = login()->signInForm();
        form->emailBox()->setText(email);
        form->passwordBox()->setText(password);
        // Clicking submit, rather than calling Auth directly, sends the credentials through the
        // form's own validation and error handling.
        QTest::mouseClick(form->submitButton(), Qt::LeftButton);
    }

    void signInAsOwner()
    {
        // The owner's credentials are the ones BackendFixture signed up. Where sign-in then leads
        // is checked by the caller.
        signInThroughForm(QString::fromLatin1(BackendFixture::kEmail),
                          QString::fromLatin1(BackendFixture::kPassword));
        // Only Auth's current user is awaited here. The router's redirect can still be under way
        // when this returns.
        QTRY_VERIFY_WITH_TIMEOUT(_f.signedIn(), kTimeout);
    }

    void waitForMainView()
    {
        // Main is the view shown once the user data has loaded. Waiting for it avoids running into
        // the Loading or Error views the shell shows before that.
        QTRY_VERIFY_WITH_TIMEOUT(shell() && shell()->currentView() == MainShell::View::Main,
                                 kTimeout);
    }

    void signOut()
    {
        // Auth is signed out only when a user is present, so this also works after the logout test
        // has already ended the session. Either way it waits until the router is back at /login.
        if (_f.signedIn())
            awaitTask(platform::Auth::instance()->signOut());
        QTRY_COMPARE_WITH_TIMEOUT(_f.router->location(), QStringLiteral("/login"), kTimeout);
    }

private Q_SLOTS:
    // If the backend, the sign-in or the channels fail to start, QVERIFY ends the whole run.
    // startApp then builds the first run of the application, which has no session.
    void initTestCase()
    {
        QVERIFY(_f.start());
        _f.startApp();
    }

    // stopApp destroys the root window before the providers it may still use.
    void cleanupTestCase() { _f.stopApp(); }

    // Some tests switch to Croatian, so every test starts in English again.
    void init() { setLanguage("en"); }

    // Pure rules first: the tables of the redirect, the selection and the initials.
    void redirectRules_data()
    {
        // A pure table for AppRouter::redirectFor. An empty target means "no redirect", because an
        // empty optional is compared as an empty QString.
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("hasDefault");
        QTest::addColumn<QString>("target");
        QTest::newRow("signed out at /") << "/" << false << false << "/login";
        QTest::newRow("signed out on a screen") << "/members/7?tab=x" << false << true << "/login";
        // /login is the only location a signed-out user is left on. Every other location, query
        // string included, is sent to /login.
        QTest::newRow("signed out at /login") << "/login" << false << false << QString();
        QTest::newRow("signed in at /login stays") << "/login" << true << true << QString();
        QTest::newRow("picker with default") << "/template-picker" << true << true << "/members";
        QTest::newRow("picker without default") << "/template-picker" << true << false << QString();
        // The picker rule needs an exact match, so a query string makes the location something
        // other than the picker, and nothing happens.
        QTest::newRow("picker with a query is not the picker")
            << "/template-picker?x=1" << true << true << QString();
        // At "/" a signed-in user goes to /members whether or not a default template exists. The
        // restart test depends on this.
        QTest::newRow("signed in at /") << "/" << true << false << "/members";
        QTest::newRow("signed in on a screen without default")
            << "/locations" << true << false << QString();
    }

    void redirectRules()
    {
        QFETCH(QString, location);
        QFETCH(bool, signedIn);
        QFETCH(bool, hasDefault);
        QFETCH(QString, target);
        // value_or turns "no redirect" into an empty string, so the rows with an empty target
        // compare equal.
        QCOMPARE(AppRouter::redirectFor(location, signedIn, hasDefault).value_or(QString()),
                 target);
    }

    // Indexes 0 to 5 are the pane's six main items. Index 6 stands for the footer group: the
    // user's billing, the templates and the settings. Anything else falls back to 0. For example,
    // "/billing" without the "/user" prefix is 0, and "/membersx" is 0 because matching goes by
    // path segment, not by prefix.
    void selectedIndexTable_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<int>("index");
        QTest::newRow("members") << "/members" << 0;
        QTest::newRow("a member") << "/members/abc" << 0;
        QTest::newRow("campaigns") << "/campaigns" << 1;
        QTest::newRow("an employee") << "/employees/e1" << 2;
        QTest::newRow("entry logs") << "/entry-logs" << 3;
        QTest::newRow("locations") << "/locations" << 4;
        QTest::newRow("plans") << "/membership-plans" << 5;
        QTest::newRow("billing outside the footer") << "/billing" << 0;
        QTest::newRow("user billing") << "/user/billing" << 6;
        QTest::newRow("templates") << "/templates" << 6;
        QTest::newRow("a template") << "/templates/t1" << 6;
        QTest::newRow("settings") << "/settings" << 6;
        QTest::newRow("message preferences") << "/settings/message-preferences" << 6;
        QTest::newRow("unknown") << "/nowhere" << 0;
        QTest::newRow("template picker") << "/template-picker" << 0;
        QTest::newRow("prefix of a word is not a match") << "/membersx" << 0;
    }

    void selectedIndexTable()
    {
        QFETCH(QString, location);
        QFETCH(int, index);
        QCOMPARE(MainShell::selectedIndexFor(location), index);
    }

    // The initials take the first letters of at most the first two words, uppercased, and runs of
    // blanks are skipped. "U" is the fallback when the name is missing, empty, only blanks or not
    // a string; for example, three words give two letters.
    void initials_data()
    {
        QTest::addColumn<QVariantMap>("userData");
        QTest::addColumn<QString>("initials");
        auto named = [](const QVariant &name) { return QVariantMap{{"displayName", name}}; };
        QTest::newRow("two words") << named("Ana Horvat") << "AH";
        QTest::newRow("one word") << named("ana") << "A";
        QTest::newRow("empty") << named("") << "U";
        QTest::newRow("leading blank") << named(" Ana") << "A";
        QTest::newRow("double blank") << named("Ana  Horvat") << "AH";
        QTest::newRow("only blanks") << named("   ") << "U";
        QTest::newRow("three words") << named("ivan ante horvat") << "IA";
        QTest::newRow("no display name") << QVariantMap{{"email", "a@b.c"}} << "U";
        QTest::newRow("not a text") << named(42) << "U";
    }

    void initials()
    {
        QFETCH(QVariantMap, userData);
        QFETCH(QString, initials);
        // initialsFor is static, so the table needs no shell or signed-in user.
        QCOMPARE(MainShell::initialsFor(userData), initials);
    }

    // Each row pairs an auth error code and a language with the exact text the sign-in form shows.
    // Only codes that SignInForm maps are listed.
    void failureMessages_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong password") << "invalid-credential"
                                        << "en"
                                        << "Incorrect email or password.";
        QTest::newRow("wrong password hr") << "invalid-credential"
                                           << "hr"
                                           << "Neispravna e-pošta ili lozinka.";
        QTest::newRow("unknown e-mail") << "user-not-found"
                                        << "en"
                                        << "No account exists for this email address.";
        QTest::newRow("unknown e-mail hr") << "user-not-found"
                                           << "hr"
                                           << "Za ovu adresu e-pošte ne postoji račun.";
        QTest::newRow("disabled") << "user-disabled"
                                  << "en"
                                  << "This account has been disabled.";
        QTest::newRow("disabled hr") << "user-disabled"
                                     << "hr"
                                     << "Ovaj račun je onemogućen.";
        QTest::newRow("unreachable")
            << "network-request-failed"
            << "en"
            << "Could not reach the sign-in service. Check your internet connection and try again.";
        QTest::newRow("unreachable hr")
            << "network-request-failed"
            << "hr"
            << "Usluga prijave nije dostupna. Provjerite internetsku vezu i pokušajte ponovno.";
        QTest::newRow("too many") << "too-many-requests"
                                  << "hr"
                                  << "Previše pokušaja. Pokušajte ponovno kasnije.";
    }

    void failureMessages()
    {
        QFETCH(QString, code);
        QFETCH(QString, language);
        QFETCH(QString, message);
        // messageForCode gives the source string of the catalogue entry. A null pointer means the
        // code has no message of its own, and QVERIFY fails the row.
        const char *source = SignInForm::messageForCode(code);
        QVERIFY(source);
        // The source string is translated through the catalogue of the row's language, without
        // going through the widgets.
        QCOMPARE(lookupAppLocalizations(AppLocale(language))->text(source), message);
    }

    // Against the backend, in the order of a day at the desk.
    void startSignedOutGoesToLogin()
    {
        // This is the first case against the backend. The first run has no kept session, so it
        // starts on /login with the caption shown.
        QVERIFY(!_f.signedIn());
        QCOMPARE(_f.router->location(), QStringLiteral("/login"));
        QVERIFY(login());
        QVERIFY(captionShown());
        // The redirect runs inside go(), so the location is already /login again on the next line
        // with no wait.
        _f.router->go(QStringLiteral("/members"));
        QCOMPARE(_f.router->location(), QStringLiteral("/login"));
    }

    void signInFormShowsFailures_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        const QString owner = QString::fromLatin1(BackendFixture::kEmail);
        // The service answers an unknown address like a wrong password, so that sign-in does
        // not tell which addresses have accounts.
        QTest::newRow("wrong password") << "en" << owner << "wrong"
                                        << "Incorrect email or password.";
        // The address has no account, yet the expected text is the same as for a wrong password.
        QTest::newRow("unknown e-mail") << "en"
                                        << "nobody@example.com"
                                        << "whatever"
                                        << "Incorrect email or password.";
        QTest::newRow("wrong password hr") << "hr" << owner << "wrong"
                                           << "Neispravna e-pošta ili lozinka.";
        // The service is not asked about this address. The text comes from the form's validation
        // of the e-mail address.
        QTest::newRow("malformed e-mail") << "en"
                                          << "not-an-address"
                                          << "x"
                                          << "Please enter a valid email address";
    }

    void signInFormShowsFailures()
    {
        QFETCH(QString, language);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, message);
        // qPrintable's buffer only lives until the end of this statement, and setLanguage reads it
        // before that.
        setLanguage(qPrintable(language));
        signInThroughForm(email, password);
        SignInForm *form = login()->signInForm();
        // The error appears only after the backend answers, so it is polled. Submit is disabled
        // while the request runs and must be enabled again afterwards.
        QTRY_COMPARE_WITH_TIMEOUT(form->errorText(), message, kTimeout);
        QTRY_VERIFY(form->submitButton()->isEnabled());
        QVERIFY(!_f.signedIn());
        // The shown error must never echo the typed password.
        QVERIFY(!form->errorText().contains(password));
        QCOMPARE(_f.router->location(), QStringLiteral("/login"));
    }

    // With both boxes empty, each box reports its own error at once, with no wait, and the form
    // stays usable. Nothing is sent, so the user stays signed out.
    void emptyBoxesAreNotSent()
    {
        signInThroughForm(QString(), QString());
        SignInForm *form = login()->signInForm();
        QCOMPARE(form->emailBox()->errorText(), QStringLiteral("Please enter your email address"));
        QCOMPARE(form->passwordBox()->errorText(), QStringLiteral("Please enter your password"));
        QVERIFY(form->submitButton()->isEnabled());
        QVERIFY(!_f.signedIn());
    }

    void registrationFailureShowsBar()
    {
        // The stand-in host has no URL launcher: opening fails, and the screen says so.
        QVERIFY(login());
        // At this point no URL launcher plugin is registered, so opening the registration page
        // fails.
        QTest::mouseClick(login()->createAccountButton(), Qt::LeftButton);
        // The InfoBarHost may be created only when the first bar is shown, so both its existence
        // and a non-empty list are polled.
        QTRY_VERIFY_WITH_TIMEOUT(toolkit::InfoBarHost::find(_f.root.get()) &&
                                     !toolkit::InfoBarHost::find(_f.root.get())->bars().isEmpty(),
                                 kTimeout);
        toolkit::InfoBar *bar = toolkit::InfoBarHost::find(_f.root.get())->bars().first();
        QCOMPARE(bar->title(), QStringLiteral("Error"));
        // Only the prefix is fixed, because the rest carries the launcher's error text. QVERIFY2
        // prints the actual message when the check fails.
        QVERIFY2(bar->message().startsWith("Failed to open registration page: "),
                 qPrintable(bar->message()));
    }

    // The "opener" column picks how the fake desktop opener behaves: it succeeds, it exits with
    // code 3, or it is missing from the PATH.
    void registrationPageThroughTheHostsLauncher_data()
    {
        QTest::addColumn<QString>("opener");
        QTest::addColumn<QString>("bar"); // empty: no bar
        // An empty "bar" means success: no info bar may appear at all.
        QTest::newRow("opened") << "exit 0" << QString();
        QTest::newRow("no browser set up") << "exit 3"
                                           << "Could not open registration page";
        QTest::newRow("no opener") << "none"
                                   << "Could not open registration page";
    }

    // The host's real URL launcher, the desktop's opener (xdg-open) standing in.
    void registrationPageThroughTheHostsLauncher()
    {
        QFETCH(QString, opener);
        QFETCH(QString, bar);
        // The fake opener is set up anew for each row and is undone when it goes out of scope at
        // the end of the function.
        FakeUrlOpener fakeOpener;
        if (opener == QLatin1String("exit 3"))
            fakeOpener.setExitCode(3);
        else if (opener == QLatin1String("none"))
            fakeOpener.removeFromPath();
        // The real UrlLauncherPlugin is registered on the engine's "url_launcher" registrar for
        // this case only. Being a local, it is destroyed again when the row ends.
        KivoraEngineRef engine = _f.channels.controller->engine();
        plugins::UrlLauncherPlugin launcher(
            engine::BinaryMessenger(KivoraPluginRegistrarGetMessenger(
                KivoraEngineGetPluginRegistrar(engine, "url_launcher"))));

        QVERIFY(login());
        // The bars of earlier cases have gone (they last 3 seconds).
        toolkit::InfoBarHost *bars = toolkit::InfoBarHost::find(_f.root.get());
        // Waiting until earlier bars are gone makes sure the bar checked below belongs to this
        // row.
        QTRY_VERIFY_WITH_TIMEOUT(!bars || bars->bars().isEmpty(), kTimeout);
        QTest::mouseClick(login()->createAccountButton(), Qt::LeftButton);
        if (bar.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(fakeOpener.opened().size(), 1, kTimeout);
            QVERIFY(fakeOpener.opened().first().endsWith(QLatin1String("/app/register")));
            // Opening succeeded. The short wait gives any late error bar time to appear before the
            // check that none exists.
            QTest::qWait(300);
            QVERIFY(!bars || bars->bars().isEmpty());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT((bars = toolkit::InfoBarHost::find(_f.root.get())) &&
                                     !bars->bars().isEmpty(),
                                 kTimeout);
        QCOMPARE(bars->bars().first()->title(), QStringLiteral("Error"));
        QCOMPARE(bars->bars().first()->message(), bar);
    }

    // Sign-in without a chosen default template must end on the picker, with the caption still
    // shown.
    void signInWithoutDefaultTemplateGoesToPicker()
    {
        setDefaultTemplateChosen(false);
        signInAsOwner();
        QTRY_COMPARE_WITH_TIMEOUT(_f.router->location(), QStringLiteral("/template-picker"),
                                  kTimeout);
        QCOMPARE(pageName(_f.router), QStringLiteral("TemplatePickerScreen"));
        QVERIFY(captionShown());
        // Without a default the shell's routes are still open.
        _f.router->go(QStringLiteral("/locations"));
        QCOMPARE(_f.router->location(), QStringLiteral("/locations"));
        QVERIFY(shell());
        // Signing out leaves the run on /login for the next case.
        signOut();
    }

    // This time the default template is chosen, so sign-in must lead to /members.
    void signInWithDefaultTemplateGoesToMembers()
    {
        setDefaultTemplateChosen(true);
        // Every view the shell shows after a notification of the user data, in order.
        QList<MainShell::View> views;
        // views is captured by reference, so the listener must be removed before this function
        // returns. The list records the shell's view at each user-data notification; the Error
        // view must never appear, not even briefly during the first load.
        const auto id = _f.userData()->addListener([&] {
            if (MainShell *s = shell())
                views.append(s->currentView());
        });
        signInAsOwner();
        QTRY_COMPARE_WITH_TIMEOUT(_f.router->location(), QStringLiteral("/members"), kTimeout);
        waitForMainView();
        _f.userData()->removeListener(id);
        QVERIFY(!views.contains(MainShell::View::Error));
        // The picker sends a desk with a default to the members.
        _f.router->go(QStringLiteral("/template-picker"));
        // With a default template chosen, the picker redirects straight away.
        QCOMPARE(_f.router->location(), QStringLiteral("/members"));
        // The label's tooltip carries the display name from the owner's "users" document.
        auto *name = shell()->findChild<QLabel *>(QStringLiteral("userDisplayName"));
        QVERIFY(name);
        QCOMPARE(name->toolTip(), QStringLiteral("Ana Horvat"));
        QCOMPARE(shell()->navigationPane()->selectedIndex(), 0);
    }

    // Each row has the location asked for, the location actually shown, the screen's objectName
    // and the expected pane index. For example, "/user" is shown at "/user/billing", while
    // "/billing" is a screen of its own whose pane index is 0.
    void selectionFollowsLocation_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("shownAt");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<int>("index");
        QTest::newRow("billing") << "/billing"
                                 << "/billing"
                                 << "BillingScreen" << 0;
        QTest::newRow("user") << "/user"
                              << "/user/billing"
                              << "BillingScreen" << 6;
        QTest::newRow("message preferences") << "/settings/message-preferences"
                                             << "/settings/message-preferences"
                                             << "MessagePreferencesScreen" << 6;
        QTest::newRow("a member") << "/members/m42"
                                  << "/members/m42"
                                  << "MemberDetailsScreen" << 0;
        QTest::newRow("an employee") << "/employees/e7"
                                     << "/employees/e7"
                                     << "EmployeeDetailsScreen" << 2;
        QTest::newRow("entry logs") << "/entry-logs"
                                    << "/entry-logs"
                                    << "EntryLogsScreen" << 3;
    }

    void selectionFollowsLocation()
    {
        QFETCH(QString, location);
        QFETCH(QString, shownAt);
        QFETCH(QString, screen);
        QFETCH(int, index);
        // The owner is still signed in from the previous case. This only waits for the shell to be
        // ready.
        waitForMainView();
        _f.router->go(location);
        QCOMPARE(_f.router->location(), shownAt);
        QCOMPARE(pageName(_f.router), screen);
        QVERIFY(shell());
        QCOMPARE(shell()->navigationPane()->selectedIndex(), index);
    }

    // An unknown location is kept as it is, but its page is shown outside the shell, so shell() is
    // null. Going back to /members brings the shell back.
    void unknownLocationShowsErrorPage()
    {
        _f.router->go(QStringLiteral("/nowhere"));
        QCOMPARE(_f.router->location(), QStringLiteral("/nowhere"));
        QVERIFY(!shell());
        _f.router->go(QStringLiteral("/members"));
        waitForMainView();
        QCOMPARE(shell()->navigationPane()->selectedIndex(), 0);
    }

    void paneItemsNavigate()
    {
        waitForMainView();
        toolkit::NavigationPane *pane = shell()->navigationPane();
        // Six main items; the footer entries are counted separately.
        QCOMPARE(pane->itemCount(), 6);
        QTest::mouseClick(pane->itemButton(4), Qt::LeftButton);
        QCOMPARE(_f.router->location(), QStringLiteral("/locations"));
        QCOMPARE(pane->selectedIndex(), 4);
        // The footer is expanded before its entry is clicked. Entry 1 leads to the user's billing,
        // which counts as selection 6.
        pane->setFooterExpanded(true);
        QTest::mouseClick(pane->footerEntryButton(1), Qt::LeftButton);
        QCOMPARE(_f.router->location(), QStringLiteral("/user/billing"));
        QCOMPARE(pane->selectedIndex(), 6);
        setLanguage("hr");
        // The relabel to Croatian is polled, because the pane may apply it after the language
        // change has been flushed.
        QTRY_COMPARE(pane->itemButton(0)->text(), QStringLiteral("Članovi"));
        QCOMPARE(pane->footerEntryButton(3)->text(), QStringLiteral("Odjava"));
    }

    // The template screen is shown only when the navigation extra is a map holding both a
    // "template" map and a "passTemplate" map. Every other shape gives an error label.
    void templateRouteNeedsItsData_data()
    {
        QTest::addColumn<QVariant>("extra");
        QTest::addColumn<bool>("shown");
        const QVariantMap map{{"name", "Gym"}};
        QTest::newRow("no extra") << QVariant() << false;
        QTest::newRow("not a map") << QVariant(QStringLiteral("t1")) << false;
        QTest::newRow("template only") << QVariant(QVariantMap{{"template", map}}) << false;
        QTest::newRow("pass template empty")
            << QVariant(QVariantMap{{"template", map}, {"passTemplate", QVariant()}}) << false;
        QTest::newRow("pass template not a map")
            << QVariant(QVariantMap{{"template", map}, {"passTemplate", "x"}}) << false;
        QTest::newRow("both") << QVariant(QVariantMap{{"template", map}, {"passTemplate", map}})
                              << true;
    }

    void templateRouteNeedsItsData()
    {
        QFETCH(QVariant, extra);
        QFETCH(bool, shown);
        waitForMainView();
        // Each row starts from /members and pushes the template route, so every row leaves from
        // the same place.
        _f.router->go(QStringLiteral("/members"));
        _f.router->push(QStringLiteral("/templates/t1"), extra);
        QCOMPARE(_f.router->location(), QStringLiteral("/templates/t1"));
        QWidget *page = _f.router->currentPage();
        if (shown) {
            QCOMPARE(pageName(_f.router), QStringLiteral("TemplateScreen"));
        } else {
            auto *label = qobject_cast<QLabel *>(page);
            QVERIFY(label);
            QCOMPARE(label->text(), QStringLiteral("Error: Template data missing."));
        }
        QVERIFY(shell());
        // Whether the screen or the error label is shown, the location stays /templates/t1, the
        // page sits inside the shell, and the footer selection is 6.
        QCOMPARE(shell()->navigationPane()->selectedIndex(), 6);
    }

    void menuHidesAndShowsThePane()
    {
        waitForMainView();
        _f.router->go(QStringLiteral("/campaigns"));
        auto *menu = shell()->findChild<toolkit::Button *>(QStringLiteral("menuButton"));
        QVERIFY(menu);
        // The tooltip tells the next action, so it reads "Hide menu" while the pane is visible.
        QCOMPARE(menu->toolTip(), QStringLiteral("Hide menu"));
        QWidget *page = _f.router->currentPage();
        const int widthWithPane = page->width();
        QTest::mouseClick(menu, Qt::LeftButton);
        QVERIFY(!shell()->isMenuVisible());
        QVERIFY(shell()->navigationPane()->isHidden());
        QCOMPARE(menu->toolTip(), QStringLiteral("Show menu"));
        // Hiding the pane keeps the same page widget; only its width changes.
        QCOMPARE(_f.router->currentPage(), page);
        // The layout is redone later, so the wider page is polled for.
        QTRY_VERIFY(page->width() > widthWithPane);
        setLanguage("hr");
        QTRY_COMPARE(menu->toolTip(), QStringLiteral("Prikaži meni"));
        QTest::mouseClick(menu, Qt::LeftButton);
        QCOMPARE(menu->toolTip(), QStringLiteral("Sakrij meni"));
        QVERIFY(!shell()->navigationPane()->isHidden());
        // Showing the pane again restores the selection for /campaigns and keeps the same page.
        QCOMPARE(shell()->navigationPane()->selectedIndex(), 1);
        QCOMPARE(_f.router->currentPage(), page);
    }

    void loadingAndErrorViewsWithRetry()
    {
        waitForMainView();
        MainShell *s = shell();
        QList<MainShell::View> views;
        // The listener only captures s, which is valid for the whole case because the main view
        // stays shown.
        const auto id = _f.userData()->addListener([&] { views.append(s->currentView()); });

        // The owner's document holds a field only the server may write, so it is deleted as the
        // administrator. The next load of it then fails.
        QVERIFY(_f.deleteOwnerDocument());
        awaitTask(_f.userData()->loadUserData());
        // The failed load passes through Loading, which the listener records, before it ends in
        // the Error view.
        QTRY_COMPARE_WITH_TIMEOUT(s->currentView(), MainShell::View::Error, kTimeout);
        QVERIFY(views.contains(MainShell::View::Loading));
        QVERIFY(captionShown());
        auto *error = s->findChild<QLabel *>(QStringLiteral("errorText"));
        QVERIFY(error->text().startsWith("Error loading user data: Exception: "));
        // The error text names the missing document's user id.
        QVERIFY2(error->text().contains(QString::fromStdString(_f.ownerUid)),
                 qPrintable(error->text()));

        views.clear();
        // The document is written back as the owner before the retry. Without it the retry would
        // fail again.
        QVERIFY(_f.putOwnerDocument());
        auto *retry = s->findChild<toolkit::Button *>(QStringLiteral("retryButton"));
        QVERIFY(retry && retry->isVisible());
        QTest::mouseClick(retry, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(s->currentView(), MainShell::View::Main, kTimeout);
        QVERIFY(views.contains(MainShell::View::Loading));
        _f.userData()->removeListener(id);
        // After a successful retry the provider keeps no error.
        QVERIFY(!_f.userData()->error());
    }

    void shellReadsCardsWithoutLoggingThem()
    {
        waitForMainView();
        // The shell started reading: the reader manager's callback is the shell's.
        const CardReaderProvider::CardReadCallback callback =
            _f.providers->cardReader()->onCardRead();
        QVERIFY(callback);
        // A QtMessageHandler is a plain function pointer, so the lambda cannot capture anything. A
        // static list collects the lines instead.
        static QStringList logged;
        logged.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &text) { logged << text; });
        // The payload is 22 characters long. The log may give its length, but never its text.
        callback(QStringLiteral("pass-secret-0123456789"));
        // The previous handler is put back before any QVERIFY, so failure output goes through the
        // normal handler again.
        qInstallMessageHandler(previous);
        QVERIFY(!logged.isEmpty());
        for (const QString &line : std::as_const(logged))
            QVERIFY2(!line.contains(QStringLiteral("secret")), qPrintable(line));
        QVERIFY(logged.join(QLatin1Char(' ')).contains(QStringLiteral("22")));
    }

    void logoutReturnsToLoginAndClears()
    {
        waitForMainView();
        const CardReaderProvider::CardReadCallback shellCallback =
            _f.providers->cardReader()->onCardRead();
        QVERIFY(_f.userData()->hasUserData());
        QPointer<MainShell> s = shell();
        toolkit::NavigationPane *pane = s->navigationPane();
        pane->setFooterExpanded(true);
        // Footer entry 3 is the logout. The location is already /login on the next line.
        QTest::mouseClick(pane->footerEntryButton(3), Qt::LeftButton);
        QCOMPARE(_f.router->location(), QStringLiteral("/login"));
        // The "Logging out..." dialog was closed again at once.
        QVERIFY(!toolkit::ContentDialog::topDialog(_f.root.get()));
        QTRY_VERIFY_WITH_TIMEOUT(!_f.signedIn(), kTimeout);
        // The QPointer becomes null once the old shell widget has been destroyed.
        QTRY_VERIFY(!s);
        QVERIFY(!_f.userData()->hasUserData());
        QVERIFY(!_f.userData()->effectiveUserId());
        // Signed out, the card dispatch still has its context, with no credentials: the
        // fallback key still reads Apple passes.
        const std::optional<WalletContext> wallet = _f.providers->cardReader()->walletContext();
        QVERIFY(wallet);
        QVERIFY(wallet->effectiveUserId.isEmpty());
        QVERIFY(wallet->privateKeyPem.isEmpty());
        QCOMPARE(_f.router->location(), QStringLiteral("/login"));
        QVERIFY(login());
        // The reader manager keeps the gone shell's callback, which now drops what it gets.
        QVERIFY(shellCallback);
        // Calling the old shell's callback after the shell is gone must not crash.
        shellCallback(QStringLiteral("late-payload"));
    }

    void restartWithSessionKeptGoesToMembers()
    {
        // Without a default template, sign-in ends on the picker. The new run below must still go
        // to the members.
        setDefaultTemplateChosen(false);
        signInAsOwner();
        QTRY_COMPARE_WITH_TIMEOUT(_f.router->location(), QStringLiteral("/template-picker"),
                                  kTimeout);
        // startApp replaces the Auth instance, the providers and the window. The new Auth finds
        // the kept session, which is why the user is still signed in at once.
        _f.startApp();
        QVERIFY(_f.signedIn());
        // "/" leads straight to the members, default template or not.
        QCOMPARE(_f.router->location(), QStringLiteral("/members"));
        waitForMainView();
        signOut();
    }

    // The shell touches the templates provider before the user data's load has started; the
    // templates still arrive, and an Apple Wallet tap tries the account's pass type identifiers.
    void restartWithSessionKeptLoadsTheTemplatesForAppleTaps()
    {
        // A freshly generated key pair is used. Its PEM is stored in the user document by the
        // administrator, because the owner may not write that field.
        const virtual_wallet::TestKey key = virtual_wallet::TestKey::generate();
        // The wallet key is the server's to write.
        Json fields = RouterShellFixture::ownerFields();
        fields["privateKey"] = {
            {"mapValue", {{"fields", {{"pem", {{"stringValue", key.pem.toStdString()}}}}}}}};
        QCOMPARE(_f.admin->put("users/" + _f.ownerUid, fields).status, 200);
        const std::string templateId = "shell-apple-template";
        // Unlike putTemplate's drafts, this template is "active", so the templates provider can
        // use it.
        QCOMPARE(_f.store
                     ->put("templates/" + templateId,
                           {{"userId", {{"stringValue", _f.ownerUid}}},
                            {"name", {{"stringValue", "Monthly"}}},
                            {"status", {{"stringValue", "active"}}},
                            {"created", {{"timestampValue", "2026-01-05T10:00:00Z"}}}})
                     .status,
                 200);
        setDefaultTemplateChosen(true);
        signInAsOwner();
        waitForMainView();

        _f.startApp();
        QVERIFY(_f.signedIn());
        waitForMainView();
        // The templates load in the new run even though the shell touched the provider before the
        // user data had loaded.
        QTRY_COMPARE_WITH_TIMEOUT(_f.providers->templates()->templates().size(), 1, kTimeout);
        QCOMPARE(_f.providers->templates()->error(), std::nullopt);
        const std::optional<WalletContext> context = _f.providers->cardReader()->walletContext();
        QVERIFY(context);
        // The pass type identifier is "pass.<owner uid>.<template id>". The dispatch must find
        // this identifier among the account's templates.
        const QString passType =
            QStringLiteral("pass.%1.%2")
                .arg(QString::fromStdString(_f.ownerUid), QString::fromStdString(templateId));
        // The virtual wallet signs with the generated key and carries the given member payload.
        virtual_wallet::VirtualAppleWallet phone(key.key.get(), passType, "member-0042");
        const std::optional<QString> payload = CardDispatch().processDetectedCard(phone, &*context);
        QVERIFY(payload);
        // NUL characters are removed from the payload before it is compared.
        QCOMPARE(QString(*payload).remove(QChar(0)), QStringLiteral("member-0042"));

        signOut();
        // Writing the owner's fields back as the administrator drops the stored privateKey again.
        // The template is deleted after that.
        QVERIFY(_f.putOwnerDocument(_f.admin.get()));
        QCOMPARE(
            _f.store->call("DELETE", _f.store->documentsUrl("/templates/" + templateId)).status,
            200);
    }

    // Last: the backend goes away.
    void unreachableServiceIsReported()
    {
        // This case is last because the stopped server stays down for the rest of the run.
        QVERIFY(login());
        _f.backend.server.stop();
        signInThroughForm(QString::fromLatin1(BackendFixture::kEmail),
                          QString::fromLatin1(BackendFixture::kPassword));
        // The wait is 60 seconds, three times kTimeout, so a failed connection attempt has time to
        // end before the message is checked.
        QTRY_COMPARE_WITH_TIMEOUT(login()->signInForm()->errorText(),
                                  QStringLiteral("Could not reach the sign-in service. Check your "
                                                 "internet connection and try again."),
                                  60000);
        QVERIFY(!_f.signedIn());
    }
};

// QTEST_MAIN creates the application object and runs the slots. The .moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestRouterShell)
#include "tst_router_shell.moc"
