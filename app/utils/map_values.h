#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

// Reading loosely typed values out of store documents and form definitions. Pure functions.
namespace MapValues {

// Whether a value is set: neither invalid (key absent) nor null.
inline bool present(const QVariant &value)
{
    return value.isValid() && !value.isNull();
}

// map[key] as text; empty when the key is absent or null.
inline QString textOf(const QVariantMap &map, const char *key)
{
    const QVariant value = map.value(QString::fromLatin1(key));
    return present(value) ? value.toString() : QString();
}

} // namespace MapValues
