#pragma once

#include "models/employee_session.h"
#include "platform/firestore/document_snapshot.h"
#include "services/employee_sessions_page.h"
#include "services/store_access.h"

#include <QDateTime>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class EmployeeMembersSubscription;
class LocationsProvider;
class QObject;
class UserDataProvider;

namespace platform {
class PreferencesStore;
}

// Employee members and their work sessions ("employee_sessions" documents): paged reads and
// counts for the employee screens, the open session, the live list of employees, and the
// check-in and check-out at the desk. Times are written as integer milliseconds of one "now"
// per operation.
//
// Look-ups for optional information (the count, the open session) never fail: they log and give
// 0, none or false. The page read fails with AppException "Failed to get employee sessions: "
// and the cause's text form; check-in and check-out pass the store's failure on unchanged.
//
// Event-loop thread only. The service is a cheap value; a running task keeps its own copy of the
// handles.
class EmployeeService
{
public:
    // preferences null: PreferencesStore::instance(), looked up at each check-in.
    explicit EmployeeService(StoreAccess access = StoreAccess(),
                             platform::PreferencesStore *preferences = nullptr);

    // The member's sessions with "loginTime" within [start, end] (each bound inclusive and
    // optional), newest first, at most pageSize (1 or more), after lastDocument when given.
    QCoro::Task<EmployeeSessionsPage> getEmployeeSessions(
        QString memberId, std::optional<QDateTime> start, std::optional<QDateTime> end,
        int pageSize, std::optional<platform::DocumentSnapshot> lastDocument = std::nullopt) const;
    // How many sessions getEmployeeSessions would list without a page size: by the store's count
    // aggregation, else by reading them all, else 0.
    QCoro::Task<qint64> getEmployeeSessionsCount(QString memberId, std::optional<QDateTime> start,
                                                 std::optional<QDateTime> end) const;
    // The member's open session (the first found), or none.
    QCoro::Task<std::optional<EmployeeSession>>
    getActiveMemberEmployeeSession(QString memberId) const;
    QCoro::Task<bool> hasMemberActiveEmployeeSession(QString memberId) const;

    // The account's employees, live: a new list on every change of the account's members, their
    // employee passes or their open sessions. The subscription belongs to `owner` (not null) and
    // ends with it; it reads the effective user id of `userData` once, now, and without one
    // delivers one empty list. The first list comes on a later turn of the event loop.
    EmployeeMembersSubscription *getEmployeeMembersStream(UserDataProvider *userData,
                                                          QObject *owner) const;

    // Closes every open session of the member and opens one at the desk's location (the
    // preferences' current location, else the newest of `locations`, else "unknown" /
    // "Unknown Location"), in one batch: all of it or nothing. `locations` may be null.
    QCoro::Task<> recordMemberEmployeeCheckin(LocationsProvider *locations, QString memberId) const;
    // Closes every open session of the member, with "allTasksCompleted" when given. Nothing open
    // is no failure.
    QCoro::Task<>
    recordMemberEmployeeCheckout(QString memberId,
                                 std::optional<bool> allTasksCompleted = std::nullopt) const;

private:
    struct DeskLocation
    {
        QString id;
        QString name;
    };
    DeskLocation _deskLocation(LocationsProvider *locations) const;

    StoreAccess _access;
    platform::PreferencesStore *_preferences = nullptr;
};
