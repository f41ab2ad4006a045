/*
 * Builds EmployeeSession values from stored session maps through DocumentReader and works out how
 * long a session ran. sessionDuration takes the end point from the logout time or, for an active
 * session, from the current time. formattedDuration then turns that span into hour-and-minute text
 * through formatDuration.
 */
#include "models/employee_session.h"

#include "models/document_reader.h"

EmployeeSession::EmployeeSession(QDateTime loginTime, std::optional<QDateTime> logoutTime,
                                 bool isActive, std::optional<QString> locationId,
                                 std::optional<QString> locationName,
                                 std::optional<bool> allTasksCompleted)
    : _loginTime(std::move(loginTime))
    , _logoutTime(std::move(logoutTime))
    , _isActive(isActive)
    , _locationId(std::move(locationId))
    , _locationName(std::move(locationName))
    , _allTasksCompleted(allTasksCompleted)
{}

EmployeeSession EmployeeSession::fromFirestore(const QVariantMap &data)
{
    const DocumentReader doc(data);
    // The results are discarded: these calls exist only so that a wrongly typed value throws.
    doc.optionalText(QStringLiteral("memberId"));
    doc.optionalInteger(QStringLiteral("created"));
    doc.optionalInteger(QStringLiteral("updated"));

    std::optional<QDateTime> logout;
    // Milliseconds since the epoch become a local date-time. A missing loginTime reads as 0, which
    // is the epoch itself.
    if (const auto ms = doc.optionalInteger(QStringLiteral("logoutTime")))
        logout = QDateTime::fromMSecsSinceEpoch(*ms, Qt::LocalTime);
    return EmployeeSession(
        QDateTime::fromMSecsSinceEpoch(doc.integer(QStringLiteral("loginTime"), 0), Qt::LocalTime),
        logout, doc.boolean(QStringLiteral("isActive"), false),
        doc.optionalText(QStringLiteral("locationId")),
        doc.optionalText(QStringLiteral("locationName")),
        doc.optionalBoolean(QStringLiteral("allTasksCompleted")));
}

std::optional<std::chrono::milliseconds> EmployeeSession::sessionDuration() const
{
    // A recorded logout wins over the active flag, so a session that has both is measured up to
    // its logout.
    QDateTime end;
    if (_logoutTime)
        end = *_logoutTime;
    else if (_isActive)
        end = QDateTime::currentDateTime();
    else
        return std::nullopt;
    // msecsTo gives end minus login in milliseconds, compared as instants.
    return std::chrono::milliseconds(_loginTime.msecsTo(end));
}

QString EmployeeSession::formattedDuration() const
{
    const auto duration = sessionDuration();
    if (!duration)
        return QStringLiteral("-");
    return formatDuration(*duration);
}

QString EmployeeSession::formatDuration(std::chrono::milliseconds duration)
{
    // Truncation toward zero, as std::chrono::duration_cast does.
    const qint64 hours = std::chrono::duration_cast<std::chrono::hours>(duration).count();
    // Minutes left over after the whole hours. Example: 7,500,000 ms is 2 h (truncated) and 125
    // min, so minutes is 5 and the text is "2h 5m". 2,700,000 ms gives 0 h and 45 min, shown as
    // "45m".
    const qint64 minutes =
        std::chrono::duration_cast<std::chrono::minutes>(duration).count() - 60 * hours;
    if (duration < std::chrono::hours(1))
        return QStringLiteral("%1m").arg(minutes);
    return QStringLiteral("%1h %2m").arg(hours).arg(minutes);
}
