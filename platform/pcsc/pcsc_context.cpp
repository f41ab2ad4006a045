/*
 * Wraps one PC/SC context handle. establish() opens it, listReaders() and waitForCardPresent() use
 * it, and release() or the destructor closes it. The _valid flag is the only guard against a
 * second release, and moves carry both the handle and the flag. waitForCardPresent() loops on
 * SCardGetStatusChange until a card shows, the deadline passes or cancel() ends the wait from
 * another thread.
 */
#include "platform/pcsc/pcsc_context.h"

#include "platform/pcsc/pcsc_error.h"

#include <QByteArray>

#include <utility>

namespace platform::pcsc {

PcscContext PcscContext::establish()
{
    PcscContext context;
    // The context starts out empty and is marked valid only after the service hands out a handle,
    // so a failed establish leaves the destructor nothing to release.
    const LONG result = SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context._handle);
    if (result != SCARD_S_SUCCESS)
        throw PcscError(QStringLiteral("SCardEstablishContext"), result);
    context._valid = true;
    return context;
}

// Leaves other with handle 0 and _valid false, so its destructor releases nothing and only this
// object owns the handle.
PcscContext::PcscContext(PcscContext &&other) noexcept
    : _handle(std::exchange(other._handle, 0))
    , _valid(std::exchange(other._valid, false))
{
}

PcscContext &PcscContext::operator=(PcscContext &&other) noexcept
{
    if (this != &other) {
        if (_valid)
            SCardReleaseContext(_handle);
        _handle = std::exchange(other._handle, 0);
        _valid = std::exchange(other._valid, false);
    }
    return *this;
}

PcscContext::~PcscContext()
{
    if (_valid)
        SCardReleaseContext(_handle);
}

QStringList PcscContext::listReaders() const
{
    DWORD size = 0;
    // This first call only asks for the buffer length, terminating NULs included.
    LONG result = SCardListReaders(_handle, nullptr, nullptr, &size);
    if (result != SCARD_S_SUCCESS)
        throw PcscError(QStringLiteral("SCardListReaders"), result);
    QByteArray names(static_cast<qsizetype>(size), '\0');
    result = SCardListReaders(_handle, nullptr, names.data(), &size);
    if (result != SCARD_S_SUCCESS)
        throw PcscError(QStringLiteral("SCardListReaders"), result);
    // A multi-string: names ending in NUL, the list ending in an empty name.
    QStringList readers;
    // Trimmed to the size the second call reported. E.g. readers A and B give "A\0B\0\0" (size 5),
    // which splits into A, B and two empty pieces; the empty pieces are dropped.
    const QByteArray all = names.left(static_cast<qsizetype>(size));
    for (const QByteArray &name : all.split('\0'))
        if (!name.isEmpty())
            readers.append(QString::fromUtf8(name));
    return readers;
}

PcscContext::CardWait PcscContext::waitForCardPresent(const QString &reader,
                                                      std::chrono::milliseconds limit) const
{
    // name must outlive state, because state.szReader points into its bytes for every call.
    const QByteArray name = reader.toUtf8();
    SCARD_READERSTATE state{};
    state.szReader = name.constData();
    // UNAWARE makes the first call return at once with the reader's current state, so a card
    // already inserted is reported without waiting.
    state.dwCurrentState = SCARD_STATE_UNAWARE;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // A limit of zero or less times out without asking the service.
        if (left.count() <= 0)
            return CardWait::TimedOut;
        const LONG result =
            SCardGetStatusChange(_handle, static_cast<DWORD>(left.count()), &state, 1);
        if (result == static_cast<LONG>(SCARD_E_TIMEOUT))
            return CardWait::TimedOut;
        if (result == static_cast<LONG>(SCARD_E_CANCELLED))
            return CardWait::Cancelled;
        if (result != SCARD_S_SUCCESS)
            throw PcscError(QStringLiteral("SCardGetStatusChange"), result);
        if (state.dwEventState & (SCARD_STATE_UNKNOWN | SCARD_STATE_UNAVAILABLE))
            throw PcscError(QStringLiteral("SCardGetStatusChange"),
                            static_cast<LONG>(SCARD_E_UNKNOWN_READER));
        if (state.dwEventState & SCARD_STATE_PRESENT)
            return CardWait::Present;
        // The state just seen, minus the CHANGED bit, becomes the known state, so the next call
        // blocks until the reader differs from it.
        state.dwCurrentState = state.dwEventState & ~static_cast<DWORD>(SCARD_STATE_CHANGED);
    }
}

void PcscContext::cancel() const
{
    if (_valid)
        SCardCancel(_handle);
}

void PcscContext::release()
{
    if (!_valid)
        return;
    _valid = false;
    // The flag is cleared and the handle zeroed before the call, so even a failed release leaves
    // the object empty and the destructor does not retry.
    const LONG result = SCardReleaseContext(std::exchange(_handle, 0));
    if (result != SCARD_S_SUCCESS)
        throw PcscError(QStringLiteral("SCardReleaseContext"), result);
}

} // namespace platform::pcsc
