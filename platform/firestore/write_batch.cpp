/*
 * Collects writes as maps of kind, path and data in the order they were added, then sends them all
 * in a single "commit" call. commit() leaves the list as it is, so committing the same batch twice
 * sends every write again.
 */
#include "platform/firestore/write_batch.h"

#include "platform/firestore/firestore.h"

namespace platform {

WriteBatch::WriteBatch(Firestore *firestore)
    : _firestore(firestore)
{
}

WriteBatch &WriteBatch::set(const DocumentReference &document, const QVariantMap &data, bool merge)
{
    _writes.append(QVariantMap{{QStringLiteral("kind"), QStringLiteral("set")},
                               {QStringLiteral("path"), document.path()},
                               {QStringLiteral("data"), data},
                               {QStringLiteral("merge"), merge}});
    return *this;
}

WriteBatch &WriteBatch::update(const DocumentReference &document, const QVariantMap &data)
{
    _writes.append(QVariantMap{{QStringLiteral("kind"), QStringLiteral("update")},
                               {QStringLiteral("path"), document.path()},
                               {QStringLiteral("data"), data}});
    return *this;
}

WriteBatch &WriteBatch::remove(const DocumentReference &document)
{
    _writes.append(QVariantMap{{QStringLiteral("kind"), QStringLiteral("delete")},
                               {QStringLiteral("path"), document.path()}});
    return *this;
}

QCoro::Task<void> WriteBatch::commit() const
{
    QVariantMap arguments{{QStringLiteral("writes"), _writes}};
    // The answer's value is not used; a failed commit reaches the caller as an exception from
    // invoke.
    co_await _firestore->invoke("commit", std::move(arguments));
}

} // namespace platform
