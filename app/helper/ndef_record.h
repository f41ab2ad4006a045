#pragma once

#include <QByteArray>

// One NDEF record as the Smart Tap answers are read: its type and payload. The record's ID and
// type name format are not kept.
struct NdefRecord {
    QByteArray type;
    QByteArray payload;
};
