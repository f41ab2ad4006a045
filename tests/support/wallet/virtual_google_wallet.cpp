/*
 * Plays the phone side of an exchange that answer() dispatches. Negotiate (90 53) checks the
 * collector ID and the terminal's ECDSA signature, then keeps the session ID, the terminal key,
 * the signed data, the signature and a fresh phone key. Get data (90 50) needs that phone key and
 * a matching session ID before it returns the record bundle. recordBundle() nests the pass value
 * in NDEF messages, then may compress it with zlib and encrypt it with keys derived through ECDH
 * and HKDF from the negotiate state.
 */
#include "wallet/virtual_google_wallet.h"

#include "helper/crypto.h"
#include "wallet/wallet_ndef.h"

#include <zlib.h>

namespace virtual_wallet {

namespace {

QByteArray bigEndian32(quint32 value) {
    const char bytes[] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    return QByteArray(bytes, 4);
}

// The NDEF message of a command: Lc at byte 4, the message after it.
std::optional<QList<Record>> commandMessage(QByteArrayView command) {
    // Needs the five header bytes and at least one message byte. An Lc that runs past the command
    // is rejected and never read past.
    if (command.size() < 6)
        return std::nullopt;
    const qsizetype lc = quint8(command[4]);
    if (command.size() < 5 + lc)
        return std::nullopt;
    return readMessage(command.sliced(5, lc));
}

QByteArray zlibCompress(QByteArrayView data) {
    // compress2 writes the real size back into length, which then trims the buffer that was sized
    // by compressBound; 9 is zlib's strongest level.
    uLongf length = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(length), '\0');
    compress2(reinterpret_cast<Bytef *>(out.data()), &length,
              reinterpret_cast<const Bytef *>(data.data()), uLong(data.size()), 9);
    out.truncate(qsizetype(length));
    return out;
}

} // namespace

VirtualGoogleWallet::VirtualGoogleWallet(EVP_PKEY *collectorKey, quint32 collectorId,
                                         QByteArray passValue, Options options)
    : _collectorKey(collectorKey)
    , _collectorId(collectorId)
    , _passValue(std::move(passValue))
    , _options(std::move(options)) {}

QByteArray VirtualGoogleWallet::answer(QByteArrayView command) {
    if (isSelect(command))
        return selectAnswer(_options.walletType, _options.deviceNonce);
    const std::optional<QList<Record>> message = commandMessage(command);
    // A configured refusal wins before the message is even checked. The slice repeats the Lc
    // bounds of commandMessage, which a parsed message guarantees.
    if (command.startsWith(QByteArray::fromHex("9053"))) {
        if (_options.negotiateRefusal)
            return withStatus({}, *_options.negotiateRefusal);
        return message ? negotiate(command.sliced(5, quint8(command[4]))) : withStatus({}, 0x6700);
    }
    if (command.startsWith(QByteArray::fromHex("9050"))) {
        if (_options.getDataRefusal)
            return withStatus({}, *_options.getDataRefusal);
        return message ? getData(command.sliced(5, quint8(command[4]))) : withStatus({}, 0x6700);
    }
    return withStatus({}, 0x6D00);
}

QByteArray VirtualGoogleWallet::negotiate(QByteArrayView bytes) {
    // Reset first, so a rejected negotiate never leaves an earlier success showing through
    // signatureVerified().
    _signatureVerified = false;
    const auto outer = readMessage(bytes);
    const auto ngr = outer ? payloadOf(*outer, "ngr") : std::nullopt;
    const auto inner = ngr && ngr->size() > 2 ? readMessage(ngr->mid(2)) : std::nullopt;
    const auto ses = inner ? payloadOf(*inner, "ses") : std::nullopt;
    const auto cpr = inner ? payloadOf(*inner, "cpr") : std::nullopt;
    // ses must be exactly 10 bytes, of which 8 are kept. cpr needs at least 70: a 32-byte terminal
    // nonce, one byte, the 33-byte compressed terminal key and four more bytes, followed by the
    // signature records.
    if (!ses || ses->size() != 10 || !cpr || cpr->size() < 70)
        return withStatus({}, 0x6A80);
    const auto signatureRecords = readMessage(cpr->mid(70));
    const auto sig = signatureRecords ? payloadOf(*signatureRecords, "sig") : std::nullopt;
    const auto cld = signatureRecords ? payloadOf(*signatureRecords, "cld") : std::nullopt;
    // cld must be 04 followed by the big-endian collector ID; for example, ID 7 expects 04 00 00
    // 00 07. Below, sig loses its first byte.
    if (!sig || !cld || sig->isEmpty() || *cld != '\x04' + bigEndian32(_collectorId))
        return withStatus({}, 0x6A80);

    _sessionId = ses->left(8);
    const QByteArray terminalNonce = cpr->left(32);
    _terminalKey = cpr->mid(33, 33);
    _signature = sig->mid(1);
    // A missing device nonce adds nothing, so the terminal's signature verifies only over exactly
    // this concatenation.
    _signedData = terminalNonce + _options.deviceNonce.value_or(QByteArray()) +
                  bigEndian32(_collectorId) + _terminalKey;
    _signatureVerified = crypto::ecdsaVerifySha256(_collectorKey, _signedData, _signature);
    if (!_signatureVerified)
        return withStatus({}, 0x6982);

    _phoneKey = crypto::generateKey();
    const QByteArray response =
        writeMessage({Record{"ses", _sessionId + QByteArray::fromHex("0101"), {}},
                      Record{"dpk", crypto::compressedPublicKey(_phoneKey.get()), {}}});
    // omitNrs renames the outer record instead of dropping it, so the answer still parses but
    // holds no nrs.
    return withStatus(writeMessage({Record{_options.omitNrs ? "xyz" : "nrs", response, {}}}),
                      0x9000);
}

