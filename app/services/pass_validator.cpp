/*
 * Judges one scanned payload against the `passes` collection and reports the verdict. validatePass
 * copies the validator into _validate. That coroutine reads the desk preferences, may raise the
 * window, and finds the pass by owner and redemption value. It then loads the pass's template,
 * writes a scan event and lets PassDetailRows build the verdict and the dialog lines. Invalidation
 * and arrival counting run afterwards as detached tasks; the arrival count reports through a
 * Completer held in the result. Every path ends in _notify, and failures become the result's
 * message instead of escaping.
 */
#include "services/pass_validator.h"

#include "l10n/app_localizations.h"
#include "models/app_exception.h"
#include "models/document_reader.h"
#include "models/error_text.h"
#include "models/store_fields.h"
#include "platform/desktop_notifications.h"
#include "platform/firestore/collection_reference.h"
#include "platform/firestore/document_reference.h"
#include "platform/firestore/document_snapshot.h"
#include "platform/firestore/firestore.h"
#include "platform/firestore/query.h"
#include "platform/preferences_store.h"
#include "platform/window_manager.h"
#include "providers/app_providers.h"
#include "providers/locations_provider.h"
#include "providers/templates_provider.h"
#include "providers/user_data_provider.h"
#include "services/arrival_count_queue.h"
#include "services/card_scanning.h"
#include "services/pass_api_request.h"
#include "services/pass_detail_rows.h"
#include "services/scan_event_log.h"
#include "toolkit/coro.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

namespace {

using StoreField::kArrivals;
using StoreField::kCustomFields;
using StoreField::kMaxArrivals;

QString textIn(const QPointer<QWidget> &context, const char *english)
{
    return AppLocalizations::textIn(context.data(), english);
}

// The loaded account document's "apiKey": for an employee login the employee's own record.
std::optional<QString> loadedApiKey(AppProviders *providers)
{
    // Gives none for a missing provider, a missing key or a null value; a key of any other type is
    // converted with toString().
    UserDataProvider *userData = providers ? providers->userData() : nullptr;
    const QVariant key =
        userData ? userData->userData().value(QStringLiteral("apiKey")) : QVariant();
    if (!key.isValid() || key.isNull())
        return std::nullopt;
    return key.toString();
}

QJsonObject parseLayout(const QVariantMap &templateData)
{
    // A missing or null "pass" entry is parsed as "{}", which gives an empty layout; only text
    // that is not a JSON object throws.
    const QVariant stored = templateData.value(QStringLiteral("pass"));
    const QString text =
        stored.isValid() && !stored.isNull() ? stored.toString() : QStringLiteral("{}");
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (!document.isObject())
        throw AppException(QStringLiteral("The template's pass layout is not a JSON object: ") +
                           error.errorString());
    return document.object();
}

} // namespace

// The defaults below stand for any key the preference store does not hold.
struct PassValidator::Preferences
{
    bool showNotifications = true;
    bool bringToForeground = false;
    QString validPassSound = QStringLiteral("reminder");
    QString invalidPassSound = QStringLiteral("alarm6");
    // When set, each found pass is also marked invalid at the pass service after the scan.
    bool invalidate = false;
};

PassValidator::PassValidator()
    : PassValidator(Platform())
{}

// Each _own flag records a dependency that was not given, so its accessor fetches the process
// instance on every use; the ones given are held by QPointer.
PassValidator::PassValidator(Platform platform)
    : _firestore(platform.firestore)
    , _preferenceStore(platform.preferences)
    , _notifications(platform.notifications)
    , _windowManager(platform.windowManager)
    , _appProviders(platform.providers)
    , _ownFirestore(!platform.firestore)
    , _ownNotifications(!platform.notifications)
    , _ownWindowManager(!platform.windowManager)
    , _ownProviders(!platform.providers)
    , _clock(std::move(platform.clock))
{}

platform::Firestore *PassValidator::_store() const
{
    platform::Firestore *store =
        _ownFirestore ? platform::Firestore::instance() : _firestore.data();
    if (!store)
        throw AppException(QStringLiteral("The document store is not available"));
    return store;
}

platform::PreferencesStore &PassValidator::_preferences() const
{
    // A null preference store means the process's store, looked up on each call.
    return _preferenceStore ? *_preferenceStore : platform::PreferencesStore::instance();
}

