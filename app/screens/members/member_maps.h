#pragma once

#include <QList>
#include <QVariantList>
#include <QVariantMap>

namespace platform {
class DocumentSnapshot;
}

// The member maps the members list shows, from the two places members come from. A map from
// the document store is the document's data plus "id", the document id. A map from the search
// service is a copy of the hit's attributes plus "id", the hit's "objectID" (null when the hit
// has none), with a text "created" turned into a store timestamp: the text as whole
// milliseconds, else as an ISO 8601 date-time; a text that is neither stays as it was, and the
// debug log says "Error parsing created date: " with the reason.
class MemberMaps
{
public:
    MemberMaps() = delete;

    static QVariantMap fromDocument(const platform::DocumentSnapshot &document);
    static QList<QVariantMap> fromDocuments(const QList<platform::DocumentSnapshot> &documents);
    static QVariantMap fromHit(const QVariantMap &hit);
    // Entries that are not maps are left out.
    static QList<QVariantMap> fromHits(const QVariantList &hits);

    // The members of `members` whose "templateId" equals `templateId`, in their order.
    static QList<QVariantMap> withTemplate(const QList<QVariantMap> &members,
                                           const QString &templateId);
};
