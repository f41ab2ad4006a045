#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <optional>

// The phone's own small NDEF codec, written apart from the desk's so that the two check each
// other. Records are of the external type, short or long, with an optional ID.
namespace virtual_wallet {

struct Record {
    QByteArray type;
    QByteArray payload;
    QByteArray id;
};

QByteArray writeMessage(const QList<Record> &records);
// The records of a message; nullopt when a record runs past the data.
std::optional<QList<Record>> readMessage(QByteArrayView data);
// The payload of the first record of `type`, or nullopt.
std::optional<QByteArray> payloadOf(const QList<Record> &records, QByteArrayView type);

} // namespace virtual_wallet
