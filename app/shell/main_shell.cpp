/*
 * Hosts the signed-in application: a stacked layout of empty, loading, error and main views,
 * chosen by _build() from the user data provider's state. The main view holds the title bar, a
 * navigation pane whose items and footer entries map to router locations, and the routed child.
 * Pane selection follows the router's location changes. After construction, _afterFirstFrame()
 * starts the user data load and hooks the card reader to the long-lived providers. Logout goes
 * through a dialog-guarded coroutine that holds QPointers across its waits.
 */
#include "shell/main_shell.h"

#include "l10n/app_localizations.h"
#include "l10n/tr.h"
#include "platform/auth/auth.h"
#include "providers/app_providers.h"
#include "providers/reader_provider.h"
#include "providers/templates_provider.h"
#include "providers/user_data_provider.h"
#include "services/pass_api_request.h"
#include "shell/main_shell_title_bar.h"
#include "toolkit/avatar.h"
#include "toolkit/button.h"
#include "toolkit/content_dialog.h"
#include "toolkit/coro.h"
#include "toolkit/icon.h"
#include "toolkit/navigation_pane.h"
#include "toolkit/progress_ring.h"
#include "toolkit/route_outlet.h"
#include "toolkit/router.h"
#include "utils/safe_ui_helpers.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <chrono>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// The text is left untranslated here and passed through Tr::tr at each use. A null location marks
// the logout entry.
struct PaneTarget
{
    toolkit::IconKind icon;
    const char *text;
    const char *location;
};

// The array order is the pane's item index, used by _onItemClicked and _calculateSelectedIndex.
const PaneTarget kItems[] = {
    {toolkit::IconKind::People, QT_TRANSLATE_NOOP("Kivora", "Members"), "/members"},
    {toolkit::IconKind::Megaphone, QT_TRANSLATE_NOOP("Kivora", "Campaigns"), "/campaigns"},
    {toolkit::IconKind::ContactCard, QT_TRANSLATE_NOOP("Kivora", "Employees"), "/employees"},
    {toolkit::IconKind::History, QT_TRANSLATE_NOOP("Kivora", "Entry Logs"), "/entry-logs"},
    {toolkit::IconKind::Location, QT_TRANSLATE_NOOP("Kivora", "Locations"), "/locations"},
    {toolkit::IconKind::Wallet, QT_TRANSLATE_NOOP("Kivora", "Membership Plans"),
     "/membership-plans"},
};
// Must equal kItems' length. selectedIndexFor also uses it as the index one past the last item, to
// mark footer locations.
constexpr int kItemCount = 6;

// The footer's entries; the last one is the logout, not a location.
const PaneTarget kFooter[] = {
    {toolkit::IconKind::Document, QT_TRANSLATE_NOOP("Kivora", "Templates"), "/templates"},
    {toolkit::IconKind::Money, QT_TRANSLATE_NOOP("Kivora", "Billing & Usage"), "/user/billing"},
    {toolkit::IconKind::Settings, QT_TRANSLATE_NOOP("Kivora", "Settings"), "/settings"},
    {toolkit::IconKind::SignOut, QT_TRANSLATE_NOOP("Kivora", "Logout"), nullptr},
};
// Index of the logout entry in kFooter; footer clicks above it are ignored.
constexpr int kLogoutEntry = 3;
const QColor kLogoutColor = QColor::fromRgba(0xFFE81123);

// The first character of text, keeping a surrogate pair whole.
QString firstCharacter(const QString &text)
{
    if (text.isEmpty())
        return QString();
    // A lone high surrogate at the end is returned alone, since there is no second unit to keep
    // with it.
    return text.left(text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1);
}

QString failureText(const std::exception &failure)
{
    return PassApiRequest::failureText(failure);
}

// Reparents each widget into the box, with equal stretches above and below to centre the column
// vertically.
QWidget *centred(QWidget *parent, const QList<QWidget *> &widgets)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->addStretch(1);
    for (QWidget *w : widgets) {
        w->setParent(box);
        column->addWidget(w, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    return box;
}

} // namespace

