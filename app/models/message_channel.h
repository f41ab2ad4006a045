#pragma once

#include "models/message_channel_type.h"

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

// One channel preference for sending digital passes: which channel, whether it is used, and its
// place in the account's list. Immutable value; stored in the "messageChannels" list of the
// account's "users" document.
class MessageChannel
{
public:
    MessageChannel(MessageChannelType type, bool enabled, int order);

    // Reads one stored channel map. "type" matches in any letter case by its text form; absent,
    // null or unknown types read as sms. "enabled" defaults to true and "order" to 0 when absent
    // or null. Throws AppException when "enabled" is not a boolean or "order" not an integer.
    static MessageChannel fromJson(const QVariantMap &json);

    // {"type": upper-case name, "enabled", "order"}.
    QVariantMap toJson() const;

    MessageChannel copyWith(std::optional<bool> enabled = std::nullopt,
                            std::optional<int> order = std::nullopt) const;

    // "MessageChannel(type: MessageChannelType.sms, enabled: true, order: 2)".
    QString toString() const;

    // whatsapp, viber, sms with orders 0, 1, 2, all enabled: the list used while the account has
    // none stored.
    static QList<MessageChannel> defaultChannels();

    MessageChannelType type() const { return _type; }
    bool enabled() const { return _enabled; }
    int order() const { return _order; }

    friend bool operator==(const MessageChannel &, const MessageChannel &) = default;
    friend size_t qHash(const MessageChannel &channel, size_t seed = 0) noexcept
    {
        return qHash(int(channel._type), seed) ^ qHash(channel._enabled, seed) ^
               qHash(channel._order, seed);
    }

private:
    MessageChannelType _type;
    bool _enabled;
    int _order;
};
