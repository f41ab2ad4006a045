#pragma once

#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <optional>

class AppProviders;

namespace platform {
class Firestore;
class PreferencesStore;
} // namespace platform

// The `scan_events` document of one scan of a found pass, and the rule that names a pass's
// member (the entry logs name members by the same rule). Event-loop thread only; the objects
// given must outlive the call.
class ScanEventLog
{
public:
    struct Event
    {
        bool storedValid = true; // the pass's stored "isValid", not the verdict
        std::optional<QString> memberId;
        std::optional<QString> memberName;
        QString passId;
        QString redemptionValue;
        QString templateId;
        qint64 scanTimeMs = 0;
    };

    // Writes scan_events/<eventId> (a set, so writing it again changes nothing), with the
    // account's effective user id and the desk's current location. Never throws: answers the
    // failure's text, or none when it was written.
    static QCoro::Task<std::optional<QString>> write(platform::Firestore *firestore,
                                                     platform::PreferencesStore &preferences,
                                                     AppProviders *providers, Event event,
                                                     QString eventId);

    // The member's name from the pass's "customFields" and its template's data ("enrollForm"):
    // the form's name field when the custom fields hold it, else the first of "name",
    // "fullName", "full_name", "memberName" present. None when there is none (or it is null).
    static std::optional<QString> memberNameFrom(const QVariantMap &customFields,
                                                 const QVariantMap &templateData);

    // The same after reading passes/<passId> and templates/<templateId>. Never throws: a
    // failure is logged and gives none.
    static QCoro::Task<std::optional<QString>> memberNameOf(platform::Firestore *firestore,
                                                            QString passId, QString templateId);
};
