/*
 * Builds the scan_events document for one scan and derives a member's display name from a pass.
 * write() takes the owner from the account's effective user id, takes the location from the
 * "currentLocationId" preference after checking it against the account's locations, sets the
 * document, and answers a failure as text instead of throwing. memberNameFrom() applies the naming
 * rule to data already in hand. memberNameOf() gets the same answer through a MemberNameCache made
 * for that one call.
 */
#include "services/scan_event_log.h"

#include "services/member_name_cache.h"

#include "models/app_exception.h"
#include "models/error_text.h"
#include "models/location.h"
#include "platform/firestore/collection_reference.h"
#include "platform/firestore/document_reference.h"
#include "platform/firestore/document_snapshot.h"
#include "platform/firestore/firestore.h"
#include "platform/preferences_store.h"
#include "providers/app_providers.h"
#include "providers/locations_provider.h"
#include "providers/user_data_provider.h"
#include "utils/form_builder.h"

#include <QDebug>
#include <QPointer>
#include <QVariantList>

namespace {

// A present value as text; none for a null one.
std::optional<QString> nameValue(const QVariant &value)
{
    // An invalid or null variant gives none; anything else gives its text form, so QVariant(42)
    // gives "42".
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toString();
}

} // namespace

std::optional<QString> ScanEventLog::memberNameFrom(const QVariantMap &customFields,
                                                    const QVariantMap &templateData)
{
    // The enrolment form's fields (a form text that does not parse is logged and counts as none).
    for (const QVariant &entry : FormBuilder::formFieldsFromTemplateData(true, templateData)) {
        const QVariantMap field = entry.toMap();
        const QString id = field.value(QStringLiteral("id")).toString();
        // A field is name-like when its type is "name" in any case, or when its id contains
        // "name", so an id "firstName" counts.
        const bool isName =
            field.value(QStringLiteral("type")).toString().toLower() == QLatin1String("name") ||
            id.toLower().contains(QLatin1String("name"));
        // Only the first name-like field of the form is considered. If the custom fields hold its
        // id, that value decides, and a null value gives none without trying the fixed keys. If
        // they lack it, the loop stops and the fixed keys below are tried.
        if (!isName)
            continue;
        if (customFields.contains(id))
            return nameValue(customFields.value(id));
        break;
    }
    // The keys are tried in this order, and the first one present wins even when its value is null
    // (giving none).
    for (const char *key : {"name", "fullName", "full_name", "memberName"}) {
        if (customFields.contains(QLatin1String(key)))
            return nameValue(customFields.value(QLatin1String(key)));
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> ScanEventLog::memberNameOf(platform::Firestore *firestore,
                                                               QString passId, QString templateId)
{
    // A missing store is logged and answered as none, keeping the never-throws promise.
    if (!firestore) {
        qWarning().noquote() << "Error getting member name from pass: Exception: The document "
                                "store is not available";
        co_return std::nullopt;
    }
    // A cache of its own: nothing is kept between two scans.
    const MemberNameCache naming(firestore);
    auto looking = naming.nameOf(std::move(passId), std::move(templateId));
    co_return co_await looking;
}

QCoro::Task<std::optional<QString>> ScanEventLog::write(platform::Firestore *firestore,
                                                        platform::PreferencesStore &preferences,
                                                        AppProviders *providers, Event event,
                                                        QString eventId)
{
    // A null providers leaves userData null and owner none, so the early return below also covers
    // it.
    UserDataProvider *userData = providers ? providers->userData() : nullptr;
    const std::optional<QString> owner = userData ? userData->effectiveUserId() : std::nullopt;
    if (!owner) {
        qWarning().noquote() << "Cannot log scan: No effective user ID available";
        // Returned as text rather than thrown, like every failure of write().
        co_return QStringLiteral("No effective user ID available");
    }
    std::optional<QString> locationId;
    std::optional<QString> locationName;
    try {
        locationId = preferences.getString(QStringLiteral("currentLocationId"));
        // An empty stored id counts as no location.
        if (locationId && locationId->isEmpty())
            locationId.reset();
        // providers cannot be null here: owner could only come from it.
        LocationsProvider *locations = providers->locations();
        // A location chosen while another account was signed in is not this account's.
        if (locationId && locations && locations->isForeignLocation(*locationId)) {
            qInfo().noquote() << "Current location is not one of the account's locations:"
                              << *locationId;
            locationId.reset();
        }
        // The name is filled only when the id appears in the account's list; an unmatched id is
        // still written, without a name.
        if (locationId && locations) {
            for (const Location &location : locations->locations()) {
                if (location.id() == *locationId) {
                    locationName = location.name();
                    break;
                }
            }
        }
    } catch (const std::exception &e) {
        qWarning().noquote() << "Error getting current location ID:" << errorText(e);
    }
    try {
        // Thrown so that the catch below turns a missing store into the returned text, like any
        // other write failure.
        if (!firestore)
            throw AppException(QStringLiteral("The document store is not available"));
        // memberName is written only together with a memberId; otherwise it is null even when a
        // name is known. isValid is the pass's stored flag.
        QVariantMap data{
            {QStringLiteral("userId"), *owner},
            {QStringLiteral("passId"), event.passId},
            {QStringLiteral("templateId"), event.templateId},
            {QStringLiteral("memberId"), event.memberId ? QVariant(*event.memberId) : QVariant()},
            {QStringLiteral("memberName"),
             event.memberId && event.memberName ? QVariant(*event.memberName) : QVariant()},
            {QStringLiteral("isValid"), event.storedValid},
            {QStringLiteral("redemptionValue"), event.redemptionValue},
            {QStringLiteral("scanTime"), event.scanTimeMs},
            {QStringLiteral("scanMode"), QStringLiteral("desktop")},
            {QStringLiteral("validationDetails"), QVariantMap()},
        };
        // The location fields are left out of the document altogether when unknown, rather than
        // stored as null.
        if (locationId)
            data.insert(QStringLiteral("locationId"), *locationId);
        if (locationName)
            data.insert(QStringLiteral("locationName"), *locationName);
        // set() on a fixed id, so writing the same eventId again replaces that document instead of
        // adding another.
        auto writing = firestore->collection(QStringLiteral("scan_events")).doc(eventId).set(data);
        co_await writing;
        qInfo().noquote() << QStringLiteral("Scan event logged successfully for analytics") +
                                 (locationId ? QStringLiteral(" with location ID: ") + *locationId
                                             : QStringLiteral(" (no location set)"));
        // None signals success to the caller; any text means the document was not written.
        co_return std::nullopt;
    } catch (const std::exception &e) {
        const QString failure = errorText(e);
        qWarning().noquote() << "Error logging scan event:" << failure;
        co_return failure;
    }
}
