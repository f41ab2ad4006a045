/*
 * Matches a location against the route tree with a depth-first walk that yields the chain of
 * shells and pages, outermost first, then follows redirects until the location settles. go() turns
 * the chain into the new history and keeps the widgets of unchanged entries at its bottom; push()
 * adds only the deepest page. Only the top entry's widget is built and shown, inside its shell's
 * outlet when it has one. collect() then releases the pages and shells that no entry names. A
 * navigation asked for during another one is queued and runs afterwards.
 */
#include "toolkit/router.h"

#include "toolkit/change_notifier.h"
#include "toolkit/content_dialog.h"
#include "toolkit/route_outlet.h"

#include <QDebug>
#include <QLabel>
#include <QUrl>
#include <QUrlQuery>

#include <exception>

namespace toolkit {

namespace {

QString pathOf(const QString &location)
{
    // Cuts at whichever of '?' and '#' comes first: "/a#b?c" and "/a?b#c" both give "/a".
    qsizetype end = location.size();
    for (const QChar c : {QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = location.indexOf(c);
        if (at >= 0 && at < end) {
            end = at;
        }
    }
    return location.left(end);
}

QStringList segmentsOf(const QString &path)
{
    // Empty parts are dropped, so "/members//42/" gives two segments and "/" gives none.
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

QString joinPattern(const QString &parent, const QString &child)
{
    // An absolute child replaces the parent, and "/" is prefixed when there is no parent; for
    // example, "/members" with ":memberId" gives "/members/:memberId".
    if (child.startsWith(QLatin1Char('/')) || parent.isEmpty()) {
        return child.startsWith(QLatin1Char('/')) ? child : QLatin1Char('/') + child;
    }
    return parent.endsWith(QLatin1Char('/')) ? parent + child : parent + QLatin1Char('/') + child;
}

// The state of one matching attempt: chain and depths grow and shrink together as walk() descends
// and backtracks.
struct Walk
{
    const QStringList &segments;
    std::vector<const Route *> chain;
    std::vector<int> depths; // matched segment count per chain element
    QHash<QString, QString> params;
    QString fullPath;
};

// The first match in table order wins. A page pattern must be a prefix of the location's segments;
// the walk succeeds only where the pattern covers every segment, descending into children
// otherwise.
bool walk(const std::vector<Route> &routes, const QString &parentPattern, int parentDepth, Walk &w)
{
    for (const Route &route : routes) {
        if (route.kind == Route::Kind::Shell) {
            // A shell consumes no segments: its children match against the parent's pattern and
            // depth.
            w.chain.push_back(&route);
            w.depths.push_back(parentDepth);
            if (walk(route.children, parentPattern, parentDepth, w)) {
                return true;
            }
            w.chain.pop_back();
            w.depths.pop_back();
            continue;
        }
        const QString pattern = joinPattern(parentPattern, route.path);
        const QStringList patternSegments = segmentsOf(pattern);
        if (patternSegments.size() > w.segments.size()) {
            continue;
        }
        // Works on a copy, so a branch that fails leaves no captured parameters behind.
        QHash<QString, QString> params = w.params;
        bool ok = true;
        for (qsizetype i = 0; i < patternSegments.size() && ok; ++i) {
            const QString &p = patternSegments[i];
            if (p.startsWith(QLatin1Char(':'))) {
                // A parameter takes any segment, and segments are never empty; literal segments
                // compare exactly, without decoding.
                params.insert(p.mid(1), QUrl::fromPercentEncoding(w.segments[i].toUtf8()));
            } else {
                ok = p == w.segments[i];
            }
        }
        if (!ok) {
            continue;
        }
        const int depth = static_cast<int>(patternSegments.size());
        w.chain.push_back(&route);
        w.depths.push_back(depth);
        const QHash<QString, QString> saved = w.params;
        w.params = params;
        // A route with no builder also ends the match here; entriesFor() then has no page for it.
        if (depth == w.segments.size()) {
            w.fullPath = pattern;
            return true;
        }
        if (walk(route.children, pattern, depth, w)) {
            return true;
        }
        // Backtracks, so the next sibling starts from the parent's parameters and chain.
        w.params = saved;
        w.chain.pop_back();
        w.depths.pop_back();
    }
    return false;
}

} // namespace

std::optional<QString> Router::routeRedirect(const Matched &matched, const RouteState &state)
{
    // Outermost first. A redirect that returns nullopt or the current location lets the next
    // route's redirect decide.
    for (const Route *r : matched.chain) {
        if (!r->redirect) {
            continue;
        }
        const std::optional<QString> target = r->redirect(state);
        if (target.has_value() && target.value() != state.location) {
            return target;
        }
    }
    return std::nullopt;
}

Router::Router(std::vector<Route> routes, const QString &initialLocation, QObject *parent)
    : QObject(parent)
    , _routes(std::move(routes))
    , _initialLocation(initialLocation)
{}

Router::~Router()
{
    // A parented view belongs to its parent; the QPointer also covers a view deleted already.
    if (_view && !_view->parentWidget()) {
        delete _view.data();
    }
}

void Router::setRedirect(Route::Redirect redirect)
{
    _redirect = std::move(redirect);
}

void Router::setRefreshListenable(ChangeNotifier *notifier)
{
    // Only the latest notifier triggers refresh().
    disconnect(_refreshConnection);
    _refresh = notifier;
    if (notifier) {
        _refreshConnection = connect(notifier, &ChangeNotifier::changed, this, &Router::refresh);
    }
}

void Router::setErrorBuilder(ErrorBuilder builder)
{
    _errorBuilder = std::move(builder);
}

RouteOutlet *Router::view()
{
    if (!_view) {
        _view = new RouteOutlet(this);
    }
    // After any navigation the history holds at least one entry, so this runs once, and not at all
    // if go() or push() came first. It also does not start a navigation from inside one.
    if (_stack.empty() && !_navigating) {
        navigate(_initialLocation, QVariant(), Mode::Go);
    }
    return _view;
}

void Router::go(const QString &location, const QVariant &extra)
{
    // Created here because display() shows nothing without a view.
    if (!_view) {
        _view = new RouteOutlet(this);
    }
    navigate(location, extra, Mode::Go);
}

void Router::push(const QString &location, const QVariant &extra)
{
    if (!_view) {
        _view = new RouteOutlet(this);
    }
    // On an empty history a push acts as go(), so the parent pages are built too.
    navigate(location, extra, _stack.empty() ? Mode::Go : Mode::Push);
}

bool Router::canPop() const
{
    if (_view && ContentDialog::topDialog(_view->window())) {
        return true;
    }
    return _stack.size() > 1;
}

void Router::pop()
{
    if (_view) {
        // An open dialog is closed instead, and the history stays as it is.
        if (ContentDialog *dialog = ContentDialog::topDialog(_view->window())) {
            dialog->reject();
            return;
        }
    }
    // The bottom entry always stays.
    if (_stack.size() <= 1) {
        qWarning() << "Router: nothing to pop at" << location();
        return;
    }
    _stack.pop_back();
    // Parent entries made by go() have no widget until uncovered; display() builds the page now.
    display();
    collect();
    Q_EMIT locationChanged(location());
}

QString Router::location() const
{
    return _stack.empty() ? QString() : _stack.back().state.location;
}

RouteState Router::state() const
{
    return _stack.empty() ? RouteState() : _stack.back().state;
}

QWidget *Router::currentPage() const
{
    return _stack.empty() ? nullptr : _stack.back().widget.data();
}

bool Router::holdsPage(const QWidget *page) const
{
    return page && std::any_of(_stack.begin(), _stack.end(),
                               [page](const Entry &e) { return e.widget.data() == page; });
}

Router *Router::of(const QWidget *widget)
{
    // The nearest outlet with a live router wins, and a shell's outlet counts too.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *outlet = qobject_cast<const RouteOutlet *>(w)) {
            if (outlet->router()) {
                return outlet->router();
            }
        }
    }
    return nullptr;
}

std::optional<RouteState> Router::match(const QString &location) const
{
    const auto m = matchLocation(location);
    if (!m) {
        return std::nullopt;
    }
    // No redirect runs here, and routes without a builder still match.
    return makeState(location, QVariant(), &*m);
}

std::optional<Router::Matched> Router::matchLocation(const QString &location) const
{
    const QString path = pathOf(location);
    // Relative locations never match.
    if (!path.startsWith(QLatin1Char('/'))) {
        return std::nullopt;
    }
    const QStringList segments = segmentsOf(path);
    Walk w{segments, {}, {}, {}, {}};
    if (!walk(_routes, QString(), 0, w)) {
        return std::nullopt;
    }
    Matched m;
    m.chain = w.chain;
    for (int depth : w.depths) {
        // Depths become prefixes: chain [members, :memberId] at depths 1 and 2 for "/members/42"
        // gives "/members" and "/members/42"; a shell at depth 0 gives "/". The segments stay
        // undecoded.
        m.matchedLocations.push_back(QLatin1Char('/') +
                                     QStringList(segments.mid(0, depth)).join(QLatin1Char('/')));
    }
    m.params = w.params;
    m.fullPath = w.fullPath;
    return m;
}

RouteState Router::makeState(const QString &location, const QVariant &extra,
                             const Matched *matched) const
{
    RouteState s;
    s.location = location;
    s.extra = extra;
    const qsizetype q = location.indexOf(QLatin1Char('?'));
    if (q >= 0) {
        QString query = location.mid(q + 1);
        query = query.left(query.indexOf(QLatin1Char('#')) >= 0 ? query.indexOf(QLatin1Char('#'))
                                                                : query.size());
        const QUrlQuery parsed(query);
        // For a repeated key the last value wins: "?tab=a&tab=b" gives "b".
        for (const auto &[key, value] : parsed.queryItems(QUrl::FullyDecoded)) {
            s.queryParameters.insert(key, value);
        }
    }
    if (matched) {
        s.pathParameters = matched->params;
        s.fullPath = matched->fullPath;
        s.matchedLocation =
            matched->matchedLocations.empty() ? pathOf(location) : matched->matchedLocations.back();
    }
    return s;
}

std::vector<Router::Entry> Router::entriesFor(const QString &location, const QVariant &extra,
                                              const Matched &matched) const
{
    std::vector<Entry> entries;
    const Route *shell = nullptr;
    QString pattern;
    // Only page routes with a builder become entries, outermost first, so the deepest page ends up
    // on top. Each entry takes the innermost shell seen before it. When the deepest route has no
    // builder, an ancestor page ends up on top, at its own location.
    for (size_t i = 0; i < matched.chain.size(); ++i) {
        const Route *route = matched.chain[i];
        if (route->kind == Route::Kind::Shell) {
            shell = route;
            continue;
        }
        pattern = joinPattern(pattern, route->path);
        if (!route->builder) {
            continue;
        }
        Entry e;
        e.route = route;
        e.shell = shell;
        e.state = makeState(location, extra, &matched);
        e.state.matchedLocation = matched.matchedLocations[i];
        e.state.fullPath = pattern;
        if (i + 1 < matched.chain.size()) {
            // A parent page below the matched one is shown at its own location when it is
            // uncovered, without the child's parameters, query or extra.
            e.state.location = e.state.matchedLocation;
            e.state.queryParameters.clear();
            e.state.extra = QVariant();
        }
        entries.push_back(std::move(e));
    }
    return entries;
}

Router::Entry Router::errorEntry(const QString &location, const QVariant &extra,
                                 const QString &error) const
{
    Entry e;
    // A null route marks the error page; it has no match data.
    e.state = makeState(location, extra, nullptr);
    e.state.error = error;
    return e;
}

void Router::navigate(const QString &location, const QVariant &extra, Mode mode)
{
    if (_navigating) {
        // Asked from inside a builder or a redirect: runs once the current one is done.
        _pending.push_back({location, extra, mode});
        return;
    }
    // The queue runs in order, and each queued navigation also runs to its end before the next.
    _navigating = true;
    runNavigation(location, extra, mode);
    while (!_pending.empty()) {
        Pending next = _pending.front();
        _pending.erase(_pending.begin());
        runNavigation(next.location, next.extra, next.mode);
    }
    _navigating = false;
}

void Router::runNavigation(const QString &requested, const QVariant &extra, Mode mode)
{
    QString loc = requested;
    QStringList visited{loc};
    std::optional<Matched> matched;
    QString error;
    // The top-level redirect goes first; the route-level ones are asked only when it stays put and
    // the location matched.
    for (int redirects = 0;;) {
        matched = matchLocation(loc);
        const RouteState st = makeState(loc, extra, matched ? &*matched : nullptr);
        std::optional<QString> target;
        try {
            if (_redirect) {
                target = _redirect(st);
            }
            if ((!target || *target == loc) && matched) {
                target = routeRedirect(*matched, st);
            }
        } catch (const std::exception &e) {
            // A throwing redirect ends the loop, and the current location gets the error page.
            error =
                QStringLiteral("Redirect failed at %1: %2").arg(loc, QString::fromUtf8(e.what()));
            break;
        }
        if (!target || *target == loc) {
            break;
        }
        visited.append(*target);
        // With the default limit of 5 the sixth redirect in a row fails, and a limit of 0 fails
        // the first.
        if (++redirects > _redirectLimit) {
            error =
                QStringLiteral("Too many redirects: %1").arg(visited.join(QStringLiteral(" => ")));
            break;
        }
        // "/a" to "/b" to "/a" gives [/a, /b, /a]; "/a" is found at 0, before the last index, so
        // it is a loop.
        if (visited.indexOf(*target) < visited.size() - 1) {
            error = QStringLiteral("Redirect loop: %1").arg(visited.join(QStringLiteral(" => ")));
            break;
        }
        loc = *target;
    }

    std::vector<Entry> entries;
    if (error.isEmpty() && !matched) {
        error = QStringLiteral("No route for location: %1").arg(loc);
    }
    if (error.isEmpty()) {
        entries = entriesFor(loc, extra, *matched);
        if (entries.empty()) {
            error = QStringLiteral("No page for location: %1").arg(loc);
        }
    }
    if (!error.isEmpty()) {
        qWarning().noquote() << "Router:" << error;
        entries = {errorEntry(loc, extra, error)};
        // An error replaces the whole history with the error page alone, even for a push.
        mode = Mode::Go;
    }

    if (mode == Mode::Push) {
        // Only the deepest page is pushed, always without a widget, so pushing the same location
        // again builds a second page.
        _stack.push_back(std::move(entries.back()));
    } else {
        // Pages already shown for the same route at the same place are kept, with their state.
        for (size_t i = 0; i < entries.size() && i < _stack.size(); ++i) {
            // Walks the common bottom of the old and new history. It stops at the error page or at
            // a change of route or matched location, and reuses a widget only when the full
            // location is equal too. For example, with [/members, /members/42?tab=a], going to
            // "/members/42?tab=b" keeps the first page and rebuilds the second.
            const Entry &old = _stack[i];
            if (!old.route || old.route != entries[i].route ||
                old.state.matchedLocation != entries[i].state.matchedLocation) {
                break;
            }
            if (old.state.location == entries[i].state.location) {
                entries[i].widget = old.widget;
            }
        }
        _stack = std::move(entries);
    }
    display();
    collect();
    // navigationError is emitted before locationChanged, and locationChanged is emitted even when
    // the location stays the same.
    if (!error.isEmpty()) {
        Q_EMIT navigationError(error);
    }
    Q_EMIT locationChanged(location());
}

QWidget *Router::ensureWidget(Entry &entry)
{
    if (entry.widget) {
        return entry.widget;
    }
    QWidget *w = nullptr;
    if (entry.route) {
        try {
            // A builder that throws or returns null gets an error text; the error entry has no
            // route and keeps its own text.
            w = entry.route->builder(entry.state);
        } catch (const std::exception &e) {
            entry.state.error = QStringLiteral("Building %1 failed: %2")
                                    .arg(entry.state.location, QString::fromUtf8(e.what()));
        }
        if (!w && entry.state.error.isEmpty()) {
            entry.state.error =
                QStringLiteral("No page for location: %1").arg(entry.state.location);
        }
    }
    if (!w) {
        w = _errorBuilder ? _errorBuilder(entry.state) : nullptr;
        if (!w) {
            auto *label = new QLabel(entry.state.error);
            label->setAlignment(Qt::AlignCenter);
            label->setWordWrap(true);
            w = label;
        }
        // With both pointers cleared, go() never reuses this page and display() shows it without a
        // shell.
        entry.route = nullptr;
        entry.shell = nullptr;
    }
    entry.widget = w;
    // Recorded so collect() can release the page once no entry refers to it.
    _pages.append(w);
    return w;
}

Router::ShellInstance *Router::ensureShell(const Route *shell, const RouteState &state)
{
    for (ShellInstance &s : _shells) {
        // The existing instance is reused only while both its widget and its outlet live. The
        // builder sees the state of the page shown when the shell is first made.
        if (s.shell == shell && s.widget && s.outlet) {
            return &s;
        }
    }
    ShellInstance s;
    s.shell = shell;
    s.outlet = new RouteOutlet(this);
    s.widget = shell->shellBuilder ? shell->shellBuilder(state, s.outlet) : nullptr;
    if (!s.widget) {
        // Without a shell widget the outlet goes and the page is shown on its own.
        delete s.outlet.data();
        return nullptr;
    }
    if (!s.outlet->parentWidget()) {
        qWarning("Router: the shell did not place its outlet; pages show without it");
    }
    _shells.push_back(s);
    // The pointer points into _shells and holds only until that vector changes, for example in
    // collect().
    return &_shells.back();
}

void Router::display()
{
    if (_stack.empty() || !_view) {
        return;
    }
    Entry &top = _stack.back();
    const Route *shell = top.shell;
    QWidget *page = ensureWidget(top);
    // The shell is read before ensureWidget() and checked again after it, because a page that
    // failed to build loses its shell.
    if (shell && top.shell) {
        if (ShellInstance *s = ensureShell(shell, top.state)) {
            if (s->outlet->parentWidget()) {
                s->outlet->showPage(page);
                _view->showPage(s->widget);
                return;
            }
            // If the shell did not place the outlet, its widget still joins the view's stack, but
            // the page is shown over it.
            _view->showPage(s->widget);
        }
    }
    _view->showPage(page);
}

void Router::collect()
{
    std::vector<ShellInstance> live;
    for (ShellInstance &s : _shells) {
        const bool used = std::any_of(_stack.begin(), _stack.end(),
                                      [&](const Entry &e) { return e.shell == s.shell; });
        // A shell lives while any entry names it, below the top too. Shells whose widget is gone
        // already are dropped.
        if (used && s.widget) {
            live.push_back(s);
        } else if (s.widget) {
            s.widget->hide();
            s.widget->deleteLater();
        }
    }
    _shells = std::move(live);
    // Pages no entry refers to any more. Deferred: the navigation may come from one of them.
    QList<QPointer<QWidget>> kept;
    for (const QPointer<QWidget> &page : std::as_const(_pages)) {
        if (!page) {
            continue;
        }
        const bool used = std::any_of(_stack.begin(), _stack.end(),
                                      [&](const Entry &e) { return e.widget == page; });
        if (used) {
            kept.append(page);
        } else {
            // Hidden first, so nothing released stays visible until the event loop deletes it.
            page->hide();
            page->deleteLater();
        }
    }
    _pages = kept;
}

void Router::refresh()
{
    if (_stack.empty()) {
        return;
    }
    const RouteState current = state();
    std::optional<QString> target;
    try {
        // A throwing redirect yields an empty target, which differs from any non-empty location,
        // so the navigation below runs and reports the error.
        if (_redirect) {
            target = _redirect(current);
        }
    } catch (const std::exception &) {
        // The navigation below reports the failure on the error page.
        target = QString();
    }
    if (!target || *target == current.location) {
        if (const auto m = matchLocation(current.location)) {
            try {
                target = routeRedirect(*m, current);
            } catch (const std::exception &) {
                target = QString();
            }
        }
    }
    // Goes again to the current location itself, not to the target, so runNavigation() redoes the
    // redirects with their limit and errors. As a go, it replaces the history and drops pushed
    // pages. When no redirect wants to move, nothing is rebuilt.
    if (target && *target != current.location) {
        navigate(current.location, current.extra, Mode::Go);
    }
}

} // namespace toolkit
