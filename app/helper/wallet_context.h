#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

// What the wallet handlers read of the signed-in account: a snapshot taken by whoever starts the
// card dispatch (the reader manager, from the shell's account state). Empty texts mean "absent".
// The private key is a secret: it is never logged, only whether it is present.
struct WalletContext {
    QString effectiveUserId;
    // The account's EC P-256 private key as PEM text of an ECPrivateKey.
    QString privateKeyPem;
    // The account's Smart Tap collector id, a decimal text.
    QString collectorId;
    // The account's templates in the templates provider's order; each has its id under "id".
    QList<QVariantMap> templates;
};
