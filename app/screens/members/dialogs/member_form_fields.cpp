/*
 * Holds the rules the edit member dialog applies to enrolment fields: it classifies fields by id
 * and type, recognises birthday types, checks the rough shape of an e-mail address, and converts
 * birthday values between a stored integer of milliseconds and the "yyyy-MM-dd" text a box shows.
 * boxText and savedValue work as a pair. savedValue compares the box text with boxText of the
 * stored value, and only a birthday that changed is converted again.
 */
#include "screens/members/dialogs/member_form_fields.h"

#include "models/calendar_date.h"
#include "models/document_reader.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>

MemberFormFields::FieldClass MemberFormFields::classify(const QVariantMap &field)
{
    const QString id = field.value(QStringLiteral("id")).toString().toLower();
    const QString type = field.value(QStringLiteral("type")).toString().toLower();
    // The checks run in order, so an id such as "phone_name" classifies as Name, because the name
    // test comes before the phone test.
    if (type == QLatin1String("name") || id.contains(QLatin1String("name")))
        return FieldClass::Name;
    if (type == QLatin1String("email") || id.contains(QLatin1String("email")))
        return FieldClass::Email;
    if (type == QLatin1String("tel") || type == QLatin1String("phone") ||
        id.contains(QLatin1String("phone")) || id.contains(QLatin1String("tel")))
        return FieldClass::Phone;
    return FieldClass::Further;
}

bool MemberFormFields::isBirthdayType(const QString &type)
{
    static const QStringList types{"bday", "birthday", "birthdate", "date_of_birth"};
    return types.contains(type.toLower());
}

QString MemberFormFields::typeOf(const QVariantMap &field)
{
    const QVariant type = field.value(QStringLiteral("type"));
    return type.isValid() && !type.isNull() ? type.toString() : QStringLiteral("text");
}

bool MemberFormFields::isEmailShape(const QString &text)
{
    const QString email = text.trimmed();
    if (email.count(QLatin1Char('@')) != 1)
        return false;
    const qsizetype at = email.indexOf(QLatin1Char('@'));
    if (at < 1)
        return false;
    const QString domain = email.mid(at + 1);
    for (qsizetype i = 1; i + 1 < domain.size(); ++i) {
        if (domain.at(i) == QLatin1Char('.'))
            return true;
    }
    return false;
}

std::optional<qint64> MemberFormFields::isoMillis(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    // A text with neither "T" nor a space is read as a bare date. "2024-02-30" fails QDate
    // validation and gives none.
    if (!text.contains(QLatin1Char('T')) && !text.contains(QLatin1Char(' '))) {
        const QDate date = QDate::fromString(text, Qt::ISODate);
        if (!date.isValid())
            return std::nullopt;
        return CalendarDate::localMidnight(date).toMSecsSinceEpoch();
    }
    QString dateTime = text;
    // A space separator becomes "T", so "2024-03-01 10:00" parses the same way as
    // "2024-03-01T10:00".
    dateTime.replace(QLatin1Char(' '), QLatin1Char('T'));
    const QDateTime parsed = QDateTime::fromString(dateTime, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toMSecsSinceEpoch();
}

QString MemberFormFields::boxText(const QVariant &stored, bool birthday)
{
    if (!stored.isValid() || stored.isNull())
        return QString();
    // Converting to local time before taking the date sends a value stored from local midnight
    // back to the same calendar day.
    if (birthday && DocumentReader::isInteger(stored))
        return QDateTime::fromMSecsSinceEpoch(stored.toLongLong())
            .toLocalTime()
            .date()
            .toString(Qt::ISODate);
    return stored.toString();
}

QVariant MemberFormFields::savedValue(const QString &text, const QVariant &stored, bool birthday)
{
    if (!birthday || text.isEmpty())
        return text;
    // Unchanged, the stored form stays, whatever it is ("1985-11-03" is not rewritten).
    if (stored.isValid() && !stored.isNull() && text == boxText(stored, true))
        return stored;
    if (const std::optional<qint64> millis = isoMillis(text))
        return QVariant::fromValue<qlonglong>(*millis);
    // A changed birthday text that is not an ISO date is stored exactly as typed.
    return text;
}
