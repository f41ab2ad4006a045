/*
 * Derives what the member details page shows from already-read pass and member maps. rowOf
 * assembles one table row from templateNameOf, arrivalsOf, expiryOf, hasNoExpiry, isExpired and
 * statusOf. Frozen state comes from the given PassFreezingService and the current time is passed
 * in, so results depend only on the arguments. additionalFields, formatBirthday and
 * formatDisplayValue render the member's extra entries, using the enrolment form's field list for
 * labels and for spotting birthday fields.
 */
#include "screens/members/member_pass_display.h"

#include "l10n/app_localizations.h"
#include "models/calendar_date.h"
#include "models/document_reader.h"
#include "models/store_fields.h"
#include "screens/members/dialogs/member_form_fields.h"
#include "services/pass_detail_rows.h"
#include "services/pass_freezing.h"
#include "utils/date_formatter.h"
#include "utils/iso_date_time.h"
#include "utils/map_values.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <exception>

namespace {

using StoreField::kCustomFields;
using StoreField::kMembershipType;
using StoreField::kValidUntil;

using MapValues::present;

// A value that present() rejects gives the empty text; any other value gives its text trimmed.
QString trimmedText(const QVariant &value)
{
    return present(value) ? value.toString().trimmed() : QString();
}

// The keys every member has, never listed as additional fields.
bool isStandardKey(const QString &key)
{
    // The comparison is case-sensitive, so a key "Name" is still listed as an additional field.
    static const QStringList keys{"id",         "name",   "email",   "phone",
                                  "templateId", "userId", "created", "updated"};
    return keys.contains(key);
}

} // namespace

QVariant MemberPassDisplay::expiryOf(const QVariantMap &pass)
{
    // A missing "customFields" converts to an empty map, so the lookup yields an invalid value and
    // the template fields are tried next.
    QVariant expiry = pass.value(kCustomFields).toMap().value(kValidUntil);
    if (!present(expiry))
        expiry = pass.value(QStringLiteral("templateFields")).toMap().value(kValidUntil);
    // The empty text, not an invalid variant, comes back when neither holds a value; isExpired
    // treats it as not passed.
    return present(expiry) ? expiry : QVariant(QString());
}

bool MemberPassDisplay::hasNoExpiry(const QVariantMap &pass)
{
    const QVariantMap custom = pass.value(kCustomFields).toMap();
    const QVariant employee = custom.value(QStringLiteral("isEmployeePass"));
    const QVariant until = custom.value(kValidUntil);
    const QVariant type = custom.value(kMembershipType);
    // Each test needs an exact type: a boolean true "isEmployeePass" does not match, only the text
    // "true"; "membershipType" matches by lower-case substring, e.g. "Employee Monthly".
    return (employee.typeId() == QMetaType::QString &&
            employee.toString() == QLatin1String("true")) ||
           (until.typeId() == QMetaType::QString && until.toString() == QLatin1String("-")) ||
           (present(type) && type.toString().toLower().contains(QLatin1String("employee")));
}

bool MemberPassDisplay::isExpired(const QVariant &expiry, const QDateTime &now)
{
    // Integer expiries are milliseconds since the epoch, compared with now in the same unit.
    if (DocumentReader::isInteger(expiry))
        return expiry.toLongLong() < now.toMSecsSinceEpoch();
    // Other types, such as doubles or timestamps, and blank text count as not passed.
    if (expiry.typeId() != QMetaType::QString || expiry.toString().trimmed().isEmpty())
        return false;
    try {
        // The day is compared with today's date in local time, not UTC.
        return PassDetailRows::isExpiredOn(PassDetailRows::calendarDayOf(expiry),
                                           now.toLocalTime().date());
    } catch (const std::exception &) {
        // The validator also leaves a pass with an unreadable expiry as it is stored.
        return false;
    }
}

MemberPassDisplay::Status MemberPassDisplay::statusOf(const QVariantMap &pass,
                                                      const PassFreezingService &freezing,
                                                      const QDateTime &now)
{
    // "isValid" must be a real boolean true; the text "true" or an absent value gives Invalid.
    const QVariant valid = pass.value(QStringLiteral("isValid"));
    if (valid.typeId() != QMetaType::Bool || !valid.toBool())
        return Status::Invalid;
    // The order decides overlapping cases: a frozen employee pass shows Valid, and a frozen pass
    // past its expiry shows Frozen rather than Expired.
    if (hasNoExpiry(pass))
        return Status::Valid;
    if (freezing.isPassCurrentlyFrozen(pass))
        return Status::Frozen;
    if (isExpired(expiryOf(pass), now))
        return Status::Expired;
    return Status::Valid;
}

