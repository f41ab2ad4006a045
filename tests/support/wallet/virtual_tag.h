#pragma once

#include "wallet/virtual_card.h"

namespace virtual_wallet {

// A plain NFC tag: no wallet applet (select answers 6A 82), and its UID on FF CA 00 00 00.
class VirtualTag : public VirtualCard {
public:
    explicit VirtualTag(QByteArray uid)
        : _uid(std::move(uid)) {}

    QByteArray answer(QByteArrayView command) override;

private:
    QByteArray _uid; // empty: the UID answer is only 90 00
};

} // namespace virtual_wallet
