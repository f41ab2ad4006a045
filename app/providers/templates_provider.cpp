/*
 * Keeps the signed-in account's template list live from a document-store query and keeps the
 * desk's default template consistent with it. initialize() runs _initialize() once, which waits
 * for the user data, switches on account following and starts a delayed background load.
 * loadTemplates() finds the account, subscribes through _subscribe() and awaits a shared Completer
 * that _onTemplates() or _onFailure() completes. Later initialize() calls reach _followAccount(),
 * which swaps the query when the effective user id changes and empties the list on sign-out. The
 * first answer of each query starts _chooseDefault(), and accountDefaultTemplate() screens the
 * stored default against the list or the store.
 */
#include "providers/templates_provider.h"

#include "models/app_exception.h"
#include "models/error_text.h"
#include "platform/firestore/backend_exception.h"
#include "platform/firestore/document_snapshot.h"
#include "platform/firestore/firestore.h"
#include "platform/firestore/listener_registration.h"
#include "providers/user_data_provider.h"
#include "providers/user_data_wait.h"
#include "services/default_template_service.h"
#include "toolkit/coro.h"

#include <QDebug>
#include <QTimer>

namespace {

using namespace std::chrono_literals;

// The first background load starts this long after the initialisation found an account.
constexpr auto kLoadDelay = 300ms;
// The longest single wait loadTemplates makes for a loading user data; a timeout is only logged
// and the loop looks at the account again.
constexpr auto kUserDataWait = 10s;

// Permission markers are checked first, case-sensitively, so "PERMISSION_DENIED: network" gives
// the permission message; next come "network" or "offline", also case-sensitive; any other text is
// passed on after a prefix.
QString listenerErrorText(const QString &failure)
{
    for (const char *permission : {"permission", "Permission denied", "PERMISSION_DENIED",
                                   "caller does not have permission"}) {
        if (failure.contains(QLatin1String(permission), Qt::CaseSensitive)) {
            return QStringLiteral("You do not have permission to access templates. Please ensure "
                                  "you are logged in and have the proper permissions.");
        }
    }
    if (failure.contains(QLatin1String("network")) || failure.contains(QLatin1String("offline")))
        return QStringLiteral(
            "Network error: Please check your internet connection and try again.");
    return QStringLiteral("Error loading templates: ") + failure;
}

} // namespace

// Delegates to the second constructor with the shared Firestore instance.
TemplatesProvider::TemplatesProvider(QObject *parent)
    : TemplatesProvider(platform::Firestore::instance(), parent)
{}

TemplatesProvider::TemplatesProvider(platform::Firestore *firestore, QObject *parent)
    : toolkit::ChangeNotifier(parent)
    , _firestore(firestore)
{}

// The subscription is a child of this object and ends with it; awaiters of a pending load are
// left waiting, as nothing will answer them.
TemplatesProvider::~TemplatesProvider() = default;

// Only an exact "active" status counts; an entry without "status" reads as an empty string and is
// left out.
QList<QVariantMap> TemplatesProvider::activeTemplates() const
{
    QList<QVariantMap> active;
    for (const QVariantMap &entry : _templates) {
        if (entry.value(QStringLiteral("status")).toString() == QLatin1String("active"))
            active.append(entry);
    }
    return active;
}

// The user data is replaced on every call, including the calls that only follow the account, so
// the latest provider is the one consulted.
void TemplatesProvider::initialize(UserDataProvider *userData)
{
    _userData = userData;
    // Once initialised, a call only re-checks the account, unless the last initialisation found no
    // account.
    if (_isInitialized && !_initializeAgain) {
        _followAccount();
        return;
    }
    _isInitialized = true;
    _initializeAgain = false;
    toolkit::launch(this, _initialize());
}

void TemplatesProvider::_followAccount()
{
    // Only once a load has ended, and only when the first load of the run was started: before
    // that the initialisation's own delayed load is on its way.
    if (!_userData || _userData->isLoading() || !_followsAccount)
        return;
    // Optional comparison: a signed-out state seen again (both none), or the same id, leaves the
    // live query untouched.
    const std::optional<QString> owner = _userData->effectiveUserId();
    if (owner == _subscribedFor)
        return;
    _endSubscription();
    _subscribedFor = owner;
    // A load still waiting for the ended query's first answer is the next query's to answer.
    _loadingFor.reset();
    _templates.clear();
    _accountId.reset();
    if (!owner) {
        // Signed out: no account's templates, and none coming for a load still waiting.
        _isLoading = false;
        _error.reset();
        // A listener may destroy the provider, so the completer is only touched while the guard
        // still holds it.
        QPointer<TemplatesProvider> self(this);
        notifyListeners();
        if (self && _loadCompleter && !_loadCompleter->isCompleted())
            _loadCompleter->completeError(std::make_exception_ptr(
                AppException(QStringLiteral("Signed out before the templates were loaded"))));
        return;
    }
    qInfo().noquote() << "TemplatesProvider: The signed-in account changed, loading its templates";
    // loadTemplates then finds _loadingFor differing from the owner and subscribes, reusing a
    // still pending completer so its awaiters get this account's answer.
    _loadInBackground();
}

