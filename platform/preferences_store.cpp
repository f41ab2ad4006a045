/*
 * Keeps typed preferences in a JSON file. reload() reads the file into the _values map through
 * decode(). Each setter changes the map and rewrites the whole file through encode() and _save(),
 * while getters read the map only. A getter answers only for the stored type, e.g. getString() on
 * an int key gives nullopt. Setters finish without suspending, and their tasks carry the save
 * result.
 */
#include "platform/preferences_store.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace platform {

namespace {

// On disk: {"version": 1, "values": {"<key>": {"<type>": <value>}}}. The type tag keeps an
// integer an integer and a double a double across a save.
const QString kString = QStringLiteral("string");
const QString kBool = QStringLiteral("bool");
const QString kInt = QStringLiteral("int");
const QString kDouble = QStringLiteral("double");
const QString kStringList = QStringLiteral("stringList");

QJsonObject encode(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return {{kBool, value.toBool()}};
    // E.g. 9007199254740993 (2^53 + 1) is saved as "9007199254740993" and reads back exactly.
    case QMetaType::LongLong:
        // Integers travel as text: JSON numbers lose precision past 2^53.
        return {{kInt, QString::number(value.toLongLong())}};
    case QMetaType::Double:
        return {{kDouble, value.toDouble()}};
    case QMetaType::QStringList:
        return {{kStringList, QJsonArray::fromStringList(value.toStringList())}};
    // Any other type, such as a plain int variant, is saved under the string tag as text; setInt()
    // passes a qint64 so its value lands in the LongLong case.
    default:
        return {{kString, value.toString()}};
    }
}

std::optional<QVariant> decode(const QJsonValue &entry)
{
    QJsonObject object = entry.toObject();
    // Exactly one tag per entry; an empty object or one with two keys is malformed.
    if (object.size() != 1)
        return std::nullopt;
    const QString type = object.begin().key();
    const QJsonValue value = object.begin().value();
    if (type == kString && value.isString())
        return QVariant(value.toString());
    if (type == kBool && value.isBool())
        return QVariant(value.toBool());
    if (type == kDouble && value.isDouble())
        return QVariant(value.toDouble());
    // An int must be text, so {"int": 12} is rejected while {"int": "12"} gives 12.
    if (type == kInt && value.isString()) {
        bool ok = false;
        qint64 number = value.toString().toLongLong(&ok);
        return ok ? std::optional<QVariant>(QVariant(number)) : std::nullopt;
    }
    if (type == kStringList && value.isArray()) {
        QStringList list;
        for (const auto &item : value.toArray()) {
            // One non-string item drops the whole list, not just that item.
            if (!item.isString())
                return std::nullopt;
            list << item.toString();
        }
        return QVariant(list);
    }
    return std::nullopt;
}

} // namespace

PreferencesStore &PreferencesStore::instance()
{
    // Built on first use, so the environment override is read only once per process.
    static PreferencesStore store(defaultPath());
    return store;
}

QString PreferencesStore::defaultPath()
{
    QString overridden = qEnvironmentVariable("KIVORA_PREFERENCES_FILE");
    if (!overridden.isEmpty())
        return overridden;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // When Qt offers no app data folder, ~/.kivora holds preferences.json.
    if (folder.isEmpty())
        folder = QDir::homePath() + QStringLiteral("/.kivora");
    return QDir(folder).filePath(QStringLiteral("preferences.json"));
}

PreferencesStore::PreferencesStore(QString path)
    : _path(std::move(path))
{
    reload();
}