QString MemberPassDisplay::statusWord(Status status, const QWidget *context)
{
    switch (status) {
    case Status::Invalid:
        // Each word is marked for the translation tool and looked up at run time in the context
        // widget's language.
        return AppLocalizations::textIn(context, QT_TRANSLATE_NOOP("Kivora", "Invalid"));
    case Status::Frozen:
        return AppLocalizations::textIn(context, QT_TRANSLATE_NOOP("Kivora", "Frozen"));
    case Status::Expired:
        return AppLocalizations::textIn(context, QT_TRANSLATE_NOOP("Kivora", "Expired"));
    case Status::Valid:
        break;
    }
    // An unlisted enum value also ends here and shows "Valid".
    return AppLocalizations::textIn(context, QT_TRANSLATE_NOOP("Kivora", "Valid"));
}

toolkit::ColorRole MemberPassDisplay::statusRole(Status status)
{
    switch (status) {
    case Status::Invalid:
        return toolkit::ColorRole::Critical;
    case Status::Frozen:
    case Status::Expired:
        // Frozen and Expired share the caution colour; only the word tells them apart.
        return toolkit::ColorRole::Caution;
    case Status::Valid:
        break;
    }
    return toolkit::ColorRole::Success;
}

std::optional<MemberPassDisplay::Arrivals>
MemberPassDisplay::arrivalsOf(const QVariantMap &customFields)
{
    const QString maximum =
        trimmedText(customFields.value(QStringLiteral("membershipMaxArrivals")));
    const QString used = trimmedText(customFields.value(QStringLiteral("membershipArrivals")));
    // The line is hidden when either count is missing, blank or "-".
    if (maximum.isEmpty() || used.isEmpty() || maximum == QLatin1String("-") ||
        used == QLatin1String("-"))
        return std::nullopt;
    // A maximum that counts to zero or less also hides it. With used "12" and maximum "10" the
    // text is "12/10 arrivals" and limitReached is true, since 12 >= 10; the text keeps the
    // trimmed originals, not the parsed counts.
    const qint64 maxCount = PassDetailRows::countOf(maximum);
    if (maxCount <= 0)
        return std::nullopt;
    // English in both languages.
    return Arrivals{used + QLatin1Char('/') + maximum + QStringLiteral(" arrivals"),
                    PassDetailRows::countOf(used) >= maxCount};
}

QString MemberPassDisplay::templateNameOf(const QVariantMap &pass,
                                          const QList<QVariantMap> &templates,
                                          const QWidget *context)
{
    const QVariant templateId = pass.value(QStringLiteral("templateId"));
    if (present(templateId)) {
        for (const QVariantMap &entry : templates) {
            // Templates match by the text of "id"; the first match ends the search, and a blank
            // name there falls through to the stored "templateName".
            if (entry.value(QStringLiteral("id")).toString() != templateId.toString())
                continue;
            const QString name = trimmedText(entry.value(QStringLiteral("name")));
            if (!name.isEmpty())
                return entry.value(QStringLiteral("name")).toString();
            break;
        }
    }
    const QVariant stored = pass.value(QStringLiteral("templateName"));
    // A stored empty "templateName" also falls back to "Unknown".
    if (present(stored) && !stored.toString().isEmpty())
        return stored.toString();
    return AppLocalizations::textIn(context, QT_TRANSLATE_NOOP("Kivora", "Unknown"));
}

MemberPassDisplay::PassRow MemberPassDisplay::rowOf(const QVariantMap &pass,
                                                    const QList<QVariantMap> &templates,
                                                    const PassFreezingService &freezing,
                                                    const QDateTime &now, const QWidget *context)
{
    const QVariantMap custom = pass.value(kCustomFields).toMap();
    PassRow row;
    row.id = pass.value(QStringLiteral("id")).toString();
    row.physical = pass.value(QStringLiteral("passType")).toString() == QLatin1String("physical");
    row.templateName = templateNameOf(pass, templates, context);
    const QVariant type = custom.value(kMembershipType);
    // Arrivals are only worked out when the pass has a membership type and a maximum arrivals
    // entry; otherwise the row has none.
    if (present(type)) {
        row.membershipType = type.toString();
        if (present(custom.value(QStringLiteral("membershipMaxArrivals"))))
            row.arrivals = arrivalsOf(custom);
    }
    const QVariant expiry = expiryOf(pass);
    // A pass without expiry shows "-" and is never marked critical, even when a "validUntil" date
    // has passed.
    if (hasNoExpiry(pass)) {
        row.expiration = QStringLiteral("-");
    } else {
        row.expiration = DateFormatter::formatDateOnly(expiry, context);
        row.expirationCritical = isExpired(expiry, now);
    }
    row.status = statusOf(pass, freezing, now);
    // Read apart from status, so frozen can be true while status is Invalid, or Valid for a pass
    // without expiry.
    row.frozen = freezing.isPassCurrentlyFrozen(pass);
    const QVariant valid = pass.value(QStringLiteral("isValid"));
    row.isValid = valid.typeId() == QMetaType::Bool && valid.toBool();
    return row;
}