void TemplatesProvider::_loadInBackground()
{
    // The provider is passed as an argument rather than captured, because a coroutine lambda's
    // captures die with the temporary lambda while the frame keeps running.
    toolkit::launch(this, [](TemplatesProvider *provider) -> QCoro::Task<> {
        try {
            auto load = provider->loadTemplates();
            co_await load;
        } catch (...) {
            // Kept in error().
        }
    }(this));
}

// The registration is detached at once and freed later; nulling the pointer makes a second call do
// nothing.
void TemplatesProvider::_endSubscription()
{
    if (_templatesSubscription) {
        _templatesSubscription->remove();
        _templatesSubscription->deleteLater();
        _templatesSubscription = nullptr;
    }
}

// Static, with value parameters and a guarded store pointer, so the read does not rely on the
// provider still existing when it resumes.
QCoro::Task<bool> TemplatesProvider::_isAccountsTemplate(QPointer<platform::Firestore> firestore,
                                                         QString id, QString owner)
{
    try {
        // An empty id, or one with a slash that would address a deeper path than one document of
        // "templates", gets false without a read, as does a store that is gone.
        if (id.isEmpty() || id.contains(QLatin1Char('/')) || !firestore)
            co_return false;
        auto reading = firestore->collection(QStringLiteral("templates")).doc(id).get();
        const platform::DocumentSnapshot document = co_await std::move(reading);
        // For example, a document whose "userId" names another account gives false, and so does a
        // missing document.
        co_return document.exists() &&
            document.data().value(QStringLiteral("userId")).toString() == owner;
    } catch (const platform::BackendException &e) {
        // Refused or missing: not this account's. Unreachable: what is stored stands.
        co_return e.code() != QLatin1String("permission-denied") &&
            e.code() != QLatin1String("not-found");
    } catch (const std::exception &) {
        // Any other exception is taken like an unreachable store, so the stored default stands.
        co_return true;
    }
}

// Linear search on the "id" key that _onTemplates sets from the document id.
bool TemplatesProvider::hasTemplate(const QString &id) const
{
    for (const QVariantMap &entry : _templates) {
        if (entry.value(QStringLiteral("id")).toString() == id)
            return true;
    }
    return false;
}

QCoro::Task<std::optional<QVariantMap>> TemplatesProvider::accountDefaultTemplate()
{
    QPointer<TemplatesProvider> self(this);
    auto reading = DefaultTemplateService::getDefaultTemplateData();
    std::optional<QVariantMap> stored = co_await std::move(reading);
    // With no stored default, or with the provider gone, the read value is returned without
    // checks.
    if (!self || !stored)
        co_return stored;
    const std::optional<QString> owner = _userData ? _userData->effectiveUserId() : std::nullopt;
    // The wait happens only when an account is signed in, the list held is not yet its own, and a
    // load is still open.
    if (owner && _accountId != owner && _loadCompleter && !_loadCompleter->isCompleted()) {
        // This account's list is on its way: judge by it.
        const toolkit::Completer<bool> completion = *_loadCompleter;
        // A failed load is ignored here: if the list is still not this account's, the check below
        // returns the stored value.
        try {
            auto wait = completion.wait();
            co_await std::move(wait);
        } catch (...) {
        }
        if (!self)
            co_return std::nullopt;
    }
    const QString id = stored->value(QStringLiteral("id")).toString();
    // The stored value stands when signed out, when the list held belongs to no account or another
    // one, or when its id is in the list.
    if (!owner || _accountId != owner || hasTemplate(id))
        co_return stored;
    // Not in the list: the list may lag behind the store (an answer from the local cache),
    // which decides.
    auto checking = _isAccountsTemplate(_firestore, id, *owner);
    const bool theAccounts = co_await std::move(checking);
    if (!self)
        co_return std::nullopt;
    if (!theAccounts) {
        qInfo().noquote() << "TemplatesProvider: The default template" << id
                          << "is not one of the account's templates; none is used";
        co_return std::nullopt;
    }
    co_return stored;
}

