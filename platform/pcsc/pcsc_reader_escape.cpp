/*
 * Runs reader escape exchanges off the caller's thread. sendBlocking() does the blocking PC/SC
 * steps on a pool thread, and run() wraps that work in an awaited QFuture. send() turns the
 * resulting Outcome into answers or a rethrown exception, while exchange() returns it as a report.
 * The base ReaderEscape::exchange() builds its report from send() alone.
 */
#include "platform/pcsc/pcsc_reader_escape.h"

#include "platform/pcsc/pcsc_card.h"
#include "platform/pcsc/pcsc_context.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <exception>

namespace platform::pcsc {

namespace {

QString failureText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

// The steps in order, each failure kept with its step and its exception for send().
struct Outcome
{
    ReaderEscape::Exchange exchange;
    // Holds the exception itself, so send() can rethrow the PcscError with its type and code
    // intact.
    std::exception_ptr failure; // the first failure of the steps
};

Outcome sendBlocking(const QString &reader, const QList<QByteArray> &commands)
{
    Outcome outcome;
    std::optional<PcscContext> context;
    try {
        context.emplace(PcscContext::establish());
    } catch (const std::exception &error) {
        outcome.exchange.contextFailure = failureText(error);
        outcome.failure = std::current_exception();
        // Without a context no card step is tried and nothing needs releasing.
        return outcome;
    }
    try {
        PcscCard card = PcscCard::connect(*context, reader, PcscCard::Share::Direct);
        for (const QByteArray &command : commands)
            outcome.exchange.answers.append(card.escape(command));
        card.disconnect(PcscCard::Disposition::Leave);
    } catch (const std::exception &error) {
        outcome.exchange.cardFailure = failureText(error);
        outcome.failure = std::current_exception();
    }
    try {
        // Tried after the card step whether or not that step failed. A release failure becomes the
        // reported exception only when no earlier step failed.
        context->release();
    } catch (const std::exception &error) {
        outcome.exchange.releaseFailure = failureText(error);
        if (!outcome.failure)
            outcome.failure = std::current_exception();
    }
    return outcome;
}

// The lambda captures reader and commands by value, so the pool thread works on its own copies.
QCoro::Task<Outcome> run(const QString &reader, const QList<QByteArray> &commands)
{
    // The future is made in a statement of its own: GCC 12 destroys the temporaries of a
    // co_await expression (here the lambda and its captures) twice.
    QFuture<Outcome> running =
        QtConcurrent::run([reader, commands] { return sendBlocking(reader, commands); });
    co_return co_await running;
}

} // namespace

QCoro::Task<QList<QByteArray>> PcscReaderEscape::send(QString reader, QList<QByteArray> commands)
{
    auto running = run(reader, commands);
    Outcome outcome = co_await std::move(running);
    // Rethrown after the await, so the exception reaches the caller's coroutine and not the pool
    // thread.
    if (outcome.failure)
        std::rethrow_exception(outcome.failure);
    co_return outcome.exchange.answers;
}

QCoro::Task<ReaderEscape::Exchange> PcscReaderEscape::exchange(QString reader,
                                                               QList<QByteArray> commands)
{
    auto running = run(reader, commands);
    Outcome outcome = co_await std::move(running);
    // All three failures come back in their fields, and nothing is thrown.
    co_return outcome.exchange;
}

QCoro::Task<ReaderEscape::Exchange> ReaderEscape::exchange(QString reader,
                                                           QList<QByteArray> commands)
{
    Exchange result;
    try {
        auto sending = send(std::move(reader), std::move(commands));
        result.answers = co_await std::move(sending);
    } catch (const std::exception &error) {
        result.cardFailure = failureText(error);
        // Only std::exception types are caught here, and a throwing send() returns no answers, so
        // the list stays empty.
        result.answers.clear();
    }
    co_return result;
}

std::shared_ptr<ReaderEscape> ReaderEscape::system()
{
    return std::make_shared<PcscReaderEscape>();
}

} // namespace platform::pcsc
