/*
 * Keeps a live list of employee rows for one account by combining three kinds of store listeners:
 * the account's members, its passes marked as employee passes, and the active sessions of those
 * employees. The session listeners query at most kInFilterLimit member ids each. Every answer or
 * error updates its own cached snapshot and calls _update, which emits rowsChanged only once
 * members, passes (or a passes failure) and every session chunk have answered. A members-query
 * error or a store that cannot be reached is reported through failed. Without an effective user
 * id, an empty list is emitted on a later turn.
 */
#include "services/employee_members_subscription.h"

#include "models/app_exception.h"
#include "models/document_reader.h"
#include "models/employee_session.h"
#include "models/error_text.h"
#include "models/store_fields.h"
#include "platform/firestore/backend_exception.h"
#include "platform/firestore/collection_reference.h"
#include "platform/firestore/firestore.h"
#include "platform/firestore/listener_registration.h"
#include "services/service_log.h"
#include "toolkit/coro.h"

#include <QPointer>

#include <algorithm>
#include <exception>

namespace {

using StoreField::kMemberId;
using StoreField::kUserId;

void subscriptionLog(const QString &line)
{
    serviceLog("EmployeeService", line);
}

} // namespace

EmployeeMembersSubscription::EmployeeMembersSubscription(StoreAccess access,
                                                         std::optional<QString> effectiveUserId,
                                                         QObject *owner)
    : QObject(owner)
    , _access(std::move(access))
{
    // The empty list goes out through microtask, so a receiver connected right after construction
    // still gets it.
    if (!effectiveUserId || effectiveUserId->isEmpty()) {
        subscriptionLog(QStringLiteral("No effectiveUserId available, returning empty stream"));
        toolkit::microtask(this, [this] { Q_EMIT rowsChanged(_rows); });
        return;
    }
    try {
        // When _start throws, the failure is deferred for the same reason as the empty list, so it
        // reaches slots connected after construction.
        _start(*effectiveUserId);
    } catch (const std::exception &error) {
        // No store to listen to: reported like a failed members query, on a later turn.
        const QString cause = errorText(error);
        toolkit::microtask(this, [this, cause] { _fail(cause); });
    }
}

EmployeeMembersSubscription::~EmployeeMembersSubscription() = default;

void EmployeeMembersSubscription::_start(const QString &effectiveUserId)
{
    platform::Firestore *store = _access.store();
    // Both queries take this object as their context, and their answers arrive in any order, which
    // is why _update waits for both.
    store->collection(QStringLiteral("members"))
        .whereEqualTo(kUserId, effectiveUserId)
        .snapshots(
            this, [this](const platform::QuerySnapshot &s) { _onMembers(s); },
            [this](const platform::BackendException &e) { _onMembersError(e); });
    store->collection(QStringLiteral("passes"))
        .whereEqualTo(kUserId, effectiveUserId)
        .whereEqualTo(QStringLiteral("customFields.isEmployeePass"), QStringLiteral("true"))
        .snapshots(
            this, [this](const platform::QuerySnapshot &s) { _onPasses(s); },
            [this](const platform::BackendException &e) { _onPassesError(e); });
}

void EmployeeMembersSubscription::_onMembers(const platform::QuerySnapshot &snapshot)
{
    subscriptionLog(QStringLiteral("Found %1 members").arg(snapshot.size()));
    _members = snapshot;
    _update();
}

// Only a members-query error fails the subscription; passes and session errors are kept, and rows
// are built around them.
void EmployeeMembersSubscription::_onMembersError(const platform::BackendException &error)
{
    const QString cause = errorText(error);
    subscriptionLog(QStringLiteral("Error querying members collection: ") + cause);
    _fail(cause);
}

void EmployeeMembersSubscription::_fail(const QString &cause)
{
    Q_EMIT failed(
        AppException(QStringLiteral("Failed to access members collection: ") + cause).toString());
}

