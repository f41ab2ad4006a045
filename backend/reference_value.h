#pragma once

#include <QMetaType>
#include <QString>

namespace backend {

// A field value that points at another document, by its path below the database's documents
// root ("users/u1").
struct ReferenceValue
{
    QString path;

    friend bool operator==(const ReferenceValue &, const ReferenceValue &) = default;
};

} // namespace backend

Q_DECLARE_METATYPE(backend::ReferenceValue)