AppProviders *PassValidator::_providers() const
{
    return _ownProviders ? AppProviders::instance() : _appProviders.data();
}

QDateTime PassValidator::_now() const
{
    return _clock ? _clock() : QDateTime::currentDateTime();
}

QString PassValidator::_capitalizeFirstLetter(const QString &text)
{
    return PassDetailRows::capitalizeFirstLetter(text);
}

// Maps a sound name to a Windows notification sound URI; any name not matched, including "none",
// gives the default sound.
QString PassValidator::_getWindowsNotificationSound(const QString &soundName)
{
    static const QString prefix = QStringLiteral("ms-winsoundevent:Notification.");
    if (soundName == QLatin1String("mail"))
        return prefix + QStringLiteral("Mail");
    if (soundName == QLatin1String("reminder"))
        return prefix + QStringLiteral("Reminder");
    if (soundName == QLatin1String("sms"))
        return prefix + QStringLiteral("SMS");
    for (const char *kind : {"alarm", "call"}) {
        const QLatin1String start(kind);
        if (!soundName.startsWith(start))
            continue;
        bool ok = false;
        const int n = soundName.mid(start.size()).toInt(&ok);
        // Only 1 to 10 is accepted, e.g. "alarm6" gives the looping Alarm6 sound. The round-trip
        // comparison rejects forms such as "alarm06" or "alarm+6" that toInt alone would accept.
        if (ok && n >= 1 && n <= 10 && soundName.mid(start.size()) == QString::number(n))
            return prefix + QStringLiteral("Looping.") + _capitalizeFirstLetter(start) +
                   QString::number(n);
    }
    return prefix + QStringLiteral("Default"); // "none" too, shown silent
}

QCoro::Task<PassValidationResult> PassValidator::validatePass(QString payload, QString userId,
                                                              QPointer<QWidget> context) const
{
    // *this is copied into the coroutine so the task keeps working after the caller's validator is
    // gone.
    return _validate(*this, std::move(payload), std::move(userId), std::move(context));
}

