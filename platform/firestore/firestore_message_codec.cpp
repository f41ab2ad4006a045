#include "platform/firestore/firestore_message_codec.h"

#include "engine/client/byte_reader.h"
#include "platform/firestore/document_reference.h"
#include "platform/firestore/document_snapshot.h"
#include "platform/firestore/field_delete.h"
#include "platform/firestore/timestamp.h"

#include <stdexcept>

namespace platform {

namespace {

enum : uint8_t {
    kTimestamp = 0x80,
    kFieldDelete = 0x81,
    kReference = 0x82,
    kDocument = 0x83,
    kQuery = 0x84,
    kText = 0x07,
    kTrue = 0x01,
    kFalse = 0x02,
};

// Where the reader is: snapshots may only appear at the top or as a query's documents.
enum class Nesting { None, InQuery, InDocument };
thread_local Nesting nesting = Nesting::None;

struct NestingScope
{
    explicit NestingScope(Nesting now)
        : saved(nesting)
    {
        nesting = now;
    }
    ~NestingScope() { nesting = saved; }
    Nesting saved;
};

Timestamp readTimestamp(engine::ByteReader &reader)
{
    Timestamp t;
    t.seconds = reader.readInt64();
    t.nanoseconds = reader.readInt32();
    if (t.nanoseconds < 0 || t.nanoseconds > 999999999)
        reader.fail("timestamp nanoseconds out of range");
    return t;
}

Timestamp readTaggedTimestamp(engine::ByteReader &reader)
{
    if (reader.readByte() != kTimestamp)
        reader.fail("snapshot time is not a timestamp");
    return readTimestamp(reader);
}

bool readBool(engine::ByteReader &reader)
{
    const uint8_t b = reader.readByte();
    if (b != kTrue && b != kFalse)
        reader.fail("snapshot flag is not a boolean");
    return b == kTrue;
}

QString readText(engine::ByteReader &reader)
{
    if (reader.readByte() != kText)
        reader.fail("expected a text");
    const auto bytes = reader.readBytes(reader.readSize());
    return QString::fromUtf8(reinterpret_cast<const char *>(bytes.data()),
                             static_cast<qsizetype>(bytes.size()));
}

template<typename T>
engine::EncodableValue custom(int type, T value, std::string key = {})
{
    return engine::CustomEncodableValue{type, std::any(std::move(value)), std::move(key)};
}

} // namespace

FirestoreMessageCodec::FirestoreMessageCodec(Firestore *firestore)
    : _firestore(firestore)
    , _methodCodec(*this)
{
}

engine::EncodableValue FirestoreMessageCodec::toEncodable(const QVariantMap &map) const
{
    engine::EncodableMap out;
    for (auto it = map.begin(); it != map.end(); ++it)
        out.emplace(it.key().toStdString(), toEncodable(it.value()));
    return out;
}

engine::EncodableValue FirestoreMessageCodec::toEncodable(const QVariant &value) const
{
    const int type = value.userType();
    if (!value.isValid() || type == QMetaType::Nullptr)
        return {};
    if (type == qMetaTypeId<Timestamp>()) {
        const auto t = value.value<Timestamp>();
        return custom(kTimestamp, t, std::to_string(t.seconds) + "." + std::to_string(t.nanoseconds));
    }
    if (type == qMetaTypeId<DocumentReference>()) {
        const QString path = value.value<DocumentReference>().path();
        return custom(kReference, path, path.toStdString());
    }
    if (type == qMetaTypeId<FieldDelete>())
        return custom(kFieldDelete, FieldDelete{});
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
        return toEncodable(QVariant::fromValue(Timestamp::fromDateTime(value.toDateTime())));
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
    throw std::invalid_argument(std::string("unsupported field value of type ") + value.typeName());
}

QVariant FirestoreMessageCodec::toVariant(const engine::EncodableValue &value) const
{
    return std::visit(
        [this](const auto &v) -> QVariant {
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
                if (const auto *t = std::any_cast<Timestamp>(&v.value))
                    return QVariant::fromValue(*t);
                if (const auto *path = std::any_cast<QString>(&v.value))
                    return QVariant::fromValue(DocumentReference(_firestore, *path));
                if (std::any_cast<FieldDelete>(&v.value))
                    return QVariant::fromValue(FieldDelete{});
                if (const auto *d = std::any_cast<DocumentSnapshot>(&v.value))
                    return QVariant::fromValue(*d);
                if (const auto *q = std::any_cast<QuerySnapshot>(&v.value))
                    return QVariant::fromValue(*q);
                throw std::invalid_argument("an unknown custom value");
            }
        },
        value.variant());
}

