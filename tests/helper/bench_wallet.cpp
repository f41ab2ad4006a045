// Speed of the wallet reads: the worst Apple tap against a single decryption attempt, and one
// Smart Tap exchange end to end against the virtual wallet. Not a test; run by hand.
#include "helper/crypto.h"
#include "helper/smart_tap.h"
#include "helper/vas.h"
#include "wallet/test_key.h"
#include "wallet/virtual_apple_wallet.h"
#include "wallet/virtual_google_wallet.h"

#include <benchmark/benchmark.h>

#include <QtGlobal>

using namespace virtual_wallet;

namespace {

// Answers every command with the same prepared answer, so only the desk's work is measured.
class FixedAnswerCard : public CardConnection {
public:
    explicit FixedAnswerCard(QByteArray answer)
        : _answer(std::move(answer)) {}
    QByteArray transmit(QByteArrayView) override { return _answer; }

private:
    QByteArray _answer;
};

struct Fixture {
    TestKey account = TestKey::generate();
    TestKey fallback = TestKey::generate();
    QByteArray undecryptableAnswer; // for an identifier no attempt uses: all 42 fail
    QByteArray message;             // decrypts at the first attempt
};

Fixture &fixture() {
    static Fixture f = [] {
        Fixture f;
        qputenv("KIVORA_FALLBACK_WALLET_KEY", f.fallback.pem.toUtf8());
        VirtualAppleWallet phone(f.account.key.get(), "pass.nobody.tpl", "member-0001");
        f.undecryptableAnswer = phone.answer(vas::buildGetVasDataCommand());
        f.message = VirtualAppleWallet::encryptMessage(f.account.key.get(), "pass.owner.tpl1",
                                                       QByteArray("\0\0\0\0member-0001", 15),
                                                       VirtualAppleWallet::Parity::Even);
        return f;
    }();
    return f;
}

void appleWorstTap(benchmark::State &state) {
    Fixture &f = fixture();
    WalletContext context;
    context.effectiveUserId = "owner";
    context.privateKeyPem = f.account.pem;
    for (int i = 1; i <= 25; ++i)
        context.templates.append(QVariantMap{{"id", "tpl" + QString::number(i)}});
    FixedAnswerCard card(f.undecryptableAnswer);
    for (auto _ : state) {
        std::optional<QString> payload = vas::handleApplePay(&context, card);
        if (payload)
            state.SkipWithError("decrypted");
        benchmark::DoNotOptimize(payload);
    }
}
BENCHMARK(appleWorstTap)->Unit(benchmark::kMillisecond);

// One ECDH and one GCM decryption (with the X9.63 derivation between them), keys loaded.
void appleOneAttempt(benchmark::State &state) {
    Fixture &f = fixture();
    const openssl::EvpPkey privateKey = vas::loadPrivateKeyFromPem(f.account.pem);
    const openssl::EvpPkey phoneKey =
        vas::loadPublicKeyFromDer(vas::hexStringToBytes() + '\x02' + f.message.mid(4, 32));
    const QByteArray sharedInfo = vas::generateSharedInfo("pass.owner.tpl1");
    for (auto _ : state) {
        const QByteArray key =
            vas::deriveKey(vas::computeSharedSecret(privateKey.get(), phoneKey.get()), sharedInfo);
        QByteArray plain = vas::decryptAesGcm(key, f.message.mid(36));
        benchmark::DoNotOptimize(plain);
    }
}
BENCHMARK(appleOneAttempt)->Unit(benchmark::kMillisecond);

// The same attempt as the desk makes it: key loading and point decoding included.
void appleDecryptVasDataFirstAttempt(benchmark::State &state) {
    Fixture &f = fixture();
    for (auto _ : state) {
        DecryptedData data = vas::decryptVasData(f.message, "pass.owner.tpl1", f.account.pem);
        benchmark::DoNotOptimize(data);
    }
}
BENCHMARK(appleDecryptVasDataFirstAttempt)->Unit(benchmark::kMillisecond);

// Negotiate built and signed, answers parsed, bundle decrypted, value found; the phone's side
// (signature check, its key, encryption) runs in the same loop.
void smartTapExchange(benchmark::State &state) {
    Fixture &f = fixture();
    WalletContext context;
    context.privateKeyPem = f.account.pem;
    context.collectorId = "12345678";
    VirtualGoogleWallet::Options options;
    options.compress = true;
    VirtualGoogleWallet phone(f.account.key.get(), 12345678, "GW-0001", options);
    const QString nonce = QString(32, QChar(0)).replace(QChar(0), "5a");
    for (auto _ : state) {
        std::optional<QString> payload = smart_tap::handleAndroidPay(&context, phone, nonce);
        if (!payload)
            state.SkipWithError("no payload");
        benchmark::DoNotOptimize(payload);
    }
}
BENCHMARK(smartTapExchange)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
