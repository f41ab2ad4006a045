/*
 * Loads the signed-in login's user and account data and the account's message channels from the
 * document store. An auth state with a user starts a deferred loadUserData() unless a load was
 * already attempted; a sign-out runs clear(). _load() takes an employee record matched by email,
 * unless the login has a users document of its own, and then reads the main account; otherwise it
 * reads the login's own users document; credentials come from the account document either way. A
 * generation counter, raised by each load and by clear(), lets every await check whether its
 * results still belong to the present login, and stale results are dropped. The message channel
 * list is read and written on the effective account's users document, with a cached copy for the
 * API names.
 */
#include "providers/user_data_provider.h"

#include "models/app_exception.h"
#include "models/document_reader.h"
#include "models/error_text.h"
#include "platform/auth/auth.h"
#include "platform/firestore/backend_exception.h"
#include "platform/firestore/firestore.h"
#include "toolkit/coro.h"

#include <QDebug>

#include <algorithm>

namespace {

// The field of the effective account's users document that holds the channel list, used for both
// reading and writing.
const QString kMessageChannels = QStringLiteral("messageChannels");

// The log shows only whether a credential is set, never its value.
const char *presence(const std::optional<QString> &value)
{
    return value ? "true" : "false";
}

} // namespace

// Delegates to the second constructor with the shared Auth and Firestore instances.
UserDataProvider::UserDataProvider(QObject *parent)
    : UserDataProvider(platform::Auth::instance(), platform::Firestore::instance(), parent)
{}

UserDataProvider::UserDataProvider(platform::Auth *auth, platform::Firestore *firestore,
                                   QObject *parent)
    : toolkit::ChangeNotifier(parent)
    , _auth(auth)
    , _firestore(firestore)
{
    // Without an auth object, nothing loads on its own; an explicit loadUserData() then ends with
    // an error.
    if (_auth) {
        _auth->subscribeAuthState(
            this, [this](const std::optional<platform::AuthUser> &user) { _onAuthState(user); });
    }
}

UserDataProvider::~UserDataProvider() = default;

// A sign-out resets the attempt flag so the next sign-in loads again; further user states after an
// attempt start nothing.
void UserDataProvider::_onAuthState(const std::optional<platform::AuthUser> &user)
{
    if (!user) {
        _hasAttemptedLoad = false;
        clear();
    } else if (!_hasAttemptedLoad) {
        // The load runs from a queued microtask instead of inside the auth callback, with this
        // provider as its context.
        toolkit::microtask(this, [this] { toolkit::launch(this, loadUserData()); });
    }
}

// Also true in the gap after a sign-in before the deferred load has begun, for example right after
// the auth callback has fired.
bool UserDataProvider::isLoadPending() const
{
    return _isLoading || (!_hasAttemptedLoad && _auth && _auth->currentUser().has_value());
}

// Listeners are told from a later microtask rather than from inside the running coroutine.
void UserDataProvider::_notifyLater()
{
    toolkit::microtask(this, [this] { notifyListeners(); });
}

QCoro::Task<> UserDataProvider::loadUserData()
{
    // A second caller returns at once and does not wait for the load already running.
    if (_isLoading) {
        qInfo().noquote() << "UserDataProvider: Already loading, skipping.";
        co_return;
    }
    // The attempt is marked before the user check, so a failure is not retried by the next auth
    // state; only a sign-out clears the flag.
    _hasAttemptedLoad = true;
    _isLoading = true;
    _error.reset();
    _notifyLater();

    const std::optional<platform::AuthUser> user =
        _auth ? _auth->currentUser() : std::optional<platform::AuthUser>();
    if (!user) {
        _error = QStringLiteral("No authenticated user found.");
        _isLoading = false;
        _notifyLater();
        co_return;
    }

    // A sign-out (clear) while this load waits makes its results another login's: they are
    // dropped, and a newer load, if any, owns the state.
    const quint64 generation = ++_generation;
    QPointer<UserDataProvider> self(this);
    auto load = _load(*user, generation);
    co_await load;
    // A newer load or a clear() raised the generation, so notifying is left to that newer work.
    if (!self || generation != _generation)
        co_return;
    _notifyLater();
}

