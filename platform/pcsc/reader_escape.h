#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

namespace platform::pcsc {

// Sends reader escape commands (escape_commands.h) the way the desk does for polling, feedback
// and the firmware read: a context of its own, a direct connection without protocol, the
// commands in order, a disconnect that leaves the card, the context released. An interface so
// that tests can record what a reader would have been sent.
class ReaderEscape
{
public:
    virtual ~ReaderEscape() = default;

    // The answers in command order. Throws (on the caller's thread) when any step fails; the
    // connection and context are released either way.
    virtual QCoro::Task<QList<QByteArray>> send(QString reader, QList<QByteArray> commands) = 0;

    // Over the system's PC/SC service; the blocking calls run on a background worker.
    static std::shared_ptr<ReaderEscape> system();
};

} // namespace platform::pcsc
