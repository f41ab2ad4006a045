#pragma once

#include "backend/document_snapshot.h"
#include "engine/client/encodable_value.h"

#include <QVariant>

namespace plugins {

// Field values between the backend kit's form (QVariant with backend::Timestamp, FieldDelete,
// ReferenceValue) and the channel's EncodableValue. Integers of either width become qint64;
// maps must have text keys. Unsupported values throw std::invalid_argument with the reason.
class EncodableConversion
{
public:
    static engine::EncodableValue toEncodable(const QVariant &value);
    static engine::EncodableValue toEncodable(const QVariantMap &map);
    static QVariant toVariant(const engine::EncodableValue &value);
    static QVariantMap toVariantMap(const engine::EncodableValue &value);

    template<typename T>
    static engine::EncodableValue custom(T value, std::string orderKey = {});
    static engine::EncodableValue snapshot(const backend::DocumentSnapshot &document);
    static engine::EncodableValue snapshot(const backend::QuerySnapshot &query);
};

} // namespace plugins
