#pragma once

#include "models/membership_plan.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// How a member's values become the two maps of a new pass ("customFields" and
// "templateFields"), and which expiry the pass is created with; shared by the add-member and
// create-pass dialogs. Pure functions.
class PassFieldMapping
{
public:
    struct Maps
    {
        QVariantMap customFields;
        QVariantMap templateFields;
    };

    // The key a "custom" field without an id is stored under, by its type in lower case:
    // "name" → "name", "email" → "email", "tel" → "phone"; none for any other type.
    static std::optional<QString> _getDefaultFieldId(const QString &type);

    // Puts one form field's value into maps: a "fieldValue" of "custom" into the custom fields
    // under the field's "id" (without one: _getDefaultFieldId of its type), another non-empty
    // "fieldValue" into the template fields under that key; a field without "fieldValue", an
    // empty value or no key puts nothing. dropNameAndPhone: targets "name" and "phone" are
    // dropped in either map.
    static void route(const QVariantMap &field, const QVariant &value, Maps &maps,
                      bool dropNameAndPhone = false);

    // The maps of a further pass for a stored member (the `members` document's fields plus
    // "id"). formFields none (the form is not loaded yet): a non-empty "email" goes into both
    // maps, then every entry but the member's own keys (id, created, updated, templateId,
    // userId, name, phone, membershipPlanId, membershipPlanName) with a non-empty text into the
    // custom fields, its value as stored. With the form: each field's value (a "name", "email"
    // or "tel" type, compared exactly, takes the member's "name", "email" or "phone" when it
    // is not null; any other field the member's entry under the field's id), as text, routed
    // with name and phone targets dropped.
    static Maps fromMember(const QVariantMap &member,
                           const std::optional<QVariantList> &formFields);

    // The expiry a new pass is created with. An employee plan: 1 January of now's year plus
    // 100, local midnight. Another plan: the end date the expiration selector last reported
    // for it (the one it shows for the chosen start), else the plan's expiry from now. No plan:
    // noPlanDate.
    static QDateTime expirationDate(const std::optional<MembershipPlan> &plan,
                                    const std::optional<QDateTime> &reportedDate,
                                    const QDateTime &noPlanDate, const QDateTime &now);
};
