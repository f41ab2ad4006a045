#pragma once

#include "engine/client/standard_message_codec.h"
#include "engine/client/standard_method_codec.h"

#include <QVariant>

namespace platform {

class Firestore;

// The application's side of the document store's channel codec: the standard codec with
//
//   0x80  timestamp           int64 seconds since the Unix epoch, int32 nanoseconds (0..999999999)
//   0x81  field deletion      nothing
//   0x82  document reference  text: the path below the documents root ("users/u1")
//   0x83  document snapshot   text path, bool exists, text-keyed map data, timestamp createTime,
//                             timestamp updateTime, bool hasPendingWrites, bool isFromCache
//   0x84  query snapshot      list of document snapshots, timestamp readTime
//
// Custom values decode straight into platform::Timestamp, FieldDelete, DocumentReference,
// DocumentSnapshot and QuerySnapshot (the field data into QVariant). Malformed content, and
// snapshots nested inside field data, throw engine::CodecError. Snapshots are only read, never
// written, by this side.
class FirestoreMessageCodec : public engine::StandardMessageCodec
{
public:
    explicit FirestoreMessageCodec(Firestore *firestore);

    const engine::StandardMethodCodec &methodCodec() const { return _methodCodec; }

    // Field values between QVariant and the codec's values. Unsupported types throw
    // std::invalid_argument.
    engine::EncodableValue toEncodable(const QVariant &value) const;
    engine::EncodableValue toEncodable(const QVariantMap &map) const;
    QVariant toVariant(const engine::EncodableValue &value) const;

protected:
    void writeCustomValue(engine::ByteWriter &writer,
                          const engine::CustomEncodableValue &value) const override;
    engine::EncodableValue readValueOfType(uint8_t type, engine::ByteReader &reader) const override;

private:
    engine::EncodableValue _readSnapshot(engine::ByteReader &reader) const;

    Firestore *_firestore;
    engine::StandardMethodCodec _methodCodec;
};

} // namespace platform