void PreferencesStore::reload()
{
    // Cleared first, so a missing or bad file leaves the store empty rather than stale.
    _values.clear();
    QFile file(_path);
    if (!file.exists())
        return;
    QString problem;
    QJsonObject values;
    if (!file.open(QIODevice::ReadOnly)) {
        problem = file.errorString();
    } else {
        QJsonParseError error;
        QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        file.close();
        // Parse errors, a non-object document and a missing "values" object all count as
        // unreadable; the version field is never read.
        if (error.error != QJsonParseError::NoError)
            problem = error.errorString();
        else if (!document.isObject() || !document.object().value(QStringLiteral("values")).isObject())
            problem = QStringLiteral("not a preferences file");
        else
            values = document.object().value(QStringLiteral("values")).toObject();
    }
    if (!problem.isEmpty()) {
        QString aside = _path + QStringLiteral(".unreadable");
        // The old aside copy is removed first because QFile::rename does not replace an existing
        // file. The bad file is kept, and the next save writes a fresh one.
        QFile::remove(aside);
        QFile::rename(_path, aside);
        qWarning().noquote() << "Preferences: could not read" << _path << "(" + problem + "),"
                             << "kept it as" << aside << "and started empty";
        return;
    }
    for (auto it = values.begin(); it != values.end(); ++it) {
        // Each entry is checked alone, so one malformed value loses only its own key.
        if (auto value = decode(it.value()))
            _values.insert(it.key(), *value);
        else
            qWarning().noquote() << "Preferences: ignored the malformed value of" << it.key();
    }
}

bool PreferencesStore::_save()
{
    QJsonObject values;
    for (auto it = _values.cbegin(); it != _values.cend(); ++it)
        values.insert(it.key(), encode(it.value()));
    QJsonObject root{{QStringLiteral("version"), 1}, {QStringLiteral("values"), values}};

    QDir().mkpath(QFileInfo(_path).absolutePath());
    // QSaveFile writes to a temporary file and replaces the target only on commit(), so a failed
    // write leaves the previous file whole.
    QSaveFile file(_path);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning().noquote() << "Preferences: cannot write" << _path << ":" << file.errorString();
        return false;
    }
    file.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        qWarning().noquote() << "Preferences: cannot write" << _path << ":" << file.errorString();
        return false;
    }
    return true;
}

bool PreferencesStore::_set(const QString &key, const QVariant &value)
{
    // The map changes before the save, so after a failed save (false) the new value still holds in
    // memory.
    _values.insert(key, value);
    return _save();
}

std::optional<QString> PreferencesStore::getString(const QString &key) const
{
    auto it = _values.constFind(key);
    // Only an exact type match answers; a key stored under another type reads as absent.
    if (it == _values.cend() || it->typeId() != QMetaType::QString)
        return std::nullopt;
    return it->toString();
}

std::optional<bool> PreferencesStore::getBool(const QString &key) const
{
    auto it = _values.constFind(key);
    if (it == _values.cend() || it->typeId() != QMetaType::Bool)
        return std::nullopt;
    return it->toBool();
}

std::optional<qint64> PreferencesStore::getInt(const QString &key) const
{
    auto it = _values.constFind(key);
    if (it == _values.cend() || it->typeId() != QMetaType::LongLong)
        return std::nullopt;
    return it->toLongLong();
}

std::optional<double> PreferencesStore::getDouble(const QString &key) const
{
    auto it = _values.constFind(key);
    if (it == _values.cend() || it->typeId() != QMetaType::Double)
        return std::nullopt;
    return it->toDouble();
}

std::optional<QStringList> PreferencesStore::getStringList(const QString &key) const
{
    auto it = _values.constFind(key);
    if (it == _values.cend() || it->typeId() != QMetaType::QStringList)
        return std::nullopt;
    return it->toStringList();
}

QCoro::Task<bool> PreferencesStore::setString(const QString &key, const QString &value)
{
    co_return _set(key, value);
}

QCoro::Task<bool> PreferencesStore::setBool(const QString &key, bool value)
{
    co_return _set(key, value);
}

QCoro::Task<bool> PreferencesStore::setInt(const QString &key, qint64 value)
{
    // Wrapped explicitly so the variant is LongLong, the type that encode() and getInt() expect.
    co_return _set(key, QVariant(value));
}

QCoro::Task<bool> PreferencesStore::setDouble(const QString &key, double value)
{
    co_return _set(key, value);
}

QCoro::Task<bool> PreferencesStore::setStringList(const QString &key, const QStringList &value)
{
    co_return _set(key, value);
}

QCoro::Task<bool> PreferencesStore::remove(const QString &key)
{
    // Removing an absent key reports success without writing the file.
    if (!_values.remove(key))
        co_return true;
    co_return _save();
}

QCoro::Task<bool> PreferencesStore::clear()
{
    _values.clear();
    // Always writes, so the file ends up with an empty values object.
    co_return _save();
}

} // namespace platform
