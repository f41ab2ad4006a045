#include "plugins/backend_document_store/encodable_conversion.h"

#include "backend/field_delete.h"
#include "backend/reference_value.h"
#include "backend/timestamp.h"
#include "plugins/backend_document_store/firestore_message_codec.h"

#include <QByteArray>
#include <QDateTime>

#include <stdexcept>

namespace plugins {

namespace {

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

} // namespace

template<typename T>
engine::EncodableValue EncodableConversion::custom(T value, std::string orderKey)
{
    const int type = typeFor(typeid(T));
    return engine::CustomEncodableValue{type, std::any(std::move(value)), std::move(orderKey)};
}

template engine::EncodableValue EncodableConversion::custom(backend::Timestamp, std::string);
template engine::EncodableValue EncodableConversion::custom(backend::FieldDelete, std::string);
template engine::EncodableValue EncodableConversion::custom(backend::ReferenceValue, std::string);
template engine::EncodableValue EncodableConversion::custom(backend::DocumentSnapshot, std::string);
template engine::EncodableValue EncodableConversion::custom(backend::QuerySnapshot, std::string);

engine::EncodableValue EncodableConversion::snapshot(const backend::DocumentSnapshot &document)
{
    return custom(document, document.path.toStdString());
}

engine::EncodableValue EncodableConversion::snapshot(const backend::QuerySnapshot &query)
{
    return custom(query);
}

engine::EncodableValue EncodableConversion::toEncodable(const QVariantMap &map)
{
    engine::EncodableMap out;
    for (auto it = map.begin(); it != map.end(); ++it)
        out.emplace(it.key().toStdString(), toEncodable(it.value()));
    return out;
}

engine::EncodableValue EncodableConversion::toEncodable(const QVariant &value)
{
    const int type = value.userType();
    if (!value.isValid() || type == QMetaType::Nullptr)
        return {};
    if (type == qMetaTypeId<backend::Timestamp>()) {
        const auto t = value.value<backend::Timestamp>();
        return custom(t, std::to_string(t.seconds) + "." + std::to_string(t.nanoseconds));
    }
    if (type == qMetaTypeId<backend::ReferenceValue>()) {
        auto r = value.value<backend::ReferenceValue>();
        std::string key = r.path.toStdString();
        return custom(std::move(r), std::move(key));
    }
    if (type == qMetaTypeId<backend::FieldDelete>())
        return custom(backend::FieldDelete{});
    switch (type) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return static_cast<int64_t>(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QString:
        return value.toString().toStdString();
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return engine::EncodableBytes(bytes.begin(), bytes.end());
    }
    case QMetaType::QDateTime:
        return toEncodable(QVariant::fromValue(backend::Timestamp::fromDateTime(value.toDateTime())));
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        engine::EncodableList list;
        const QVariantList items = value.toList();
        list.reserve(items.size());
        for (const QVariant &item : items)
            list.push_back(toEncodable(item));
        return list;
    }
    case QMetaType::QVariantMap:
        return toEncodable(value.toMap());
    default:
        break;
    }
    throw std::invalid_argument(std::string("unsupported value of type ") + value.typeName());
}

QVariant EncodableConversion::toVariant(const engine::EncodableValue &value)
{
    return std::visit(
        [](const auto &v) -> QVariant {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return QVariant::fromValue(nullptr);
            } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, double>) {
                return v;
            } else if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t>) {
                return static_cast<qint64>(v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                return QString::fromStdString(v);
            } else if constexpr (std::is_same_v<T, engine::EncodableBytes>) {
                return QByteArray(reinterpret_cast<const char *>(v.data()),
                                  static_cast<qsizetype>(v.size()));
            } else if constexpr (std::is_same_v<T, engine::EncodableList>) {
                QVariantList list;
                list.reserve(static_cast<qsizetype>(v.size()));
                for (const auto &item : v)
                    list.append(toVariant(item));
                return list;
            } else if constexpr (std::is_same_v<T, engine::EncodableMap>) {
                QVariantMap map;
                for (const auto &[key, item] : v) {
                    const auto *text = key.template getIf<std::string>();
                    if (!text)
                        throw std::invalid_argument("a map key that is not a text");
                    map.insert(QString::fromStdString(*text), toVariant(item));
                }
                return map;
            } else {
                if (const auto *t = std::any_cast<backend::Timestamp>(&v.value))
                    return QVariant::fromValue(*t);
                if (const auto *r = std::any_cast<backend::ReferenceValue>(&v.value))
                    return QVariant::fromValue(*r);
                if (std::any_cast<backend::FieldDelete>(&v.value))
                    return QVariant::fromValue(backend::FieldDelete{});
                throw std::invalid_argument("a snapshot where a field value was expected");
            }
        },
        value.variant());
}

QVariantMap EncodableConversion::toVariantMap(const engine::EncodableValue &value)
{
    if (value.isNull())
        return {};
    if (!value.is<engine::EncodableMap>())
        throw std::invalid_argument("expected a map");
    return toVariant(value).toMap();
}

} // namespace plugins