QCoro::Task<> UserDataProvider::_load(platform::AuthUser user, quint64 generation)
{
    QPointer<UserDataProvider> self(this);
    // The lambda captures by reference the locals and this of the coroutine frame, which live as
    // long as the frame does; each await is followed by this check, and a stale load returns
    // without touching state.
    auto current = [&] { return self && generation == _generation; };
    // The ids and data are reset before reading, so a failed load leaves no earlier account's ids
    // behind.
    _isEmployee = false;
    _userId.reset();
    _effectiveUserId.reset();
    _userData.clear();
    _hasUserData = false;
    _accountData.clear();
    std::exception_ptr failure;
    try {
        if (!_firestore)
            throw AppException(QStringLiteral("The document store is not available."));
        const platform::Query employees = _firestore->collection(QStringLiteral("employees"))
                                              .whereEqualTo(QStringLiteral("email"), user.email)
                                              .limit(1);
        std::optional<platform::QuerySnapshot> found;
        // A failed first employee query is logged and retried once below; a second failure goes to
        // the outer catch and fails the load.
        try {
            auto query = employees.get();
            found = co_await query;
        } catch (const std::exception &) {
            if (!current())
                co_return;
            qWarning().noquote() << "UserDataProvider: Error querying employees collection:"
                                 << errorText(std::current_exception());
        }
        if (!current())
            co_return;
        if (!found) {
            auto retry = employees.get();
            found = co_await retry;
            if (!current())
                co_return;
        }

        // An account's own login is never another account's employee: with a "users" document
        // of its own, an employee record naming its address is not taken. When that read fails
        // (offline, nothing cached) the record is taken as before; the backend grants such a
        // record nothing either way.
        std::optional<platform::DocumentSnapshot> own;
        // The login's own document is read here only when an employee record exists; otherwise it
        // is read in the else branch.
        if (!found->empty()) {
            try {
                auto read = _firestore->collection(QStringLiteral("users")).doc(user.uid).get();
                own = co_await read;
            } catch (const std::exception &) {
                if (!current())
                    co_return;
                qWarning().noquote() << "UserDataProvider: Error reading the login's own account:"
                                     << errorText(std::current_exception());
            }
            if (!current())
                co_return;
        }
        // The login owns an account when its users document exists with non-empty data; a failed
        // read leaves own empty, so the employee record is taken.
        const bool ownsAccount = own && own->exists() && !own->data().isEmpty();
        if (!found->empty() && !ownsAccount) {
            // The query is limited to one document, so this is the only match.
            const platform::DocumentSnapshot &employee = found->docs.first();
            _userData = employee.data();
            _hasUserData = true;
            _userId = employee.id();
            _isEmployee = true;
            const std::optional<QString> mainUserId =
                DocumentReader(_userData).optionalText(QStringLiteral("mainUserId"));
            // A missing or empty mainUserId fails the whole load through the catch below.
            if (!mainUserId || mainUserId->isEmpty())
                throw AppException(QStringLiteral("Employee record is missing mainUserId."));
            // The effective id is the main account's, while _userId keeps the employee document's
            // id.
            _effectiveUserId = mainUserId;
            auto read = _firestore->collection(QStringLiteral("users")).doc(*mainUserId).get();
            const platform::DocumentSnapshot account = co_await read;
            if (!current())
                co_return;
            // A missing main account is only logged: the load still succeeds, without reading
            // credentials.
            if (account.exists() && !account.data().isEmpty()) {
                _accountData = account.data();
                _extractCredentials(_accountData);
            } else {
                qInfo().noquote() << QStringLiteral(
                                         "UserDataProvider: Main user account (ID: %1) not found "
                                         "for employee.")
                                         .arg(*mainUserId);
            }
        } else {
            // This reuses the document read above when it was read there.
            if (!own) {
                auto read = _firestore->collection(QStringLiteral("users")).doc(user.uid).get();
                own = co_await read;
                if (!current())
                    co_return;
            }
            const platform::DocumentSnapshot &account = *own;
            if (!account.exists() || account.data().isEmpty()) {
                throw AppException(
                    QStringLiteral("User account not found in users collection (UID: %1).")
                        .arg(user.uid));
            }
            _userData = account.data();
            // For an owner login, the user data and the account data are the same map.
            _accountData = _userData;
            _hasUserData = true;
            _userId = user.uid;
            _effectiveUserId = user.uid;
            _extractCredentials(_userData);
        }
        // Success clears the loading flag here; on failure the block below does so.
        _isLoading = false;
        qInfo().noquote() << "UserDataProvider: User data loaded successfully. IsEmployee:"
                          << (_isEmployee ? "true" : "false")
                          << "UserId:" << _userId.value_or(QString())
                          << "EffectiveUserId:" << _effectiveUserId.value_or(QString());
    } catch (...) {
        failure = std::current_exception();
    }
    // A failure of a stale load is not recorded, because the state belongs to newer work.
    if (failure && current()) {
        _error = errorText(failure);
        _isLoading = false;
        _isEmployee = false;
        _apiKey.reset();
        _privateKeyPem.reset();
        _collectorId.reset();
        _searchKey.reset();
        _accountData.clear();
        qWarning().noquote() << "UserDataProvider: Error loading user data:" << *_error;
    }
}

void UserDataProvider::_extractCredentials(const QVariantMap &account)
{
    const DocumentReader reader(account);
    _apiKey = reader.optionalText(QStringLiteral("apiKey"));
    // map() throws when the value is present but not a map, which fails the load.
    const QVariantMap privateKey = reader.map(QStringLiteral("privateKey"));
    _privateKeyPem = DocumentReader(privateKey).optionalText(QStringLiteral("pem"));
    const QVariantMap smartTap = reader.map(QStringLiteral("smartTap"));
    // A present collectorId of any type is kept in string form; for example, the number 123
    // becomes "123".
    const QVariant collector = DocumentReader(smartTap).value(QStringLiteral("collectorId"));
    _collectorId =
        collector.isValid() ? std::optional<QString>(collector.toString()) : std::nullopt;
    _searchKey = reader.optionalText(QStringLiteral("searchKey"));
    qInfo().noquote() << "UserDataProvider: Credentials extracted - APIKey:" << presence(_apiKey)
                      << "PrivateKey:" << presence(_privateKeyPem)
                      << "CollectorId:" << presence(_collectorId);
}