QCoro::Task<> TemplatesProvider::_initialize()
{
    QPointer<TemplatesProvider> self(this);
    // Awaited before the account is read; its result is not looked at here.
    auto wait = waitForUserDataLoad(_userData, this);
    co_await wait;
    if (!self)
        co_return;
    // The error names the user data's own failure when there is one, otherwise the missing id, and
    // the flag set below lets the next initialize() run this again.
    if (!_userData || !_userData->effectiveUserId()) {
        const std::optional<QString> userDataError =
            _userData ? _userData->error() : std::optional<QString>();
        _error = userDataError ? QStringLiteral("Failed to load user data: ") + *userDataError
                               : QStringLiteral("Effective user ID not available");
        _isLoading = false;
        _templates.clear();
        _initializeAgain = true;
        notifyListeners();
        co_return;
    }
    // Its failure is kept in error(); nobody awaits this first load. From here on a change of
    // account is followed.
    _followsAccount = true;
    // Recording the account now keeps _followAccount from starting a second load for the same id
    // before the delayed one runs.
    _subscribedFor = _userData->effectiveUserId();
    // The timer uses this provider as its context, so the load is dropped if the provider is
    // destroyed first.
    QTimer::singleShot(kLoadDelay, this, [this] { _loadInBackground(); });
}

QCoro::Task<> TemplatesProvider::loadTemplates()
{
    QPointer<TemplatesProvider> self(this);
    std::optional<QString> owner;
    // Exits with an id, or returns without throwing after setting an error when there is no user
    // data or it is not loading.
    for (;;) {
        owner = _userData ? _userData->effectiveUserId() : std::nullopt;
        if (owner)
            break;
        qInfo().noquote() << "TemplatesProvider: No effective user ID available. "
                             "UserDataProvider state:";
        qInfo().noquote() << "  isLoading:"
                          << (_userData && _userData->isLoading() ? "true" : "false");
        qInfo().noquote() << "  userId:"
                          << (_userData ? _userData->userId().value_or(QStringLiteral("null"))
                                        : QStringLiteral("null"));
        if (!_userData || !_userData->isLoading()) {
            _error = QStringLiteral("User authentication required. Please log in and try again.");
            _isLoading = false;
            _templates.clear();
            notifyListeners();
            co_return;
        }
        qInfo().noquote() << "TemplatesProvider: UserDataProvider is still loading, waiting...";
        // While waiting, listeners see a loading state with no error instead of the previous
        // outcome.
        _isLoading = true;
        _error.reset();
        notifyListeners();
        auto wait = waitForUserDataLoad(_userData, this, kUserDataWait);
        const bool loaded = co_await wait;
        if (!self)
            co_return;
        if (!loaded)
            qInfo().noquote() << "TemplatesProvider: Timeout waiting for UserDataProvider to load";
    }

    // A load pending for another account (a sign-in meanwhile) is replaced, its awaiters
    // answered by this account's first answer.
    const bool pending = _loadCompleter && !_loadCompleter->isCompleted();
    // There are three cases: no open load gives a new completer and a subscription; an open load
    // for the same owner is only joined; an open load for another owner is resubscribed but keeps
    // its completer.
    if (!pending || _loadingFor != owner) {
        if (!pending)
            _loadCompleter.emplace();
        _isLoading = true;
        _error.reset();
        notifyListeners();
        _endSubscription();
        _subscribedFor = owner;
        _loadingFor = owner;
        // Marks the next answer as this query's first, so it verifies the stored default.
        _verifyDefault = true;
        qInfo().noquote() << "TemplatesProvider: Loading templates for effectiveUserId:" << *owner;
        _subscribe(*owner);
    }
    // A copy shares the completion, so the wait outlives a later replacement of the completer.
    const toolkit::Completer<bool> completion = *_loadCompleter;
    auto wait = completion.wait();
    co_await wait;
}

void TemplatesProvider::_subscribe(const QString &effectiveUserId)
{
    try {
        if (!_firestore)
            throw AppException(QStringLiteral("The document store is not available."));
        _templatesSubscription =
            _firestore->collection(QStringLiteral("templates"))
                .whereEqualTo(QStringLiteral("userId"), effectiveUserId)
                .orderBy(QStringLiteral("created"), true)
                .snapshots(
                    this,
                    [this](const platform::QuerySnapshot &snapshot) { _onTemplates(snapshot); },
                    [this](const platform::BackendException &failure) { _onFailure(failure); });
    } catch (...) {
        // Completing with the failure means awaiters of loadTemplates see it instead of waiting
        // for an answer that will not come.
        const std::exception_ptr failure = std::current_exception();
        _error = QStringLiteral("Error setting up templates listener: ") + errorText(failure);
        _isLoading = false;
        QPointer<TemplatesProvider> self(this);
        notifyListeners();
        if (self && _loadCompleter)
            _loadCompleter->completeError(failure);
    }
}

