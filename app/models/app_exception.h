#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// The one failure type of the application's own code. Data operations throw it; screens catch it
// and show toString(), which is also the text that wrapping messages embed
// ("Failed to ...: Exception: <message>").
class AppException : public std::exception
{
public:
    explicit AppException(QString message);

    const QString &message() const { return _message; }

    // "Exception: " followed by the message.
    QString toString() const;

    // UTF-8 of toString(); valid for the lifetime of this object.
    const char *what() const noexcept override;

private:
    QString _message;
    QByteArray _what;
};
