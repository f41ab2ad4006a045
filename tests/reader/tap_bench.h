#pragma once

// What the tap benchmarks share: the process's setup, the cards they tap and the percentiles
// they report. Header only; the benchmarks link kivora_vpcd and kivora_virtual_wallet.

#include "wallet/test_key.h"
#include "wallet/virtual_apple_wallet.h"
#include "wallet/virtual_google_wallet.h"
#include "wallet/virtual_tag.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace tap_bench {

inline constexpr quint32 kCollectorId = 12345678;

// Only critical messages reach the terminal (the reader logs every read; the figures are what a
// benchmark prints), and the wallet reader's fallback settings are set.
inline void prepareProcess()
{
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type >= QtCriticalMsg)
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    const virtual_wallet::TestKey fallback = virtual_wallet::TestKey::generate();
    qputenv("KIVORA_FALLBACK_WALLET_KEY", fallback.pem.toUtf8());
    qputenv("KIVORA_FALLBACK_PASS_TYPE_ID", "pass.io.kivora.fallback");
    qputenv("KIVORA_VAS_URL", "https://kivora.io");
}

// A card of kind ("apple", "google" or "tag") with a payload of its own for tap n, so no tap is
// a duplicate. An Apple pass's type identifier names the context's account and template.
inline std::shared_ptr<virtual_wallet::VirtualCard> makeCard(const virtual_wallet::TestKey &account,
                                                             const QString &appleTypeId,
                                                             const QString &kind, int n)
{
    using namespace virtual_wallet;
    if (kind == "apple")
        return std::make_shared<VirtualAppleWallet>(
            account.key.get(), appleTypeId,
            QString("member-%1").arg(n, 4, 10, QChar('0')).toUtf8());
    if (kind == "google")
        return std::make_shared<VirtualGoogleWallet>(
            account.key.get(), kCollectorId, QString("GW-%1").arg(n).toUtf8() + QByteArray(2, 0),
            VirtualGoogleWallet::Options());
    const quint32 uid = 0x04000000u + quint32(n);
    QByteArray bytes(4, 0);
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((uid >> (24 - 8 * i)) & 0xFF);
    return std::make_shared<VirtualTag>(bytes);
}

// The value at fraction p (0..1) of the sorted values, nearest rank; 0 for none.
inline double percentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype at =
        qBound<qsizetype>(0, qsizetype(p * double(values.size() - 1) + 0.5), values.size() - 1);
    return values.at(at);
}

} // namespace tap_bench
