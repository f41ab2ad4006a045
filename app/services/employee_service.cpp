/*
 * Implements EmployeeService by handing each request to a coroutine in the anonymous namespace
 * that takes StoreAccess and its other arguments by value, so the coroutine frame holds its own
 * copies while it waits on the store. Reads build on two query helpers: one for a member's
 * sessions in an optional login-time range, one for the member's open sessions. Check-in and
 * check-out both go through closeOpenSessions, which reads the open sessions and then commits
 * their closing and any new session in one write batch. The public methods only take "now" and the
 * desk location before delegating, and the live employee list is left to
 * EmployeeMembersSubscription.
 */
#include "services/employee_service.h"

#include "models/app_exception.h"
#include "models/error_text.h"
#include "models/store_fields.h"
#include "platform/firestore/collection_reference.h"
#include "platform/firestore/firestore.h"
#include "platform/firestore/query.h"
#include "platform/firestore/write_batch.h"
#include "platform/preferences_store.h"
#include "providers/locations_provider.h"
#include "providers/user_data_provider.h"
#include "services/employee_members_subscription.h"
#include "services/service_log.h"

#include <QDebug>

#include <exception>

namespace {

// Session documents store loginTime, logoutTime, created and updated as integer milliseconds since
// the epoch, which is why the range bounds below are converted with toMSecsSinceEpoch.
const QString kSessions = QStringLiteral("employee_sessions");
using StoreField::kMemberId;
const QString kLoginTime = QStringLiteral("loginTime");
const QString kLogoutTime = QStringLiteral("logoutTime");
using StoreField::kIsActive;
using StoreField::kUpdated;
const QString kUnknownLocation = QStringLiteral("Unknown Location");

void employeeLog(const QString &line)
{
    serviceLog("EmployeeService", line);
}

// Gives "null" for a missing bound, so the date-range log line always has both ends.
QString textOf(const std::optional<QDateTime> &moment)
{
    return moment ? moment->toString(Qt::ISODateWithMs) : QStringLiteral("null");
}

void logDateRange(const std::optional<QDateTime> &start, const std::optional<QDateTime> &end)
{
    qInfo().noquote() << QStringLiteral("Date range: ") + textOf(start) + QStringLiteral(" to ") +
                             textOf(end);
}

// The member's sessions with "loginTime" within the inclusive bounds given.
platform::Query sessionsOf(const StoreAccess &access, const QString &memberId,
                           const std::optional<QDateTime> &start,
                           const std::optional<QDateTime> &end)
{
    // Each bound is added only when given. With start alone there is just a lower bound on
    // loginTime, and with neither the query matches all of the member's sessions.
    platform::Query query = access.store()->collection(kSessions).whereEqualTo(kMemberId, memberId);
    if (start)
        query = query.where(kLoginTime, platform::Query::Op::GreaterThanOrEqual,
                            start->toMSecsSinceEpoch());
    if (end)
        query =
            query.where(kLoginTime, platform::Query::Op::LessThanOrEqual, end->toMSecsSinceEpoch());
    return query;
}

platform::Query openSessionsOf(const StoreAccess &access, const QString &memberId)
{
    return access.store()
        ->collection(kSessions)
        .whereEqualTo(kMemberId, memberId)
        .whereEqualTo(kIsActive, true);
}

QCoro::Task<EmployeeSessionsPage> fetchPage(StoreAccess access, QString memberId,
                                            std::optional<QDateTime> start,
                                            std::optional<QDateTime> end, int pageSize,
                                            std::optional<platform::DocumentSnapshot> after)
{
    employeeLog(QStringLiteral("Getting sessions for member: ") + memberId);
    logDateRange(start, end);
    try {
        if (pageSize < 1)
            throw AppException(QStringLiteral("The page size must be 1 or more, not ") +
                               QString::number(pageSize));
        // The order and the limit are applied here and not in sessionsOf, so the count below uses
        // the same filters without them.
        platform::Query query =
            sessionsOf(access, memberId, start, end).orderBy(kLoginTime, true).limit(pageSize);
        if (after)
            query = query.startAfterDocument(*after);
        auto reading = query.get();
        const platform::QuerySnapshot snapshot = co_await std::move(reading);
        employeeLog(QStringLiteral("Found %1 sessions").arg(snapshot.size()));
        EmployeeSessionsPage page;
        for (const platform::DocumentSnapshot &document : snapshot.docs)
            page.sessions.append(EmployeeSession::fromFirestore(document.data()));
        // An empty page leaves lastDocument unset, so a caller has nothing to pass for a further
        // page and the paging stops.
        if (!snapshot.empty())
            page.lastDocument = snapshot.docs.last();
        // This is a guess from the page size alone. With pageSize 20, exactly 20 results give true
        // even when nothing follows, so the next page comes back empty, while 19 results give
        // false.
        page.hasMore = snapshot.size() == pageSize;
        co_return page;
    } catch (const std::exception &error) {
        const QString cause = errorText(error);
        employeeLog(QStringLiteral("Error fetching sessions: ") + cause);
        throw AppException(QStringLiteral("Failed to get employee sessions: ") + cause);
    }
}

QCoro::Task<qint64> countSessions(StoreAccess access, QString memberId,
                                  std::optional<QDateTime> start, std::optional<QDateTime> end)
{
    employeeLog(QStringLiteral("Getting sessions count for member: ") + memberId);
    logDateRange(start, end);
    // A co_await may not stand in a handler, so each failure is only noted there.
    std::optional<platform::Query> query;
    try {
        // The query is built inside the try, so a failure while building it is also caught. If
        // that happens, the fallback below finds query unset and builds it again.
        query = sessionsOf(access, memberId, start, end);
        auto counting = query->count();
        const qint64 count = co_await std::move(counting);
        employeeLog(QStringLiteral("Found %1 sessions").arg(count));
        co_return count;
    } catch (const std::exception &error) {
        employeeLog(QStringLiteral("Error getting sessions count: ") + errorText(error));
    }
    try {
        if (!query)
            query = sessionsOf(access, memberId, start, end);
        // The fallback reads every matching session document just to count them, which costs one
        // read per session instead of one aggregation.
        auto reading = query->get();
        const platform::QuerySnapshot snapshot = co_await std::move(reading);
        co_return snapshot.size();
    } catch (const std::exception &error) {
        employeeLog(QStringLiteral("Fallback count also failed: ") + errorText(error));
    }
    // When both attempts fail the result is 0, the same value as a member with no sessions. Only
    // the log tells the two cases apart.
    co_return 0;
}

QCoro::Task<std::optional<EmployeeSession>> activeSession(StoreAccess access, QString memberId)
{
    try {
        // Only one open session is read. If several are open, which one is returned depends on the
        // store's order.
        auto reading = openSessionsOf(access, memberId).limit(1).get();
        const platform::QuerySnapshot snapshot = co_await std::move(reading);
        if (snapshot.empty())
            co_return std::nullopt;
        co_return EmployeeSession::fromFirestore(snapshot.docs.first().data());
    } catch (const std::exception &error) {
        employeeLog(QStringLiteral("Error getting active session: ") + errorText(error));
    }
    co_return std::nullopt;
}

QCoro::Task<bool> hasActiveSession(StoreAccess access, QString memberId)
{
    try {
        auto reading = openSessionsOf(access, memberId).limit(1).get();
        const platform::QuerySnapshot snapshot = co_await std::move(reading);
        co_return !snapshot.empty();
    } catch (const std::exception &error) {
        employeeLog(QStringLiteral("Error checking active session: ") + errorText(error));
    }
    co_return false;
}

// Closes every open session of the member at `nowMs` (plus `extra` on each), then adds `opened`
// (none: nothing), all in one batch.
QCoro::Task<> closeOpenSessions(StoreAccess access, QString memberId, qint64 nowMs,
                                QVariantMap extra, std::optional<QVariantMap> opened)
{
    // There is no limit here, so every open session of the member is closed, including duplicates
    // left open by earlier check-ins.
    auto reading = openSessionsOf(access, memberId).get();
    const platform::QuerySnapshot open = co_await std::move(reading);
    platform::Firestore *store = access.store();
    platform::WriteBatch batch = store->batch();
    QVariantMap closing{{kLogoutTime, nowMs}, {kIsActive, false}, {kUpdated, nowMs}};
    // QVariantMap::insert with a map replaces keys that are already present, so a key in extra
    // overrides the closing values.
    closing.insert(extra);
    for (const platform::DocumentSnapshot &session : open.docs)
        batch.update(session.reference(), closing);
    if (opened)
        batch.set(store->collection(kSessions).doc(), *opened);
    // The updates and the new session are committed together. If the commit fails, no session is
    // closed and none is opened, and the failure reaches the caller unchanged.
    auto committing = batch.commit();
    co_await std::move(committing);
}

QCoro::Task<> checkIn(StoreAccess access, QString memberId, qint64 nowMs, QString locationId,
                      QString locationName)
{
    // The same nowMs is used for loginTime, created and updated here, and for the logoutTime of
    // the sessions being closed. A check-in therefore ends the previous session at the exact
    // millisecond the new one begins.
    const QVariantMap opened{{kMemberId, memberId},
                             {kLoginTime, nowMs},
                             {kIsActive, true},
                             {QStringLiteral("locationId"), locationId},
                             {QStringLiteral("locationName"), locationName},
                             {QStringLiteral("created"), nowMs},
                             {kUpdated, nowMs}};
    auto closing = closeOpenSessions(access, memberId, nowMs, {}, opened);
    co_await std::move(closing);
    employeeLog(QStringLiteral("Member employee check-in recorded for member: ") + memberId);
}

QCoro::Task<> checkOut(StoreAccess access, QString memberId, qint64 nowMs,
                       std::optional<bool> allTasksCompleted)
{
    QVariantMap extra;
    if (allTasksCompleted)
        extra.insert(QStringLiteral("allTasksCompleted"), *allTasksCompleted);
    auto closing = closeOpenSessions(access, memberId, nowMs, extra, std::nullopt);
    co_await std::move(closing);
    // The log shows "null" when the caller gave no value, and in that case the field is not
    // written at all.
    const QString flag = !allTasksCompleted   ? QStringLiteral("null")
                         : *allTasksCompleted ? QStringLiteral("true")
                                              : QStringLiteral("false");
    employeeLog(QStringLiteral("Member employee check-out recorded for: ") + memberId +
                QStringLiteral(" with tasks completed: ") + flag);
}

} // namespace

