/*
 * Builds each Write's JSON for a commit, applies a write to a locally held copy of its document as
 * the store would, and converts it to and from the form the local write queue saves. Update keys
 * are split by pathSegments, used both for the commit fields and mask and by applyTo, so both
 * sides read a key alike. toJson keeps FieldDelete out of the sent fields and names it only in the
 * update mask, while the saved form keeps it as a {"fieldDelete": true} marker.
 */
#include "backend/write.h"

#include "backend/backend_error.h"
#include "backend/field_delete.h"
#include "backend/value_json.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QStringList>

namespace backend {

namespace {

bool isDelete(const QVariant &value)
{
    return value.userType() == qMetaTypeId<FieldDelete>();
}

// A mask segment, quoted with backticks unless it is a plain identifier.
QString segment(const QString &name)
{
    // Letters, digits and underscores, not starting with a digit, go bare; names such as "room.no"
    // or "2nd" get backquotes, so pathSegments reads the same name back.
    static const QRegularExpression simple(QStringLiteral("^[A-Za-z_][A-Za-z_0-9]*$"));
    if (simple.match(name).hasMatch())
        return name;
    QString quoted = name;
    // Backslashes are doubled first, since doing it after the next step would also double the
    // backslash that step adds; a`b becomes `a\`b`.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('`'), QStringLiteral("\\`"));
    return QLatin1Char('`') + quoted + QLatin1Char('`');
}

// The field names of an update key: split at the dots outside backquotes; a backquoted segment
// ("`room.no`", with \\ and \` as escapes) is one name, dots included. An unclosed quote keeps
// the rest of the key as its name.
QStringList pathSegments(const QString &dotted)
{
    QStringList parts;
    QString part;
    bool quoted = false;
    for (qsizetype i = 0; i < dotted.size(); ++i) {
        const QChar c = dotted.at(i);
        if (quoted) {
            if (c == QLatin1Char('\\') && i + 1 < dotted.size())
                part += dotted.at(++i);
            else if (c == QLatin1Char('`'))
                quoted = false;
            else
                part += c;
        } else if (c == QLatin1Char('`') && part.isEmpty()) {
            quoted = true;
        } else if (c == QLatin1Char('.')) {
            parts.append(part);
            part.clear();
        } else {
            part += c;
        }
    }
    // The last segment is added after the loop, so "a." ends in an empty name and an empty key
    // gives one empty name.
    parts.append(part);
    return parts;
}

QString maskPath(const QString &dotted)
{
    QStringList parts = pathSegments(dotted);
    for (QString &part : parts)
        part = segment(part);
    return parts.join(QLatin1Char('.'));
}

// Leaf paths of a merging set: nested maps are merged into, everything else replaced.
void leafPaths(const QVariantMap &data, const QString &prefix, QStringList &out)
{
    for (auto it = data.begin(); it != data.end(); ++it) {
        const QString path = prefix.isEmpty() ? segment(it.key()) : prefix + QLatin1Char('.') + segment(it.key());
        // An empty map counts as a leaf, so it replaces the field instead of adding nothing to the
        // mask. Keys holding FieldDelete are listed too; they are in the mask but not in the sent
        // fields, which is how the store learns to remove them.
        if (it.value().userType() == QMetaType::QVariantMap && !it.value().toMap().isEmpty())
            leafPaths(it.value().toMap(), path, out);
        else
            out.append(path);
    }
}

QVariantMap withoutDeletes(const QVariantMap &data)
{
    QVariantMap out;
    for (auto it = data.begin(); it != data.end(); ++it) {
        if (isDelete(it.value()))
            continue;
        // Recursing takes FieldDelete out at every depth.
        if (it.value().userType() == QMetaType::QVariantMap)
            out.insert(it.key(), withoutDeletes(it.value().toMap()));
        else
            out.insert(it.key(), it.value());
    }
    return out;
}

void putPath(QVariantMap &map, const QStringList &parts, int index, const QVariant &value)
{
    if (index == parts.size() - 1) {
        map.insert(parts[index], value);
        return;
    }
    // toMap gives an empty map for a missing key or a value that is not a map, so the path is
    // built and anything in its way replaced: ["a","b"] with 1 turns {} into {a: {b: 1}}.
    QVariantMap child = map.value(parts[index]).toMap();
    putPath(child, parts, index + 1, value);
    map.insert(parts[index], child);
}

// Dotted paths into nested maps, for an update.
QVariantMap expandPaths(const QVariantMap &data)
{
    QVariantMap out;
    for (auto it = data.begin(); it != data.end(); ++it) {
        if (!isDelete(it.value()))
            putPath(out, pathSegments(it.key()), 0, it.value());
    }
    return out;
}

void removePath(QVariantMap &map, const QStringList &parts, int index)
{
    if (index == parts.size() - 1) {
        map.remove(parts[index]);
        return;
    }
    auto it = map.find(parts[index]);
    // A missing or non-map step means the field is not there, so nothing changes.
    if (it == map.end() || it->userType() != QMetaType::QVariantMap)
        return;
    QVariantMap child = it->toMap();
    removePath(child, parts, index + 1);
    *it = child;
}

// A merging set: nested maps are merged into, FieldDelete removes, anything else replaces.
void mergeInto(QVariantMap &target, const QVariantMap &data)
{
    for (auto it = data.begin(); it != data.end(); ++it) {
        if (isDelete(it.value())) {
            // FieldDelete removes the key at the depth it sits; a missing key is no change.
            target.remove(it.key());
        } else if (it.value().userType() == QMetaType::QVariantMap && !it.value().toMap().isEmpty()) {
            QVariantMap child = target.value(it.key()).toMap();
            mergeInto(child, it.value().toMap());
            target.insert(it.key(), child);
        } else {
            target.insert(it.key(), it.value());
        }
    }
}

QJsonObject storedFields(const QVariantMap &data, const ValueJson &values)
{
    QJsonObject out;
    for (auto it = data.begin(); it != data.end(); ++it) {
        if (isDelete(it.value()))
            out.insert(it.key(), QJsonObject{{QStringLiteral("fieldDelete"), true}});
        else if (it.value().userType() == QMetaType::QVariantMap)
            out.insert(it.key(),
                       QJsonObject{{QStringLiteral("mapValue"),
                                    QJsonObject{{QStringLiteral("fields"),
                                                 storedFields(it.value().toMap(), values)}}}});
        else
            out.insert(it.key(), values.encode(it.value()));
    }
    return out;
}

QVariantMap fieldsFromStored(const QJsonObject &stored, const ValueJson &values)
{
    QVariantMap out;
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        const QJsonObject value = it.value().toObject();
        // Mirrors storedFields: the marker turns back into FieldDelete and nested maps come back
        // through this function.
        if (value.contains(QLatin1String("fieldDelete")))
            out.insert(it.key(), QVariant::fromValue(FieldDelete{}));
        else if (value.contains(QLatin1String("mapValue")))
            out.insert(it.key(), fieldsFromStored(value[QLatin1String("mapValue")]
                                                      [QLatin1String("fields")].toObject(),
                                                  values));
        else
            out.insert(it.key(), values.decode(value));
    }
    return out;
}

// Ordered as Write::Kind: toStored indexes this by the kind's number, and fromStored turns the
// found index back into a kind.
constexpr const char *kKindNames[] = {"set", "update", "create", "delete"};

QJsonObject precondition(bool exists)
{
    return QJsonObject{{QStringLiteral("exists"), exists}};
}

} // namespace

