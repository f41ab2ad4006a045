#pragma once

#include <QMetaType>

namespace backend {

// The marker that removes a field in an update or a merging set.
struct FieldDelete
{
    friend bool operator==(const FieldDelete &, const FieldDelete &) { return true; }
};

} // namespace backend

Q_DECLARE_METATYPE(backend::FieldDelete)