EmployeeService::EmployeeService(StoreAccess access, platform::PreferencesStore *preferences)
    : _access(std::move(access))
    , _preferences(preferences)
{}

QCoro::Task<EmployeeSessionsPage>
EmployeeService::getEmployeeSessions(QString memberId, std::optional<QDateTime> start,
                                     std::optional<QDateTime> end, int pageSize,
                                     std::optional<platform::DocumentSnapshot> lastDocument) const
{
    return fetchPage(_access, std::move(memberId), std::move(start), std::move(end), pageSize,
                     std::move(lastDocument));
}

QCoro::Task<qint64> EmployeeService::getEmployeeSessionsCount(QString memberId,
                                                              std::optional<QDateTime> start,
                                                              std::optional<QDateTime> end) const
{
    return countSessions(_access, std::move(memberId), std::move(start), std::move(end));
}

QCoro::Task<std::optional<EmployeeSession>>
EmployeeService::getActiveMemberEmployeeSession(QString memberId) const
{
    return activeSession(_access, std::move(memberId));
}

QCoro::Task<bool> EmployeeService::hasMemberActiveEmployeeSession(QString memberId) const
{
    return hasActiveSession(_access, std::move(memberId));
}

EmployeeMembersSubscription *EmployeeService::getEmployeeMembersStream(UserDataProvider *userData,
                                                                       QObject *owner) const
{
    // A null userData gives no effective user id, and the subscription then delivers a single
    // empty list.
    const std::optional<QString> effectiveUserId =
        userData ? userData->effectiveUserId() : std::nullopt;
    employeeLog(QStringLiteral("Starting getEmployeeMembersStream with effectiveUserId: ") +
                effectiveUserId.value_or(QStringLiteral("null")));
    // The subscription is returned as a raw pointer. It is owned by owner as its QObject parent,
    // so the caller must not delete it separately.
    return new EmployeeMembersSubscription(_access, effectiveUserId, owner);
}

