/*
 * Keeps the desk's default template under three preference keys: the id as text, the whole
 * template as compact JSON, and a flag that a default was chosen. Writing goes through
 * serializableCopy first, because QJsonObject cannot hold a store timestamp; it turns timestamps
 * into milliseconds at any depth. Reads are immediate lookups wrapped in tasks. Writes and
 * removals await each key in turn and throw at the first one that did not reach the disk.
 */
#include "services/default_template_service.h"

#include "models/app_exception.h"
#include "platform/firestore/timestamp.h"
#include "platform/preferences_store.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace {

const QString kDefaultTemplateId = QStringLiteral("defaultTemplateId");
const QString kDefaultTemplateData = QStringLiteral("defaultTemplateData");
const QString kHasSelectedDefaultTemplate = QStringLiteral("hasSelectedDefaultTemplate");

// Lists inside lists are converted as well, so that a timestamp at any depth keeps its value
// in the JSON text instead of turning into null.
QVariant serializableValue(const QVariant &value)
{
    // Following the rule the header states, a timestamp of 12 s and 500,000,000 ns becomes the
    // integer 12500.
    if (value.metaType() == QMetaType::fromType<platform::Timestamp>()) {
        return QVariant::fromValue<qint64>(value.value<platform::Timestamp>().toMilliseconds());
    }
    // Nested maps recurse through serializableCopy, which calls back into this function, so the
    // two reach any depth together.
    if (value.typeId() == QMetaType::QVariantMap)
        return DefaultTemplateService::serializableCopy(value.toMap());
    if (value.typeId() == QMetaType::QVariantList) {
        QVariantList copy;
        for (const QVariant &element : value.toList())
            copy.append(serializableValue(element));
        return copy;
    }
    return value;
}

// The preferences store answers whether a change reached the disk; one that did not fails, as
// the choice would otherwise be gone at the next start while the desk showed it as made.
void requireSaved(bool saved)
{
    if (!saved)
        throw AppException(QStringLiteral("The preferences could not be saved"));
}

platform::PreferencesStore &preferences()
{
    return platform::PreferencesStore::instance();
}

} // namespace

QCoro::Task<std::optional<QString>> DefaultTemplateService::getDefaultTemplateId()
{
    co_return preferences().getString(kDefaultTemplateId);
}

QCoro::Task<std::optional<QVariantMap>> DefaultTemplateService::getDefaultTemplateData()
{
    const std::optional<QString> text = preferences().getString(kDefaultTemplateData);
    if (!text)
        co_return std::nullopt;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &parseError);
    // Text that is valid JSON but not an object, such as an array or a number, is treated like a
    // missing copy.
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        co_return std::nullopt;
    co_return document.object().toVariantMap();
}

QCoro::Task<> DefaultTemplateService::setDefaultTemplate(QVariantMap templateData)
{
    const QVariant id = templateData.value(QStringLiteral("id"));
    // Checked before any write, so a template without a text id leaves all three keys as they
    // were.
    if (id.typeId() != QMetaType::QString)
        throw AppException(QStringLiteral("The default template has no text id."));
    const QByteArray json =
        QJsonDocument(QJsonObject::fromVariantMap(serializableCopy(templateData)))
            .toJson(QJsonDocument::Compact);
    // The keys are written in this order, each awaited before the next; a throw stops the
    // remaining writes.
    auto writeId = preferences().setString(kDefaultTemplateId, id.toString());
    requireSaved(co_await writeId);
    auto writeData = preferences().setString(kDefaultTemplateData, QString::fromUtf8(json));
    requireSaved(co_await writeData);
    auto writeFlag = preferences().setBool(kHasSelectedDefaultTemplate, true);
    requireSaved(co_await writeFlag);
}

QCoro::Task<> DefaultTemplateService::clearDefaultTemplate()
{
    // Removed in the order they are written; the first removal that did not reach the disk stops
    // the loop.
    const QStringList keys{kDefaultTemplateId, kDefaultTemplateData, kHasSelectedDefaultTemplate};
    for (const QString &key : keys) {
        auto removal = preferences().remove(key);
        requireSaved(co_await removal);
    }
}

QCoro::Task<bool> DefaultTemplateService::hasSelectedDefaultTemplate()
{
    // A desk that never stored the flag answers false.
    co_return preferences().getBool(kHasSelectedDefaultTemplate).value_or(false);
}

QVariantMap DefaultTemplateService::serializableCopy(const QVariantMap &templateData)
{
    QVariantMap copy;
    for (auto it = templateData.cbegin(); it != templateData.cend(); ++it)
        copy.insert(it.key(), serializableValue(it.value()));
    return copy;
}
