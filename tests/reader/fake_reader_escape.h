#pragma once

#include "platform/pcsc/pcsc_error.h"
#include "platform/pcsc/reader_escape.h"

#include <QElapsedTimer>

// Records the escape commands a reader would have been sent, with the time of each send on
// the test's own clock (milliseconds since construction). Answers E1 00 00 00 00, or fails
// like a reader that refuses escape commands, or answers every command and then fails to
// disconnect or to release its context.
class FakeReaderEscape : public platform::pcsc::ReaderEscape
{
public:
    struct Sent
    {
        QString reader;
        QList<QByteArray> commands;
        qint64 atMs;
    };

    FakeReaderEscape() { clock.start(); }

    enum class LateFailure { None, Disconnect, Release };

    QCoro::Task<QList<QByteArray>> send(QString reader, QList<QByteArray> commands) override
    {
        const Exchange result = record(reader, commands);
        if (result.cardFailure || result.releaseFailure)
            throw platform::pcsc::PcscError(failingCall(), failingCode());
        co_return result.answers;
    }

    QCoro::Task<Exchange> exchange(QString reader, QList<QByteArray> commands) override
    {
        co_return record(reader, commands);
    }

    QList<Sent> sent;
    QElapsedTimer clock;
    bool fail = false;
    LateFailure lateFailure = LateFailure::None;

private:
    Exchange record(const QString &reader, const QList<QByteArray> &commands)
    {
        sent.append({reader, commands, clock.elapsed()});
        Exchange result;
        const QString failure =
            QString::fromUtf8(platform::pcsc::PcscError(failingCall(), failingCode()).what());
        if (fail) {
            result.cardFailure = failure;
            return result;
        }
        for (qsizetype i = 0; i < commands.size(); ++i)
            result.answers.append(QByteArray::fromHex("e100000000"));
        if (lateFailure == LateFailure::Disconnect)
            result.cardFailure = failure;
        else if (lateFailure == LateFailure::Release)
            result.releaseFailure = failure;
        return result;
    }
    QString failingCall() const
    {
        if (fail)
            return QStringLiteral("SCardControl");
        return lateFailure == LateFailure::Release ? QStringLiteral("SCardReleaseContext")
                                                   : QStringLiteral("SCardDisconnect");
    }
    long failingCode() const { return fail ? 0x8010001FL : 0x8010001DL; }
};
