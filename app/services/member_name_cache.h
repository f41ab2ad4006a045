#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace platform {
class Firestore;
}

// Names members from their passes by ScanEventLog::memberNameFrom, reading each pass
// ("customFields") and each template (its enrolment form) at most once for the cache's life, so
// a list of events costs one read per distinct pass and template instead of two per event.
// Only answers that were read are kept; a failed read is tried again next time.
//
// A cheap handle: copies share one cache, and a running look-up keeps it alive, so the owner may
// be destroyed meanwhile. Event-loop thread only.
class MemberNameCache
{
public:
    // firestore null: platform::Firestore::instance(), looked up at each read.
    explicit MemberNameCache(platform::Firestore *firestore = nullptr);

    // The member's name, or none (no pass, no custom fields, no template, no name). Never
    // throws: a failure is logged "Error getting member name from pass: " and gives none.
    QCoro::Task<std::optional<QString>> nameOf(QString passId, QString templateId) const;

    // Document reads made so far through this cache.
    int reads() const { return _state->reads; }

private:
    struct State
    {
        QPointer<platform::Firestore> firestore;
        bool processStore = false;
        // By pass id: the pass's "customFields", none when the pass or the map is missing.
        QHash<QString, std::optional<QVariantMap>> customFields;
        // By template id: the template's data, none when it is missing.
        QHash<QString, std::optional<QVariantMap>> templates;
        int reads = 0;
    };
    static QCoro::Task<std::optional<QString>> lookUp(std::shared_ptr<State> state, QString passId,
                                                      QString templateId);
    static platform::Firestore *store(const State &state);

    std::shared_ptr<State> _state;
};
