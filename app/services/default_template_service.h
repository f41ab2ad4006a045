#pragma once

#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <optional>

// This desk's default pass template, kept in the preferences store (PreferencesStore::instance())
// across runs and sign-outs: its id, a JSON copy of its map and whether a default was ever
// chosen. Main thread only.
class DefaultTemplateService
{
public:
    DefaultTemplateService() = delete;

    static QCoro::Task<std::optional<QString>> getDefaultTemplateId();
    // The stored copy; none when absent, not JSON, or not an object.
    static QCoro::Task<std::optional<QVariantMap>> getDefaultTemplateData();
    // Stores the template (its "id" must be a text, else AppException and nothing is written).
    // Store timestamps in it are stored as integer milliseconds. Throws AppException ("The
    // preferences could not be saved") when a write did not reach the disk.
    static QCoro::Task<> setDefaultTemplate(QVariantMap templateData);
    static QCoro::Task<bool> hasSelectedDefaultTemplate();
    // Forgets the desk's default (its id, copy and the chosen flag), as for a desk where none was
    // ever chosen. Throws AppException when a change did not reach the disk.
    static QCoro::Task<> clearDefaultTemplate();

    // The template with every store timestamp, at any depth of maps and lists, turned into
    // integer milliseconds (seconds * 1000 + nanoseconds / 1,000,000, truncated).
    static QVariantMap serializableCopy(const QVariantMap &templateData);
};
