#pragma once

#include "platform/pcsc/reader_escape.h"

namespace platform::pcsc {

// ReaderEscape over PC/SC: each send() runs its connect, control and disconnect calls on
// Qt's global thread pool and resumes the caller on its own thread.
class PcscReaderEscape : public ReaderEscape
{
public:
    QCoro::Task<QList<QByteArray>> send(QString reader, QList<QByteArray> commands) override;
    QCoro::Task<Exchange> exchange(QString reader, QList<QByteArray> commands) override;
};

} // namespace platform::pcsc
