/*
 * Extends the standard message codec with the document store's custom values. Writing switches on
 * the custom value's typeId, checks that the held std::any has the matching C++ type, and then
 * writes the type byte and the fields. When the type does not match, or the typeId is not one of
 * these, the value falls back to the standard codec's writeCustomValue. Reading handles
 * timestamps, field deletions and document references, and leaves the snapshot type bytes and
 * everything else to the standard codec.
 */
#include "plugins/backend_document_store/firestore_message_codec.h"

#include "backend/document_snapshot.h"
#include "backend/field_delete.h"
#include "backend/reference_value.h"
#include "backend/timestamp.h"
#include "engine/client/byte_reader.h"
#include "plugins/backend_document_store/encodable_conversion.h"

namespace plugins {

namespace {

// Timestamps inside snapshots use this too, so each one is written the same way: the type byte,
// int64 seconds, then int32 nanoseconds.
void writeTimestamp(engine::ByteWriter &writer, const backend::Timestamp &t)
{
    writer.writeByte(FirestoreMessageCodec::Timestamp);
    writer.writeInt64(t.seconds);
    writer.writeInt32(t.nanoseconds);
}

} // namespace

const FirestoreMessageCodec &FirestoreMessageCodec::instance()
{
    static const FirestoreMessageCodec codec;
    return codec;
}

// A function-level static wrapped around instance(), so both last for the whole program.
const engine::StandardMethodCodec &FirestoreMessageCodec::methodCodec()
{
    static const engine::StandardMethodCodec codec(instance());
    return codec;
}

void FirestoreMessageCodec::writeCustomValue(engine::ByteWriter &writer,
                                             const engine::CustomEncodableValue &value) const
{
    switch (value.typeId) {
    case Timestamp:
        // Each case casts before writing anything, so no bytes are written when the payload does
        // not match its type byte.
        if (auto *t = std::any_cast<backend::Timestamp>(&value.value)) {
            writeTimestamp(writer, *t);
            return;
        }
        break;
    case FieldDelete:
        writer.writeByte(FieldDelete);
        return;
    case DocumentReference:
        if (auto *r = std::any_cast<backend::ReferenceValue>(&value.value)) {
            writer.writeByte(DocumentReference);
            writeValue(writer, r->path.toStdString());
            return;
        }
        break;
    case DocumentSnapshot:
        if (auto *d = std::any_cast<backend::DocumentSnapshot>(&value.value)) {
            writer.writeByte(DocumentSnapshot);
            writeValue(writer, d->path.toStdString());
            // 0x01 and 0x02 are written directly as the standard codec's true and false bytes.
            writer.writeByte(d->exists ? 0x01 : 0x02);
            // The data goes through the same field conversion, so nested timestamps and references
            // inside it are written as custom values.
            writeValue(writer, EncodableConversion::toEncodable(d->data));
            writeTimestamp(writer, d->createTime);
            writeTimestamp(writer, d->updateTime);
            writer.writeByte(d->hasPendingWrites ? 0x01 : 0x02);
            writer.writeByte(d->fromCache ? 0x01 : 0x02);
            return;
        }
        break;
    case QuerySnapshot:
        if (auto *q = std::any_cast<backend::QuerySnapshot>(&value.value)) {
            writer.writeByte(QuerySnapshot);
            engine::EncodableList docs;
            docs.reserve(q->documents.size());
            // Each document becomes a nested custom snapshot value, so it is written by the
            // DocumentSnapshot case above.
            for (const auto &doc : q->documents)
                docs.emplace_back(EncodableConversion::snapshot(doc));
            writeValue(writer, docs);
            writeTimestamp(writer, q->readTime);
            return;
        }
        break;
    default:
        break;
    }
    StandardMessageCodec::writeCustomValue(writer, value);
}

engine::EncodableValue FirestoreMessageCodec::readValueOfType(uint8_t type,
                                                              engine::ByteReader &reader) const
{
    switch (type) {
    case Timestamp: {
        backend::Timestamp t;
        t.seconds = reader.readInt64();
        t.nanoseconds = reader.readInt32();
        // Nanoseconds outside 0..999999999 fail the read; 1000000000 does, for example.
        if (t.nanoseconds < 0 || t.nanoseconds > 999999999)
            reader.fail("timestamp nanoseconds out of range");
        return EncodableConversion::custom(t);
    }
    case FieldDelete:
        return EncodableConversion::custom(backend::FieldDelete{});
    case DocumentReference: {
        // The text value is read in place, so that a reference can never nest.
        if (reader.readByte() != 0x07)
            reader.fail("document reference without a text path");
        // After the tag, the size and then that many UTF-8 bytes make up the path.
        const auto bytes = reader.readBytes(reader.readSize());
        return EncodableConversion::custom(backend::ReferenceValue{QString::fromUtf8(
            reinterpret_cast<const char *>(bytes.data()), static_cast<qsizetype>(bytes.size()))});
    }
    default:
        break;
    }
    // Snapshot type bytes, like every other type, are left to the standard codec.
    return StandardMessageCodec::readValueOfType(type, reader);
}

} // namespace plugins
