#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace platform {

// The desk's local key-value preferences: texts, booleans, integers, doubles and text lists,
// kept in one file in the user's data folder. Reads come from memory; every change is written
// at once and atomically (a crash mid-write leaves the earlier file intact). A file that cannot
// be read is set aside as "<file>.unreadable" and the store starts empty, so nothing is lost
// silently. Main thread only.
class PreferencesStore
{
public:
    // The process's store, loaded at first use.
    static PreferencesStore &instance();

    // Where the file lives: the KIVORA_PREFERENCES_FILE environment variable when set, else
    // "preferences.json" in the application's data folder.
    static QString defaultPath();

    explicit PreferencesStore(QString path);

    std::optional<QString> getString(const QString &key) const;
    std::optional<bool> getBool(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;
    std::optional<double> getDouble(const QString &key) const;
    std::optional<QStringList> getStringList(const QString &key) const;
    bool containsKey(const QString &key) const { return _values.contains(key); }

    // Each returns whether the change reached the disk; the value in memory changes either way.
    QCoro::Task<bool> setString(const QString &key, const QString &value);
    QCoro::Task<bool> setBool(const QString &key, bool value);
    QCoro::Task<bool> setInt(const QString &key, qint64 value);
    QCoro::Task<bool> setDouble(const QString &key, double value);
    QCoro::Task<bool> setStringList(const QString &key, const QStringList &value);
    QCoro::Task<bool> remove(const QString &key);
    QCoro::Task<bool> clear();

    // Reads the file again (for tests and for a store changed by another process).
    void reload();
    const QString &path() const { return _path; }

private:
    bool _set(const QString &key, const QVariant &value);
    bool _save();

    QString _path;
    QHash<QString, QVariant> _values;
};

} // namespace platform
