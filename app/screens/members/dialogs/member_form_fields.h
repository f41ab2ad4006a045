#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// The rules the edit member dialog applies to a template's enrolment fields and to the texts
// of its boxes. Pure; any thread.
class MemberFormFields
{
public:
    enum class FieldClass { Name, Email, Phone, Further };

    // By the field's "id" and "type" as lower-case texts, the first that holds: a name field
    // (type "name", or an id containing "name"), an e-mail field (type "email", or an id
    // containing "email"), a phone field (type "tel" or "phone", or an id containing "phone" or
    // "tel"), else a further field.
    static FieldClass classify(const QVariantMap &field);

    // "bday", "birthday", "birthdate" or "date_of_birth", in any letter case.
    static bool isBirthdayType(const QString &type);
    // A further field's type: its "type", or "text" when it has none.
    static QString typeOf(const QVariantMap &field);

    // Exactly one "@" with at least one character before it, and after it a "." that is
    // neither the first nor the last character (text taken trimmed).
    static bool isEmailShape(const QString &text);

    // A text that reads as an ISO 8601 date (local midnight) or date-time, as milliseconds
    // since the epoch; none for anything else, a date that does not exist (30 February) among
    // them: nothing rolls over into the next month.
    static std::optional<qint64> isoMillis(const QString &text);

    // What a box shows of a stored value: empty for none or null; a birthday stored as an
    // integer of milliseconds as its local date "yyyy-MM-dd"; anything else as its text.
    static QString boxText(const QVariant &stored, bool birthday);

    // What the save stores for a further field's trimmed box text: a birthday whose box still
    // shows what the stored value showed keeps the stored value as it is; another birthday text
    // that reads as an ISO date is stored as its milliseconds; every other text as it is.
    static QVariant savedValue(const QString &text, const QVariant &stored, bool birthday);
};
