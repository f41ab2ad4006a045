#pragma once

#include "platform/pcsc/pcsc_error.h"
#include "platform/pcsc/reader_escape.h"

#include <QElapsedTimer>

// Records the escape commands a reader would have been sent, with the time of each send on
// the test's own clock (milliseconds since construction). Answers E1 00 00 00 00, or fails
// like a reader that refuses escape commands.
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

    QCoro::Task<QList<QByteArray>> send(QString reader, QList<QByteArray> commands) override
    {
        sent.append({reader, commands, clock.elapsed()});
        if (fail)
            throw platform::pcsc::PcscError(QStringLiteral("SCardControl"), 0x8010001FL);
        QList<QByteArray> answers;
        for (qsizetype i = 0; i < commands.size(); ++i)
            answers.append(QByteArray::fromHex("e100000000"));
        co_return answers;
    }

    QList<Sent> sent;
    QElapsedTimer clock;
    bool fail = false;
};