QCoro::Task<PassValidationResult> PassValidator::_validate(PassValidator self, QString payload,
                                                           QString userId,
                                                           QPointer<QWidget> context)
{
    // If reading throws partway, the values already read are kept and only bringToForeground is
    // forced off.
    Preferences preferences;
    try {
        platform::PreferencesStore &store = self._preferences();
        preferences.showNotifications =
            store.getBool(QStringLiteral("showNotifications")).value_or(true);
        preferences.bringToForeground =
            store.getBool(QStringLiteral("bringToForeground")).value_or(false);
        preferences.validPassSound =
            store.getString(QStringLiteral("validPassSound")).value_or(preferences.validPassSound);
        preferences.invalidPassSound = store.getString(QStringLiteral("invalidPassSound"))
                                           .value_or(preferences.invalidPassSound);
        preferences.invalidate = store.getBool(QStringLiteral("invalidate")).value_or(false);
    } catch (const std::exception &e) {
        preferences.bringToForeground = false;
        qWarning().noquote() << "Error reading user preferences:" << errorText(e);
    }
    // Awaited before the lookup, so the window is raised before the pass is searched.
    if (preferences.bringToForeground) {
        auto front = self._bringToFront();
        co_await front;
    }

    PassValidationResult result;
    try {
        // NUL characters are removed and surrounding whitespace trimmed, because the query below
        // needs an exact match on redemptionValue.
        QString cleaned = payload;
        cleaned.remove(QChar(0));
        cleaned = cleaned.trimmed();
        AppProviders *providers = self._providers();
        UserDataProvider *userData = providers ? providers->userData() : nullptr;
        const std::optional<QString> effective =
            userData ? userData->effectiveUserId() : std::nullopt;
        // The provider's effective user id is used when non-empty; otherwise the caller's userId
        // picks whose passes are searched.
        const QString owner = effective && !effective->isEmpty() ? *effective : userId;

        platform::CollectionReference passes = self._store()->collection(QStringLiteral("passes"));
        auto lookup = passes.whereEqualTo(QStringLiteral("userId"), owner)
                          .whereEqualTo(QStringLiteral("redemptionValue"), cleaned)
                          .get();
        const platform::QuerySnapshot found = co_await lookup;
        // When nothing matches, the result keeps isValid false with no id, details or scan event;
        // the diagnostic query below only logs, and its failure is only logged too.
        if (found.docs.isEmpty()) {
            qInfo().noquote() << "PassValidator: No pass matches a payload of" << cleaned.size()
                              << "characters";
            try {
                // Only the values' lengths are logged: they are other members' credentials.
                auto sample = passes.whereEqualTo(QStringLiteral("userId"), owner).limit(10).get();
                const platform::QuerySnapshot some = co_await sample;
                QStringList lengths;
                for (const platform::DocumentSnapshot &doc : some.docs)
                    lengths.append(QString::number(
                        doc.data().value(QStringLiteral("redemptionValue")).toString().size()));
                qInfo().noquote() << "PassValidator: The account's first" << some.docs.size()
                                  << "passes have redemption values of lengths"
                                  << lengths.join(QStringLiteral(", "));
            } catch (const std::exception &e) {
                qWarning().noquote() << "PassValidator: Diagnostic query failed:" << errorText(e);
            }
            result.message =
                textIn(context, QT_TRANSLATE_NOOP("Kivora", "Pass not found in the system."));
        } else {
            // When several passes share the value, only the first returned is judged.
            const platform::DocumentSnapshot &document = found.docs.first();
            const QVariantMap pass = document.data();
            const DocumentReader reader(pass);
            // A pass with no "isValid" starts as valid.
            const bool storedValid = reader.boolean(QStringLiteral("isValid"), true);
            const std::optional<QString> templateId =
                reader.optionalText(QStringLiteral("templateId"));
            // A missing templateId reaches the outer catch and becomes the failure message.
            if (!templateId)
                throw AppException(QStringLiteral("The pass has no templateId"));
            std::optional<QString> memberId = reader.optionalText(QStringLiteral("memberId"));
            // A blank memberId is treated as none, both for the event and for the result.
            if (memberId && memberId->trimmed().isEmpty())
                memberId.reset();
            const QVariantMap customFields = reader.map(kCustomFields);
            const QVariant usedRead = customFields.value(kArrivals);
            // An absent arrivals value or "-" is not noted in the queue.
            if (usedRead.isValid() && usedRead.toString().trimmed() != QLatin1String("-")) {
                // Noted before any further wait, so that counts in flight start from it.
                ArrivalCountQueue::instance().noteRead(document.id(),
                                                       PassDetailRows::countOf(usedRead.toString()),
                                                       document.metadata().isFromCache);
            }

            // The template first: its data names the member for the scan event as well.
            auto gettingTemplate = self._templateOf(*templateId);
            const QVariantMap templateData = co_await gettingTemplate;
            QJsonObject layout;
            try {
                layout = parseLayout(templateData);
            } catch (const std::exception &e) {
                qWarning().noquote()
                    << "PassValidator: Error getting template from provider:" << errorText(e);
            }

            // With template data the name comes from the pass's own fields; without it,
            // _getMemberNameFromPass reads it from the store. No memberId means no name.
            std::optional<QString> memberName;
            if (memberId && !templateData.isEmpty()) {
                memberName = ScanEventLog::memberNameFrom(customFields, templateData);
            } else if (memberId) {
                auto naming = self._getMemberNameFromPass(document.id(), *templateId);
                memberName = co_await naming;
            }
            const QString eventId =
                self._store()->collection(QStringLiteral("scan_events")).doc().id();
            // The event records storedValid, the stored flag, not the final verdict built below.
            auto logging = self._writeScanEvent(storedValid, memberId, memberName, document.id(),
                                                cleaned, *templateId, eventId);
            // A failed write yields its text and the validation carries on.
            result.scanEventError = co_await logging;
            result.scanEventId = eventId;

            // Today is the date part of the validator's clock reading.
            const PassDetailRows::Outcome outcome = PassDetailRows::build(
                pass, layout, storedValid, self._now().date(), context.data());
            result.isValid = outcome.isValid;
            result.details = outcome.details;
            result.id = document.id();
            result.memberId = memberId;
            result.message =
                outcome.isValid
                    ? textIn(context, QT_TRANSLATE_NOOP("Kivora", "The scanned pass is valid."))
                    : textIn(context, QT_TRANSLATE_NOOP("Kivora",
                                                        "The scanned pass is invalid or expired."));
            if (preferences.invalidate) {
                // Sent without waiting: the verdict does not depend on the pass service's
                // answer, and a service that hangs must not hold the member at the door.
                toolkit::launch(
                    nullptr,
                    [](PassValidator validator, QVariantMap data, QString id) -> QCoro::Task<> {
                        auto invalidating = validator._invalidate(data, id);
                        co_await invalidating;
                    }(self, pass, document.id()));
            }
            // The Completer is put into the result before the task starts, so the caller can wait
            // on it after the result is returned.
            if (outcome.shouldIncrementArrivals) {
                toolkit::Completer<bool> counted;
                result.arrivalCounted = counted;
                toolkit::launch(nullptr,
                                [](PassValidator validator, QVariantMap data, QString id,
                                   toolkit::Completer<bool> done) -> QCoro::Task<> {
                                    auto counting =
                                        validator._incrementArrivalsInBackground(data, id);
                                    done.complete(co_await counting);
                                }(self, pass, document.id(), counted));
            }
        }
    } catch (...) {
        // Every exception type is caught, so no failure leaves validatePass; it becomes the
        // message instead.
        const QString failure = errorText(std::current_exception());
        qWarning().noquote() << "PassValidator: Exception occurred:" << failure;
        const AppLocalizations *l10n = context ? AppLocalizations::of(context.data()) : nullptr;
        // A Completer already handed to a launched task survives the reset so its outcome can
        // still be read; all other fields return to their defaults.
        const std::optional<toolkit::Completer<bool>> counted = result.arrivalCounted;
        result = PassValidationResult();
        result.arrivalCounted = counted;
        result.message = l10n ? l10n->errorValidatingPass(failure)
                              : QStringLiteral("Error validating pass: ") + failure;
    }

    // Runs for found, not found and failed scans alike, after the result is final; _notify handles
    // its own errors.
    auto notifying = self._notify(result.isValid, result.message, preferences, context);
    co_await notifying;
    co_return result;
}

