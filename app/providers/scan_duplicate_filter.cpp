/*
 * Reports whether a payload repeats the remembered one within windowMs of its time, and records
 * each delivery as the new reference.
 */
#include "providers/scan_duplicate_filter.h"

bool ScanDuplicateFilter::isDuplicate(const QString &payload, const QDateTime &now) const
{
    if (!_lastScannedData || *_lastScannedData != payload || !_lastScanTime)
        return false;
    return _lastScanTime->msecsTo(now) <= windowMs;
}

void ScanDuplicateFilter::remember(const QString &payload, const QDateTime &now)
{
    _lastScannedData = payload;
    _lastScanTime = now;
}