void EmployeeMembersSubscription::_onPasses(const platform::QuerySnapshot &snapshot)
{
    _passes = snapshot;
    // A new answer clears an earlier failure, so the rows recover once the passes query answers
    // again.
    _passesFailure.reset();
    _update();
}

void EmployeeMembersSubscription::_onPassesError(const platform::BackendException &error)
{
    // Dropping the snapshot while keeping the error lets _update go on and build an empty list
    // instead of waiting.
    _passes.reset();
    _passesFailure = errorText(error);
    _update();
}

void EmployeeMembersSubscription::_onSessions(const QString &key,
                                              const platform::QuerySnapshot &snapshot)
{
    // Answers are matched to their chunk by its key of joined member ids.
    auto chunk = _chunks.find(key);
    if (chunk == _chunks.end())
        return; // a query given up whose answer was already on its way
    chunk->snapshot = snapshot;
    chunk->failure.reset();
    _update();
}

void EmployeeMembersSubscription::_onSessionsError(const QString &key,
                                                   const platform::BackendException &error)
{
    auto chunk = _chunks.find(key);
    if (chunk == _chunks.end())
        return;
    chunk->snapshot.reset();
    chunk->failure = errorText(error);
    subscriptionLog(QStringLiteral("Error getting active session: ") + *chunk->failure);
    _update();
}

// Maps each member id to its first employee pass; passes whose memberId is missing or not a text
// are skipped.
QHash<QString, platform::DocumentSnapshot> EmployeeMembersSubscription::_firstPasses() const
{
    QHash<QString, platform::DocumentSnapshot> first;
    if (!_passes)
        return first;
    // The answer is in document order, so the first pass seen of a member is its first pass.
    for (const platform::DocumentSnapshot &pass : _passes->docs) {
        const QVariant memberId = pass.get(kMemberId);
        if (memberId.typeId() == QMetaType::QString && !first.contains(memberId.toString()))
            first.insert(memberId.toString(), pass);
    }
    return first;
}

void EmployeeMembersSubscription::_watchSessions(QStringList memberIds)
{
    // Sorting and removing duplicates makes each chunk key depend only on the set of ids. Ids are
    // cut into runs of kInFilterLimit in sorted order, with the last run shorter: 25 ids with a
    // limit of 10 give chunks of 10, 10 and 5.
    std::sort(memberIds.begin(), memberIds.end());
    memberIds.erase(std::unique(memberIds.begin(), memberIds.end()), memberIds.end());
    QHash<QString, SessionChunk> next;
    for (qsizetype from = 0; from < memberIds.size(); from += kInFilterLimit) {
        const QStringList ids = memberIds.mid(from, kInFilterLimit);
        const QString key = ids.join(QLatin1Char(','));
        // A kept chunk keeps its listener and its last answer, so an unchanged employee set opens
        // no new queries and does not wait again. Adding one id shifts every later run, and each
        // chunk whose ids changed gets a new key and a new query.
        if (auto kept = _chunks.find(key); kept != _chunks.end()) {
            next.insert(key, *kept);
            _chunks.erase(kept);
            continue;
        }
        SessionChunk chunk;
        chunk.memberIds = ids;
        // The In filter takes a QVariantList, so the ids are copied into one.
        QVariantList values;
        for (const QString &id : ids)
            values.append(id);
        chunk.listener =
            _access.store()
                ->collection(QStringLiteral("employee_sessions"))
                .where(kMemberId, platform::Query::Op::In, values)
                .whereEqualTo(QStringLiteral("isActive"), true)
                .snapshots(
                    this, [this, key](const platform::QuerySnapshot &s) { _onSessions(key, s); },
                    [this, key](const platform::BackendException &e) { _onSessionsError(key, e); });
        next.insert(key, chunk);
    }
    // The queries no longer needed end on a later turn: one of them may be delivering now.
    for (const SessionChunk &gone : std::as_const(_chunks))
        gone.listener->deleteLater();
    _chunks = std::move(next);
}

