/*
 * Turns the two sources of member records into the same shape of map, each with an "id" entry, and
 * filters such maps by template. Document snapshots contribute their data plus the document id.
 * Search hits are copied, their "objectID" becomes "id", and a text "created" is converted through
 * timestampOfMillis into a store timestamp. The functions share no state and need no call order.
 */
#include "screens/members/member_maps.h"

#include "models/store_fields.h"
#include "platform/firestore/document_snapshot.h"
#include "platform/firestore/timestamp.h"
#include "utils/iso_date_time.h"

#include <QDebug>

namespace {

using StoreField::kCreated;
using StoreField::kId;

// The milliseconds are read as UTC, so the instant does not shift with the machine's time zone;
// 1500 becomes a timestamp 1.5 seconds after the epoch.
platform::Timestamp timestampOfMillis(qint64 ms)
{
    return platform::Timestamp::fromDateTime(QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()));
}

} // namespace

QVariantMap MemberMaps::fromDocument(const platform::DocumentSnapshot &document)
{
    QVariantMap member = document.data();
    // insert replaces any "id" stored in the document data with the document id.
    member.insert(kId, document.id());
    return member;
}

QList<QVariantMap> MemberMaps::fromDocuments(const QList<platform::DocumentSnapshot> &documents)
{
    QList<QVariantMap> members;
    members.reserve(documents.size());
    for (const platform::DocumentSnapshot &document : documents)
        members.append(fromDocument(document));
    return members;
}

QVariantMap MemberMaps::fromHit(const QVariantMap &hit)
{
    QVariantMap member = hit;
    const QVariant objectId = hit.value(QStringLiteral("objectID"));
    // A hit without "objectID" still gets an "id" entry, holding null, and any "id" attribute of
    // the hit is overwritten.
    member.insert(kId, objectId.isValid() ? objectId : QVariant::fromValue(nullptr));
    const QVariant created = hit.value(kCreated);
    // Only text is converted; an absent "created" or one of any other type is returned unchanged.
    if (created.metaType() != QMetaType::fromType<QString>())
        return member;
    const QString text = created.toString();
    bool isInteger = false;
    // Trimming lets " 1500 " count as whole milliseconds, while a text with dashes or a decimal
    // point fails toLongLong and goes to the ISO parser.
    const qint64 ms = text.trimmed().toLongLong(&isInteger);
    if (isInteger) {
        member.insert(kCreated, QVariant::fromValue(timestampOfMillis(ms)));
        return member;
    }
    QString error;
    if (const std::optional<QDateTime> instant = IsoDateTime::parse(text, &error))
        member.insert(kCreated,
                      QVariant::fromValue(timestampOfMillis(instant->toMSecsSinceEpoch())));
    else
        qDebug().noquote() << QStringLiteral("Error parsing created date: ") + error;
    return member;
}

QList<QVariantMap> MemberMaps::fromHits(const QVariantList &hits)
{
    QList<QVariantMap> members;
    for (const QVariant &hit : hits) {
        if (hit.metaType() == QMetaType::fromType<QVariantMap>())
            members.append(fromHit(hit.toMap()));
    }
    return members;
}

QList<QVariantMap> MemberMaps::withTemplate(const QList<QVariantMap> &members,
                                            const QString &templateId)
{
    QList<QVariantMap> matching;
    for (const QVariantMap &member : members) {
        const QVariant id = member.value(QStringLiteral("templateId"));
        // Both type and text must match, so a numeric templateId 5 is not kept for "5".
        if (id.metaType() == QMetaType::fromType<QString>() && id.toString() == templateId)
            matching.append(member);
    }
    return matching;
}