// Searches the provider's current list and, when the id is absent, loads the templates once and
// searches again. Any failure, or an id still absent, gives an empty map, which _validate turns
// into an empty layout.
QCoro::Task<QVariantMap> PassValidator::_templateOf(QString templateId) const
{
    QPointer<TemplatesProvider> templates;
    try {
        AppProviders *providers = _providers();
        templates = providers ? providers->templates() : nullptr;
        if (!templates)
            throw AppException(QStringLiteral("The templates are not available"));
        auto find = [&]() -> QVariantMap {
            for (const QVariantMap &entry : templates->templates()) {
                if (entry.value(QStringLiteral("id")).toString() == templateId)
                    return entry;
            }
            return {};
        };
        QVariantMap found = find();
        if (found.isEmpty()) {
            auto loading = templates->loadTemplates();
            co_await loading;
            // Checked again because the provider may have been destroyed during the load.
            if (!templates)
                throw AppException(QStringLiteral("The templates are not available"));
            found = find();
        }
        co_return found;
    } catch (const std::exception &e) {
        qWarning().noquote() << "PassValidator: Error getting template from provider:"
                             << errorText(e);
    }
    co_return QVariantMap();
}

QCoro::Task<> PassValidator::_bringToFront() const
{
    try {
        platform::WindowManager *window =
            _ownWindowManager ? platform::WindowManager::instance() : _windowManager.data();
        if (!window)
            throw AppException(QStringLiteral("The window manager is not available"));
        // guard notices the window manager being destroyed between awaits, and each later step
        // runs only while it still exists; restore() runs only for a minimized window.
        QPointer<platform::WindowManager> guard(window);
        auto minimized = window->isMinimized();
        if (co_await minimized && guard) {
            auto restoring = window->restore();
            co_await restoring;
        }
        if (guard) {
            auto showing = window->show();
            co_await showing;
        }
        if (guard) {
            auto focusing = window->focus();
            co_await focusing;
        }
    } catch (const std::exception &e) {
        qWarning().noquote() << "Error bringing window to foreground:" << errorText(e);
    }
}