QByteArray VirtualGoogleWallet::getData(QByteArrayView bytes) {
    const auto outer = readMessage(bytes);
    const auto srq = outer ? payloadOf(*outer, "srq") : std::nullopt;
    const auto inner = srq && srq->size() > 2 ? readMessage(srq->mid(2)) : std::nullopt;
    const auto ses = inner ? payloadOf(*inner, "ses") : std::nullopt;
    const auto mer = inner ? payloadOf(*inner, "mer") : std::nullopt;
    const auto merchant = mer ? readMessage(*mer) : std::nullopt;
    const auto cld = merchant ? payloadOf(*merchant, "cld") : std::nullopt;
    // Only the first 8 bytes of ses are compared, because negotiate kept only 8.
    if (!_phoneKey || !ses || ses->left(8) != _sessionId || !cld ||
        *cld != '\x04' + bigEndian32(_collectorId))
        return withStatus({}, 0x6A80);

    const QByteArray response =
        writeMessage({Record{"ses", _sessionId + QByteArray::fromHex("0201"), {}},
                      Record{"reb", recordBundle(), {}}});
    return withStatus(writeMessage({Record{"srs", response, {}}}), 0x9000);
}

QByteArray VirtualGoogleWallet::recordBundle() {
    // The value record sits inside a loyalty record inside a service record.
    const Record value =
        _options.valueById ? Record{"obj", _passValue, "n"} : Record{"n", _passValue, {}};
    const QByteArray loyalty = writeMessage({Record{"id", "loyalty", {}}, value});
    QByteArray data = writeMessage({Record{"asv", writeMessage({Record{"ly", loyalty, {}}}), {}}});

    // Compression runs before encryption, so a reader must decrypt first and then inflate.
    quint8 flags = 0;
    if (_options.compress) {
        flags |= 0x02;
        data = zlibCompress(data);
    }
    if (_options.encrypt) {
        flags |= 0x01;
        const QByteArray shared =
            crypto::ecdhSharedX(_phoneKey.get(), crypto::publicKeyFromPoint(_terminalKey).get());
        // Yields 48 bytes: the first 16 key AES-128-CTR and the remaining 32 key the HMAC. They
        // come from the shared X, the phone's compressed key, and the signed data followed by the
        // signature.
        const QByteArray keys = crypto::hkdfSha256(
            shared, crypto::compressedPublicKey(_phoneKey.get()), _signedData + _signature, 48);
        const QByteArray iv = crypto::randomBytes(12);
        const QByteArray cipher = crypto::aes128Ctr(keys.left(16), iv + QByteArray(4, '\0'), data);
        // The MAC covers the IV and the ciphertext. tamperHmac flips the low bit of byte 5, so MAC
        // verification over this bundle has to fail.
        QByteArray mac = crypto::hmacSha256(keys.mid(16), iv + cipher);
        if (_options.tamperHmac)
            mac[5] = char(mac[5] ^ 0x01);
        data = iv + cipher + mac;
    }
    // The flag byte comes first. An encrypted body is the 12-byte IV, the ciphertext, then the
    // 32-byte MAC.
    return char(flags) + data;
}

} // namespace virtual_wallet
