#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The reader manager's memory of the payload delivered last, one payload deep, shared by every
// reader path: the same payload again counts as a duplicate for 2000 ms (whole milliseconds;
// 2000 is still a duplicate, 2001 is not); any other payload passes at once.
class ScanDuplicateFilter
{
public:
    static constexpr qint64 windowMs = 2000;

    bool isDuplicate(const QString &payload, const QDateTime &now) const;
    // Remembers a delivery.
    void remember(const QString &payload, const QDateTime &now);

    const std::optional<QString> &lastScannedData() const { return _lastScannedData; }
    const std::optional<QDateTime> &lastScanTime() const { return _lastScanTime; }

private:
    std::optional<QString> _lastScannedData;
    std::optional<QDateTime> _lastScanTime;
};