EmployeeService::DeskLocation EmployeeService::_deskLocation(LocationsProvider *locations) const
{
    // The preferences are resolved on each call, so an instance passed at construction takes
    // precedence over the shared one.
    const platform::PreferencesStore &preferences =
        _preferences ? *_preferences : platform::PreferencesStore::instance();
    const std::optional<QString> id = preferences.getString(QStringLiteral("currentLocationId"));
    // A location chosen while another account was signed in is not this account's.
    if (id && !id->isEmpty() && !(locations && locations->isForeignLocation(*id)))
        return {*id, preferences.getString(QStringLiteral("currentLocationName"))
                         .value_or(kUnknownLocation)};
    // A missing provider is logged, while a provider with no locations falls through silently;
    // both end at the "unknown" location.
    if (!locations) {
        employeeLog(QStringLiteral("Could not get location from provider: no locations provider"));
    } else if (!locations->locations().isEmpty()) {
        // The provider lists the newest location first.
        const Location &newest = locations->locations().first();
        return {newest.id(), newest.name()};
    }
    return {QStringLiteral("unknown"), kUnknownLocation};
}

QCoro::Task<> EmployeeService::recordMemberEmployeeCheckin(LocationsProvider *locations,
                                                           QString memberId) const
{
    // nowMs is taken once, before anything is awaited, so every timestamp this check-in writes
    // shares the same value.
    const qint64 nowMs = _access.now().toMSecsSinceEpoch();
    const DeskLocation location = _deskLocation(locations);
    return checkIn(_access, std::move(memberId), nowMs, location.id, location.name);
}

QCoro::Task<>
EmployeeService::recordMemberEmployeeCheckout(QString memberId,
                                              std::optional<bool> allTasksCompleted) const
{
    const qint64 nowMs = _access.now().toMSecsSinceEpoch();
    return checkOut(_access, std::move(memberId), nowMs, allTasksCompleted);
}
