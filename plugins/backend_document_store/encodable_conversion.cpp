/*
 * Converts field values between the backend kit's QVariant form and the channel's EncodableValue,
 * and wraps the kit's own types as custom values tagged with the codec's type bytes. Plain values
 * go through one shared engine::EncodableVariant set up with KitFieldValues, which handles
 * timestamps, date-times, references and field deletions. custom builds the tagged value, and
 * snapshot wraps document and query snapshots for replies. FirestoreMessageCodec then writes each
 * of these custom values according to its type.
 */
#include "plugins/backend_document_store/encodable_conversion.h"

#include "backend/field_delete.h"
#include "backend/reference_value.h"
#include "backend/timestamp.h"
#include "engine/variant/encodable_variant.h"
#include "plugins/backend_document_store/firestore_message_codec.h"

#include <QByteArray>
#include <QDateTime>

#include <stdexcept>

namespace plugins {

namespace {

// Maps a C++ type to the codec's type byte. The explicit instantiations below are the only types
// custom is built for, so only QuerySnapshot reaches the last line.
int typeFor(const std::type_info &type)
{
    if (type == typeid(backend::Timestamp))
        return FirestoreMessageCodec::Timestamp;
    if (type == typeid(backend::FieldDelete))
        return FirestoreMessageCodec::FieldDelete;
    if (type == typeid(backend::ReferenceValue))
        return FirestoreMessageCodec::DocumentReference;
    if (type == typeid(backend::DocumentSnapshot))
        return FirestoreMessageCodec::DocumentSnapshot;
    return FirestoreMessageCodec::QuerySnapshot;
}

// The kit's field values beyond the standard ones: timestamps (also for QDateTime), references
// and field deletion. Snapshots are never field values.
class KitFieldValues : public engine::EncodableVariant::CustomValues
{
public:
    engine::EncodableValue toEncodable(const QVariant &value) const override
    {
        const int type = value.userType();
        if (type == qMetaTypeId<backend::Timestamp>()) {
            const auto t = value.value<backend::Timestamp>();
            // The order key joins seconds and nanoseconds with a dot; 12 s and 500 ns, for
            // example, give "12.500".
            return EncodableConversion::custom(t, std::to_string(t.seconds) + "."
                                                      + std::to_string(t.nanoseconds));
        }
        if (type == qMetaTypeId<backend::ReferenceValue>()) {
            auto r = value.value<backend::ReferenceValue>();
            std::string key = r.path.toStdString();
            return EncodableConversion::custom(std::move(r), std::move(key));
        }
        if (type == qMetaTypeId<backend::FieldDelete>())
            return EncodableConversion::custom(backend::FieldDelete{});
        // A QDateTime is first turned into a Timestamp and then encoded by the branch above, so
        // date-times reach the channel as timestamps.
        if (type == QMetaType::QDateTime)
            return toEncodable(
                QVariant::fromValue(backend::Timestamp::fromDateTime(value.toDateTime())));
        throw std::invalid_argument(std::string("unsupported value of type ") + value.typeName());
    }

    QVariant toVariant(const engine::CustomEncodableValue &v) const override
    {
        if (const auto *t = std::any_cast<backend::Timestamp>(&v.value))
            return QVariant::fromValue(*t);
        if (const auto *r = std::any_cast<backend::ReferenceValue>(&v.value))
            return QVariant::fromValue(*r);
        if (std::any_cast<backend::FieldDelete>(&v.value))
            return QVariant::fromValue(backend::FieldDelete{});
        // Only timestamps, references and deletions are accepted on the way back; a snapshot
        // custom value throws.
        throw std::invalid_argument("a snapshot where a field value was expected");
    }
};

// Both objects are function-level statics built on first use, so custom lives as long as values
// does.
const engine::EncodableVariant &kitValues()
{
    static const KitFieldValues custom;
    static const engine::EncodableVariant values(custom);
    return values;
}

} // namespace

// The type byte comes from typeFor. The order key is stored with the value and is empty unless one
// is given.
template<typename T>
engine::EncodableValue EncodableConversion::custom(T value, std::string orderKey)
{
    const int type = typeFor(typeid(T));
    return engine::CustomEncodableValue{type, std::any(std::move(value)), std::move(orderKey)};
}

// The template is defined only in this file, so these explicit instantiations are the types other
// files can use.
template engine::EncodableValue EncodableConversion::custom(backend::Timestamp, std::string);
template engine::EncodableValue EncodableConversion::custom(backend::FieldDelete, std::string);
template engine::EncodableValue EncodableConversion::custom(backend::ReferenceValue, std::string);
template engine::EncodableValue EncodableConversion::custom(backend::DocumentSnapshot, std::string);
template engine::EncodableValue EncodableConversion::custom(backend::QuerySnapshot, std::string);

engine::EncodableValue EncodableConversion::snapshot(const backend::DocumentSnapshot &document)
{
    // A document snapshot gets its path as the order key, while a query snapshot gets none.
    return custom(document, document.path.toStdString());
}

engine::EncodableValue EncodableConversion::snapshot(const backend::QuerySnapshot &query)
{
    return custom(query);
}

engine::EncodableValue EncodableConversion::toEncodable(const QVariantMap &map)
{
    return kitValues().toEncodable(map);
}

engine::EncodableValue EncodableConversion::toEncodable(const QVariant &value)
{
    return kitValues().toEncodable(value);
}

QVariant EncodableConversion::toVariant(const engine::EncodableValue &value)
{
    return kitValues().toVariant(value);
}

// A null value gives an empty map, and any other value that is not a map throws before conversion.
QVariantMap EncodableConversion::toVariantMap(const engine::EncodableValue &value)
{
    if (value.isNull())
        return {};
    if (!value.is<engine::EncodableMap>())
        throw std::invalid_argument("expected a map");
    return toVariant(value).toMap();
}

} // namespace plugins
