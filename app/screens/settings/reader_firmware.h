#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

namespace platform::pcsc {
class ReaderEscape;
}

// The reader's firmware version as the settings page shows it: the ACS firmware escape command
// over a direct connection, its answer turned into the text, and each failure into its own
// fixed text. Texts are English in every language. UI thread.
class ReaderFirmware
{
public:
    ReaderFirmware() = delete;

    // Shown before the first read.
    static QString unknownText() { return QStringLiteral("Unknown"); }

    // The text for the reader's answer to the firmware command: E1 00 00 00 n followed by n
    // characters gives those characters; 6 bytes or more that do not hold n characters give
    // "Invalid response format", fewer than 6 bytes "Invalid response".
    static QString versionFromAnswer(const QByteArray &answer);

    // A failure's text after its last colon, trimmed ("SCardConnect: SCARD_E_UNKNOWN_READER
    // (0x80100009)" gives "SCARD_E_UNKNOWN_READER (0x80100009)").
    static QString failureTail(const QString &failure);

    // Reads the version of `readerName` through `escape` (not null) and answers the text to
    // show; never throws. Not connected gives "Reader not connected" without asking the reader;
    // a context that cannot be established "Error connecting to reader"; a failed connection,
    // command or disconnect "Error: " and the failure's tail; anything else "Error fetching
    // version". A context that cannot be released is logged only.
    static QCoro::Task<QString> read(bool connected, QString readerName,
                                     std::shared_ptr<platform::pcsc::ReaderEscape> escape);
};
