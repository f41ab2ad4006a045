#pragma once

#include "services/pass_api_account.h"

#include <QStringList>

#include <optional>

// An account with a fixed pass API key (none: the account has no key) and channel list.
class FixedAccount : public PassApiAccount
{
public:
    explicit FixedAccount(std::optional<QString> key, QStringList channels = {})
        : _key(std::move(key))
        , _channels(std::move(channels))
    {}
    std::optional<QString> apiKey() const override { return _key; }
    QStringList getEnabledMessageChannelsForApi() const override { return _channels; }

private:
    std::optional<QString> _key;
    QStringList _channels;
};
