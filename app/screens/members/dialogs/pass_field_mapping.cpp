/*
 * Turns a member's values into the two field maps of a new pass and chooses the expiry the pass is
 * created with. Without a loaded form, fromMember copies the member's stored entries directly.
 * With a form, it walks the template's fields, resolves each one to a member value and passes that
 * value to route. route uses the field's "fieldValue" to pick the target map and key.
 * MapValues::present decides whether a value counts at all, and textOf is built on it.
 */
#include "screens/members/dialogs/pass_field_mapping.h"

#include "models/calendar_date.h"
#include "utils/map_values.h"

#include <QStringList>

namespace {

const QString kCustom = QStringLiteral("custom");
const QString kFieldValue = QStringLiteral("fieldValue");
const QString kName = QStringLiteral("name");
const QString kEmail = QStringLiteral("email");
const QString kPhone = QStringLiteral("phone");

using MapValues::present;

// Returns empty text for a missing or non-present value, so callers only have to test for the
// empty case.
QString textOf(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    return present(value) ? value.toString() : QString();
}

} // namespace

std::optional<QString> PassFieldMapping::_getDefaultFieldId(const QString &type)
{
    const QString lower = type.toLower();
    if (lower == kName)
        return kName;
    if (lower == kEmail)
        return kEmail;
    if (lower == QLatin1String("tel"))
        return kPhone;
    return std::nullopt;
}

void PassFieldMapping::route(const QVariantMap &field, const QVariant &value, Maps &maps,
                             bool dropNameAndPhone)
{
    // Values whose text is empty are skipped along with absent ones, so an empty string never
    // overwrites an entry.
    if (!present(value) || value.toString().isEmpty())
        return;
    const QVariant target = field.value(kFieldValue);
    if (!present(target))
        return;
    QVariantMap *map = &maps.templateFields;
    QString key = target.toString();
    // Any "fieldValue" other than "custom" is itself the template-fields key. For example,
    // fieldValue "membershipNo" with value "123" sets templateFields["membershipNo"] = "123".
    if (key == kCustom) {
        map = &maps.customFields;
        key = textOf(field, QStringLiteral("id"));
        if (key.isEmpty())
            key = _getDefaultFieldId(textOf(field, QStringLiteral("type"))).value_or(QString());
    }
    if (key.isEmpty())
        return;
    // This check runs after the key is resolved. So a custom field of type "tel" with no id
    // resolves to "phone" and is then dropped.
    if (dropNameAndPhone && (key == kName || key == kPhone))
        return;
    map->insert(key, value);
}

PassFieldMapping::Maps PassFieldMapping::fromMember(const QVariantMap &member,
                                                    const std::optional<QVariantList> &formFields)
{
    Maps maps;
    if (!formFields) {
        static const QStringList excluded{QStringLiteral("id"),
                                          QStringLiteral("created"),
                                          QStringLiteral("updated"),
                                          QStringLiteral("templateId"),
                                          QStringLiteral("userId"),
                                          kName,
                                          kPhone,
                                          QStringLiteral("membershipPlanId"),
                                          QStringLiteral("membershipPlanName")};
        // The loop below also reaches "email", because it is not excluded, and writes the stored
        // value over it in customFields; templateFields keeps the text.
        const QString email = textOf(member, kEmail);
        if (!email.isEmpty()) {
            maps.customFields.insert(kEmail, email);
            maps.templateFields.insert(kEmail, email);
        }
        for (auto it = member.begin(); it != member.end(); ++it) {
            if (excluded.contains(it.key()) || !present(it.value()) ||
                it.value().toString().isEmpty())
                continue;
            maps.customFields.insert(it.key(), it.value());
        }
        return maps;
    }
    for (const QVariant &entry : *formFields) {
        const QVariantMap field = entry.toMap();
        // A field without a type is skipped even when it has an id and a "fieldValue".
        if (!present(field.value(QStringLiteral("type"))))
            continue;
        const QString type = textOf(field, QStringLiteral("type"));
        QString memberKey = textOf(field, QStringLiteral("id"));
        // The member's own key is used only when it holds a value. For example, a "tel" field of a
        // member without "phone" reads the member's entry under the field's id.
        if (type == kName && present(member.value(kName)))
            memberKey = kName;
        else if (type == kEmail && present(member.value(kEmail)))
            memberKey = kEmail;
        else if (type == QLatin1String("tel") && present(member.value(kPhone)))
            memberKey = kPhone;
        // An empty member key gives an empty value, and route ignores empty values.
        route(field, memberKey.isEmpty() ? QString() : textOf(member, memberKey), maps, true);
    }
    return maps;
}

QDateTime PassFieldMapping::expirationDate(const std::optional<MembershipPlan> &plan,
                                           const std::optional<QDateTime> &reportedDate,
                                           const QDateTime &noPlanDate, const QDateTime &now)
{
    if (!plan)
        return noPlanDate;
    // The employee expiry ignores reportedDate. For example, a now in 2024 gives 1 January 2125 at
    // 00:00 local time.
    if (plan->type() == MembershipType::employee)
        return CalendarDate::localMidnight(QDate(now.toLocalTime().date().year() + 100, 1, 1));
    // A date reported by the selector takes priority over the plan's own calculation from now.
    return reportedDate ? *reportedDate : plan->calculateExpirationDate(now);
}
