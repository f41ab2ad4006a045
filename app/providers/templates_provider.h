#pragma once

#include "toolkit/change_notifier.h"
#include "toolkit/completer.h"

#include <QList>
#include <QPointer>
#include <QString>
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
// It initialises once per run, after the user data has loaded with an account; the live query
// then stays open until the next loadTemplates() replaces it, so after a sign-in as another
// account the list stays the earlier account's until a screen reloads it. An initialisation that
// found no account (the user data not loaded yet, or its load failed) says so in error() and
// lets the next initialize() start again, so the order in which the start-up touches the
// providers does not matter.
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

    // Remembers the user data; the first call (or the first after one that found no account)
    // starts the run's initialisation.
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
    // Not awaited: a failure is logged and ignored.
    void _autoSelectDefault();

    QPointer<platform::Firestore> _firestore;

    QList<QVariantMap> _templates;
    bool _isLoading = true;
    std::optional<QString> _error;
    QPointer<platform::ListenerRegistration> _templatesSubscription;
    std::optional<toolkit::Completer<bool>> _loadCompleter;
    bool _isInitialized = false;
    // The last initialisation ended without an account: the next initialize() starts again.
    bool _initializeAgain = false;
    QPointer<UserDataProvider> _userData;
};
