#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// Typed access to the fields of one document (a string-keyed value map from the document store).
// An absent key and a null value both count as "not there" and give the caller's default; a value
// of another type than asked for throws AppException naming the key and both types. Integers are
// the store's integer values only: a real such as 5.0 is not an integer.
// Holds a reference: the map must outlive the reader.
class DocumentReader
{
public:
    explicit DocumentReader(const QVariantMap &data);

    QString text(const QString &key, const QString &fallback = QString()) const;
    std::optional<QString> optionalText(const QString &key) const;

    qint64 integer(const QString &key, qint64 fallback) const;
    std::optional<qint64> optionalInteger(const QString &key) const;
    // An integer the model keeps in 32 bits: a stored value outside that range throws
    // AppException naming the key and the value, rather than being cut to another number.
    int integer32(const QString &key, int fallback) const;
    std::optional<int> optionalInteger32(const QString &key) const;

    bool boolean(const QString &key, bool fallback) const;
    std::optional<bool> optionalBoolean(const QString &key) const;

    // Integer or real, widened to real.
    double number(const QString &key, double fallback) const;

    QVariantMap map(const QString &key) const;

    // The raw value, or an invalid QVariant when absent or null.
    QVariant value(const QString &key) const;

    static bool isInteger(const QVariant &value);
    static bool isReal(const QVariant &value);

private:
    [[noreturn]] void fail(const QString &key, const char *expected, const QVariant &value) const;

    const QVariantMap &_data;
};
