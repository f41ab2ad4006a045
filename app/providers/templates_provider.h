#pragma once

#include "toolkit/change_notifier.h"
#include "toolkit/completer.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <optional>

namespace platform {
class BackendException;
class Firestore;
class ListenerRegistration;
struct QuerySnapshot;
} // namespace platform

class UserDataProvider;

// The account's pass templates, kept live from the document store: the "templates" documents of
// the effective user id, newest "created" first, each as its data with "id" set to the document
// id. When exactly one template is active and this desk has no default yet, that one becomes the
// desk's default template.
//
// It initialises once per run, after the user data has loaded with an account; from then on the
// root's initialize() on each change of the user data follows the account: when a load has ended
// with another effective user id the live query is replaced by that account's, and a sign-out
// ends it and empties the list. The first answer of each live query drops a stored default
// template that is not one of the account's. An initialisation that found no account (the user
// data not loaded yet, or its load failed) says so in error() and lets the next initialize()
// start again, so the order in which the start-up touches the providers does not matter.
//
// Main thread only. The Firestore given must outlive the provider.
class TemplatesProvider : public toolkit::ChangeNotifier
{
    Q_OBJECT
public:
    // Over Firestore::instance().
    explicit TemplatesProvider(QObject *parent = nullptr);
    explicit TemplatesProvider(platform::Firestore *firestore, QObject *parent = nullptr);
    // Ends the live query.
    ~TemplatesProvider() override;

    const QList<QVariantMap> &templates() const { return _templates; }
    // Initially true: nothing has been loaded yet.
    bool isLoading() const { return _isLoading; }
    const std::optional<QString> &error() const { return _error; }
    bool isInitialized() const { return _isInitialized; }
    // The user data last given to initialize(); null before. Not owned.
    UserDataProvider *userData() const { return _userData; }
    // The templates whose "status" is "active", in list order.
    QList<QVariantMap> activeTemplates() const;
    // The effective user id whose templates templates() holds from an answer of the live query;
    // none before and after a change of account until the new account's first answer.
    const std::optional<QString> &accountId() const { return _accountId; }
    bool hasTemplate(const QString &id) const;
    // The desk's stored default template (DefaultTemplateService::getDefaultTemplateData), or
    // none when the present account's templates are known and it is not one of them; waits for
    // a first answer of this account that is on its way. Never fails for that reason.
    QCoro::Task<std::optional<QVariantMap>> accountDefaultTemplate();

    // Remembers the user data; the first call (or the first after one that found no account)
    // starts the run's initialisation, later ones follow a change of account.
    void initialize(UserDataProvider *userData);

    // (Re)subscribes to the live query and completes with its first answer; throws that answer's
    // failure. Callers before the first answer share one subscription and one completion.
    QCoro::Task<> loadTemplates();
    // Drops a finished load and subscribes again.
    QCoro::Task<> refreshTemplates();

private:
    QCoro::Task<> _initialize();
    void _subscribe(const QString &effectiveUserId);
    void _onTemplates(const platform::QuerySnapshot &snapshot);
    void _onFailure(const platform::BackendException &failure);
    void _followAccount();
    void _endSubscription();
    // Starts loadTemplates() without a waiter: its failure is kept in error().
    void _loadInBackground();
    // Whether templates/<id> is the account's, as the store says now (true while it cannot be
    // reached: what is stored then stands). Never throws.
    static QCoro::Task<bool> _isAccountsTemplate(QPointer<platform::Firestore> firestore,
                                                 QString id, QString owner);
    // The verification of the stored default (with `verify`) and the automatic choice of the
    // single active template. Never throws: a failure is logged.
    static QCoro::Task<> _chooseDefault(QPointer<platform::Firestore> firestore, QString owner,
                                        bool verify, QStringList ids,
                                        std::optional<QVariantMap> single);
    // Not awaited: a failure is logged and ignored. `verify` first drops a stored default that
    // is not one of the templates.
    void _autoSelectDefault(bool verify);

    QPointer<platform::Firestore> _firestore;

    QList<QVariantMap> _templates;
    bool _isLoading = true;
    std::optional<QString> _error;
    QPointer<platform::ListenerRegistration> _templatesSubscription;
    std::optional<toolkit::Completer<bool>> _loadCompleter;
    bool _isInitialized = false;
    // The last initialisation ended without an account: the next initialize() starts again.
    bool _initializeAgain = false;
    // The run's first load was started: later changes of account are followed.
    bool _followsAccount = false;
    // The account of the live query (none: signed out), of the pending or last load, and of the
    // list held.
    std::optional<QString> _subscribedFor;
    std::optional<QString> _loadingFor;
    std::optional<QString> _accountId;
    // The next answer is a live query's first: it verifies the stored default template.
    bool _verifyDefault = false;
    QPointer<UserDataProvider> _userData;
};
