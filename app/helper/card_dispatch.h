#pragma once

#include "helper/card_connection.h"
#include "helper/wallet_context.h"

#include <QString>

#include <optional>

// Turns one tap into one payload text: the Apple or Google wallet pass value, or the UID of a
// plain tag. The reader manager connects the card, runs this, and disconnects the card.
class CardDispatch {
public:
    // Selects the wallet applet and reads the pass of the wallet type it reports; when the card
    // is no mobile wallet, reads its UID (upper-case hexadecimal). `context` may be null (no
    // account state yet): a wallet tap then yields nothing. Runs on the event loop, each command
    // a blocking transmit; never throws. nullopt means nothing to deliver for this tap.
    std::optional<QString> processDetectedCard(CardConnection &card,
                                               const WalletContext *context) const;

    static QByteArray selectCommand();
    static QByteArray getUidCommand();
};
