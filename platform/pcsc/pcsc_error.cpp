/*
 * Turns PC/SC result codes into exception text. The constructor stores the code and hands
 * describe()'s message to std::runtime_error. codeName() maps a code to its PC/SC name from a
 * fixed table.
 */
#include "platform/pcsc/pcsc_error.h"

#include <winscard.h>

namespace platform::pcsc {

namespace {

QString describe(const QString &call, long code)
{
    // The code is cast to 32-bit unsigned, so 0x8010002E prints as 8010002E whether long holds it
    // as a negative 32-bit or a positive 64-bit value. The hex digits are upper-case.
    return call + QStringLiteral(": ") + PcscError::codeName(code) + QStringLiteral(" (0x") +
           QString::number(static_cast<quint32>(code), 16).toUpper() + QStringLiteral(")");
}

} // namespace

PcscError::PcscError(const QString &call, long code)
    : std::runtime_error(describe(call, code).toStdString())
    , _code(code)
{
}

bool PcscError::meansNoReader() const
{
    // Compared as 32-bit unsigned for the same reason, so the test matches with either width of
    // long. The values are SCARD_E_NO_READERS_AVAILABLE, SCARD_E_SERVICE_STOPPED and
    // SCARD_E_NO_SERVICE.
    const auto code = static_cast<quint32>(_code);
    return code == 0x8010002E || code == 0x8010001E || code == 0x8010001D;
}

QString PcscError::codeName(long code)
{
    switch (static_cast<quint32>(code)) {
    case 0x80100001: return QStringLiteral("SCARD_F_INTERNAL_ERROR");
    case 0x80100002: return QStringLiteral("SCARD_E_CANCELLED");
    case 0x80100003: return QStringLiteral("SCARD_E_INVALID_HANDLE");
    case 0x80100004: return QStringLiteral("SCARD_E_INVALID_PARAMETER");
    case 0x80100006: return QStringLiteral("SCARD_E_NO_MEMORY");
    case 0x80100008: return QStringLiteral("SCARD_E_INSUFFICIENT_BUFFER");
    case 0x80100009: return QStringLiteral("SCARD_E_UNKNOWN_READER");
    case 0x8010000A: return QStringLiteral("SCARD_E_TIMEOUT");
    case 0x8010000B: return QStringLiteral("SCARD_E_SHARING_VIOLATION");
    case 0x8010000C: return QStringLiteral("SCARD_E_NO_SMARTCARD");
    case 0x8010000F: return QStringLiteral("SCARD_E_PROTO_MISMATCH");
    case 0x80100010: return QStringLiteral("SCARD_E_NOT_READY");
    case 0x80100011: return QStringLiteral("SCARD_E_INVALID_VALUE");
    case 0x80100013: return QStringLiteral("SCARD_F_COMM_ERROR");
    case 0x80100016: return QStringLiteral("SCARD_E_NOT_TRANSACTED");
    case 0x80100017: return QStringLiteral("SCARD_E_READER_UNAVAILABLE");
    case 0x8010001D: return QStringLiteral("SCARD_E_NO_SERVICE");
    case 0x8010001E: return QStringLiteral("SCARD_E_SERVICE_STOPPED");
    case 0x8010001F: return QStringLiteral("SCARD_E_UNSUPPORTED_FEATURE");
    case 0x8010002E: return QStringLiteral("SCARD_E_NO_READERS_AVAILABLE");
    case 0x80100065: return QStringLiteral("SCARD_W_UNRESPONSIVE_CARD");
    case 0x80100066: return QStringLiteral("SCARD_W_UNPOWERED_CARD");
    case 0x80100067: return QStringLiteral("SCARD_W_RESET_CARD");
    case 0x80100068: return QStringLiteral("SCARD_W_REMOVED_CARD");
    // Any code outside the table, success included, gets this generic name, and the hex value in
    // the message still tells such codes apart.
    default: return QStringLiteral("SCARD_E_UNKNOWN");
    }
}

} // namespace platform::pcsc
