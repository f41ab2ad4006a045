// Fuzz target: a Google phone's answers. The input's first byte is the length of the negotiate
// answer that follows; the rest is the get data answer. They go through the answer extractors
// and through the whole Smart Tap exchange of the card dispatch, and the get data answer's
// bundle through the decryption (flags as given: unencrypted bundles reach the inflation and the pass value
// search). An error of the wallet code is a valid outcome; a crash, an over-read or undefined
// behaviour is a fault.
#include "scripted_card.h"

#include "helper/card_dispatch.h"
#include "helper/crypto.h"
#include "helper/smart_tap.h"
#include "helper/tlv_parser.h"

#include <cstddef>
#include <cstdint>
#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArrayView rest = input.isEmpty() ? input : input.sliced(1);
    const qsizetype split = input.isEmpty() ? 0 : std::min(qsizetype(data[0]), rest.size());
    const QByteArrayView negotiate = rest.first(split);
    const QByteArrayView getData = rest.sliced(split);

    QByteArray bundle;
    try {
        (void)smart_tap::extractSessionIdAndDpk(negotiate);
    } catch (const std::exception &) {
    }
    try {
        bundle = smart_tap::extractSessionIdAndReb(getData).second;
    } catch (const std::exception &) {
    }

    static const openssl::EvpPkey terminal = crypto::generateKey();
    static const openssl::EvpPkey phone = crypto::generateKey();
    try {
        const QString plain = smart_tap::decryptSmartTapPayload(
            "signed", phone.get(), bundle.isEmpty() ? getData : bundle, terminal.get(), "sig");
        (void)smart_tap::getNdefPayload(plain);
    } catch (const std::exception &) {
    }

    WalletContext context;
    context.effectiveUserId = "owner";
    context.privateKeyPem = QString::fromLatin1(fuzzAccountPem);
    context.collectorId = "12345678";
    const QByteArray select = QByteArray::fromHex("6f1e840a4f53452e5641532e3031500a") +
                              "AndroidPay" + QByteArray::fromHex("c2045a5a5a5a9000");
    ScriptedCard card(select, {negotiate.toByteArray() + QByteArray::fromHex("9000"),
                               getData.toByteArray() + QByteArray::fromHex("9000")});
    (void)CardDispatch().processDetectedCard(card, &context);
    return 0;
}
