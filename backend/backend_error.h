#pragma once

#include <QMetaType>
#include <QString>

#include <exception>
#include <string>

namespace backend {

// A failure of the document store or the authentication service, or of the way to them.
// `status` is the canonical code name (NOT_FOUND, UNAUTHENTICATED, FAILED_PRECONDITION,
// UNAVAILABLE for a service that does not answer, INTERNAL for an answer we cannot read);
// `reason` is the authentication service's own error code (INVALID_LOGIN_CREDENTIALS, ...) when
// it gave one. text() is the form embedded in "Failed to ...: " messages.
class BackendError : public std::exception
{
public:
    enum class Service { Firestore, Auth, Core };

    BackendError()
        : BackendError(Service::Core, QStringLiteral("UNKNOWN"), QString())
    {
    }
    BackendError(Service service, QString status, QString message, QString reason = {},
                 int httpStatus = 0);

    Service service() const { return _service; }
    const QString &status() const { return _status; }
    const QString &message() const { return _message; }
    const QString &reason() const { return _reason; }
    int httpStatus() const { return _httpStatus; }

    // Short kebab-case code, e.g. "not-found", "invalid-credential", "network-request-failed".
    QString code() const;
    static QString serviceName(Service service);
    // "[firestore/not-found] Document ... not found."
    QString text() const;
    const char *what() const noexcept override { return _what.c_str(); }

    static QString statusForHttp(int httpStatus);
    // A readable text for an authentication reason, else `fallback`.
    static QString authMessage(const QString &reason, const QString &fallback);

private:
    Service _service;
    QString _status;
    QString _message;
    QString _reason;
    int _httpStatus;
    std::string _what;
};

} // namespace backend

Q_DECLARE_METATYPE(backend::BackendError)
