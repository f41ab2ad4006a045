#pragma once

#include <QString>

#include <stdexcept>

namespace platform::serial {

// A serial port call that failed; the text is the serial library's own error text.
class SerialError : public std::runtime_error
{
public:
    explicit SerialError(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }
};

} // namespace platform::serial
