/*
 * Keeps the session bytes in one file: read whole, replaced atomically through QSaveFile, deleted
 * on clear.
 */
#include "backend/file_session_store.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <sys/stat.h>

namespace backend {

FileSessionStore::FileSessionStore(QString filePath)
    : _filePath(std::move(filePath))
{
}

QString FileSessionStore::defaultPath(const QString &key)
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Only the first 24 hex characters of the key's SHA-256 name the file, whatever the key's
    // length.
    const QByteArray hash =
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    return base + QStringLiteral("/kivora-desk/sessions/") + QString::fromLatin1(hash)
        + QStringLiteral(".json");
}

std::optional<QByteArray> FileSessionStore::load()
{
    QFile file(_filePath);
    // A missing or unreadable file reads as no session.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

bool FileSessionStore::save(const QByteArray &session)
{
    const QString folder = QFileInfo(_filePath).absolutePath();
    if (!QDir().mkpath(folder))
        return false;
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    // The temporary file is created 0600 before any byte is written.
    const mode_t previous = ::umask(077);
    QSaveFile file(_filePath);
    const bool opened = file.open(QIODevice::WriteOnly);
    ::umask(previous);
    if (!opened)
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(session);
    // commit moves the temporary file over the target; if that fails, false is returned and the
    // earlier file is left in place.
    return file.commit();
}

void FileSessionStore::clear()
{
    QFile::remove(_filePath);
}

} // namespace backend
