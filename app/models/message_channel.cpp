/*
 * Reads, writes and copies one channel preference. fromJson falls back to defaults for missing
 * fields, and toJson stores the type in upper case.
 */
#include "models/message_channel.h"

#include "models/document_reader.h"

MessageChannel::MessageChannel(MessageChannelType type, bool enabled, int order)
    : _type(type)
    , _enabled(enabled)
    , _order(order)
{}

MessageChannel MessageChannel::fromJson(const QVariantMap &json)
{
    const DocumentReader doc(json);
    const QVariant typeValue = doc.value(QStringLiteral("type"));
    // Any stored value is matched by its text form, so a number or a list simply matches nothing.
    const MessageChannelType type =
        (typeValue.isValid() ? messageChannelTypeFromText(typeValue.toString()) : std::nullopt)
            .value_or(MessageChannelType::sms);
    return MessageChannel(type, doc.boolean(QStringLiteral("enabled"), true),
                          doc.integer32(QStringLiteral("order"), 0));
}

QVariantMap MessageChannel::toJson() const
{
    return {
        {QStringLiteral("type"), messageChannelTypeUpperName(_type)},
        {QStringLiteral("enabled"), _enabled},
        {QStringLiteral("order"), _order},
    };
}

MessageChannel MessageChannel::copyWith(std::optional<bool> enabled, std::optional<int> order) const
{
    // The type is always kept; only the fields that are given are replaced.
    return MessageChannel(_type, enabled.value_or(_enabled), order.value_or(_order));
}

QString MessageChannel::toString() const
{
    // The two-argument arg fills %1 and %2 at once, and the second call fills the remaining %3
    // with the order.
    return QStringLiteral("MessageChannel(type: %1, enabled: %2, order: %3)")
        .arg(messageChannelTypeText(_type),
             _enabled ? QStringLiteral("true") : QStringLiteral("false"))
        .arg(_order);
}

QList<MessageChannel> MessageChannel::defaultChannels()
{
    return {
        MessageChannel(MessageChannelType::whatsapp, true, 0),
        MessageChannel(MessageChannelType::viber, true, 1),
        MessageChannel(MessageChannelType::sms, true, 2),
    };
}
