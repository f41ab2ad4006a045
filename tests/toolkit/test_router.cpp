/*
 * Exercises a router that matches path-style locations against a tree of page routes, shell routes
 * that wrap their children in one widget around an outlet, and redirecting routes. The table
 * helper builds that tree, with optional counters that show how often the shell and the members
 * page are built; every page builder returns a label named after its route that carries the
 * state's location and extra as properties. Most tests call view() before navigating, then drive
 * go, push and pop and inspect location(), state(), historySize(), currentPage() and the router's
 * signals. Redirect callbacks, refresh listenables, error builders, dialogs and Router::of are
 * checked on the same route table.
 */
#include "toolkit/change_notifier.h"
#include "toolkit/content_dialog.h"
#include "toolkit/route_outlet.h"
#include "toolkit/router.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QtTest>

using toolkit::Route;
using toolkit::RouteOutlet;
using toolkit::Router;
using toolkit::RouteState;

namespace {

// Pages are labels naming the pattern and the state they were built with.
Route::Builder page(const QString &name, int *builds = nullptr)
{
    // The counter is optional; when given it counts every call, letting tests tell a reused page
    // from a rebuilt one.
    return [name, builds](const RouteState &s) -> QWidget * {
        if (builds) {
            ++*builds;
        }
        auto *label = new QLabel(name);
        label->setObjectName(name);
        // The state's location and extra are kept as dynamic properties so tests can read what the
        // builder was given.
        label->setProperty("location", s.location);
        label->setProperty("extra", s.extra);
        return label;
    };
}

// The object name "shell" is what insideShell looks for when walking up from the current page.
class Shell : public QWidget
{
public:
    explicit Shell(RouteOutlet *outlet)
    {
        setObjectName(QStringLiteral("shell"));
        (new QVBoxLayout(this))->addWidget(outlet);
    }
};

// Child patterns without a leading slash join their parent, so ":memberId" under "/members"
// matches "/members/abc" with fullPath "/members/:memberId".
std::vector<Route> table(int *shellBuilds = nullptr, int *memberBuilds = nullptr)
{
    return {
        Route::page("/login", page("login")),
        Route::page("/", page("root")),
        Route::shell(
            [shellBuilds](const RouteState &, RouteOutlet *outlet) -> QWidget * {
                if (shellBuilds) {
                    ++*shellBuilds;
                }
                return new Shell(outlet);
            },
            {
                Route::page("/members", page("members", memberBuilds),
                            {Route::page(":memberId", page("member"))}),
                Route::page("/employees/:employeeId", page("employee")),
                Route::page("/settings", page("settings"),
                            {Route::page("message-preferences", page("preferences"))}),
                Route::redirecting("/user", [](const RouteState &s) -> std::optional<QString> {
                    // Only the exact location "/user" is sent on; the target "/user/billing"
                    // returns nullopt, so the chain ends after one step.
                    if (s.location == "/user") {
                        return QStringLiteral("/user/billing");
                    }
                    return std::nullopt;
                }, {Route::page("billing", page("billing"))}),
            }),
    };
}

QString shownName(Router &router)
{
    QWidget *page = router.currentPage();
    return page ? page->objectName() : QString();
}

bool insideShell(Router &router)
{
    // Walks parent links from the current page upwards; a null page or a top-level widget without
    // the shell name ends the loop with false.
    for (QWidget *w = router.currentPage(); w; w = w->parentWidget()) {
        if (w->objectName() == QLatin1String("shell")) {
            return true;
        }
    }
    return false;
}

} // namespace

