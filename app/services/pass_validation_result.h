#pragma once

#include "toolkit/completer.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

// The outcome of judging one scanned payload (PassValidator::validatePass). A cheap value.
struct PassValidationResult
{
    // The final verdict after all rules.
    bool isValid = false;
    // One map per line of the result dialog, in order: "label", "value", "fieldKey" (texts),
    // and on the status lines "timestamp" (ms of a local midnight, date lines only),
    // "isStatusField" (bool) and, on the arrivals line, "shouldIncrementArrivals" (bool). Empty
    // when the pass was not found or the validation failed.
    QList<QVariantMap> details;
    // The pass document's id; none when the pass was not found or the validation failed.
    std::optional<QString> id;
    // The pass's "memberId"; none when missing or blank.
    std::optional<QString> memberId;
    // The text the notification showed (the verdict, not found, or the failure).
    QString message;

    // The scan event's document id, made on the desk before the write, so that writing it
    // again cannot add a second event; none when no event was due (pass not found, failure).
    std::optional<QString> scanEventId;
    // Set when the scan event could not be written: the failure's text. The verdict stands,
    // but the desk should warn that this scan was not recorded.
    std::optional<QString> scanEventError;
    // Present when this scan counts a used arrival: completes, after the result was returned,
    // with whether the pass service took the new count (false: the arrival was not recorded).
    std::optional<toolkit::Completer<bool>> arrivalCounted;
};
