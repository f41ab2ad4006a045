/*
 * Wraps one PC/SC connection handle, which is opened by connect and closed either by disconnect or
 * by the destructor. A moved-from object gives up its handle, so only one object ever disconnects
 * it. On systems other than Windows, escape() looks up the driver's escape control code on first
 * use and caches it.
 */
#include "platform/pcsc/pcsc_card.h"

#include "platform/pcsc/pcsc_error.h"

#include <reader.h>

#include <utility>

namespace platform::pcsc {

namespace {

// Only Reset maps to resetting the card; Leave, and anything else, leaves the card as it is.
DWORD dispositionCode(PcscCard::Disposition disposition)
{
    return disposition == PcscCard::Disposition::Reset ? SCARD_RESET_CARD : SCARD_LEAVE_CARD;
}

// Windows' SCARD_CTL_CODE(3500): the code the Windows CCID driver takes escape commands with.
constexpr quint32 windowsEscapeCode = 0x3136B0;
// The CCID feature that carries the escape command's control code.
constexpr quint8 featureCcidEscCommand = 0x13;

} // namespace

PcscCard PcscCard::connect(const PcscContext &context, const QString &reader, Share share)
{
    PcscCard card;
    const QByteArray name = reader.toUtf8();
    const bool direct = share == Share::Direct;
    // A direct connection asks for no protocol, so it succeeds with no card on the reader.
    const LONG result = SCardConnect(context.handle(), name.constData(),
                                     direct ? SCARD_SHARE_DIRECT : SCARD_SHARE_EXCLUSIVE,
                                     direct ? 0 : (SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1),
                                     &card._handle, &card._protocol);
    if (result != SCARD_S_SUCCESS)
        throw PcscError(QStringLiteral("SCardConnect"), result);
    card._connected = true;
    card._dropDisposition = direct ? Disposition::Leave : Disposition::Reset;
    return card;
}

// The source's handle is set to zero and its connected flag to false, so its destructor does not
// close the handle it passed on.
PcscCard::PcscCard(PcscCard &&other) noexcept
    : _handle(std::exchange(other._handle, 0))
    , _protocol(other._protocol)
    , _dropDisposition(other._dropDisposition)
    , _connected(std::exchange(other._connected, false))
    , _escapeCode(other._escapeCode)
{
}

PcscCard::~PcscCard()
{
    // The result is ignored here, since a destructor cannot report the failure.
    if (_connected)
        SCardDisconnect(_handle, dispositionCode(_dropDisposition));
}

QByteArray PcscCard::transmit(QByteArrayView command) const
{
    // T1 is used only when T1 was negotiated; any other protocol uses the T0 request structure.
    const SCARD_IO_REQUEST *pci = _protocol == SCARD_PROTOCOL_T1 ? SCARD_PCI_T1 : SCARD_PCI_T0;
    QByteArray answer(MAX_BUFFER_SIZE_EXTENDED, '\0');
    // The length goes in as the buffer size and comes back as the answer's real size, which the
    // buffer is then cut to.
    DWORD length = static_cast<DWORD>(answer.size());
    const LONG result = SCardTransmit(
        _handle, pci, reinterpret_cast<const BYTE *>(command.data()),
        static_cast<DWORD>(command.size()), nullptr, reinterpret_cast<BYTE *>(answer.data()),
        &length);
    if (result != SCARD_S_SUCCESS)
        throw PcscError(QStringLiteral("SCardTransmit"), result);
    answer.truncate(static_cast<qsizetype>(length));
    return answer;
}

QByteArray PcscCard::control(quint32 code, QByteArrayView command) const
{
    QByteArray answer(MAX_BUFFER_SIZE_EXTENDED, '\0');
    // Here the length is only written by the call; the buffer size is passed separately.
    DWORD length = 0;
    const LONG result = SCardControl(
        _handle, code, command.data(), static_cast<DWORD>(command.size()), answer.data(),
        static_cast<DWORD>(answer.size()), &length);
    if (result != SCARD_S_SUCCESS)
        throw PcscError(QStringLiteral("SCardControl"), result);
    answer.truncate(static_cast<qsizetype>(length));
    return answer;
}

QByteArray PcscCard::escape(QByteArrayView command)
{
    return control(escapeControlCode(), command);
}

quint32 PcscCard::escapeControlCode()
{
#ifdef _WIN32
    return windowsEscapeCode;
#else
    // Zero means the code has not been looked up yet; after the first call the cached code is
    // returned.
    if (_escapeCode != 0)
        return _escapeCode;
    // The CCID driver lists its features as tag, length 4, big-endian control code; drivers
    // without the feature (or without the request) get pcsc-lite's generic escape code.
    _escapeCode = SCARD_CTL_CODE(3500);
    try {
        const QByteArray features = control(CM_IOCTL_GET_FEATURE_REQUEST, {});
        // Walks the features as tag, length and value entries, moving on by 2 plus the length each
        // time; at + 6 makes sure a tag, a length and four code bytes are present. For example, 13
        // 04 42 00 00 01 gives 0x42000001.
        for (qsizetype at = 0; at + 6 <= features.size(); at += 2 + quint8(features[at + 1])) {
            if (quint8(features[at]) == featureCcidEscCommand && quint8(features[at + 1]) == 4) {
                _escapeCode = (quint32(quint8(features[at + 2])) << 24) |
                              (quint32(quint8(features[at + 3])) << 16) |
                              (quint32(quint8(features[at + 4])) << 8) |
                              quint32(quint8(features[at + 5]));
                break;
            }
        }
    } catch (const PcscError &) {
    }
    (void)windowsEscapeCode;
    return _escapeCode;
#endif
}

void PcscCard::disconnect(Disposition disposition)
{
    // Disconnecting a connection that is already closed does nothing.
    if (!_connected)
        return;
    const LONG result = SCardDisconnect(_handle, dispositionCode(disposition));
    if (result != SCARD_S_SUCCESS)
        throw PcscError(QStringLiteral("SCardDisconnect"), result);
    // The flag is cleared only after a successful disconnect.
    _connected = false;
}

} // namespace platform::pcsc
