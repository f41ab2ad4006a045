#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <optional>

// One working session of an employee member between check-in and check-out
// ("employee_sessions" documents). Immutable value; times are local date-times.
class EmployeeSession
{
public:
    EmployeeSession(QDateTime loginTime, std::optional<QDateTime> logoutTime, bool isActive,
                    std::optional<QString> locationId, std::optional<QString> locationName,
                    std::optional<bool> allTasksCompleted);

    // "loginTime" defaults to the epoch, "logoutTime" to none, "isActive" to false. "memberId",
    // "created" and "updated" are checked but not kept. Throws AppException when a present
    // value has another type than stored by this application.
    static EmployeeSession fromFirestore(const QVariantMap &data);

    // Login to logout; for an open (active) session without logout, login to now; none for an
    // inactive session without logout.
    std::optional<std::chrono::milliseconds> sessionDuration() const;

    // "-" without a duration, else "45m" below one hour and "2h 5m" from one hour on.
    QString formattedDuration() const;
    // "59m" below an hour, else "26h 5m" (hours not capped at a day).
    static QString formatDuration(std::chrono::milliseconds duration);

    const QDateTime &loginTime() const { return _loginTime; }
    const std::optional<QDateTime> &logoutTime() const { return _logoutTime; }
    bool isActive() const { return _isActive; }
    const std::optional<QString> &locationId() const { return _locationId; }
    const std::optional<QString> &locationName() const { return _locationName; }
    std::optional<bool> allTasksCompleted() const { return _allTasksCompleted; }

    friend bool operator==(const EmployeeSession &, const EmployeeSession &) = default;

private:
    QDateTime _loginTime;
    std::optional<QDateTime> _logoutTime;
    bool _isActive;
    std::optional<QString> _locationId;
    std::optional<QString> _locationName;
    std::optional<bool> _allTasksCompleted;
};
