#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace platform::pcsc {

// Sends reader escape commands (escape_commands.h) the way the desk does for polling, feedback
// and the firmware read: a context of its own, a direct connection without protocol, the
// commands in order, a disconnect that leaves the card, the context released. An interface so
// that tests can record what a reader would have been sent.
class ReaderEscape
{
public:
    virtual ~ReaderEscape() = default;

    // What one exchange came to, its failures told apart by step. Each failure holds the
    // failure's text (a PcscError's "SCardConnect: SCARD_E_UNKNOWN_READER (0x80100009)").
    struct Exchange
    {
        // One per command the reader answered, in order: all of them when neither of the first
        // two failures is set; a later step's failure (a command, the disconnect) leaves the
        // answers before it.
        QList<QByteArray> answers;
        // The context could not be established; nothing else was tried.
        std::optional<QString> contextFailure;
        // The connection, a command or the disconnect failed; the context was still released.
        std::optional<QString> cardFailure;
        // Releasing the context failed after the steps before; the answers stay valid.
        std::optional<QString> releaseFailure;
    };

    // The answers in command order. Throws (on the caller's thread) when any step fails; the
    // connection and context are released either way.
    virtual QCoro::Task<QList<QByteArray>> send(QString reader, QList<QByteArray> commands) = 0;

    // The same steps, never throwing. The default runs send() and reports any failure as a
    // card failure; the system's implementation tells the three failures apart.
    virtual QCoro::Task<Exchange> exchange(QString reader, QList<QByteArray> commands);

    // Over the system's PC/SC service; the blocking calls run on a background worker.
    static std::shared_ptr<ReaderEscape> system();
};

} // namespace platform::pcsc
