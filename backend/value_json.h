#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace backend {

// Field values between their application form and the document store's JSON form.
//
// Application form (QVariant): invalid or std::nullptr_t = null, bool, any integer type
// (qint64 range), double, QString, QByteArray (bytes), Timestamp, ReferenceValue, QDateTime (sent
// as a timestamp), QVariantList / QStringList, QVariantMap. FieldDelete is not a value: writes
// take it out before encoding, and encode() refuses it. Decoding gives qint64 for integers,
// QVariant::fromValue(nullptr) for null, and a map {latitude, longitude} for a geo point.
// Malformed JSON throws BackendError (INTERNAL); an unsupported application value throws
// BackendError (INVALID_ARGUMENT).
class ValueJson
{
public:
    // `documentsRoot` is "projects/{project}/databases/(default)/documents".
    explicit ValueJson(QString documentsRoot);

    QJsonObject encode(const QVariant &value) const;
    QJsonObject encodeFields(const QVariantMap &fields) const;
    QVariant decode(const QJsonValue &value) const;
    QVariantMap decodeFields(const QJsonValue &fields) const;

    const QString &documentsRoot() const { return _documentsRoot; }
    // "users/u1" from a full document name; throws BackendError when it is outside the root.
    QString pathOf(const QString &fullName) const;
    QString fullName(const QString &path) const;

private:
    QString _documentsRoot;
};

} // namespace backend
