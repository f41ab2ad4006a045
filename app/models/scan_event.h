#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// One logged scan of a known pass ("scan_events" documents). Immutable value; the entry log
// builds enriched copies through the constructor. scanTime stays integer milliseconds since the
// epoch, as stored.
class ScanEvent
{
public:
    ScanEvent(QString id, QString userId, QString passId, QString templateId,
              std::optional<QString> memberId, std::optional<QString> memberName, bool isValid,
              QString redemptionValue, qint64 scanTime, QString scanMode,
              std::optional<QString> locationId, std::optional<QString> locationName,
              QVariantMap validationDetails);

    // Absent or null keys take their defaults (empty texts, not valid, scanTime 0, scanMode
    // "unknown", no details). Throws AppException when a present value has another type.
    static ScanEvent fromFirestore(const QVariantMap &data, const QString &documentId);

    const QString &id() const { return _id; }
    const QString &userId() const { return _userId; }
    const QString &passId() const { return _passId; }
    const QString &templateId() const { return _templateId; }
    const std::optional<QString> &memberId() const { return _memberId; }
    const std::optional<QString> &memberName() const { return _memberName; }
    bool isValid() const { return _isValid; }
    const QString &redemptionValue() const { return _redemptionValue; }
    qint64 scanTime() const { return _scanTime; }
    const QString &scanMode() const { return _scanMode; }
    const std::optional<QString> &locationId() const { return _locationId; }
    const std::optional<QString> &locationName() const { return _locationName; }
    const QVariantMap &validationDetails() const { return _validationDetails; }

    friend bool operator==(const ScanEvent &, const ScanEvent &) = default;

private:
    QString _id;
    QString _userId;
    QString _passId;
    QString _templateId;
    std::optional<QString> _memberId;
    std::optional<QString> _memberName;
    bool _isValid;
    QString _redemptionValue;
    qint64 _scanTime;
    QString _scanMode;
    std::optional<QString> _locationId;
    std::optional<QString> _locationName;
    QVariantMap _validationDetails;
};
