#pragma once

#include <QMetaType>
#include <QVariant>

namespace platform {

// The marker that removes a field: a value in update() or in set() with merge.
struct FieldDelete
{
    friend bool operator==(const FieldDelete &, const FieldDelete &) { return true; }
};

inline QVariant deleteField()
{
    return QVariant::fromValue(FieldDelete{});
}

} // namespace platform

Q_DECLARE_METATYPE(platform::FieldDelete)
