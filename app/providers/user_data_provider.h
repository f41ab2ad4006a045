#pragma once

#include "models/message_channel.h"
#include "platform/auth/auth_user.h"
#include "services/pass_api_account.h"
#include "toolkit/change_notifier.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <optional>

namespace platform {
class Auth;
class Firestore;
} // namespace platform

// What the application knows of the signed-in account: which login it is (the owner, or an
// employee found by e-mail in "employees"; a login that owns a "users" document is always that
// account's owner, whatever employee record names its address), the effective user id that keys the
// account's data, the loaded user document, the account's credentials for the pass web API and the
// wallet protocols, and the cached message-channel preferences.
//
// It follows the sign-in state from its creation: a sign-in starts a load (on a later turn), a
// sign-out clears everything. Notifications of a load are delivered on a later turn of the event
// loop, after the caller's current step; clear() notifies at once. The credentials are secrets:
// the log says only whether each is present.
//
// Main thread only. The Auth and Firestore given must outlive the provider.
class UserDataProvider : public toolkit::ChangeNotifier, public PassApiAccount
{
    Q_OBJECT
public:
    // Over Auth::instance() and Firestore::instance().
    explicit UserDataProvider(QObject *parent = nullptr);
    UserDataProvider(platform::Auth *auth, platform::Firestore *firestore,
                     QObject *parent = nullptr);
    ~UserDataProvider() override;

    // The login's record id: the "employees" document id for an employee, the sign-in id for an
    // owner. No document is keyed by it.
    const std::optional<QString> &userId() const { return _userId; }
    // The owning account's id, which keys locations, templates, members, passes, scans and the
    // "users" document with the credentials. Never an empty text.
    const std::optional<QString> &effectiveUserId() const { return _effectiveUserId; }
    std::optional<QString> apiKey() const override { return _apiKey; }
    const std::optional<QString> &privateKeyPem() const { return _privateKeyPem; }
    const std::optional<QString> &collectorId() const { return _collectorId; }
    // The account's search key, issued by the backend and bound to the account's members (its
    // "users" document's "searchKey"); none when the document has none. A secret like the rest.
    const std::optional<QString> &searchKey() const { return _searchKey; }
    // The loaded document (the employee's record, or the owner's "users" document); empty when
    // none is loaded.
    const QVariantMap &userData() const { return _userData; }
    bool hasUserData() const { return _hasUserData; }
    // The owning account's "users" document: for an owner the loaded document itself, for an
    // employee the owner's document the credentials come from. It holds the account's
    // subscription state and pass count. Empty when none was read.
    const QVariantMap &accountData() const { return _accountData; }
    bool isLoading() const { return _isLoading; }
    // The text form of the last load's failure.
    const std::optional<QString> &error() const { return _error; }
    bool isEmployee() const { return _isEmployee; }
    // A load was started for the present sign-in.
    bool hasAttemptedLoad() const { return _hasAttemptedLoad; }
    // Loading, or about to: someone is signed in and their load has not started yet. A screen
    // built in the same event-loop turn as the sign-in sees this before the load begins.
    bool isLoadPending() const;
    // The channel preferences as last read or saved; none until getMessageChannels() or
    // saveMessageChannels() ran.
    const std::optional<QList<MessageChannel>> &messageChannels() const { return _messageChannels; }

    // Loads the signed-in login's data. Never fails: a failure ends in error(). While a load runs
    // further calls return at once.
    QCoro::Task<> loadUserData();
    // Forgets everything but hasAttemptedLoad() and notifies at once.
    void clear();

    // The account's channels sorted by order, or the default list. Never fails.
    QCoro::Task<QList<MessageChannel>> getMessageChannels();
    // Stores the channels in the given order (order = position) in the account's "users"
    // document. Throws AppException ("User not logged in") without an account, and passes on
    // the store's failure.
    QCoro::Task<> saveMessageChannels(QList<MessageChannel> channels);
    // The enabled cached channels as "WHATSAPP", "VIBER", "SMS"; all three while nothing is
    // cached.
    QStringList getEnabledMessageChannelsForApi() const override;

private:
    void _onAuthState(const std::optional<platform::AuthUser> &user);
    void _notifyLater();
    QCoro::Task<> _load(platform::AuthUser user, quint64 generation);
    void _extractCredentials(const QVariantMap &account);

    QPointer<platform::Auth> _auth;
    QPointer<platform::Firestore> _firestore;

    std::optional<QString> _userId;
    std::optional<QString> _effectiveUserId;
    std::optional<QString> _apiKey;
    std::optional<QString> _privateKeyPem;
    std::optional<QString> _collectorId;
    std::optional<QString> _searchKey;
    QVariantMap _userData;
    bool _hasUserData = false;
    QVariantMap _accountData;
    bool _isLoading = false;
    std::optional<QString> _error;
    bool _isEmployee = false;
    bool _hasAttemptedLoad = false;
    std::optional<QList<MessageChannel>> _messageChannels;
    // Bumped by clear() and by each load, so that a load overtaken by either drops its results.
    quint64 _generation = 0;
};
