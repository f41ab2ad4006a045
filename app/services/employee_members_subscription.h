#pragma once

#include "platform/firestore/document_snapshot.h"
#include "services/employee_row.h"
#include "services/store_access.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace platform {
class BackendException;
class ListenerRegistration;
} // namespace platform

// The account's employees, live: the members of the effective user id that hold an employee
// pass ("customFields"."isEmployeePass" "true"), each with their first such pass and their open
// work session, in the members' order. Made by EmployeeService::getEmployeeMembersStream.
//
// Three kinds of live query feed it: the account's members, the account's employee passes, and
// the open sessions of those employees in groups of up to kInFilterLimit ids (the store's "in"
// filter), so a change costs a few reads whatever the number of members. A list is delivered
// once every query has answered for the present set of employees, after every change.
//
// Failures: a members query that fails is reported by failed() and the last list stays; a
// passes query that fails leaves every member out (each logged); an open-session query that
// fails counts its employees as checked out (logged). The queries go on and deliver again when
// the store answers.
//
// Owned by the listening object given at creation (its QObject parent); deleting it ends every
// query and no signal follows. Event-loop thread only.
class EmployeeMembersSubscription : public QObject
{
    Q_OBJECT
public:
    static constexpr int kInFilterLimit = 30;

    // Without an effective user id (none or empty) it delivers one empty list. `owner` must
    // not be null.
    EmployeeMembersSubscription(StoreAccess access, std::optional<QString> effectiveUserId,
                                QObject *owner);
    ~EmployeeMembersSubscription() override;

    // The last list delivered; empty before the first.
    const QList<EmployeeRow> &rows() const { return _rows; }

Q_SIGNALS:
    // Every new list, on a later turn than the creation.
    void rowsChanged(const QList<EmployeeRow> &rows);
    // The text form of a failure of the members query:
    // "Exception: Failed to access members collection: " + the cause's text form.
    void failed(const QString &error);

private:
    struct SessionChunk
    {
        QStringList memberIds;
        platform::ListenerRegistration *listener = nullptr;
        std::optional<platform::QuerySnapshot> snapshot;
        std::optional<QString> failure;
    };

    void _start(const QString &effectiveUserId);
    void _onMembers(const platform::QuerySnapshot &snapshot);
    void _onMembersError(const platform::BackendException &error);
    void _onPasses(const platform::QuerySnapshot &snapshot);
    void _onPassesError(const platform::BackendException &error);
    void _onSessions(const QString &key, const platform::QuerySnapshot &snapshot);
    void _onSessionsError(const QString &key, const platform::BackendException &error);
    void _fail(const QString &cause);

    // The employees' first passes by member id, from the passes answer.
    QHash<QString, platform::DocumentSnapshot> _firstPasses() const;
    // Starts and ends session queries so that they cover exactly these member ids.
    void _watchSessions(QStringList memberIds);
    // Builds and delivers the list when every query needed has answered.
    void _update();
    QList<EmployeeRow> _buildRows() const;
    // The first open session of one of the present employees; none without one.
    std::optional<platform::DocumentSnapshot> _openSession(const QString &memberId) const;

    StoreAccess _access;
    std::optional<platform::QuerySnapshot> _members;
    std::optional<platform::QuerySnapshot> _passes;
    std::optional<QString> _passesFailure;
    // By the member ids joined with ",".
    QHash<QString, SessionChunk> _chunks;
    QList<EmployeeRow> _rows;
};
