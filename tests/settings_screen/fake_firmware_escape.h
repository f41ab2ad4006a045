#pragma once

#include "platform/pcsc/pcsc_error.h"
#include "platform/pcsc/reader_escape.h"

#include "toolkit/coro.h"

#include <QList>

#include <chrono>
#include <stdexcept>

// A reader escape that answers each exchange with the next prepared outcome (the last one
// repeats), after that outcome's delay, and records the readers and commands it was given. The
// reader manager's own sends (polling set-up, feedback) are answered E1 00 00 00 00.
class FakeFirmwareEscape : public platform::pcsc::ReaderEscape
{
public:
    struct Prepared
    {
        Exchange outcome;
        std::chrono::milliseconds delay{0};
        bool throws = false; // fails outside the three steps
    };

    QCoro::Task<QList<QByteArray>> send(QString, QList<QByteArray> commands) override
    {
        QList<QByteArray> answers;
        for (qsizetype i = 0; i < commands.size(); ++i)
            answers.append(QByteArray::fromHex("e100000000"));
        co_return answers;
    }

    QCoro::Task<Exchange> exchange(QString reader, QList<QByteArray> commands) override
    {
        readers.append(reader);
        sent.append(commands);
        const Prepared next = prepared.isEmpty()    ? Prepared{}
                              : prepared.size() > 1 ? prepared.takeFirst()
                                                    : prepared.first();
        if (next.delay.count() > 0)
            co_await toolkit::delay(next.delay);
        if (next.throws)
            throw std::runtime_error("worker gone");
        co_return next.outcome;
    }

    static Exchange answered(const QByteArray &hex)
    {
        Exchange outcome;
        outcome.answers.append(QByteArray::fromHex(hex));
        return outcome;
    }

    QList<Prepared> prepared;
    QStringList readers;
    QList<QList<QByteArray>> sent;
};