void FirestoreMessageCodec::writeCustomValue(engine::ByteWriter &writer,
                                             const engine::CustomEncodableValue &value) const
{
    if (value.typeId == kTimestamp) {
        if (const auto *t = std::any_cast<Timestamp>(&value.value)) {
            writer.writeByte(kTimestamp);
            writer.writeInt64(t->seconds);
            writer.writeInt32(t->nanoseconds);
            return;
        }
    } else if (value.typeId == kFieldDelete) {
        writer.writeByte(kFieldDelete);
        return;
    } else if (value.typeId == kReference) {
        if (const auto *path = std::any_cast<QString>(&value.value)) {
            writer.writeByte(kReference);
            writer.writeByte(kText);
            writer.writeText(path->toStdString());
            return;
        }
    }
    StandardMessageCodec::writeCustomValue(writer, value);
}

engine::EncodableValue FirestoreMessageCodec::_readSnapshot(engine::ByteReader &reader) const
{
    NestingScope scope(Nesting::InDocument);
    QString path = readText(reader);
    const bool exists = readBool(reader);
    const engine::EncodableValue data = readValue(reader);
    if (!data.is<engine::EncodableMap>() && !data.isNull())
        reader.fail("snapshot data is not a map");
    QVariantMap fields;
    try {
        fields = toVariant(data).toMap();
    } catch (const std::invalid_argument &error) {
        reader.fail(error.what());
    }
    const Timestamp created = readTaggedTimestamp(reader);
    const Timestamp updated = readTaggedTimestamp(reader);
    SnapshotMetadata metadata;
    metadata.hasPendingWrites = readBool(reader);
    metadata.isFromCache = readBool(reader);
    std::string key = path.toStdString();
    return custom(kDocument,
                  DocumentSnapshot(_firestore, std::move(path), exists, std::move(fields), created,
                                   updated, metadata),
                  std::move(key));
}

engine::EncodableValue FirestoreMessageCodec::readValueOfType(uint8_t type,
                                                              engine::ByteReader &reader) const
{
    switch (type) {
    case kTimestamp: {
        const Timestamp t = readTimestamp(reader);
        return custom(kTimestamp, t);
    }
    case kFieldDelete:
        return custom(kFieldDelete, FieldDelete{});
    case kReference:
        return custom(kReference, readText(reader));
    case kDocument:
        if (nesting == Nesting::InDocument)
            reader.fail("a snapshot inside a snapshot");
        return _readSnapshot(reader);
    case kQuery: {
        if (nesting != Nesting::None)
            reader.fail("a query snapshot inside a snapshot");
        NestingScope scope(Nesting::InQuery);
        if (reader.readByte() != 0x0C)
            reader.fail("query snapshot without a document list");
        const size_t count = reader.readSize();
        if (count > reader.remaining())
            reader.fail("query snapshot count past the end");
        QuerySnapshot snapshot;
        snapshot.docs.reserve(static_cast<qsizetype>(count));
        for (size_t i = 0; i < count; ++i) {
            if (reader.readByte() != kDocument)
                reader.fail("query snapshot entry is not a document snapshot");
            engine::EncodableValue doc = _readSnapshot(reader);
            snapshot.docs.append(
                std::any_cast<DocumentSnapshot>(doc.getIf<engine::CustomEncodableValue>()->value));
        }
        snapshot.readTime = readTaggedTimestamp(reader);
        return custom(kQuery, std::move(snapshot));
    }
    default:
        break;
    }
    return StandardMessageCodec::readValueOfType(type, reader);
}

} // namespace platform
