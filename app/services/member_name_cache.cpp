/*
 * Finds a member's name for a pass by reading the pass's "customFields" and its template through a
 * cache that every copy of the handle shares, then passing both maps to
 * ScanEventLog::memberNameFrom. The constructor decides once whether reads go to the given store
 * or to the process-wide instance, and store() resolves that choice at each read. lookUp is static
 * and holds the shared state by value, so the cache stays alive while a read is awaited.
 */
#include "services/member_name_cache.h"

#include "models/app_exception.h"
#include "models/error_text.h"
#include "platform/firestore/document_reference.h"
#include "platform/firestore/document_snapshot.h"
#include "platform/firestore/firestore.h"
#include "services/scan_event_log.h"

#include <QDebug>

MemberNameCache::MemberNameCache(platform::Firestore *firestore)
    : _state(std::make_shared<State>())
{
    _state->firestore = firestore;
    // A given store is held by QPointer, so once it is destroyed store() throws instead of
    // reaching it.
    _state->processStore = firestore == nullptr;
}

platform::Firestore *MemberNameCache::store(const State &state)
{
    platform::Firestore *firestore =
        state.processStore ? platform::Firestore::instance() : state.firestore.data();
    if (!firestore)
        throw AppException(QStringLiteral("The document store is not available"));
    return firestore;
}

QCoro::Task<std::optional<QString>> MemberNameCache::nameOf(QString passId,
                                                            QString templateId) const
{
    return lookUp(_state, std::move(passId), std::move(templateId));
}

QCoro::Task<std::optional<QString>> MemberNameCache::lookUp(std::shared_ptr<State> state,
                                                            QString passId, QString templateId)
{
    try {
        if (!state->customFields.contains(passId)) {
            auto reading = store(*state)->doc(QStringLiteral("passes/") + passId).get();
            // The count rises when the read is issued, so a read that then fails is counted too.
            ++state->reads;
            const platform::DocumentSnapshot pass = co_await reading;
            const QVariant custom = pass.data().value(QStringLiteral("customFields"));
            // A pass that is missing, or whose "customFields" is not a map, is kept as none and
            // never read again; a read that throws inserts nothing.
            state->customFields.insert(passId,
                                       pass.exists() && custom.typeId() == QMetaType::QVariantMap
                                           ? std::optional(custom.toMap())
                                           : std::nullopt);
        }
        const std::optional<QVariantMap> custom = state->customFields.value(passId);
        if (!custom)
            co_return std::nullopt;
        // The template is read only after custom fields were found, so a pass without them costs
        // one read.
        if (!state->templates.contains(templateId)) {
            auto reading = store(*state)->doc(QStringLiteral("templates/") + templateId).get();
            ++state->reads;
            const platform::DocumentSnapshot templ = co_await reading;
            state->templates.insert(templateId,
                                    templ.exists() ? std::optional(templ.data()) : std::nullopt);
        }
        const std::optional<QVariantMap> templ = state->templates.value(templateId);
        if (!templ)
            co_return std::nullopt;
        co_return ScanEventLog::memberNameFrom(*custom, *templ);
    } catch (const std::exception &e) {
        qWarning().noquote() << "Error getting member name from pass:" << errorText(e);
    }
    co_return std::nullopt;
}
