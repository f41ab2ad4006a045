#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace backend {

// Where the signed-in session (it holds the refresh token) is kept between runs. Main thread.
class SessionStore
{
public:
    virtual ~SessionStore() = default;

    virtual std::optional<QByteArray> load() = 0;
    // False when the session could not be kept (it then lasts for this run only).
    virtual bool save(const QByteArray &session) = 0;
    virtual void clear() = 0;
    // "secret-service" or "private-file", for the log.
    virtual QString kind() const = 0;

    // The operating system's secret store when one runs, else a private (0600) file under the
    // user's data folder. `key` tells sessions of different projects apart.
    static std::unique_ptr<SessionStore> createDefault(const QString &key);
};

} // namespace backend
