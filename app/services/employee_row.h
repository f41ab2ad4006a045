#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// One employee of the account: a member who holds an employee pass, with whether a work session
// is open for them and where.
struct EmployeeRow
{
    // The members document id.
    QString id;
    // The member's "name", "Unknown" when absent.
    QString name;
    // The member's values, empty when absent.
    QString email;
    QString phone;
    // The member's "created" as stored (integer milliseconds or a store timestamp); invalid
    // when absent.
    QVariant created;
    // The member's employee pass (the first by document path when there are several).
    QString passId;
    bool hasActiveSession = false;
    // The open session's location; none without an open session.
    std::optional<QString> currentLocationId;
    std::optional<QString> currentLocationName;
    // The pass's "customFields"."membershipType", "Employee" when absent.
    QString membershipType;

    friend bool operator==(const EmployeeRow &, const EmployeeRow &) = default;
};
