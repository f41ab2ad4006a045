/*
 * Gives typed, checked reads of one string-keyed document map. Each getter goes through value(),
 * which turns absent and null entries into an invalid QVariant. It then checks the stored metatype
 * and either converts the value or calls fail(), which throws AppException. The optional getters
 * return none for a missing value, and the plain getters wrap them with value_or, so a wrong type
 * throws even when a fallback is given.
 */
#include "models/document_reader.h"

#include "models/app_exception.h"

#include <limits>

DocumentReader::DocumentReader(const QVariantMap &data)
    : _data(data)
{}

QVariant DocumentReader::value(const QString &key) const
{
    // One lookup serves both tests, and a key stored with a null value is treated exactly like a
    // missing key, so every getter sees a single "not there" case.
    const auto it = _data.constFind(key);
    if (it == _data.constEnd() || it->isNull())
        return {};
    return *it;
}

bool DocumentReader::isInteger(const QVariant &value)
{
    // Only the listed integral metatypes count. Bool, Char, Double and Float fall to default, so
    // true or 5.0 is not an integer here.
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

bool DocumentReader::isReal(const QVariant &value)
{
    const int id = value.metaType().id();
    return id == QMetaType::Double || id == QMetaType::Float;
}

// Declared noreturn, so callers need no return after it. The message names the key, the expected
// kind and the stored type name, for example Field "duration" must be an integer, but is double.
void DocumentReader::fail(const QString &key, const char *expected, const QVariant &value) const
{
    throw AppException(
        QStringLiteral("Field \"%1\" must be %2, but is %3")
            .arg(key, QString::fromLatin1(expected), QString::fromLatin1(value.typeName())));
}

std::optional<QString> DocumentReader::optionalText(const QString &key) const
{
    const QVariant v = value(key);
    if (!v.isValid())
        return std::nullopt;
    if (v.metaType().id() != QMetaType::QString)
        fail(key, "a text", v);
    return v.toString();
}

QString DocumentReader::text(const QString &key, const QString &fallback) const
{
    return optionalText(key).value_or(fallback);
}

std::optional<qint64> DocumentReader::optionalInteger(const QString &key) const
{
    const QVariant v = value(key);
    if (!v.isValid())
        return std::nullopt;
    if (!isInteger(v))
        fail(key, "an integer", v);
    return v.toLongLong();
}

qint64 DocumentReader::integer(const QString &key, qint64 fallback) const
{
    return optionalInteger(key).value_or(fallback);
}

std::optional<int> DocumentReader::optionalInteger32(const QString &key) const
{
    const QVariant v = value(key);
    // The raw value is kept next to the checked one because the signedness of the stored type
    // decides how the range test is made. optionalInteger has already thrown for a value that is
    // not an integer.
    const std::optional<qint64> stored = optionalInteger(key);
    if (!stored)
        return std::nullopt;
    // Unsigned values are compared as unsigned, so their own size is tested rather than a signed
    // reading of it. Example: a UInt 3000000000 exceeds 2147483647 and throws "out of range:
    // 3000000000". A LongLong -3000000000 is below the int minimum and throws too.
    const bool isUnsigned = v.metaType().id() == QMetaType::ULongLong ||
                            v.metaType().id() == QMetaType::ULong ||
                            v.metaType().id() == QMetaType::UInt;
    const bool fits = isUnsigned ? v.toULongLong() <= quint64(std::numeric_limits<int>::max())
                                 : *stored >= std::numeric_limits<int>::min() &&
                                       *stored <= std::numeric_limits<int>::max();
    if (!fits) {
        throw AppException(QStringLiteral("Field \"%1\" is out of range: %2")
                               .arg(key, isUnsigned ? QString::number(v.toULongLong())
                                                    : QString::number(*stored)));
    }
    // Only reached when the value fits, so the cast keeps the number unchanged.
    return int(*stored);
}

int DocumentReader::integer32(const QString &key, int fallback) const
{
    return optionalInteger32(key).value_or(fallback);
}

std::optional<bool> DocumentReader::optionalBoolean(const QString &key) const
{
    const QVariant v = value(key);
    if (!v.isValid())
        return std::nullopt;
    if (v.metaType().id() != QMetaType::Bool)
        fail(key, "a boolean", v);
    return v.toBool();
}

bool DocumentReader::boolean(const QString &key, bool fallback) const
{
    return optionalBoolean(key).value_or(fallback);
}

double DocumentReader::number(const QString &key, double fallback) const
{
    const QVariant v = value(key);
    if (!v.isValid())
        return fallback;
    // Both integers and reals are accepted and widened to double. An integer beyond 2^53 in size
    // rounds to the nearest double.
    if (!isInteger(v) && !isReal(v))
        fail(key, "a number", v);
    return v.toDouble();
}

QVariantMap DocumentReader::map(const QString &key) const
{
    const QVariant v = value(key);
    // An absent or null key gives an empty map, not an error.
    if (!v.isValid())
        return {};
    if (v.metaType().id() != QMetaType::QVariantMap)
        fail(key, "a map", v);
    return v.toMap();
}
