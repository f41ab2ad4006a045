/*
 * Extends the standard channel codec with tagged values for timestamps, field deletion, document
 * references and document and query snapshots. Outgoing QVariants pass through FieldValues, which
 * wraps each supported type in a CustomEncodableValue carrying its tag, and writeCustomValue turns
 * those tags into bytes while handing anything else to the base codec. On reading, readValueOfType
 * decodes the same tags and builds snapshots with _readSnapshot, which converts a snapshot's field
 * map back into QVariants through FieldValues again. A thread-local nesting marker, set by
 * NestingScope for the length of a read, rejects a document snapshot inside another one and a
 * query snapshot anywhere below the top level.
 */
#include "platform/firestore/firestore_message_codec.h"

#include "engine/client/byte_reader.h"
#include "engine/variant/encodable_variant.h"
#include "platform/firestore/document_reference.h"
#include "platform/firestore/document_snapshot.h"
#include "platform/firestore/field_delete.h"
#include "platform/firestore/timestamp.h"

#include <stdexcept>

namespace platform {

namespace {

// Tags on the wire: 0x80 to 0x84 are this codec's own types, while kText, kTrue and kFalse are the
// tags that snapshot parts are checked against before their payload is read.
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
// Reads recurse through the base codec's readValue, which takes no nesting argument, so the
// current depth is kept outside the call chain, one value per thread.
thread_local Nesting nesting = Nesting::None;

// Sets the nesting for one read and puts the previous value back in the destructor, so the marker
// is restored even when a read fails and unwinds.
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
    // The fraction must lie in a single second, 0 to 999999999; for example, 1000000000 or -1 is
    // rejected.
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
    // The text is a size followed by that many bytes of UTF-8.
    const auto bytes = reader.readBytes(reader.readSize());
    return QString::fromUtf8(reinterpret_cast<const char *>(bytes.data()),
                             static_cast<qsizetype>(bytes.size()));
}

// Wraps a value and its tag in a CustomEncodableValue; key is an optional text form that callers
// may pass with it.
template<typename T>
engine::EncodableValue custom(int type, T value, std::string key = {})
{
    return engine::CustomEncodableValue{type, std::any(std::move(value)), std::move(key)};
}

// This side's field values beyond the standard ones: timestamps (also for QDateTime), document
// references, field deletion, and the snapshots the host sends.
class FieldValues : public engine::EncodableVariant::CustomValues
{
public:
    explicit FieldValues(Firestore *firestore)
        : _firestore(firestore)
    {
    }

    engine::EncodableValue toEncodable(const QVariant &value) const override
    {
        const int type = value.userType();
        if (type == qMetaTypeId<Timestamp>()) {
            const auto t = value.value<Timestamp>();
            // The key is the seconds and the nanoseconds joined by a dot, without padding: 12
            // seconds and 500 nanoseconds give "12.500".
            return custom(kTimestamp, t,
                          std::to_string(t.seconds) + "." + std::to_string(t.nanoseconds));
        }
        if (type == qMetaTypeId<DocumentReference>()) {
            const QString path = value.value<DocumentReference>().path();
            return custom(kReference, path, path.toStdString());
        }
        if (type == qMetaTypeId<FieldDelete>())
            return custom(kFieldDelete, FieldDelete{});
        // A QDateTime is turned into a Timestamp and encoded again, so it is sent under the
        // timestamp tag and comes back as a Timestamp, not as a QDateTime.
        if (type == QMetaType::QDateTime)
            return toEncodable(QVariant::fromValue(Timestamp::fromDateTime(value.toDateTime())));
        throw std::invalid_argument(std::string("unsupported field value of type ")
                                    + value.typeName());
    }

    // Chooses by the C++ type held in the value, not by its tag, so any custom value that holds a
    // QString comes back as a DocumentReference.
    QVariant toVariant(const engine::CustomEncodableValue &v) const override
    {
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

private:
    Firestore *_firestore;
};

} // namespace

FirestoreMessageCodec::FirestoreMessageCodec(Firestore *firestore)
    : _firestore(firestore)
    , _methodCodec(*this)
{
}

engine::EncodableValue FirestoreMessageCodec::toEncodable(const QVariantMap &map) const
{
    // A FieldValues holds only the store pointer, so each conversion builds its own.
    const FieldValues custom(_firestore);
    return engine::EncodableVariant(custom).toEncodable(map);
}

engine::EncodableValue FirestoreMessageCodec::toEncodable(const QVariant &value) const
{
    const FieldValues custom(_firestore);
    return engine::EncodableVariant(custom).toEncodable(value);
}

QVariant FirestoreMessageCodec::toVariant(const engine::EncodableValue &value) const
{
    const FieldValues custom(_firestore);
    return engine::EncodableVariant(custom).toVariant(value);
}

void FirestoreMessageCodec::writeCustomValue(engine::ByteWriter &writer,
                                             const engine::CustomEncodableValue &value) const
{
    // A value whose tag matches but holds another type falls through to the base codec. Snapshots
    // have no case here, so they go to the base codec as well.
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
            // The path is written as a tagged text, matching readText when the value is read back.
            writer.writeByte(kText);
            writer.writeText(path->toStdString());
            return;
        }
    }
    StandardMessageCodec::writeCustomValue(writer, value);
}

engine::EncodableValue FirestoreMessageCodec::_readSnapshot(engine::ByteReader &reader) const
{
    // Marking the read as InDocument makes any snapshot found inside this snapshot's data fail in
    // readValueOfType.
    NestingScope scope(Nesting::InDocument);
    QString path = readText(reader);
    const bool exists = readBool(reader);
    const engine::EncodableValue data = readValue(reader);
    // Null data is accepted and leaves the field map empty.
    if (!data.is<engine::EncodableMap>() && !data.isNull())
        reader.fail("snapshot data is not a map");
    QVariantMap fields;
    // FieldValues throws std::invalid_argument for custom values it cannot convert; that error is
    // passed to reader.fail so that callers get the codec's own failure.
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
    // The key is taken before the path is moved into the snapshot.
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
        // A document snapshot is accepted at the top level and as an entry of a query snapshot,
        // where the nesting is InQuery.
        if (nesting == Nesting::InDocument)
            reader.fail("a snapshot inside a snapshot");
        return _readSnapshot(reader);
    case kQuery: {
        // A query snapshot is only accepted at the top level, where the nesting is None.
        if (nesting != Nesting::None)
            reader.fail("a query snapshot inside a snapshot");
        NestingScope scope(Nesting::InQuery);
        if (reader.readByte() != 0x0C)
            reader.fail("query snapshot without a document list");
        const size_t count = reader.readSize();
        // Each entry takes at least one byte, so a count larger than the bytes left cannot be
        // valid; checking it first also keeps reserve() from asking for a huge list.
        if (count > reader.remaining())
            reader.fail("query snapshot count past the end");
        QuerySnapshot snapshot;
        snapshot.docs.reserve(static_cast<qsizetype>(count));
        for (size_t i = 0; i < count; ++i) {
            // Entries are read by calling _readSnapshot directly, so each one must begin with the
            // document tag.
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
    // Tags not handled here, the standard ones among them, go to the base codec.
    return StandardMessageCodec::readValueOfType(type, reader);
}

} // namespace platform
