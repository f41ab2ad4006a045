#pragma once

#include "toolkit/theme.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>
#include <utility>

class PassFreezingService;
class QWidget;

// What the member details page shows of a member and of each of its passes, over data already
// read: the status rule, the expiry and arrivals columns, the template name and the member's
// additional fields. Pure: no store, "now" is given. Texts follow context's language (null:
// English). UI thread only.
class MemberPassDisplay
{
public:
    enum class Status { Invalid, Valid, Frozen, Expired };

    // The "x/y arrivals" line of a counted pass.
    struct Arrivals
    {
        QString text;
        // The used count reached the maximum: shown in the critical colour.
        bool limitReached = false;
    };

    // One row of the pass table.
    struct PassRow
    {
        QString id;
        bool physical = false;
        QString templateName;
        // "customFields"."membershipType"; none shows "-".
        std::optional<QString> membershipType;
        std::optional<Arrivals> arrivals;
        QString expiration;
        bool expirationCritical = false;
        Status status = Status::Invalid;
        bool frozen = false;
        // The stored "isValid" is the value true: the validity action deactivates.
        bool isValid = false;
    };

    static PassRow rowOf(const QVariantMap &pass, const QList<QVariantMap> &templates,
                         const PassFreezingService &freezing, const QDateTime &now,
                         const QWidget *context);

    // "customFields"."validUntil", else "templateFields"."validUntil" when that is absent or
    // null, else the empty text.
    static QVariant expiryOf(const QVariantMap &pass);
    // An employee pass ("isEmployeePass" "true" or a "membershipType" naming employee in any
    // case) or an unlimited one ("validUntil" "-").
    static bool hasNoExpiry(const QVariantMap &pass);
    // An integer expiry counts milliseconds and has passed when it lies before now; a text
    // expiry has passed by the validator's calendar-day rule (PassDetailRows::isExpiredOn), so
    // the page and the door agree. Anything unreadable has not passed.
    static bool isExpired(const QVariant &expiry, const QDateTime &now);
    static Status statusOf(const QVariantMap &pass, const PassFreezingService &freezing,
                           const QDateTime &now);
    static QString statusWord(Status status, const QWidget *context);
    static toolkit::ColorRole statusRole(Status status);

    // The arrivals line of a pass's "customFields", or none when it is hidden.
    static std::optional<Arrivals> arrivalsOf(const QVariantMap &customFields);
    // The name of the pass's template among templates, else its stored "templateName", else
    // "Unknown".
    static QString templateNameOf(const QVariantMap &pass, const QList<QVariantMap> &templates,
                                  const QWidget *context);

    // The "label" of the first enrolment field whose lower-case "type" is one of types, or
    // fallback (no such field, no label, or no form).
    static QString labelForType(const std::optional<QVariantList> &fields, const QStringList &types,
                                const QString &fallback);
    // The member's entries outside the standard keys whose value is not null, in map order, as
    // (label, shown value): the label of the enrolment field with that id, else the key with an
    // upper-case first letter. The value of a birthday field shows by formatBirthday().
    static QList<std::pair<QString, QString>>
    additionalFields(const QVariantMap &member, const std::optional<QVariantList> &fields,
                     const QWidget *context);
    // An integer above 1,000,000,000,000 as the local date (milliseconds since the epoch),
    // anything else as its text.
    static QString formatDisplayValue(const QVariant &value, const QWidget *context);
    // A birthday in any form the member dialogs and outside tools store: milliseconds since the
    // epoch (also before 1970 or 2001) or an ISO 8601 date or date-time text, shown as its local
    // date; anything else as formatDisplayValue() shows it.
    static QString formatBirthday(const QVariant &value, const QWidget *context);
};
