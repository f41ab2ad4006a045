#pragma once

#include "toolkit/route.h"

#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

class QObject;
class QWidget;

namespace platform {
class Auth;
}
namespace toolkit {
class Router;
}

// The application's navigation: every location of the program, the sign-in redirect and the
// refresh on every change of the sign-in state.
class AppRouter
{
public:
    AppRouter() = delete;

    // A new router over `auth` (Auth::instance() when null), starting at "/". The router owns
    // its refresh signal; `auth` must outlive it. parent owns the router (may be null).
    static toolkit::Router *create(platform::Auth *auth = nullptr, QObject *parent = nullptr);

    // The route table: "/login", "/template-picker" and the shell with its pages.
    static std::vector<toolkit::Route> routes();

    // The sign-in redirect for a location (compared as a full text): where to go instead, or
    // nullopt to stay. Pure; the router's redirect feeds it the present state.
    static std::optional<QString> redirectFor(const QString &location, bool isLoggedIn,
                                              bool hasDefaultTemplate);

    // Whether a navigation extra carries what a template's page needs: a string-keyed map whose
    // "template" and "passTemplate" entries are both string-keyed maps.
    static bool hasTemplateData(const QVariant &extra);
};

// The process's router, created at the first call (over Auth::instance(), owned by the
// application object). The root puts appRouter()->view() into its layout. UI thread only.
toolkit::Router *appRouter();

// Where dialogs that belong to no single screen open: the router's view (the top level), or
// null before the router exists. Dialogs opened on it cover the whole window.
QWidget *rootNavigatorContext();