Write Write::set(QString path, QVariantMap data, bool merge)
{
    return {Kind::Set, std::move(path), std::move(data), merge};
}

Write Write::update(QString path, QVariantMap data)
{
    return {Kind::Update, std::move(path), std::move(data), false};
}

Write Write::create(QString path, QVariantMap data)
{
    return {Kind::Create, std::move(path), std::move(data), false};
}

Write Write::remove(QString path)
{
    return {Kind::Delete, std::move(path), {}, false};
}

QJsonObject Write::toJson(const ValueJson &values) const
{
    const QString name = values.fullName(path);
    QJsonObject write;
    if (kind == Kind::Delete) {
        write.insert(QStringLiteral("delete"), name);
        return write;
    }
    QVariantMap fields;
    QStringList mask;
    switch (kind) {
    case Kind::Set:
        // A plain set sends data as it is, so a FieldDelete in it makes encode throw
        // INVALID_ARGUMENT; a merging set sends the rest but masks every leaf, deleted ones
        // included.
        fields = merge ? withoutDeletes(data) : data;
        if (merge)
            leafPaths(data, {}, mask);
        break;
    case Kind::Update:
        if (data.isEmpty())
            throw BackendError(BackendError::Service::Firestore,
                               QStringLiteral("INVALID_ARGUMENT"),
                               QStringLiteral("An update needs at least one field."));
        // E.g. {"a.b": 1, "c": FieldDelete} sends fields {a: {b: 1}} with the mask ["a.b", "c"].
        fields = expandPaths(data);
        for (auto it = data.begin(); it != data.end(); ++it)
            mask.append(maskPath(it.key()));
        break;
    case Kind::Create:
    // A delete returned above and appears here only so that the switch covers every kind; a create
    // sends data unmasked, so FieldDelete there also throws.
    case Kind::Delete:
        fields = data;
        break;
    }
    QJsonObject document{{QStringLiteral("name"), name}};
    // An update made only of deletes sends a document with no fields, leaving the mask to do the
    // work.
    if (!fields.isEmpty())
        document.insert(QStringLiteral("fields"), values.encodeFields(fields));
    write.insert(QStringLiteral("update"), document);
    if (kind == Kind::Update || (kind == Kind::Set && merge))
        write.insert(QStringLiteral("updateMask"),
                     QJsonObject{{QStringLiteral("fieldPaths"), QJsonArray::fromStringList(mask)}});
    // An update requires the document to exist and a create requires it not to.
    if (kind == Kind::Update)
        write.insert(QStringLiteral("currentDocument"), precondition(true));
    if (kind == Kind::Create)
        write.insert(QStringLiteral("currentDocument"), precondition(false));
    return write;
}