MainShell::MainShell(toolkit::RouteOutlet *child, QWidget *parent)
    : QWidget(parent)
    , _child(child)
    , _router(child ? child->router() : nullptr)
    , _userData(AppProviders::instance()->userData())
{
    setObjectName(QStringLiteral("MainShell"));
    // Four views share this layout; currentView() tells them apart by widget.
    _views = new QStackedLayout(this);
    _views->setContentsMargins(0, 0, 0, 0);

    // Shown only once the shell is disposed.
    _emptyView = new QWidget(this);
    _views->addWidget(_emptyView);

    _loadingView = new QWidget(this);
    {
        auto *column = new QVBoxLayout(_loadingView);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(
            new MainShellTitleBar(MainShellTitleBar::Controls::TitleOnly, _loadingView));
        auto *ring = new toolkit::ProgressRing(32);
        auto *text = new QLabel(QStringLiteral("Loading user data..."));
        text->setObjectName(QStringLiteral("loadingText"));
        column->addWidget(centred(_loadingView, {ring, text}), 1);
    }
    _views->addWidget(_loadingView);

    _errorView = new QWidget(this);
    {
        auto *column = new QVBoxLayout(_errorView);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(
            new MainShellTitleBar(MainShellTitleBar::Controls::TitleOnly, _errorView));
        auto *icon = new QLabel;
        icon->setPixmap(toolkit::Icon::pixmap(toolkit::IconKind::Error, 48,
                                              QColor::fromRgba(0xFFE81123), devicePixelRatioF()));
        _errorLabel = new QLabel;
        _errorLabel->setObjectName(QStringLiteral("errorText"));
        _errorLabel->setWordWrap(true);
        _errorLabel->setAlignment(Qt::AlignCenter);
        auto *retry = new toolkit::Button(toolkit::ButtonStyle::Accent, QStringLiteral("Retry"));
        retry->setObjectName(QStringLiteral("retryButton"));
        // Ignored unless the shell is mounted; the load task is tied to this.
        connect(retry, &QAbstractButton::clicked, this, [this] {
            if (_isMounted() && _userData)
                toolkit::launch(this, _userData->loadUserData());
        });
        column->addWidget(centred(_errorView, {icon, _errorLabel, retry}), 1);
    }
    _views->addWidget(_errorView);

    _mainView = new QWidget(this);
    _buildMainView(_mainView);
    _views->addWidget(_mainView);

    // Every change in the user data re-runs _build(); the listener is removed in the destructor.
    if (_userData)
        _userDataListener = _userData->addListener([this] { _build(); }, this);
    if (_router)
        connect(_router, &toolkit::Router::locationChanged, this, &MainShell::_syncSelection);

    _initializePowerManagementPreferences();
    // _afterFirstFrame() requires _isMounted(), so it runs after the constructor returns rather
    // than inside it.
    toolkit::microtask(this, [this] { _afterFirstFrame(); });
    // Both calls need the pane, title bar and avatar built above.
    _retranslate();
    _build();
}

// Set first, so any callback that runs during teardown sees the shell as gone.
MainShell::~MainShell()
{
    _isDisposed = true;
    // A reader listener exists only if _afterFirstFrame() got as far as adding it.
    if (_cardReader && _readerListener)
        _cardReader->removeListener(_readerListener);
    if (_userData && _userDataListener)
        _userData->removeListener(_userDataListener);
}

