#include "models/location.h"

#include "models/document_reader.h"

Location::Location(QString id, QString name, std::optional<QString> address)
    : _id(std::move(id))
    , _name(std::move(name))
    , _address(std::move(address))
{
}

Location Location::fromFirestore(const QVariantMap &data, const QString &documentId)
{
    const DocumentReader doc(data);
    // Validated only: a location of the wrong shape must not load silently.
    doc.optionalText(QStringLiteral("userId"));
    doc.optionalInteger(QStringLiteral("created"));
    return Location(documentId, doc.text(QStringLiteral("name")),
                    doc.optionalText(QStringLiteral("address")));
}
