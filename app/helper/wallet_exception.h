#pragma once

#include "models/error_text.h"
#include <QString>

#include <exception>
#include <stdexcept>

// The wallet code's own failure. Its text form, the one the log lines embed, is "Exception: "
// followed by the message. Range and format errors of the codecs are std::out_of_range and
// std::invalid_argument whose what() already carries "RangeError: " / "FormatException: ".
class WalletException : public std::exception {
public:
    explicit WalletException(QString message)
        : _message(std::move(message))
        , _text(("Exception: " + _message).toUtf8()) {}

    const QString &message() const { return _message; }
    const char *what() const noexcept override { return _text.constData(); }

private:
    QString _message;
    QByteArray _text;
};

// A range error: data that ends before an item it announces.
inline std::out_of_range rangeError(const QString &message) {
    return std::out_of_range(("RangeError: " + message).toStdString());
}

// A format error: text or bytes that are not of the expected form.
inline std::invalid_argument formatError(const QString &message) {
    return std::invalid_argument(("FormatException: " + message).toStdString());
}