void MainShell::_buildMainView(QWidget *view)
{
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _titleBar = new MainShellTitleBar(MainShellTitleBar::Controls::Full, view);
    connect(_titleBar, &MainShellTitleBar::menuClicked, this, &MainShell::_toggleMenu);
    column->addWidget(_titleBar);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    _pane = new toolkit::NavigationPane(view);
    _pane->setObjectName(QStringLiteral("navigationView"));
    connect(_pane, &toolkit::NavigationPane::itemClicked, this, &MainShell::_onItemClicked);
    connect(_pane, &toolkit::NavigationPane::footerEntryClicked, this,
            &MainShell::_onFooterEntryClicked);
    body->addWidget(_pane);
    if (_child) {
        // The routed child is reparented into the main view and takes all spare width.
        _child->setParent(view);
        body->addWidget(_child, 1);
    }
    column->addLayout(body, 1);

    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    _avatar = new toolkit::Avatar(QString(), header);
    _avatar->setObjectName(QStringLiteral("userAvatar"));
    row->addWidget(_avatar);
    _displayName = new QLabel(header);
    _displayName->setObjectName(QStringLiteral("userDisplayName"));
    // An Ignored width keeps a long name from widening the pane; _buildUserAvatar() elides the
    // text to 120 px.
    _displayName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(_displayName, 1);
    _pane->setFooterHeader(header);
}

void MainShell::_buildSafePaneItemExpander()
{
    QList<toolkit::FooterEntry> entries;
    // Four entries, matching kFooter. Only the logout entry gets a colour; the others get an
    // invalid QColor, which leaves the default.
    for (int i = 0; i < 4; ++i) {
        const QColor color = i == kLogoutEntry ? kLogoutColor : QColor();
        entries.append({kFooter[i].icon, Tr::tr(kFooter[i].text), color});
    }
    _pane->setFooterEntries(entries);
}

void MainShell::_retranslate()
{
    QList<toolkit::NavigationItem> items;
    for (const PaneTarget &item : kItems)
        items.append({item.icon, Tr::tr(item.text)});
    _pane->setItems(items);
    // Saved and restored around setFooterEntries, so a language change keeps the footer open or
    // closed.
    const bool expanded = _pane->isFooterExpanded();
    _buildSafePaneItemExpander();
    _pane->setFooterExpanded(expanded);
    if (toolkit::Button *menu = _titleBar->menuButton())
        menu->setToolTip((_isMenuVisible ? Tr::tr("Hide menu") : Tr::tr("Show menu")));
    _buildUserAvatar();
    _syncSelection();
}

void MainShell::changeEvent(QEvent *event)
{
    // Skipped until the pane exists.
    if (event->type() == QEvent::LanguageChange && _pane)
        _retranslate();
    QWidget::changeEvent(event);
}

MainShell::View MainShell::currentView() const
{
    QWidget *shown = _views->currentWidget();
    if (shown == _loadingView)
        return View::Loading;
    if (shown == _errorView)
        return View::Error;
    if (shown == _mainView)
        return View::Main;
    return View::Empty;
}

void MainShell::_build()
{
    // Order matters: disposal wins over pending, and pending over an error. The main view shows
    // when none applies, including when there is no user data provider at all.
    if (_isDisposed) {
        _views->setCurrentWidget(_emptyView);
        return;
    }
    if (_userData && _userData->isLoadPending()) {
        _views->setCurrentWidget(_loadingView);
        return;
    }
    if (_userData && _userData->error()) {
        _errorLabel->setText(QStringLiteral("Error loading user data: ") + *_userData->error());
        _views->setCurrentWidget(_errorView);
        return;
    }
    _buildUserAvatar();
    _views->setCurrentWidget(_mainView);
}

void MainShell::_syncSelection()
{
    if (_pane && _router)
        _pane->setSelectedIndex(selectedIndexFor(_router->location()));
}

void MainShell::_toggleMenu()
{
    _isMenuVisible = !_isMenuVisible;
    _pane->setVisible(_isMenuVisible);
    if (toolkit::Button *menu = _titleBar->menuButton())
        menu->setToolTip((_isMenuVisible ? Tr::tr("Hide menu") : Tr::tr("Show menu")));
}

// Mounted means the router's current page lies inside this shell's child. Clicks, retry and logout
// all require it.
bool MainShell::_isMounted() const
{
    if (_isDisposed || !_child || !_router)
        return false;
    QWidget *page = _router->currentPage();
    return page && _child->isAncestorOf(page);
}

void MainShell::_onItemClicked(int index)
{
    if (!_isMounted() || index < 0 || index >= kItemCount)
        return;
    _router->go(QString::fromLatin1(kItems[index].location));
}

