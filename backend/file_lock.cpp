/*
 * Holds a non-blocking exclusive flock for as long as the object lives; the destructor's close
 * releases it.
 */
#include "backend/file_lock.h"

#include "backend/backend_error.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace backend {

FileLock::FileLock(const QString &filePath)
{
    _fd = ::open(QFile::encodeName(filePath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // With LOCK_NB, a lock that is already held fails at once instead of waiting; the descriptor
    // is closed before the throw.
    if (_fd < 0 || ::flock(_fd, LOCK_EX | LOCK_NB) != 0) {
        if (_fd >= 0)
            ::close(_fd);
        throw BackendError(BackendError::Service::Firestore, QStringLiteral("FAILED_PRECONDITION"),
                           QStringLiteral("The local store is in use by another client."));
    }
}

FileLock::~FileLock()
{
    ::close(_fd);
}

} // namespace backend
