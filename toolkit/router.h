#pragma once

#include "toolkit/route.h"

#include <QObject>
#include <QPointer>

#include <optional>
#include <vector>

namespace toolkit {

class ChangeNotifier;
class RouteOutlet;

// A declarative URL router over widgets. Locations are full texts ("/members/42?tab=passes").
// go() replaces the history with the matched chain of pages (a child route lies above its
// parent, so going back from "/members/42" shows "/members"); push() lays one page on top.
// Before every navigation, and whenever the refresh notifier notifies, the redirect runs; at
// most redirectLimit() redirects in a row are followed, more end on the error page.
//
// The router owns its pages and shells. view() is the widget that shows them; put it into a
// layout (whoever parents it owns it; otherwise the router deletes it). UI thread only.
class Router : public QObject
{
    Q_OBJECT
public:
    using ErrorBuilder = std::function<QWidget *(const RouteState &state)>;

    Router(std::vector<Route> routes, const QString &initialLocation = QStringLiteral("/"),
           QObject *parent = nullptr);
    ~Router() override;

    // The top-level redirect, run before the route-level ones.
    void setRedirect(Route::Redirect redirect);
    // Re-runs the redirect for the current location on every notification; null detaches. The
    // notifier must outlive the router or be detached first.
    void setRefreshListenable(ChangeNotifier *notifier);
    void setRedirectLimit(int limit) { _redirectLimit = qMax(0, limit); }
    int redirectLimit() const { return _redirectLimit; }
    // The page shown for a failed navigation; the default shows the error text.
    void setErrorBuilder(ErrorBuilder builder);

    // Created at the first call; the first call also navigates to the initial location.
    RouteOutlet *view();

    void go(const QString &location, const QVariant &extra = {});
    void push(const QString &location, const QVariant &extra = {});
    // True when pop() would close a dialog or go back one page.
    bool canPop() const;
    // Closes the top dialog of the view's window when one is open, else goes back one page.
    void pop();

    QString location() const;
    RouteState state() const;
    // The widget of the current page (inside its shell, if any); null before the first
    // navigation and on the error page's absence.
    QWidget *currentPage() const;
    int historySize() const { return static_cast<int>(_stack.size()); }
    // Whether an entry of the history still refers to page, on top or below. False from the
    // moment a navigation lets the page go, in the turn before it is deleted.
    bool holdsPage(const QWidget *page) const;

    // The router whose view holds widget, or null.
    static Router *of(const QWidget *widget);

    // Matching only, without navigating: the state of location, or nullopt without a match.
    std::optional<RouteState> match(const QString &location) const;

Q_SIGNALS:
    void locationChanged(const QString &location);
    void navigationError(const QString &error);

private:
    enum class Mode { Go, Push };
    struct Entry
    {
        const Route *route = nullptr; // null: the error page
        const Route *shell = nullptr;
        RouteState state;
        QPointer<QWidget> widget;
    };
    struct ShellInstance
    {
        const Route *shell = nullptr;
        QPointer<QWidget> widget;
        QPointer<RouteOutlet> outlet;
    };
    struct Matched
    {
        std::vector<const Route *> chain;      // shells and pages, outermost first
        std::vector<QString> matchedLocations; // one per chain element
        QHash<QString, QString> params;
        QString fullPath;
    };

    void navigate(const QString &location, const QVariant &extra, Mode mode);
    void runNavigation(const QString &location, const QVariant &extra, Mode mode);
    std::optional<Matched> matchLocation(const QString &location) const;
    static std::optional<QString> routeRedirect(const Matched &matched, const RouteState &state);
    RouteState makeState(const QString &location, const QVariant &extra,
                         const Matched *matched) const;
    std::vector<Entry> entriesFor(const QString &location, const QVariant &extra,
                                  const Matched &matched) const;
    Entry errorEntry(const QString &location, const QVariant &extra, const QString &error) const;
    void display();
    QWidget *ensureWidget(Entry &entry);
    ShellInstance *ensureShell(const Route *shell, const RouteState &state);
    void collect();
    void refresh();

    std::vector<Route> _routes;
    QString _initialLocation;
    Route::Redirect _redirect;
    ErrorBuilder _errorBuilder;
    QPointer<ChangeNotifier> _refresh;
    QMetaObject::Connection _refreshConnection;
    int _redirectLimit = 5;
    QPointer<RouteOutlet> _view;
    std::vector<Entry> _stack;
    std::vector<ShellInstance> _shells;
    QList<QPointer<QWidget>> _pages; // every page built and not yet released
    bool _navigating = false;
    struct Pending
    {
        QString location;
        QVariant extra;
        Mode mode;
    };
    std::vector<Pending> _pending;
};

} // namespace toolkit