QString MemberPassDisplay::labelForType(const std::optional<QVariantList> &fields,
                                        const QStringList &types, const QString &fallback)
{
    if (!fields)
        return fallback;
    for (const QVariant &entry : *fields) {
        const QVariantMap field = entry.toMap();
        // The type is lower-cased before the lookup, so the entries of types must be lower case;
        // the first matching field decides, even when its label is null.
        if (!types.contains(field.value(QStringLiteral("type")).toString().toLower()))
            continue;
        const QVariant label = field.value(QStringLiteral("label"));
        return present(label) ? label.toString() : fallback;
    }
    return fallback;
}

QList<std::pair<QString, QString>> MemberPassDisplay::additionalFields(
    const QVariantMap &member, const std::optional<QVariantList> &fields, const QWidget *context)
{
    QList<std::pair<QString, QString>> rows;
    // QVariantMap iterates in sorted key order, so the rows come out alphabetically by key.
    for (auto it = member.cbegin(); it != member.cend(); ++it) {
        if (isStandardKey(it.key()) || !present(it.value()))
            continue;
        // The key itself becomes the label with its first letter raised, e.g. "memberNumber" gives
        // "MemberNumber".
        QString label = it.key().left(1).toUpper() + it.key().mid(1);
        bool birthday = false;
        if (fields) {
            for (const QVariant &entry : *fields) {
                const QVariantMap field = entry.toMap();
                // The field's "id" must equal the key exactly; the first such field decides both
                // the label and whether the value is a birthday.
                if (field.value(QStringLiteral("id")).toString() != it.key())
                    continue;
                const QVariant fieldLabel = field.value(QStringLiteral("label"));
                if (present(fieldLabel))
                    label = fieldLabel.toString();
                birthday = MemberFormFields::isBirthdayType(MemberFormFields::typeOf(field));
                break;
            }
        }
        rows.append({label, birthday ? formatBirthday(it.value(), context)
                                     : formatDisplayValue(it.value(), context)});
    }
    return rows;
}

QString MemberPassDisplay::formatBirthday(const QVariant &value, const QWidget *context)
{
    std::optional<QDate> day;
    // Negative milliseconds are accepted, so birthdays before 1970 convert too.
    if (DocumentReader::isInteger(value)) {
        day = QDateTime::fromMSecsSinceEpoch(value.toLongLong()).toLocalTime().date();
    } else if (value.typeId() == QMetaType::QString) {
        if (const std::optional<QDateTime> parsed = IsoDateTime::parse(value.toString()))
            day = parsed->toLocalTime().date();
    }
    // Out-of-range or unparsed days fall back to the plain display; the local-midnight value makes
    // formatDateOnly show that same calendar day.
    if (day && day->isValid() && day->year() >= 1 && day->year() <= 9999)
        return DateFormatter::formatDateOnly(QVariant(CalendarDate::localMidnight(*day)), context);
    return formatDisplayValue(value, context);
}

QString MemberPassDisplay::formatDisplayValue(const QVariant &value, const QWidget *context)
{
    // Smaller integers, e.g. 5000 or a member number, stay numbers.
    if (DocumentReader::isInteger(value) && value.toLongLong() > 1000000000000LL) {
        const QDate day = QDateTime::fromMSecsSinceEpoch(value.toLongLong()).toLocalTime().date();
        // Beyond the years a date format can show, the number stays as it is.
        if (day.isValid() && day.year() >= 1 && day.year() <= 9999)
            return DateFormatter::formatDateOnly(value, context);
    }
    // Lists and maps show as compact JSON, e.g. a list of "a" and "b" shows ["a","b"].
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QVariantMap)
        return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
    return value.toString();
}
