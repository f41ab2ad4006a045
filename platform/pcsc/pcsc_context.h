#pragma once

#include <QString>
#include <QStringList>

#include <winscard.h>

#include <chrono>

namespace platform::pcsc {

// One PC/SC context of user scope, released when the object goes. Every call throws PcscError
// on failure. The calls may be made from any thread, one at a time, except cancel(), which is
// meant to be called from another thread while waitForCardPresent() blocks.
class PcscContext
{
public:
    static PcscContext establish();

    PcscContext(PcscContext &&other) noexcept;
    PcscContext &operator=(PcscContext &&other) noexcept;
    PcscContext(const PcscContext &) = delete;
    PcscContext &operator=(const PcscContext &) = delete;
    // Releases quietly when release() was not called.
    ~PcscContext();

    // The reader names in the service's order. pcsc-lite reports "no reader" as a failure
    // (SCARD_E_NO_READERS_AVAILABLE); an empty list is possible on other systems.
    QStringList listReaders() const;

    enum class CardWait { Present, TimedOut, Cancelled };

    // Blocks until `reader` reports a card present (Present; at once when one already is), until
    // `limit` has passed without one (TimedOut), or until cancel() (Cancelled). The caller waits
    // again after a time-out, with the reader's state read afresh, so a reader whose change
    // notice got lost is still served. Throws when the reader goes away or the service stops.
    CardWait waitForCardPresent(const QString &reader, std::chrono::milliseconds limit) const;

    // Makes a blocking waitForCardPresent() on this context return Cancelled.
    void cancel() const;

    // Releases now, reporting a failure; the object is then empty.
    void release();

    bool isValid() const { return _valid; }
    SCARDCONTEXT handle() const { return _handle; }

private:
    PcscContext() = default;

    SCARDCONTEXT _handle = 0;
    bool _valid = false;
};

} // namespace platform::pcsc