// Failures are only logged, because this runs detached and nothing waits for its outcome.
QCoro::Task<> PassValidator::_invalidate(QVariantMap pass, QString documentId) const
{
    try {
        const std::optional<QString> apiKey = loadedApiKey(_providers());
        if (!apiKey) {
            qInfo().noquote() << "PassValidator: Cannot invalidate pass - no API key available";
            co_return;
        }
        // Pass documents hold no "id" of their own: the document id names the pass then.
        const QVariant stored = pass.value(QStringLiteral("id"));
        // A stored non-empty text "id" wins; otherwise the document id is sent.
        const QString id = stored.typeId() == QMetaType::QString && !stored.toString().isEmpty()
                               ? stored.toString()
                               : documentId;
        const QJsonObject body{{QStringLiteral("id"), id}, {QStringLiteral("isValid"), false}};
        // Sends only "id" and "isValid": false, to the site base address with the path
        // "/api/pass/".
        auto sending =
            PassApiRequest::send(QByteArrayLiteral("PATCH"), PassApiRequest::passSiteBaseAddress(),
                                 QStringLiteral("/api/pass/"), body, *apiKey);
        const PassApiRequest::Reply reply = co_await sending;
        if (reply.status == 200) {
            qInfo().noquote() << "PassValidator: Pass invalidated via API";
        } else {
            qWarning().noquote().nospace() << "PassValidator: Error invalidating pass: Status "
                                           << reply.status << ", Body: " << reply.body;
        }
    } catch (const std::exception &e) {
        qWarning().noquote() << "PassValidator: Error invalidating pass:"
                             << PassApiRequest::failureText(e);
    }
}

QCoro::Task<> PassValidator::_notify(bool valid, QString message, Preferences preferences,
                                     QPointer<QWidget> context) const
{
    // With notifications off, nothing is shown and nothing is retried.
    if (!preferences.showNotifications) {
        qInfo().noquote() << "Notifications disabled: showNotifications is FALSE";
        co_return;
    }
    QString failure;
    int id = 0;
    QString title;
    QPointer<platform::DesktopNotifications> notifications;
    try {
        const QString soundName = valid ? preferences.validPassSound : preferences.invalidPassSound;
        title = valid ? textIn(context, QT_TRANSLATE_NOOP("Kivora", "Pass Valid"))
                      : textIn(context, QT_TRANSLATE_NOOP("Kivora", "Invalid Pass"));
        // A random id below 100000 for each notification; the fallback uses id + 1.
        id = int(QRandomGenerator::global()->bounded(100000));
        notifications =
            _ownNotifications ? platform::DesktopNotifications::instance() : _notifications.data();
        if (!notifications)
            throw AppException(QStringLiteral("The notifications are not available"));
        // This inner try separates a failure of show() itself, which leads to the plain fallback
        // below, from a failure while preparing, which ends with no notification at all.
        try {
            auto showing =
                notifications->show(id, title, message, _getWindowsNotificationSound(soundName),
                                    soundName == QLatin1String("none"));
            co_await showing;
            co_return;
        } catch (const std::exception &e) {
            failure = errorText(e);
        }
    } catch (const std::exception &e) {
        qWarning().noquote() << "Error preparing notification:" << errorText(e);
        co_return;
    }
    qWarning().noquote() << "Error in show() method:" << failure;
    try {
        if (!notifications)
            throw AppException(QStringLiteral("The notifications are not available"));
        // The fallback passes no sound arguments, only the id, title and message.
        auto again = notifications->show(id + 1, title, message);
        qInfo().noquote() << "Fallback notification attempted";
        co_await again;
    } catch (const std::exception &e) {
        qWarning().noquote() << "Fallback notification also failed:" << errorText(e);
    }
}

