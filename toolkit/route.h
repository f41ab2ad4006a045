#pragma once

#include "toolkit/route_state.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace toolkit {

class RouteOutlet;

// One entry of a router's table: a page at a path pattern, or a shell whose child pages are shown
// inside a shell widget. Patterns are absolute ("/members") or, for children, relative to the
// parent (":memberId" under "/members"); a segment ":name" captures one non-empty segment.
struct Route {
    // Builds the page: a new widget without parent, which the router owns from then on.
    using Builder = std::function<QWidget *(const RouteState &state)>;
    // Builds the shell: a new widget without parent that places outlet in its own layout; the
    // router shows the current child page in the outlet and keeps the shell while the location
    // stays inside it.
    using ShellBuilder = std::function<QWidget *(const RouteState &state, RouteOutlet *outlet)>;
    // A location to go to instead, or nullopt to stay.
    using Redirect = std::function<std::optional<QString>(const RouteState &state)>;

    enum class Kind { Page, Shell };

    Kind kind = Kind::Page;
    QString path;
    Builder builder;
    ShellBuilder shellBuilder;
    Redirect redirect;
    std::vector<Route> children;

    static Route page(const QString &path, Builder builder, std::vector<Route> children = {})
    {
        Route r;
        r.path = path;
        r.builder = std::move(builder);
        r.children = std::move(children);
        return r;
    }

    // A route that only sends its location elsewhere (its children may still be pages).
    static Route redirecting(const QString &path, Redirect redirect,
                             std::vector<Route> children = {})
    {
        Route r;
        r.path = path;
        r.redirect = std::move(redirect);
        r.children = std::move(children);
        return r;
    }

    static Route shell(ShellBuilder builder, std::vector<Route> children)
    {
        Route r;
        r.kind = Kind::Shell;
        r.shellBuilder = std::move(builder);
        r.children = std::move(children);
        return r;
    }
};

} // namespace toolkit
