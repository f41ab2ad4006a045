#pragma once

#include "models/employee_session.h"
#include "platform/firestore/document_snapshot.h"

#include <QList>

#include <optional>

// One page of an employee member's work sessions, newest login first.
struct EmployeeSessionsPage
{
    QList<EmployeeSession> sessions;
    // The page's last document, to pass back for the next page; none for an empty page.
    std::optional<platform::DocumentSnapshot> lastDocument;
    // The page holds exactly as many sessions as were asked for; a further page may be empty.
    bool hasMore = false;
};
