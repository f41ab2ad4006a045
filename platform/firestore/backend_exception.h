#pragma once

#include <QMetaType>
#include <QString>

#include <exception>
#include <string>

namespace engine {
struct MethodResponse;
}

namespace platform {

// A failure of the document store, of sign-in or of the way to them, as the host reported it.
// status(): the service's canonical status (NOT_FOUND, UNAUTHENTICATED, FAILED_PRECONDITION,
// UNAVAILABLE when it does not answer ...); code(): the short form ("not-found",
// "invalid-credential", "network-request-failed"); toString(): the text form used in
// "Failed to ...: " messages, e.g. "[firestore/not-found] Document ... not found.".
class BackendException : public std::exception
{
public:
    BackendException() = default;
    BackendException(QString service, QString status, QString code, QString message);

    // From a channel's error answer (or "not implemented": the bridge is missing).
    static BackendException fromResponse(const engine::MethodResponse &response,
                                         const QString &service);

    const QString &service() const { return _service; }
    const QString &status() const { return _status; }
    const QString &code() const { return _code; }
    const QString &message() const { return _message; }
    QString toString() const;
    const char *what() const noexcept override { return _what.c_str(); }

private:
    QString _service;
    QString _status;
    QString _code;
    QString _message;
    std::string _what;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::BackendException)
