#pragma once

#include "services/pass_validation_result.h"

#include <QDateTime>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class AppProviders;

namespace platform {
class DesktopNotifications;
class Firestore;
class PreferencesStore;
class WindowManager;
} // namespace platform

// Judges one scanned payload (a wallet pass value or a tag UID): finds the account's pass,
// writes its scan event, applies the employee, expiry, freeze and arrival rules (PassDetailRows),
// optionally invalidates the pass through the pass web API and counts the used arrival, both in
// the background (the verdict never waits for the pass service; one count after another per
// pass, ArrivalCountQueue), and announces the verdict
// with a desktop notification. Preferences, providers and templates are read afresh at each scan.
//
// Payloads are entry credentials: the log carries their lengths only.
//
// Event-loop thread only. The validator is a cheap value; a running validation keeps its own
// copy of what it was given.
class PassValidator
{
public:
    // What the validator talks to; null members (and an empty clock) are the process's own,
    // looked up at each call. The objects must outlive the validations that use them.
    struct Platform
    {
        platform::Firestore *firestore = nullptr;
        platform::PreferencesStore *preferences = nullptr;
        platform::DesktopNotifications *notifications = nullptr;
        platform::WindowManager *windowManager = nullptr;
        AppProviders *providers = nullptr;
        std::function<QDateTime()> clock;
    };

    // Over the process's own objects.
    PassValidator();
    explicit PassValidator(Platform platform);

    // Never throws: a failure gives the invalid result with the failure's message. `context`
    // (may be null) gives the texts' language and date formats. userId: the owner id used when
    // the user data has no effective user id.
    QCoro::Task<PassValidationResult> validatePass(QString payload, QString userId,
                                                   QPointer<QWidget> context) const;

    // Writes the scan event of a found pass under the given document id. Never throws: the
    // failure's text is answered (none when written, or when there is no account to log for).
    QCoro::Task<std::optional<QString>>
    logSuccessfulScan(QPointer<QWidget> context, bool storedValid, std::optional<QString> memberId,
                      QString passId, QString redemptionValue, QString templateId,
                      QString scanEventId) const;

    // The member's name from passes/<passId> and templates/<templateId>, or none. Never throws.
    QCoro::Task<std::optional<QString>> _getMemberNameFromPass(QString passId,
                                                               QString templateId) const;

    // The toast sound of a sound preference ("reminder", "alarm3", "none", ...).
    static QString _getWindowsNotificationSound(const QString &soundName);
    static QString _capitalizeFirstLetter(const QString &text);

    // Counts the used arrival with the loaded account's key; ends when the pass service
    // answered. Never throws.
    QCoro::Task<bool> _incrementArrivalsInBackground(QVariantMap passData, QString passId) const;

private:
    struct Preferences;

    platform::Firestore *_store() const;
    platform::PreferencesStore &_preferences() const;
    AppProviders *_providers() const;
    QDateTime _now() const;

    static QCoro::Task<PassValidationResult> _validate(PassValidator self, QString payload,
                                                       QString userId, QPointer<QWidget> context);
    QCoro::Task<QVariantMap> _templateOf(QString templateId) const;
    QCoro::Task<std::optional<QString>>
    _writeScanEvent(bool storedValid, std::optional<QString> memberId,
                    std::optional<QString> memberName, QString passId, QString redemptionValue,
                    QString templateId, QString scanEventId) const;
    QCoro::Task<> _bringToFront() const;
    QCoro::Task<> _invalidate(QVariantMap pass, QString documentId) const;
    QCoro::Task<> _notify(bool valid, QString message, Preferences preferences,
                          QPointer<QWidget> context) const;

    QPointer<platform::Firestore> _firestore;
    platform::PreferencesStore *_preferenceStore = nullptr;
    QPointer<platform::DesktopNotifications> _notifications;
    QPointer<platform::WindowManager> _windowManager;
    QPointer<AppProviders> _appProviders;
    bool _ownFirestore = false;
    bool _ownNotifications = false;
    bool _ownWindowManager = false;
    bool _ownProviders = false;
    std::function<QDateTime()> _clock;
};