class TestRouter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void matching_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("fullPath");
        QTest::addColumn<QString>("param");
        QTest::addColumn<QString>("value");
        QTest::newRow("root") << "/" << "/" << "" << "";
        QTest::newRow("exact") << "/members" << "/members" << "" << "";
        QTest::newRow("child param") << "/members/abc" << "/members/:memberId" << "memberId" << "abc";
        // The parameter value is percent-decoded to "a b", while the state's location is compared
        // with the encoded input as given.
        QTest::newRow("decoded") << "/members/a%20b" << "/members/:memberId" << "memberId" << "a b";
        QTest::newRow("query ignored for match")
            << "/members/x?tab=passes" << "/members/:memberId" << "memberId" << "x";
        QTest::newRow("param in one route")
            << "/employees/e1" << "/employees/:employeeId" << "employeeId" << "e1";
        QTest::newRow("static child") << "/settings/message-preferences"
                                      << "/settings/message-preferences" << "" << "";
        // Each ":param" takes exactly one segment, so "/members/a/b" has one segment too many;
        // "/employees" below has one too few.
        QTest::newRow("too deep") << "/members/a/b" << "" << "" << "";
        QTest::newRow("unknown") << "/nowhere" << "" << "" << "";
        QTest::newRow("param needs a segment") << "/employees" << "" << "" << "";
        // A location without a leading slash is expected to match nothing.
        QTest::newRow("relative") << "members" << "" << "" << "";
    }
    void matching()
    {
        QFETCH(QString, location);
        QFETCH(QString, fullPath);
        QFETCH(QString, param);
        QFETCH(QString, value);
        Router router(table());
        const auto state = router.match(location);
        // An empty fullPath column marks the rows expected not to match.
        if (fullPath.isEmpty()) {
            QVERIFY(!state);
            return;
        }
        QVERIFY(state);
        QCOMPARE(state->fullPath, fullPath);
        QCOMPARE(state->location, location);
        if (!param.isEmpty()) {
            QCOMPARE(state->pathParameter(param), value);
        }
    }

    void queryParametersAndExtra()
    {
        Router router(table());
        router.view();
        // The query stays part of location(); "%26" decodes to "&" inside the value of q rather
        // than splitting it, and 42 reaches the builder as the state's extra.
        router.go("/members/7?tab=passes&q=a%26b", QVariant(42));
        QCOMPARE(router.location(), QStringLiteral("/members/7?tab=passes&q=a%26b"));
        QCOMPARE(router.state().queryParameters.value("tab"), QStringLiteral("passes"));
        QCOMPARE(router.state().queryParameters.value("q"), QStringLiteral("a&b"));
        QCOMPARE(router.currentPage()->property("extra").toInt(), 42);
    }

    void goStacksParentBelowChildAndPopReturns()
    {
        Router router(table());
        router.view();
        // Going straight to a child location stacks the parent "/members" page beneath "member",
        // so history holds two entries and pop returns to the parent.
        router.go("/members/abc");
        QCOMPARE(shownName(router), QStringLiteral("member"));
        QCOMPARE(router.historySize(), 2);
        QVERIFY(router.canPop());
        router.pop();
        QCOMPARE(shownName(router), QStringLiteral("members"));
        QCOMPARE(router.location(), QStringLiteral("/members"));
        QVERIFY(!router.canPop());
    }

    void pushKeepsPageBelowAlive()
    {
        int memberBuilds = 0;
        Router router(table(nullptr, &memberBuilds));
        router.view();
        router.go("/members");
        // QPointer turns null if the widget is deleted, so it shows whether the members page
        // survived the push.
        QPointer<QWidget> members = router.currentPage();
        router.push("/employees/e1", QStringLiteral("carried"));
        QCOMPARE(shownName(router), QStringLiteral("employee"));
        QCOMPARE(router.currentPage()->property("extra").toString(), QStringLiteral("carried"));
        QVERIFY(members);
        router.pop();
        QCOMPARE(router.currentPage(), members.data());
        // A single build means pop showed the same members widget again instead of building a new
        // one.
        QCOMPARE(memberBuilds, 1);
    }

    void goReplacesAndReleasesOldPages()
    {
        Router router(table());
        router.view();
        router.go("/login");
        QPointer<QWidget> login = router.currentPage();
        router.go("/members");
        QCOMPARE(router.historySize(), 1);
        // QTRY_VERIFY polls while running the event loop, so a deletion queued after the go still
        // counts.
        QTRY_VERIFY(!login);
    }

    void shellKeptWhileInsideAndReleasedWhenLeaving()
    {
        int shellBuilds = 0;
        Router router(table(&shellBuilds));
        router.view();
        router.go("/members");
        QVERIFY(insideShell(router));
        // The view's current page is the widget placed directly in it, here the shell rather than
        // the page inside its outlet.
        QWidget *shell = router.view()->currentPage();
        router.go("/settings/message-preferences");
        router.go("/employees/e2");
        QVERIFY(insideShell(router));
        QCOMPARE(router.view()->currentPage(), shell);
        // Moving between three routes under the shell reuses it: one build in all.
        QCOMPARE(shellBuilds, 1);
        QPointer<QWidget> gone = shell;
        router.go("/login");
        QVERIFY(!insideShell(router));
        QTRY_VERIFY(!gone);
        router.go("/members");
        // Leaving for "/login" released the shell, so returning builds a second one.
        QCOMPARE(shellBuilds, 2);
    }

    void routeRedirectSendsElsewhere()
    {
        Router router(table());
        router.view();
        router.go("/user");
        QCOMPARE(router.location(), QStringLiteral("/user/billing"));
        QCOMPARE(shownName(router), QStringLiteral("billing"));
    }

    void redirectRunsBeforeEveryNavigation()
    {
        Router router(table());
        bool signedIn = false;
        QStringList seen;
        // The global redirect records every location it sees, so the test can prove a blocked push
        // was still offered to it.
        router.setRedirect([&](const RouteState &s) -> std::optional<QString> {
            seen << s.location;
            if (!signedIn && s.location != "/login") {
                return QStringLiteral("/login");
            }
            if (signedIn && s.location == "/") {
                return QStringLiteral("/members");
            }
            return std::nullopt;
        });
        router.view();
        // view() already performs a first navigation, and the redirect sends it to "/login" while
        // signed out.
        QCOMPARE(router.location(), QStringLiteral("/login"));
        router.push("/members/1");
        QCOMPARE(router.location(), QStringLiteral("/login"));
        QVERIFY(seen.contains("/members/1"));
        signedIn = true;
        router.go("/");
        // Signed in, "/" is mapped to "/members", and "/members" itself then passes through
        // unchanged.
        QCOMPARE(router.location(), QStringLiteral("/members"));
    }

    void refreshReRunsRedirect()
    {
        Router router(table());
        toolkit::ChangeNotifier auth;
        bool signedIn = true;
        router.setRedirect([&](const RouteState &s) -> std::optional<QString> {
            if (!signedIn && s.location != "/login") {
                return QStringLiteral("/login");
            }
            return std::nullopt;
        });
        router.setRefreshListenable(&auth);
        router.view();
        router.go("/members/5");
        QSignalSpy changes(&router, &Router::locationChanged);
        // Notifying the listenable re-runs the redirect for the current location; since it returns
        // nullopt, no locationChanged is emitted.
        auth.notifyListeners();
        QCOMPARE(changes.count(), 0); // nothing to redirect: the pages stay
        signedIn = false;
        auth.notifyListeners();
        QCOMPARE(router.location(), QStringLiteral("/login"));
        // A redirect caused by a refresh leaves a single history entry, "/login".
        QCOMPARE(router.historySize(), 1);
    }

    void redirectCap_data()
    {
        QTest::addColumn<int>("chain");
        QTest::addColumn<bool>("reached");
        // With chain 5 the redirect fires five times, 0 to 1 up to 4 to 5, and "/members/5" is
        // kept; six hops are expected to exceed the router's limit and raise one error starting
        // "Too many redirects".
        QTest::newRow("five in a row") << 5 << true;
        QTest::newRow("six in a row") << 6 << false;
    }
    void redirectCap()
    {
        QFETCH(int, chain);
        QFETCH(bool, reached);
        Router router(table());
        // "/members/0" -> "/members/1" -> ... -> "/members/<chain>", which is left alone.
        router.setRedirect([chain](const RouteState &s) -> std::optional<QString> {
            const int n = s.pathParameter("memberId").toInt();
            // Checking fullPath keeps the redirect to member pages; other locations pass
            // untouched.
            if (s.fullPath == "/members/:memberId" && n < chain) {
                return QStringLiteral("/members/%1").arg(n + 1);
            }
            return std::nullopt;
        });
        QSignalSpy errors(&router, &Router::navigationError);
        router.view();
        router.go("/members/0");
        if (reached) {
            QCOMPARE(router.location(), QStringLiteral("/members/%1").arg(chain));
            QCOMPARE(errors.count(), 0);
        } else {
            QCOMPARE(errors.count(), 1);
            QVERIFY(errors.first().first().toString().startsWith("Too many redirects"));
            QVERIFY(!router.state().error.isEmpty());
        }
    }

    void redirectLoopIsAnError()
    {
        Router router(table());
        // "/members" and "/settings" send to each other; the test expects this to be reported once
        // as a redirect loop rather than as too many redirects.
        router.setRedirect([](const RouteState &s) -> std::optional<QString> {
            if (s.location == "/members") {
                return QStringLiteral("/settings");
            }
            if (s.location == "/settings") {
                return QStringLiteral("/members");
            }
            return std::nullopt;
        });
        QSignalSpy errors(&router, &Router::navigationError);
        router.view();
        router.go("/members");
        QCOMPARE(errors.count(), 1);
        QVERIFY(errors.first().first().toString().startsWith("Redirect loop"));
    }

    void unknownLocationShowsErrorPage()
    {
        Router router(table());
        // The error page is a label showing the state's error text, named "error" so shownName can
        // identify it.
        router.setErrorBuilder([](const RouteState &s) -> QWidget * {
            auto *w = new QLabel(s.error);
            w->setObjectName("error");
            return w;
        });
        QSignalSpy errors(&router, &Router::navigationError);
        router.view();
        router.go("/nowhere");
        QCOMPARE(shownName(router), QStringLiteral("error"));
        QCOMPARE(errors.count(), 1);
        // After an error page, a valid location shows its page normally again.
        router.go("/members");
        QCOMPARE(shownName(router), QStringLiteral("members"));
    }

    void navigationFromBuilderRunsAfterwards()
    {
        Router *routerPtr = nullptr;
        std::vector<Route> routes = {
            Route::page("/a", [&](const RouteState &) -> QWidget * {
                // The builder navigates while it is being built; the test expects that go to take
                // effect after "/a" is built, ending on "/b".
                routerPtr->go("/b");
                return new QLabel("a");
            }),
            Route::page("/b", page("b")),
        };
        // The second argument is the starting location, which view() navigates to.
        Router router(routes, "/a");
        routerPtr = &router;
        router.view();
        QCOMPARE(router.location(), QStringLiteral("/b"));
        QCOMPARE(shownName(router), QStringLiteral("b"));
    }

    void popClosesTopDialogFirst()
    {
        Router router(table());
        QWidget window;
        (new QVBoxLayout(&window))->addWidget(router.view());
        window.resize(800, 600);
        window.show();
        router.go("/members/1");
        auto *lower = new toolkit::ContentDialog;
        // Two dialogs are stacked over the member page, upper opened last.
        lower->open(router.currentPage());
        auto *upper = new toolkit::ContentDialog;
        upper->open(router.currentPage());
        QVERIFY(router.canPop());
        // Each pop closes the topmost open dialog first; only when none is open does pop leave the
        // page, so the third pop goes from "/members/1" to "/members".
        router.pop();
        QVERIFY(!upper->isOpen());
        QCOMPARE(toolkit::ContentDialog::topDialog(&window), lower);
        router.pop();
        QVERIFY(!toolkit::ContentDialog::topDialog(&window));
        QCOMPARE(router.location(), QStringLiteral("/members/1"));
        router.pop();
        QCOMPARE(router.location(), QStringLiteral("/members"));
    }

    void routerOfFindsTheRouterFromAPage()
    {
        Router router(table());
        router.view();
        router.go("/members/1");
        // Router::of finds the router from a page it built; a widget no router shows gives null.
        QCOMPARE(Router::of(router.currentPage()), &router);
        QLabel stray;
        QVERIFY(!Router::of(&stray));
    }
};

QTEST_MAIN(TestRouter)
#include "test_router.moc"
