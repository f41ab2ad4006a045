/*
 * Builds ScanEvent values from stored scan documents read through DocumentReader, keeping the
 * document id as the event id.
 */
#include "models/scan_event.h"

#include "models/document_reader.h"

// Stores every argument as given, moving in the values that own storage.
ScanEvent::ScanEvent(QString id, QString userId, QString passId, QString templateId,
                     std::optional<QString> memberId, std::optional<QString> memberName,
                     bool isValid, QString redemptionValue, qint64 scanTime, QString scanMode,
                     std::optional<QString> locationId, std::optional<QString> locationName,
                     QVariantMap validationDetails)
    : _id(std::move(id))
    , _userId(std::move(userId))
    , _passId(std::move(passId))
    , _templateId(std::move(templateId))
    , _memberId(std::move(memberId))
    , _memberName(std::move(memberName))
    , _isValid(isValid)
    , _redemptionValue(std::move(redemptionValue))
    , _scanTime(scanTime)
    , _scanMode(std::move(scanMode))
    , _locationId(std::move(locationId))
    , _locationName(std::move(locationName))
    , _validationDetails(std::move(validationDetails))
{
}

// Missing or null fields take defaults: empty text for userId, passId, templateId and
// redemptionValue, "unknown" for scanMode, false for isValid, 0 for scanTime and an empty map for
// validationDetails. A present value of another type throws AppException. scanTime stays a raw
// integer rather than being turned into a date-time.
ScanEvent ScanEvent::fromFirestore(const QVariantMap &data, const QString &documentId)
{
    const DocumentReader doc(data);
    return ScanEvent(documentId, doc.text(QStringLiteral("userId")),
                     doc.text(QStringLiteral("passId")), doc.text(QStringLiteral("templateId")),
                     doc.optionalText(QStringLiteral("memberId")),
                     doc.optionalText(QStringLiteral("memberName")),
                     doc.boolean(QStringLiteral("isValid"), false),
                     doc.text(QStringLiteral("redemptionValue")),
                     doc.integer(QStringLiteral("scanTime"), 0),
                     doc.text(QStringLiteral("scanMode"), QStringLiteral("unknown")),
                     doc.optionalText(QStringLiteral("locationId")),
                     doc.optionalText(QStringLiteral("locationName")),
                     doc.map(QStringLiteral("validationDetails")));
}
