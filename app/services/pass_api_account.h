#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the pass web API calls need to know of the signed-in account. The account's user-data
// provider implements it; tests give fixed values.
class PassApiAccount {
public:
    virtual ~PassApiAccount() = default;

    // The account's pass API key, or none when the account has none.
    virtual std::optional<QString> apiKey() const = 0;

    // The names of the enabled message channels as the pass API takes them ("WHATSAPP", ...), in
    // the account's order; empty when none is enabled.
    virtual QStringList getEnabledMessageChannelsForApi() const = 0;
};