// Raising the generation makes a running load, channel read or channel save drop its results;
// listeners are told at once, unlike the deferred notices of a load.
void UserDataProvider::clear()
{
    qInfo().noquote() << "UserDataProvider: Clearing user data.";
    ++_generation;
    _userId.reset();
    _effectiveUserId.reset();
    _apiKey.reset();
    _privateKeyPem.reset();
    _collectorId.reset();
    _searchKey.reset();
    _userData.clear();
    _hasUserData = false;
    _accountData.clear();
    _error.reset();
    _messageChannels.reset();
    _isLoading = false;
    _isEmployee = false;
    notifyListeners();
}

QCoro::Task<QList<MessageChannel>> UserDataProvider::getMessageChannels()
{
    // With no account or no store, the defaults are returned and the cache is left untouched.
    if (!_effectiveUserId || !_firestore)
        co_return MessageChannel::defaultChannels();
    QPointer<UserDataProvider> self(this);
    // A sign-out (or another load) while the read runs makes it another login's: the cache is
    // then left alone.
    const quint64 generation = _generation;
    auto current = [&] { return self && _generation == generation; };
    std::exception_ptr failure;
    try {
        auto read = _firestore->collection(QStringLiteral("users")).doc(*_effectiveUserId).get();
        const platform::DocumentSnapshot account = co_await read;
        const QVariant stored = account.data().value(kMessageChannels);
        // A missing document or field, a null value or an empty list gives the defaults without
        // updating the cache.
        if (!account.exists() || !stored.isValid() || stored.isNull() ||
            (stored.typeId() == QMetaType::QVariantList && stored.toList().isEmpty())) {
            co_return MessageChannel::defaultChannels();
        }
        // Malformed data throws, and the catch below caches and returns the defaults.
        if (stored.typeId() != QMetaType::QVariantList)
            throw AppException(QStringLiteral("\"messageChannels\" is not a list."));
        QList<MessageChannel> channels;
        for (const QVariant &element : stored.toList()) {
            if (element.typeId() != QMetaType::QVariantMap)
                throw AppException(QStringLiteral("A message channel is not a map."));
            channels.append(MessageChannel::fromJson(element.toMap()));
        }
        // The sort is stable, so channels with equal order values keep their stored sequence.
        std::stable_sort(
            channels.begin(), channels.end(),
            [](const MessageChannel &a, const MessageChannel &b) { return a.order() < b.order(); });
        // The cache is written only if the same login is still current after the read.
        if (current())
            _messageChannels = channels;
        co_return channels;
    } catch (...) {
        failure = std::current_exception();
    }
    qWarning().noquote() << "Error loading message channels:" << errorText(failure);
    if (current())
        _messageChannels = MessageChannel::defaultChannels();
    co_return MessageChannel::defaultChannels();
}

QCoro::Task<> UserDataProvider::saveMessageChannels(QList<MessageChannel> channels)
{
    QPointer<UserDataProvider> self(this);
    const quint64 generation = _generation;
    try {
        if (!_effectiveUserId || !_firestore)
            throw AppException(QStringLiteral("User not logged in"));
        QList<MessageChannel> renumbered;
        QVariantList stored;
        // Each saved copy is built from the channel with its index i as copyWith's second
        // argument, so its position in the given list decides; the same copies are cached and
        // written.
        for (qsizetype i = 0; i < channels.size(); ++i) {
            renumbered.append(channels[i].copyWith(std::nullopt, int(i)));
            stored.append(renumbered.last().toJson());
        }
        auto update = _firestore->collection(QStringLiteral("users"))
                          .doc(*_effectiveUserId)
                          .update({{kMessageChannels, stored}});
        co_await update;
        // As for the read: the cache stays clear after a sign-out during the write.
        if (self && _generation == generation)
            _messageChannels = renumbered;
        qInfo().noquote() << "Message channels saved successfully";
    } catch (...) {
        qWarning().noquote() << "Error saving message channels:"
                             << errorText(std::current_exception());
        // Unlike the read, a failed save is passed on to the caller after logging.
        throw;
    }
}

QStringList UserDataProvider::getEnabledMessageChannelsForApi() const
{
    // With no cache loaded yet, the three default channel names are returned.
    if (!_messageChannels) {
        return {messageChannelTypeUpperName(MessageChannelType::whatsapp),
                messageChannelTypeUpperName(MessageChannelType::viber),
                messageChannelTypeUpperName(MessageChannelType::sms)};
    }
    QStringList names;
    // With a cache, only the enabled channels are returned, in cached order; the result may be
    // empty.
    for (const MessageChannel &channel : *_messageChannels) {
        if (channel.enabled())
            names.append(messageChannelTypeUpperName(channel.type()));
    }
    return names;
}
