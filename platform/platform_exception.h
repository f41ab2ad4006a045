#pragma once

#include <QString>

#include <exception>
#include <string>

namespace engine {
struct MethodResponse;
}

namespace platform {

// A failure answered by a host plug-in (window manager, tray, URL launcher, screen retriever,
// window effects) or the missing plug-in itself. Its text form is the platform's own:
// "PlatformException(code, message)".
class PlatformException : public std::exception
{
public:
    PlatformException(QString code, QString message);

    // From a channel's error answer; "not implemented" becomes code "unimplemented" naming the
    // channel and method, so a missing plug-in is told apart from a refused call.
    static PlatformException fromResponse(const engine::MethodResponse &response,
                                          const std::string &channel, const std::string &method);

    const QString &code() const { return _code; }
    const QString &message() const { return _message; }
    QString toString() const;
    const char *what() const noexcept override { return _what.c_str(); }

private:
    QString _code;
    QString _message;
    std::string _what;
};

} // namespace platform
