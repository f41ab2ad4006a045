/*
 * Turns the reader's answer to the firmware escape command into the text the settings page shows.
 * read() does the exchange through ReaderEscape and sorts its outcome into fixed failure texts. It
 * uses failureTail() for card failures and versionFromAnswer() for the first answer, and it logs
 * failures with qInfo.
 */
#include "screens/settings/reader_firmware.h"

#include "platform/pcsc/escape_commands.h"
#include "platform/pcsc/reader_escape.h"

#include <QDebug>

#include <exception>

namespace {

// E1 00 00 00, the length byte, then the text.
constexpr qsizetype kLengthAt = 4;
constexpr qsizetype kTextAt = 5;
// Answers shorter than this are rejected before the length byte is read.
constexpr qsizetype kShortestAnswer = 6;

void logLine(const QString &line)
{
    qInfo().noquote() << line;
}

} // namespace

QString ReaderFirmware::versionFromAnswer(const QByteArray &answer)
{
    if (answer.size() < kShortestAnswer)
        return QStringLiteral("Invalid response");
    const qsizetype length = quint8(answer.at(kLengthAt));
    // With a length byte of 3, a 7-byte answer holds only 2 text bytes and is rejected, while 8
    // bytes would give 3 characters.
    if (answer.size() < kTextAt + length)
        return QStringLiteral("Invalid response format");
    // One character per byte, as the reader sends them.
    return QString::fromLatin1(answer.mid(kTextAt, length));
}

QString ReaderFirmware::failureTail(const QString &failure)
{
    const qsizetype colon = failure.lastIndexOf(QLatin1Char(':'));
    // Without a colon the whole text is kept; "a: b: c" gives "c".
    return (colon < 0 ? failure : failure.mid(colon + 1)).trimmed();
}

QCoro::Task<QString> ReaderFirmware::read(bool connected, QString readerName,
                                          std::shared_ptr<platform::pcsc::ReaderEscape> escape)
{
    if (!connected)
        co_return QStringLiteral("Reader not connected");
    try {
        auto exchanging = escape->exchange(readerName, {platform::pcsc::escape::firmwareVersion()});
        const platform::pcsc::ReaderEscape::Exchange outcome = co_await std::move(exchanging);
        // A context that cannot be established ends the read before any card result is looked at.
        if (outcome.contextFailure) {
            logLine(QStringLiteral("Error establishing PCSC context: ") + *outcome.contextFailure);
            co_return QStringLiteral("Error connecting to reader");
        }
        if (outcome.releaseFailure)
            logLine(QStringLiteral("Error releasing PCSC context: ") + *outcome.releaseFailure);
        if (outcome.cardFailure)
            co_return QStringLiteral("Error: ") + failureTail(*outcome.cardFailure);
        // value(0) gives an empty array when there is no answer, which reads as "Invalid
        // response".
        co_return versionFromAnswer(outcome.answers.value(0));
    } catch (const std::exception &error) {
        logLine(QStringLiteral("Error fetching firmware version: ") +
                QString::fromUtf8(error.what()));
    } catch (...) {
        logLine(QStringLiteral("Error fetching firmware version"));
    }
    co_return QStringLiteral("Error fetching version");
}
