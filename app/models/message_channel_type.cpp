/*
 * Names the three message channel types in their stored upper-case, plain and qualified forms, and
 * matches text back to a type in any letter case.
 */
#include "models/message_channel_type.h"

#include <array>

namespace {
constexpr std::array<MessageChannelType, 3> kChannelTypes = {
    MessageChannelType::whatsapp, MessageChannelType::viber, MessageChannelType::sms};
}

QString messageChannelTypeName(MessageChannelType type)
{
    switch (type) {
    case MessageChannelType::whatsapp:
        return QStringLiteral("whatsapp");
    case MessageChannelType::viber:
        return QStringLiteral("viber");
    case MessageChannelType::sms:
        return QStringLiteral("sms");
    }
    // Only reached for a value outside the enumerators, and it gives empty text.
    return {};
}

QString messageChannelTypeUpperName(MessageChannelType type)
{
    return messageChannelTypeName(type).toUpper();
}

QString messageChannelTypeText(MessageChannelType type)
{
    return QStringLiteral("MessageChannelType.") + messageChannelTypeName(type);
}

std::optional<MessageChannelType> messageChannelTypeFromText(const QString &text)
{
    // Both sides are upper-cased, so "WhatsApp", "whatsapp" and "WHATSAPP" all give whatsapp. The
    // stored name is rebuilt for each candidate.
    const QString upper = text.toUpper();
    for (MessageChannelType type : kChannelTypes) {
        if (messageChannelTypeUpperName(type) == upper)
            return type;
    }
    return std::nullopt;
}