void EmployeeMembersSubscription::_update()
{
    // Waits until members have answered and passes have either answered or failed.
    if (!_members || (!_passes && !_passesFailure))
        return;
    QStringList employees;
    // With only a passes failure no member counts as an employee, so the empty list closes every
    // session query.
    if (_passes) {
        const QHash<QString, platform::DocumentSnapshot> passes = _firstPasses();
        for (const platform::DocumentSnapshot &member : _members->docs) {
            if (passes.contains(member.id()))
                employees.append(member.id());
        }
    }
    try {
        _watchSessions(employees);
    } catch (const std::exception &error) {
        // The store is gone: nothing more can be read.
        _fail(errorText(error));
        return;
    }
    for (const SessionChunk &chunk : std::as_const(_chunks)) {
        if (!chunk.snapshot && !chunk.failure)
            return; // wait for every open-session query of the present employees
    }
    _rows = _buildRows();
    Q_EMIT rowsChanged(_rows);
}

std::optional<platform::DocumentSnapshot>
EmployeeMembersSubscription::_openSession(const QString &memberId) const
{
    // After _watchSessions each id sits in exactly one chunk, so the first chunk that contains it
    // decides.
    for (const SessionChunk &chunk : _chunks) {
        if (!chunk.memberIds.contains(memberId))
            continue;
        // A failed query (logged when it failed) counts as no open session.
        if (!chunk.snapshot)
            return std::nullopt;
        for (const platform::DocumentSnapshot &session : chunk.snapshot->docs) {
            // If a member has several active sessions, the first one in the answer is used.
            if (session.get(kMemberId).toString() == memberId)
                return session;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

QList<EmployeeRow> EmployeeMembersSubscription::_buildRows() const
{
    QList<EmployeeRow> rows;
    if (_passesFailure) {
        // Without the passes no member can be shown.
        for (const platform::DocumentSnapshot &member : _members->docs)
            subscriptionLog(QStringLiteral("Error processing member ") + member.id() +
                            QStringLiteral(": ") + *_passesFailure);
        return rows;
    }
    const QHash<QString, platform::DocumentSnapshot> passes = _firstPasses();
    for (const platform::DocumentSnapshot &member : _members->docs) {
        try {
            const auto pass = passes.constFind(member.id());
            // Members without an employee pass are left out without a log line.
            if (pass == passes.cend())
                continue;
            const DocumentReader fields(member.data());
            EmployeeRow row;
            row.id = member.id();
            row.name = fields.text(QStringLiteral("name"), QStringLiteral("Unknown"));
            row.email = fields.text(QStringLiteral("email"));
            row.phone = fields.text(QStringLiteral("phone"));
            row.created = fields.value(QStringLiteral("created"));
            row.passId = pass->id();
            const QVariantMap custom =
                DocumentReader(pass->data()).map(QStringLiteral("customFields"));
            // A pass without membershipType shows "Employee", just as a member without a name
            // shows "Unknown".
            row.membershipType = DocumentReader(custom).text(QStringLiteral("membershipType"),
                                                             QStringLiteral("Employee"));
            if (const auto open = _openSession(member.id())) {
                // hasActiveSession is set only after the session has been read, so a session that
                // cannot be read is logged and the row is kept without it.
                try {
                    const EmployeeSession session = EmployeeSession::fromFirestore(open->data());
                    row.hasActiveSession = true;
                    row.currentLocationId = session.locationId();
                    row.currentLocationName = session.locationName();
                } catch (const std::exception &error) {
                    subscriptionLog(QStringLiteral("Error getting active session: ") +
                                    errorText(error));
                }
            }
            rows.append(row);
        } catch (const std::exception &error) {
            subscriptionLog(QStringLiteral("Error processing member ") + member.id() +
                            QStringLiteral(": ") + errorText(error));
        }
    }
    return rows;
}