void Write::applyTo(std::optional<QVariantMap> &document) const
{
    switch (kind) {
    case Kind::Delete:
        document.reset();
        return;
    case Kind::Set:
        if (merge) {
            // With nothing held, a merging set starts from an empty map, just as the store creates
            // a missing document.
            QVariantMap merged = document.value_or(QVariantMap());
            mergeInto(merged, data);
            document = merged;
            return;
        }
        document = withoutDeletes(data);
        return;
    case Kind::Create:
        document = withoutDeletes(data);
        return;
    case Kind::Update:
        if (!document)
            return;
        // QVariantMap walks its keys in sorted order, so {"a": FieldDelete, "a.b": 1} first
        // removes a and then builds {a: {b: 1}}.
        for (auto it = data.begin(); it != data.end(); ++it) {
            const QStringList parts = pathSegments(it.key());
            if (isDelete(it.value()))
                removePath(*document, parts, 0);
            else
                putPath(*document, parts, 0, it.value());
        }
        return;
    }
}

QJsonObject Write::toStored(const ValueJson &values) const
{
    QJsonObject out{{QStringLiteral("kind"), QLatin1String(kKindNames[static_cast<int>(kind)])},
                    {QStringLiteral("path"), path}};
    if (merge)
        out.insert(QStringLiteral("merge"), true);
    if (!data.isEmpty())
        out.insert(QStringLiteral("data"), storedFields(data, values));
    return out;
}

Write Write::fromStored(const QJsonObject &stored, const ValueJson &values)
{
    Write write;
    const QString kindName = stored.value(QLatin1String("kind")).toString();
    const auto *found = std::find_if(std::begin(kKindNames), std::end(kKindNames),
                                     [&](const char *name) { return kindName == QLatin1String(name); });
    write.path = stored.value(QLatin1String("path")).toString();
    if (found == std::end(kKindNames) || write.path.isEmpty())
        throw BackendError(BackendError::Service::Firestore, QStringLiteral("INTERNAL"),
                           QStringLiteral("An unreadable entry in the local write queue."));
    write.kind = static_cast<Kind>(found - std::begin(kKindNames));
    write.merge = stored.value(QLatin1String("merge")).toBool();
    write.data = fieldsFromStored(stored.value(QLatin1String("data")).toObject(), values);
    return write;
}

} // namespace backend
