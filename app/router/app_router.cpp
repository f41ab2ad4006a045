/*
 * Builds the application's router from a route table with two shells: one frames the login and
 * template-picker screens, and one holds the main pages. A redirect sends signed-out users to the
 * login and sends signed-in users from "/" or a settled template picker to the members list. A
 * refresh stream makes the redirect run again when the sign-in state changes. On each navigation
 * the redirect reads the sign-in state from Auth and the template choice from the preferences
 * store. appRouter() keeps one router per process and makes a new one if the earlier one was
 * destroyed.
 */
#include "router/app_router.h"

#include "platform/auth/auth.h"
#include "platform/preferences_store.h"
#include "router/router_refresh_stream.h"
#include "screens/billing/billing_screen.h"
#include "screens/campaigns/campaigns_screen.h"
#include "screens/employees/employee_details_screen.h"
#include "screens/employees/employees_screen.h"
#include "screens/entry_logs/entry_logs_screen.h"
#include "screens/locations/locations_screen.h"
#include "screens/login/login_screen.h"
#include "screens/members/member_details_screen.h"
#include "screens/members/members_screen.h"
#include "screens/membership_plans/membership_plans_screen.h"
#include "screens/message_preferences/message_preferences_screen.h"
#include "screens/settings/settings_screen.h"
#include "screens/templates/template_picker_screen.h"
#include "screens/templates/template_screen.h"
#include "screens/templates/templates_screen.h"
#include "shell/main_shell.h"
#include "shell/window_caption_frame.h"
#include "toolkit/route_outlet.h"
#include "toolkit/router.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLabel>
#include <QPointer>

using toolkit::Route;
using toolkit::RouteState;

