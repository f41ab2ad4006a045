#pragma once

#include <QString>

#include <optional>

// A channel through which a digital pass is sent. Stored in documents by its upper-case name
// ("WHATSAPP", "VIBER", "SMS"); the order of declaration is the order of matching.
enum class MessageChannelType { whatsapp, viber, sms };

// The value name: "whatsapp", "viber", "sms".
QString messageChannelTypeName(MessageChannelType type);

// The stored form: the value name in upper case.
QString messageChannelTypeUpperName(MessageChannelType type);

// The text form: "MessageChannelType." followed by the value name.
QString messageChannelTypeText(MessageChannelType type);

// The value whose upper-case name equals the text upper-cased (so any letter case), or none.
std::optional<MessageChannelType> messageChannelTypeFromText(const QString &text);