void MainShell::_onFooterEntryClicked(int index)
{
    if (!_isMounted() || index < 0 || index > kLogoutEntry)
        return;
    if (index == kLogoutEntry) {
        // Runs detached; self is valid at the start because the call begins immediately. Any
        // failure is only logged.
        [](QPointer<MainShell> self) -> QCoro::Task<> {
            try {
                auto task = self->_safeLogout();
                co_await std::move(task);
            } catch (const std::exception &e) {
                qWarning().noquote() << "Logout error: " + failureText(e);
            }
        }(this);
        return;
    }
    try {
        _router->go(QString::fromLatin1(kFooter[index].location));
    } catch (const std::exception &e) {
        qWarning().noquote() << "Navigation error: " + failureText(e);
    }
}

// Footer locations select kItemCount, outside the items. For example, "/settings/x" gives 6,
// "/campaigns/5" gives 1 through the prefix rule, and "/unknown" gives 0.
int MainShell::selectedIndexFor(const QString &location)
{
    for (const char *footer : {"/templates", "/user/billing", "/settings"}) {
        const QString target = QString::fromLatin1(footer);
        if (location == target || location.startsWith(target + QLatin1Char('/')))
            return kItemCount;
    }
    // "/user/billing" followed by anything (a query) belongs to the footer too.
    if (location.startsWith(QLatin1String("/user/billing")))
        return kItemCount;
    const int index = _calculateSelectedIndex(location);
    return index < 0 || index >= kItemCount ? 0 : index;
}

// Checks run in order: exact item, exact footer (-1), item prefix with "/", footer prefix (-1),
// and otherwise 0.
int MainShell::_calculateSelectedIndex(const QString &location)
{
    for (int i = 0; i < kItemCount; ++i) {
        if (location == QLatin1String(kItems[i].location))
            return i;
    }
    for (const char *footer :
         {"/templates", "/user/billing", "/settings", "/settings/message-preferences"}) {
        if (location == QLatin1String(footer))
            return -1;
    }
    for (int i = 0; i < kItemCount; ++i) {
        if (location.startsWith(QLatin1String(kItems[i].location) + QLatin1Char('/')))
            return i;
    }
    for (const char *footer : {"/templates/", "/user/billing", "/settings/"}) {
        if (location.startsWith(QLatin1String(footer)))
            return -1;
    }
    return 0;
}

QString MainShell::_getUserDisplayName() const
{
    // Only a non-empty string displayName is used; otherwise the sign-in's email, then the
    // translated "User Profile".
    if (_userData && _userData->hasUserData()) {
        const QVariant name = _userData->userData().value(QStringLiteral("displayName"));
        if (name.metaType() == QMetaType::fromType<QString>() && !name.toString().isEmpty())
            return name.toString();
    }
    if (const auto user = platform::Auth::instance()->currentUser(); user && !user->email.isEmpty())
        return user->email;
    return Tr::tr("User Profile");
}

QString MainShell::initialsFor(const QVariantMap &userData)
{
    const QVariant value = userData.value(QStringLiteral("displayName"));
    // A non-string displayName is treated as empty and gives "U", as does a blank one. "ana
    // horvat" gives "AH".
    const QString name =
        value.metaType() == QMetaType::fromType<QString>() ? value.toString() : QString();
    // Blanks at the start or two in a row would give empty words: only the words themselves
    // count, so " Ana" gives "A" and "Ana  Horvat" gives "AH".
    const QStringList words = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return QStringLiteral("U");
    if (words.size() > 1)
        return (firstCharacter(words[0]) + firstCharacter(words[1])).toUpper();
    return firstCharacter(words[0]).toUpper();
}

QString MainShell::_getUserInitials() const
{
    if (!_userData || !_userData->hasUserData())
        return QStringLiteral("U");
    return initialsFor(_userData->userData());
}

void MainShell::_buildUserAvatar()
{
    if (!_avatar)
        return;
    _avatar->setInitials(_getUserInitials());
    const QString name = _getUserDisplayName();
    _displayName->setToolTip(name);
    // The full name stays available as the tooltip when the label is elided.
    _displayName->setText(_displayName->fontMetrics().elidedText(name, Qt::ElideRight, 120));
}