namespace {

const QString kLogin = QStringLiteral("/login");
const QString kMembersRoute = QStringLiteral("/members");
const QString kTemplatePicker = QStringLiteral("/template-picker");

// The preference DefaultTemplateService::hasSelectedDefaultTemplate reads. The redirect runs
// synchronously inside the router, and the preferences store answers reads from memory, so it is
// read here directly instead of through the service's asynchronous call.
bool hasSelectedDefaultTemplate()
{
    // A missing preference counts as not chosen, so the picker stays reachable.
    return platform::PreferencesStore::instance()
        .getBool(QStringLiteral("hasSelectedDefaultTemplate"))
        .value_or(false);
}

QWidget *templateDataMissingPage()
{
    auto *label = new QLabel(QStringLiteral("Error: Template data missing."));
    label->setObjectName(QStringLiteral("templateDataMissing"));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

// Checks run in order and the first match wins. Signed out at "/members/7" gives "/login", and
// signed out at "/login" falls through to nullopt. Signed in at "/login" stays. Signed in at
// "/template-picker" goes to "/members" only when a default template is chosen. Signed in at "/"
// goes to "/members", and any other signed-in location stays.
std::optional<QString> AppRouter::redirectFor(const QString &location, bool isLoggedIn,
                                              bool hasDefaultTemplate)
{
    if (!isLoggedIn && location != kLogin)
        return kLogin;
    if (isLoggedIn && location == kLogin)
        return std::nullopt;
    if (isLoggedIn && location == kTemplatePicker && hasDefaultTemplate)
        return kMembersRoute;
    if (isLoggedIn && location == QLatin1String("/"))
        return kMembersRoute;
    return std::nullopt;
}

// Both keys must hold maps. A missing key yields an invalid QVariant whose type is not a map, so
// it fails too: {"template": {...}} without "passTemplate" gives false.
bool AppRouter::hasTemplateData(const QVariant &extra)
{
    // An empty or invalid extra, or any non-map value, fails here.
    if (extra.metaType() != QMetaType::fromType<QVariantMap>())
        return false;
    const QVariantMap map = extra.toMap();
    for (const char *key : {"template", "passTemplate"}) {
        const QVariant value = map.value(QLatin1String(key));
        if (value.metaType() != QMetaType::fromType<QVariantMap>())
            return false;
    }
    return true;
}

std::vector<Route> AppRouter::routes()
{
    std::vector<Route> shellRoutes;
    shellRoutes.push_back(Route::page(
        QStringLiteral("/members"), [](const RouteState &) { return new MembersScreen; },
        {Route::page(QStringLiteral(":memberId"), [](const RouteState &state) -> QWidget * {
            return new MemberDetailsScreen(state.pathParameters.value(QStringLiteral("memberId")));
        })}));
    shellRoutes.push_back(Route::page(
        QStringLiteral("/templates"), [](const RouteState &) { return new TemplatesScreen; },
        {Route::page(QStringLiteral(":templateId"), [](const RouteState &state) -> QWidget * {
            // Without both maps the route shows a labelled error page instead of building the
            // template screen, e.g. when the location is reached with no navigation extras.
            if (!hasTemplateData(state.extra))
                return templateDataMissingPage();
            const QVariantMap extra = state.extra.toMap();
            return new TemplateScreen(extra.value(QStringLiteral("template")).toMap(),
                                      extra.value(QStringLiteral("passTemplate")).toMap());
        })}));
    shellRoutes.push_back(Route::page(
        QStringLiteral("/settings"), [](const RouteState &) { return new SettingsScreen; },
        {Route::page(QStringLiteral("message-preferences"),
                     [](const RouteState &) { return new MessagePreferencesScreen; })}));
    shellRoutes.push_back(Route::page(QStringLiteral("/campaigns"),
                                      [](const RouteState &) { return new CampaignsScreen; }));
    shellRoutes.push_back(Route::page(QStringLiteral("/billing"),
                                      [](const RouteState &) { return new BillingScreen; }));
    // "/user" itself is redirected to "/user/billing". For its billing child the full path
    // differs, so the callback returns nullopt and navigation stops there.
    shellRoutes.push_back(
        Route::redirecting(QStringLiteral("/user"),
                           [](const RouteState &state) -> std::optional<QString> {
                               if (state.fullPath == QLatin1String("/user"))
                                   return QStringLiteral("/user/billing");
                               return std::nullopt;
                           },
                           {Route::page(QStringLiteral("billing"),
                                        [](const RouteState &) { return new BillingScreen; })}));
    shellRoutes.push_back(Route::page(
        QStringLiteral("/employees"), [](const RouteState &) { return new EmployeesScreen; },
        {Route::page(QStringLiteral(":employeeId"), [](const RouteState &state) {
            return new EmployeeDetailsScreen(
                state.pathParameters.value(QStringLiteral("employeeId")));
        })}));
    shellRoutes.push_back(Route::page(QStringLiteral("/membership-plans"), [](const RouteState &) {
        return new MembershipPlansScreen;
    }));
    shellRoutes.push_back(Route::page(QStringLiteral("/entry-logs"),
                                      [](const RouteState &) { return new EntryLogsScreen; }));
    shellRoutes.push_back(Route::page(QStringLiteral("/locations"),
                                      [](const RouteState &) { return new LocationsScreen; }));

    std::vector<Route> table;
    // The screens outside the main shell get the window's title bar from a frame of their own.
    std::vector<Route> framedRoutes;
    framedRoutes.push_back(Route::page(kLogin, [](const RouteState &) { return new LoginScreen; }));
    framedRoutes.push_back(
        Route::page(kTemplatePicker, [](const RouteState &) { return new TemplatePickerScreen; }));
    table.push_back(
        Route::shell([](const RouteState &,
                        toolkit::RouteOutlet *outlet) { return new WindowCaptionFrame(outlet); },
                     std::move(framedRoutes)));
    table.push_back(Route::shell(
        [](const RouteState &, toolkit::RouteOutlet *outlet) { return new MainShell(outlet); },
        std::move(shellRoutes)));
    return table;
}

toolkit::Router *AppRouter::create(platform::Auth *auth, QObject *parent)
{
    if (!auth)
        auth = platform::Auth::instance();
    // Starts at "/", which the redirect at once turns into "/members" or "/login".
    auto *router = new toolkit::Router(routes(), QStringLiteral("/"), parent);
    // The sign-in redirect settles in one step, because its targets "/login" and "/members" are
    // not redirected again under the same sign-in state.
    router->setRedirectLimit(5);
    // Because it is a QPointer, a destroyed Auth reads as signed out instead of being
    // dereferenced.
    QPointer<platform::Auth> authGuard(auth);
    router->setRedirect([authGuard](const RouteState &state) -> std::optional<QString> {
        const bool isLoggedIn = authGuard && authGuard->currentUser().has_value();
        // The preference is read only when signed in, since redirectFor uses it only then.
        const std::optional<QString> target =
            redirectFor(state.location, isLoggedIn, isLoggedIn && hasSelectedDefaultTemplate());
        qDebug().noquote() << "Router redirect: location" << state.location << "signed in"
                           << isLoggedIn << "->" << target.value_or(QStringLiteral("no redirect"));
        return target;
    });
    // Parented to the router, so the stream lives exactly as long as the router does.
    router->setRefreshListenable(new RouterRefreshStream(auth, router));
    return router;
}

toolkit::Router *appRouter()
{
    // The router is made once per process. If the application object deletes it, the next call
    // makes a new one, which is unowned when no application object exists.
    static QPointer<toolkit::Router> router;
    if (!router)
        router = AppRouter::create(nullptr, QCoreApplication::instance());
    return router;
}

QWidget *rootNavigatorContext()
{
    toolkit::Router *router = appRouter();
    return router ? router->view() : nullptr;
}
