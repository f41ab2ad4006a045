#include "platform/pcsc/pcsc_reader_escape.h"

#include "platform/pcsc/pcsc_card.h"
#include "platform/pcsc/pcsc_context.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <exception>

namespace platform::pcsc {

namespace {

struct Outcome
{
    QList<QByteArray> answers;
    std::exception_ptr failure;
};

Outcome sendBlocking(const QString &reader, const QList<QByteArray> &commands)
{
    Outcome outcome;
    try {
        PcscContext context = PcscContext::establish();
        {
            PcscCard card = PcscCard::connect(context, reader, PcscCard::Share::Direct);
            for (const QByteArray &command : commands)
                outcome.answers.append(card.escape(command));
            card.disconnect(PcscCard::Disposition::Leave);
        }
        context.release();
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    return outcome;
}

} // namespace

QCoro::Task<QList<QByteArray>> PcscReaderEscape::send(QString reader, QList<QByteArray> commands)
{
    // The future is made in a statement of its own: GCC 12 destroys the temporaries of a
    // co_await expression (here the lambda and its captures) twice.
    QFuture<Outcome> running =
        QtConcurrent::run([reader, commands] { return sendBlocking(reader, commands); });
    Outcome outcome = co_await running;
    if (outcome.failure)
        std::rethrow_exception(outcome.failure);
    co_return outcome.answers;
}

std::shared_ptr<ReaderEscape> ReaderEscape::system()
{
    return std::make_shared<PcscReaderEscape>();
}

} // namespace platform::pcsc