QCoro::Task<> MainShell::_safeLogout()
{
    if (!_isMounted())
        co_return;
    // These QPointers are taken before the first await, because the shell, router, user data or
    // sign-in may be destroyed while waiting.
    QPointer<MainShell> self(this);
    QPointer<toolkit::Router> router(_router);
    QPointer<UserDataProvider> userData(_userData);
    QPointer<platform::Auth> auth(platform::Auth::instance());

    auto *dialog = new toolkit::ContentDialog;
    dialog->setObjectName(QStringLiteral("logoutDialog"));
    dialog->setTitle(Tr::tr("Logging out..."));
    dialog->setDismissible(false);
    dialog->setMaximumDialogWidth(368);
    auto *ring = new toolkit::ProgressRing(40);
    ring->setFixedSize(40, 40);
    dialog->setContent(centred(nullptr, {ring}));
    dialog->open(router->view());

    try {
        // Leaves any pushed page before going to "/login".
        if (router->canPop())
            router->pop();
        router->go(QStringLiteral("/login"));
        auto wait = toolkit::delay(200ms);
        co_await std::move(wait);
        // The user data is cleared only if the shell and its user data still exist after the 200
        // ms wait.
        if (self && self->_isMounted() && userData)
            userData->clear();
        // Thrown so that a missing sign-in service follows the same failure path as a failed
        // sign-out.
        if (!auth)
            throw std::runtime_error("the sign-in service is gone");
        auto signOut = auth->signOut();
        co_await std::move(signOut);
    } catch (const std::exception &e) {
        const QString error = failureText(e);
        qWarning().noquote() << "Error during logout: " + error;
        // On failure, pops whatever is on top of the router again; the error is shown only while
        // the shell is still mounted.
        if (router && router->canPop())
            router->pop();
        if (self && self->_isMounted()) {
            SafeUIHelpers::safeDisplayInfoBar(self, Tr::tr("Failed to log out: ") + error,
                                              toolkit::InfoSeverity::Error, Tr::tr("Error"));
        }
    }
}

void MainShell::_afterFirstFrame()
{
    if (_isDisposed || !_isMounted())
        return;
    // The reader is fetched once and kept; without one, nothing below runs, not even the user data
    // load.
    if (!_cardReader) {
        _cardReader = AppProviders::instance()->cardReader();
        if (!_cardReader)
            return;
    }
    // The load starts before the templates provider is first touched, so that its
    // initialisation waits for it (it would also start again once the load has ended).
    if (platform::Auth::instance()->currentUser() && _userData)
        toolkit::launch(this, _userData->loadUserData());
    // The card dispatch reads the account's state at each card, from the long-lived providers,
    // so the source stays valid after this shell is gone.
    QPointer<UserDataProvider> userData(_userData);
    QPointer<TemplatesProvider> templates(AppProviders::instance()->templates());
    // Without an effective user id (nobody signed in, or the account still loading) the context
    // still exists, with empty credentials: Apple passes of the fallback key are still read and
    // a Smart Tap reports its missing configuration.
    _cardReader->setContext([userData, templates]() -> std::optional<WalletContext> {
        if (!userData)
            return std::nullopt;
        WalletContext context;
        context.effectiveUserId = userData->effectiveUserId().value_or(QString());
        context.privateKeyPem = userData->privateKeyPem().value_or(QString());
        context.collectorId = userData->collectorId().value_or(QString());
        if (templates)
            context.templates = templates->templates();
        return context;
    });
    QPointer<MainShell> self(this);
    // Card reads are dropped once the shell is destroyed or disposed.
    _cardReader->startReading([self](const QString &payload) {
        if (self && !self->_isDisposed)
            self->_handleCardRead(payload);
    });
    // Added last; the destructor removes it only when both the reader and the listener are set.
    _readerListener = _cardReader->addListener([this] { _onReaderStatusChanged(); }, this);
}
