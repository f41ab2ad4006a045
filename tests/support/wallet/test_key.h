#pragma once

#include "helper/openssl_handles.h"

#include <QByteArray>
#include <QString>

namespace virtual_wallet {

// A fresh P-256 key pair for one test: the private key as RFC 5915 PEM ("EC PRIVATE KEY"), the
// way an account or the fallback setting stores it, and the key itself for the phone's side.
struct TestKey {
    QString pem;
    openssl::EvpPkey key;

    static TestKey generate();
};

} // namespace virtual_wallet
