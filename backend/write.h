#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

namespace backend {

class ValueJson;

// One write of a commit.
//   Set     replaces the document (or, with `merge`, only the fields given; FieldDelete removes
//           a field then), creating it when missing.
//   Update  changes the fields named by dotted paths in `data` (FieldDelete removes one); the
//           document must exist (FAILED_PRECONDITION / NOT_FOUND otherwise).
//   Create  writes a new document; fails with ALREADY_EXISTS when it exists.
//   Delete  removes the document (missing is fine).
struct Write
{
    enum class Kind { Set, Update, Create, Delete };

    Kind kind = Kind::Set;
    QString path;
    QVariantMap data;
    bool merge = false;

    static Write set(QString path, QVariantMap data, bool merge = false);
    static Write update(QString path, QVariantMap data);
    static Write create(QString path, QVariantMap data);
    static Write remove(QString path);

    // Throws BackendError (INVALID_ARGUMENT) for a value the store cannot take.
    QJsonObject toJson(const ValueJson &values) const;
};

} // namespace backend
