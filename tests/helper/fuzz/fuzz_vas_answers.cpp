// Fuzz target: the Apple VAS answer as a phone may send it, through the whole card dispatch
// (GET VAS DATA answer, message slicing, the account's and the fallback key's attempts) and
// through decryptVasData alone. A null payload or an error of the wallet code is a valid outcome;
// a crash, an over-read or undefined behaviour is a fault.
#include "scripted_card.h"

#include "helper/card_dispatch.h"
#include "helper/vas.h"

#include <QVariantMap>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static const bool configured = [] {
        // The seed answers are encrypted for "pass.io.kivora.kat" with the account key, which
        // also serves as the fallback key here.
        setenv("KIVORA_FALLBACK_WALLET_KEY", fuzzAccountPem, 1);
        setenv("KIVORA_FALLBACK_PASS_TYPE_ID", "pass.io.kivora.kat", 1);
        return true;
    }();
    (void)configured;
    const QByteArray answer(reinterpret_cast<const char *>(data), qsizetype(size));

    WalletContext context;
    context.effectiveUserId = "io.kivora";
    context.privateKeyPem = QString::fromLatin1(fuzzAccountPem);
    context.templates = {QVariantMap{{"id", "other"}}, QVariantMap{{"id", "kat"}}};
    const QByteArray select = QByteArray::fromHex("6f16840a4f53452e5641532e30315008") +
                              "ApplePay" + QByteArray::fromHex("9000");
    ScriptedCard card(select, {answer + QByteArray::fromHex("9000")});
    (void)CardDispatch().processDetectedCard(card, &context);

    try {
        (void)vas::decryptVasData(answer, "pass.io.kivora.kat", context.privateKeyPem);
    } catch (const std::exception &) {
    }
    return 0;
}
