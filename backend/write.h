#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <optional>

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

    // Applies the write to a document as this side holds it (nullopt: missing or not known), as
    // the service would. An update of a document not held changes nothing.
    void applyTo(std::optional<QVariantMap> &document) const;

    // The form the local write queue keeps, FieldDelete included, and back. fromStored throws
    // BackendError (INTERNAL) for an unreadable entry.
    QJsonObject toStored(const ValueJson &values) const;
    static Write fromStored(const QJsonObject &stored, const ValueJson &values);
};

} // namespace backend