// Runs for every answer of the live query, not only the first, and replaces the whole list each
// time.
void TemplatesProvider::_onTemplates(const platform::QuerySnapshot &snapshot)
{
    QList<QVariantMap> templates;
    templates.reserve(snapshot.docs.size());
    for (const platform::DocumentSnapshot &document : snapshot.docs) {
        QVariantMap data = document.data();
        // The document id overwrites any "id" field stored in the data.
        data.insert(QStringLiteral("id"), document.id());
        templates.append(data);
    }
    _templates = templates;
    _accountId = _loadingFor;
    // Taken and cleared here, so only the query's first answer verifies the default; later answers
    // only auto-select.
    const bool verify = _verifyDefault;
    _verifyDefault = false;
    _autoSelectDefault(verify);
    _isLoading = false;
    _error.reset();
    QPointer<TemplatesProvider> self(this);
    notifyListeners();
    // Completion comes after listeners have seen the new list, so an awaiter of loadTemplates
    // reads the updated templates().
    if (self && _loadCompleter)
        _loadCompleter->complete(true);
}

void TemplatesProvider::_onFailure(const platform::BackendException &failure)
{
    // The list held is left as it was; only the error and the loading flag change.
    _error = listenerErrorText(failure.toString());
    _isLoading = false;
    QPointer<TemplatesProvider> self(this);
    notifyListeners();
    if (self && _loadCompleter)
        _loadCompleter->completeError(std::make_exception_ptr(failure));
}

void TemplatesProvider::_autoSelectDefault(bool verify)
{
    const QList<QVariantMap> active = activeTemplates();
    // Without verification nothing starts unless exactly one template is active; for example, a
    // later answer with two active templates does nothing.
    if (!verify && active.size() != 1)
        return;
    // The ids and the single entry are copied into the coroutine, which runs past later changes to
    // _templates.
    QStringList ids;
    for (const QVariantMap &entry : std::as_const(_templates))
        ids.append(entry.value(QStringLiteral("id")).toString());
    const std::optional<QVariantMap> single =
        active.size() == 1 ? std::optional(active.first()) : std::nullopt;
    // An empty owner, when no account is credited, makes _chooseDefault skip verification.
    const QString owner = _accountId.value_or(QString());
    toolkit::launch(this, _chooseDefault(_firestore, owner, verify, ids, single));
}

QCoro::Task<> TemplatesProvider::_chooseDefault(QPointer<platform::Firestore> firestore,
                                                QString owner, bool verify, QStringList ids,
                                                std::optional<QVariantMap> single)
{
    try {
        if (verify && !owner.isEmpty()) {
            // The desk's default from another account (or one deleted since) is dropped, so that
            // this account's own choice, or the automatic one, takes its place.
            auto reading = DefaultTemplateService::getDefaultTemplateId();
            const std::optional<QString> stored = co_await std::move(reading);
            // A stored id that is in the list is trusted; one that is missing is checked in the
            // store, as the list may lag behind it.
            bool foreign = stored && !ids.contains(*stored);
            if (foreign) {
                auto checking = _isAccountsTemplate(firestore, *stored, owner);
                // It stays foreign only if the store says the template is not the account's; an
                // unreachable store keeps it.
                foreign = !co_await std::move(checking);
            }
            if (foreign) {
                qInfo().noquote() << "TemplatesProvider: Default template" << *stored
                                  << "is not one of the account's templates, clearing it";
                auto clearing = DefaultTemplateService::clearDefaultTemplate();
                co_await std::move(clearing);
            }
        }
        if (!single)
            co_return;
        const QVariantMap chosen = *single;
        // Nothing is chosen when DefaultTemplateService reports a default already selected on this
        // desk.
        auto check = DefaultTemplateService::hasSelectedDefaultTemplate();
        const bool chosenBefore = co_await check;
        if (chosenBefore)
            co_return;
        // The log shows the name when it is present and non-null, otherwise the id.
        const QVariant name = chosen.value(QStringLiteral("name"));
        qInfo().noquote() << "TemplatesProvider: Auto-selecting single template as default:"
                          << (name.isValid() && !name.isNull()
                                  ? name.toString()
                                  : chosen.value(QStringLiteral("id")).toString());
        auto store = DefaultTemplateService::setDefaultTemplate(chosen);
        co_await store;
    } catch (...) {
        // Any failure of a read, the clearing or the store ends the coroutine here, without
        // changing error().
        qWarning().noquote() << "TemplatesProvider: Failed to auto-select default template:"
                             << errorText(std::current_exception());
    }
}

QCoro::Task<> TemplatesProvider::refreshTemplates()
{
    // An open load is not reset, so loadTemplates joins it when it is for the same account; a
    // completed one is replaced.
    if (_loadCompleter && _loadCompleter->isCompleted())
        _loadCompleter.reset();
    auto load = loadTemplates();
    co_await load;
}
