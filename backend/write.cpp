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
    static const QRegularExpression simple(QStringLiteral("^[A-Za-z_][A-Za-z_0-9]*$"));
    if (simple.match(name).hasMatch())
        return name;
    QString quoted = name;
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('`'), QStringLiteral("\\`"));
    return QLatin1Char('`') + quoted + QLatin1Char('`');
}

QString maskPath(const QString &dotted)
{
    QStringList parts = dotted.split(QLatin1Char('.'));
    for (QString &part : parts)
        part = segment(part);
    return parts.join(QLatin1Char('.'));
}

// Leaf paths of a merging set: nested maps are merged into, everything else replaced.
void leafPaths(const QVariantMap &data, const QString &prefix, QStringList &out)
{
    for (auto it = data.begin(); it != data.end(); ++it) {
        const QString path = prefix.isEmpty() ? segment(it.key()) : prefix + QLatin1Char('.') + segment(it.key());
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
            putPath(out, it.key().split(QLatin1Char('.')), 0, it.value());
    }
    return out;
}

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
        fields = merge ? withoutDeletes(data) : data;
        if (merge)
            leafPaths(data, {}, mask);
        break;
    case Kind::Update:
        if (data.isEmpty())
            throw BackendError(BackendError::Service::Firestore,
                               QStringLiteral("INVALID_ARGUMENT"),
                               QStringLiteral("An update needs at least one field."));
        fields = expandPaths(data);
        for (auto it = data.begin(); it != data.end(); ++it)
            mask.append(maskPath(it.key()));
        break;
    case Kind::Create:
    case Kind::Delete:
        fields = data;
        break;
    }
    QJsonObject document{{QStringLiteral("name"), name}};
    if (!fields.isEmpty())
        document.insert(QStringLiteral("fields"), values.encodeFields(fields));
    write.insert(QStringLiteral("update"), document);
    if (kind == Kind::Update || (kind == Kind::Set && merge))
        write.insert(QStringLiteral("updateMask"),
                     QJsonObject{{QStringLiteral("fieldPaths"), QJsonArray::fromStringList(mask)}});
    if (kind == Kind::Update)
        write.insert(QStringLiteral("currentDocument"), precondition(true));
    if (kind == Kind::Create)
        write.insert(QStringLiteral("currentDocument"), precondition(false));
    return write;
}

} // namespace backend
