/*
 * Keeps the message and caches its UTF-8 toString() so what() returns a stable pointer.
 */
#include "models/app_exception.h"

AppException::AppException(QString message)
    : _message(std::move(message))
    , _what(toString().toUtf8())
{
}

QString AppException::toString() const
{
    return QStringLiteral("Exception: ") + _message;
}

const char *AppException::what() const noexcept
{
    return _what.constData();
}