QCoro::Task<std::optional<QString>> PassValidator::_writeScanEvent(
    bool storedValid, std::optional<QString> memberId, std::optional<QString> memberName,
    QString passId, QString redemptionValue, QString templateId, QString scanEventId) const
{
    // The event's time is the validator's clock when the event is built.
    ScanEventLog::Event event{storedValid,
                              memberId,
                              memberName,
                              passId,
                              redemptionValue,
                              templateId,
                              _now().toMSecsSinceEpoch()};
    platform::Firestore *store = nullptr;
    try {
        store = _store();
    } catch (const std::exception &e) {
        qWarning().noquote() << "Error logging scan event:" << errorText(e);
        // A missing store is returned as the event's error text instead of being thrown.
        co_return errorText(e);
    }
    auto writing = ScanEventLog::write(store, _preferences(), _providers(), std::move(event),
                                       std::move(scanEventId));
    co_return co_await writing;
}

// For callers that log a scan themselves; here the member name always comes from the store, never
// from template data.
QCoro::Task<std::optional<QString>> PassValidator::logSuccessfulScan(
    QPointer<QWidget> context, bool storedValid, std::optional<QString> memberId, QString passId,
    QString redemptionValue, QString templateId, QString scanEventId) const
{
    Q_UNUSED(context); // the event holds no text of the UI's language
    // A copy, so the task does not depend on the caller's validator staying alive.
    const PassValidator self = *this;
    std::optional<QString> memberName;
    if (memberId) {
        auto naming = self._getMemberNameFromPass(passId, templateId);
        memberName = co_await naming;
    }
    auto writing = self._writeScanEvent(storedValid, memberId, memberName, passId, redemptionValue,
                                        templateId, scanEventId);
    co_return co_await writing;
}

QCoro::Task<std::optional<QString>> PassValidator::_getMemberNameFromPass(QString passId,
                                                                          QString templateId) const
{
    platform::Firestore *store = nullptr;
    try {
        store = _store();
    } catch (const std::exception &e) {
        qWarning().noquote() << "Error getting member name from pass:" << errorText(e);
        co_return std::nullopt;
    }
    auto naming = ScanEventLog::memberNameOf(store, std::move(passId), std::move(templateId));
    co_return co_await naming;
}

namespace {

// One count of the queue: from `usedFrom`, never past the pass's maximum (an earlier scan of
// this run may have used the last arrival since this pass was read).
QCoro::Task<bool> sendArrivalCount(QString apiKey, QVariantMap passData, QString passId,
                                   qint64 maximum, qint64 usedFrom)
{
    // A maximum below 1 means no limit. Example: with maximum 10, usedFrom 10 is refused; with
    // maximum 0, from an absent or unreadable count, nothing is refused.
    if (maximum >= 1 && usedFrom >= maximum) {
        qWarning().noquote() << "PassValidator: Arrival not counted - the pass reached its "
                                "limit in an earlier scan";
        co_return false;
    }
    QVariantMap custom = passData.value(kCustomFields).toMap();
    // The count is replaced only where the pass already has an arrivals field, so the data sent
    // starts from the queue's count, not from the count read at scan time.
    if (custom.contains(kArrivals))
        custom.insert(kArrivals, QString::number(usedFrom));
    passData.insert(kCustomFields, custom);
    auto counting = CardScanningService::incrementArrivalCount(apiKey, passData, passId);
    co_return co_await counting;
}

} // namespace

QCoro::Task<bool> PassValidator::_incrementArrivalsInBackground(QVariantMap passData,
                                                                QString passId) const
{
    try {
        // Returns false without an API key or on any exception; otherwise the queue's result.
        const std::optional<QString> apiKey = loadedApiKey(_providers());
        if (!apiKey) {
            qWarning().noquote()
                << "PassValidator: Cannot increment arrivals - no API key available";
            co_return false;
        }
        const QVariantMap custom = DocumentReader(passData).map(kCustomFields);
        const qint64 used = PassDetailRows::countOf(custom.value(kArrivals).toString());
        const qint64 maximum = PassDetailRows::countOf(custom.value(kMaxArrivals).toString());
        const QString key = *apiKey;
        // The queue passes the callback the count to start from, which can exceed `used` when
        // earlier counts of this pass ran first in this run.
        auto queued = ArrivalCountQueue::instance().run(
            passId, used, [key, passData, passId, maximum](qint64 from) {
                return sendArrivalCount(key, passData, passId, maximum, from);
            });
        co_return co_await queued;
    } catch (const std::exception &e) {
        qWarning().noquote() << "PassValidator: Error incrementing arrivals in background:"
                             << errorText(e);
    }
    co_return false;
}
