#pragma once

#include <QString>

namespace backend {

// An exclusive advisory lock on a file (created 0600), held while this object lives. Another
// holder — another process or another object of this one — makes the constructor throw
// BackendError (FAILED_PRECONDITION).
class FileLock
{
public:
    explicit FileLock(const QString &filePath);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

private:
    int _fd = -1;
};

} // namespace backend
