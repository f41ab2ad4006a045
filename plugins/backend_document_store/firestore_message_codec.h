#pragma once

#include "engine/client/standard_message_codec.h"
#include "engine/client/standard_method_codec.h"

namespace plugins {

// The standard message codec with the document store's own values. Each is a type byte followed
// by standard values:
//
//   0x80  timestamp           int64 seconds since the Unix epoch, int32 nanoseconds (0..999999999)
//   0x81  field deletion      nothing
//   0x82  document reference  text: the path below the documents root ("users/u1")
//   0x83  document snapshot   text path, bool exists, text-keyed map data, timestamp createTime,
//                             timestamp updateTime, bool hasPendingWrites, bool isFromCache
//   0x84  query snapshot      list of document snapshots, timestamp readTime
//
// On this (host) side the custom values carry backend::Timestamp, backend::FieldDelete,
// backend::ReferenceValue, backend::DocumentSnapshot and backend::QuerySnapshot. Snapshots go
// only from the host to the application: reading one here throws CodecError, as does any
// malformed content.
class FirestoreMessageCodec : public engine::StandardMessageCodec
{
public:
    enum Type : uint8_t {
        Timestamp = 0x80,
        FieldDelete = 0x81,
        DocumentReference = 0x82,
        DocumentSnapshot = 0x83,
        QuerySnapshot = 0x84,
    };

    static const FirestoreMessageCodec &instance();
    static const engine::StandardMethodCodec &methodCodec();

protected:
    void writeCustomValue(engine::ByteWriter &writer,
                          const engine::CustomEncodableValue &value) const override;
    engine::EncodableValue readValueOfType(uint8_t type, engine::ByteReader &reader) const override;
};

} // namespace plugins
