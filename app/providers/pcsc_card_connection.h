#pragma once

#include "helper/card_connection.h"
#include "platform/pcsc/pcsc_card.h"

// The card dispatch's view of a card connected over PC/SC. Borrows the card, which must outlive
// it; transmit() throws PcscError when the transmission fails.
class PcscCardConnection : public CardConnection
{
public:
    explicit PcscCardConnection(const platform::pcsc::PcscCard &card)
        : _card(card)
    {
    }

    QByteArray transmit(QByteArrayView command) override { return _card.transmit(command); }

private:
    const platform::pcsc::PcscCard &_card;
};
