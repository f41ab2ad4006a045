#pragma once

#include <QString>

#include <stdexcept>

namespace platform::pcsc {

// A PC/SC call that did not succeed. The text names the call, the result code's PC/SC name and
// its value, e.g. "SCardListReaders: SCARD_E_NO_READERS_AVAILABLE (0x8010002E)", so that log
// lines and text tests see the same names on every system.
class PcscError : public std::runtime_error
{
public:
    PcscError(const QString &call, long code);

    long code() const { return _code; }

    // The smart-card service has no reader to offer, or is not running: SCARD_E_NO_READERS_AVAILABLE
    // (8010002E), SCARD_E_SERVICE_STOPPED (8010001E), and SCARD_E_NO_SERVICE (8010001D), which
    // is how pcsc-lite reports a daemon that has gone away.
    bool meansNoReader() const;

    // The PC/SC name of a result code, or "SCARD_E_UNKNOWN" for codes outside the table.
    static QString codeName(long code);

private:
    long _code;
};

} // namespace platform::pcsc
