#pragma once

#include "backend/session_store.h"

namespace backend {

// The session in the desktop's Secret Service (GNOME Keyring, KWallet ...), through libsecret.
// Calls are synchronous D-Bus round trips on the main thread; they are made at start, sign-in,
// token rotation and sign-out only.
class SecretServiceSessionStore : public SessionStore
{
public:
    explicit SecretServiceSessionStore(QString key);

    // Whether a Secret Service answers on the session bus now.
    static bool available();

    std::optional<QByteArray> load() override;
    bool save(const QByteArray &session) override;
    void clear() override;
    QString kind() const override { return QStringLiteral("secret-service"); }

private:
    QString _key;
};

} // namespace backend
