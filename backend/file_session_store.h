#pragma once

#include "backend/session_store.h"

namespace backend {

// The session in a file only the user can read (mode 0600, in a 0700 folder), for systems where
// no secret store runs. Written atomically.
class FileSessionStore : public SessionStore
{
public:
    explicit FileSessionStore(QString filePath);

    std::optional<QByteArray> load() override;
    bool save(const QByteArray &session) override;
    void clear() override;
    QString kind() const override { return QStringLiteral("private-file"); }

    const QString &filePath() const { return _filePath; }
    // <user data folder>/kivora-desk/sessions/<hash of key>.json
    static QString defaultPath(const QString &key);

private:
    QString _filePath;
};

} // namespace backend
