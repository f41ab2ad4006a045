#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// One place of business of the account. Read-only value: the locations provider writes the
// documents field by field.
class Location
{
public:
    Location(QString id, QString name, std::optional<QString> address = std::nullopt);

    // From a "locations" document: its id and data. Throws AppException when "name", "address"
    // or "userId" is present but not a text, or "created" present but not an integer.
    static Location fromFirestore(const QVariantMap &data, const QString &documentId);

    const QString &id() const { return _id; }
    const QString &name() const { return _name; }
    const std::optional<QString> &address() const { return _address; }

    friend bool operator==(const Location &, const Location &) = default;

private:
    QString _id;
    QString _name;
    std::optional<QString> _address;
};
