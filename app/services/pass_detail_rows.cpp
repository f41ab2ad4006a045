/*
 * Turns a pass document and its template layout into the rows of the result dialog. It also
 * decides whether the pass is valid and whether this arrival should be counted. build works in
 * three steps: the validity block (employee, no end day, frozen, expired), the arrivals limit,
 * then every remaining field of the merged template and custom maps, labelled from the layout's
 * field definitions. Each row is a QVariantMap with "label", "value" and "fieldKey"; status rows
 * add "isStatusField", and date rows add "timestamp".
 */
#include "services/pass_detail_rows.h"

#include "l10n/app_localizations.h"
#include "models/app_exception.h"
#include "models/document_reader.h"
#include "models/error_text.h"
#include "models/store_fields.h"
#include "services/pass_freezing.h"
#include "utils/date_formatter.h"

#include <QDebug>
#include <QJsonArray>
#include <QTimeZone>

#include <utility>

namespace {

using StoreField::kArrivals;
using StoreField::kMaxArrivals;
using StoreField::kValidFrom;
using StoreField::kValidUntil;
const QString kEmployeePass = QStringLiteral("isEmployeePass");

QVariantMap line(const QString &label, const QString &value, const QString &key)
{
    return {{QStringLiteral("label"), label},
            {QStringLiteral("value"), value},
            {QStringLiteral("fieldKey"), key}};
}

QVariantMap statusLine(const QString &label, const QString &value, const QString &key,
                       bool isStatus)
{
    QVariantMap row = line(label, value, key);
    row.insert(QStringLiteral("isStatusField"), isStatus);
    return row;
}

// The shown text and the "timestamp" both come from the same local-midnight instant of the day.
QVariantMap dateLine(const QString &label, const QDate &day, const QString &key, bool isStatus,
                     const QWidget *context)
{
    const qint64 ms = PassDetailRows::localMidnight(day);
    QVariantMap row = statusLine(label, DateFormatter::formatDateOnly(ms, context), key, isStatus);
    row.insert(QStringLiteral("timestamp"), ms);
    return row;
}

// A field's value as the result dialog shows it.
QString plainText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    return value.toString();
}

// The pass's fields: "templateFields", then "customFields" written over them (an overwritten
// key keeps its place, new keys follow).
QList<std::pair<QString, QVariant>> mergedFields(const QVariantMap &templateFields,
                                                 const QVariantMap &customFields)
{
    // QVariantMap iterates in key order. Example: template {a:1, b:2} and custom {b:9, c:3} give
    // (a,1), (b,9), (c,3).
    QList<std::pair<QString, QVariant>> fields;
    for (auto it = templateFields.cbegin(); it != templateFields.cend(); ++it)
        fields.append({it.key(), customFields.contains(it.key()) ? customFields.value(it.key())
                                                                 : it.value()});
    for (auto it = customFields.cbegin(); it != customFields.cend(); ++it) {
        if (!templateFields.contains(it.key()))
            fields.append({it.key(), it.value()});
    }
    return fields;
}

} // namespace

QString PassDetailRows::capitalizeFirstLetter(const QString &text)
{
    if (text.isEmpty())
        return text;
    // Only the first character changes: "email" gives "Email", and "eMAIL" gives "EMAIL".
    return text.left(1).toUpper() + text.mid(1);
}

QDate PassDetailRows::calendarDayOf(const QVariant &value)
{
    return PassFreezingService::calendarDate(PassFreezingService::readFreezeDate(value));
}

bool PassDetailRows::isExpiredOn(const QDate &expiryDay, const QDate &today)
{
    // The expiry day itself still counts as valid; the pass is expired from the next day on.
    return expiryDay < today;
}

qint64 PassDetailRows::localMidnight(const QDate &date)
{
    // The instant is midnight at the start of the day in the system time zone, in milliseconds
    // since the epoch.
    return QDateTime(date, QTime(0, 0), QTimeZone::systemTimeZone()).toMSecsSinceEpoch();
}

qint64 PassDetailRows::countOf(const QString &text)
{
    bool ok = false;
    // Example: " 12 " gives 12; "", "-" and "3.5" give 0.
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

QList<QJsonObject> PassDetailRows::fieldDefinitions(const QJsonObject &layout)
{
    QList<QJsonObject> definitions;
    const QJsonValue rows = layout.value(QStringLiteral("rows"));
    // Without a non-empty "rows" array no definitions are returned at all, even when "header" or
    // "linkRows" exist.
    if (!rows.isArray() || rows.toArray().isEmpty())
        return definitions;
    for (const QJsonValue &row : rows.toArray()) {
        // The order is row fields, then the header, then link rows. build takes the first
        // definition whose id matches, so a row field wins over a header or link with the same id.
        for (const QJsonValue &field : row.toArray())
            definitions.append(field.toObject());
    }
    const QJsonValue header = layout.value(QStringLiteral("header"));
    if (header.isObject())
        definitions.append(header.toObject());
    for (const QJsonValue &field : layout.value(QStringLiteral("linkRows")).toArray())
        definitions.append(field.toObject());
    return definitions;
}

PassDetailRows::Outcome PassDetailRows::build(const QVariantMap &pass, const QJsonObject &layout,
                                              bool storedValid, const QDate &today,
                                              const QWidget *context)
{
    auto text = [context](const char *english) {
        return AppLocalizations::textIn(context, english);
    };
    const DocumentReader reader(pass);
    const QVariantMap custom = reader.map(QStringLiteral("customFields"));
    const QVariantMap templ = reader.map(QStringLiteral("templateFields"));
    const DocumentReader customReader(custom);
    const DocumentReader templateReader(templ);

    Outcome out;
    // The stored flag is only a starting point. An employee pass turns it true; a frozen, expired
    // or full pass turns it false.
    out.isValid = storedValid;
    const QString validUntilLabel = text(QT_TRANSLATE_NOOP("Kivora", "Valid Until"));

    // The validity block: the first case that matches.
    const bool employee = custom.value(kEmployeePass).toString() == QLatin1String("true") ||
                          custom.value(kValidUntil).toString() == QLatin1String("-") ||
                          custom.value(QStringLiteral("membershipType"))
                              .toString()
                              .contains(QLatin1String("employee"), Qt::CaseInsensitive);
    // Any one of the three signs makes an employee pass. Such a pass is valid whatever was stored
    // and shows "-" as its end day, but the arrivals rule below still applies to it.
    if (employee) {
        out.details.append(statusLine(validUntilLabel, QStringLiteral("-"), kValidUntil, true));
        out.isValid = true;
    } else {
        // A "validUntil" or "validFrom" in "customFields" is used before the template's.
        const std::optional<QString> expiry = customReader.value(kValidUntil).isValid()
                                                  ? customReader.optionalText(kValidUntil)
                                                  : templateReader.optionalText(kValidUntil);
        const QVariant validFrom = customReader.value(kValidFrom).isValid()
                                       ? customReader.value(kValidFrom)
                                       : templateReader.value(kValidFrom);
        // A "-" end day on a non-employee pass shows "-" and leaves the validity as stored.
        if (expiry && *expiry == QLatin1String("-")) {
            out.details.append(statusLine(validUntilLabel, QStringLiteral("-"), kValidUntil, true));
        } else if (expiry) {
            try {
                // If reading the end day raises an AppException, it is logged below. The block
                // then adds no row and keeps the stored validity.
                const QDate expiryDay = PassDetailRows::calendarDayOf(*expiry);
                std::optional<QDate> fromDay;
                if (validFrom.isValid()) {
                    // A start day that cannot be read is logged and treated as absent, so the pass
                    // is judged by its end day alone.
                    try {
                        fromDay = PassDetailRows::calendarDayOf(validFrom);
                    } catch (const std::exception &e) {
                        qWarning().noquote() << "Error parsing validFrom date:" << errorText(e);
                    }
                }
                // Example: with the start day three days after today, the pass is frozen and
                // invalid. It gets a status row "Frozen Until" showing the start day under the
                // "validUntil" key, and the real end day as a plain row under "actualValidUntil".
                const bool frozen = fromDay && today < *fromDay;
                if (frozen) {
                    out.isValid = false;
                    out.details.append(dateLine(text(QT_TRANSLATE_NOOP("Kivora", "Frozen Until")),
                                                *fromDay, kValidUntil, true, context));
                    out.details.append(dateLine(validUntilLabel, expiryDay,
                                                QStringLiteral("actualValidUntil"), false,
                                                context));
                } else {
                    // Example: an end day of yesterday makes the pass invalid; an end day of today
                    // does not.
                    if (isExpiredOn(expiryDay, today))
                        out.isValid = false;
                    out.details.append(
                        dateLine(validUntilLabel, expiryDay, kValidUntil, true, context));
                    if (fromDay)
                        out.details.append(dateLine(text(QT_TRANSLATE_NOOP("Kivora", "Valid From")),
                                                    *fromDay, kValidFrom, false, context));
                }
            } catch (const AppException &e) {
                qWarning().noquote() << "Error parsing validUntil date:" << errorText(e);
            }
        }
    }

    // The arrivals rule, employee passes included.
    const QString used = plainText(custom.value(kArrivals)).trimmed();
    const QString maximum = plainText(custom.value(kMaxArrivals)).trimmed();
    // The limit applies only when both counts are present, not blank and not "-", and the maximum
    // is at least 1. A plan without a quantity ("-") or with a maximum of "0" gets no arrivals
    // row.
    if (custom.contains(kArrivals) && custom.contains(kMaxArrivals) && !used.isEmpty() &&
        !maximum.isEmpty() && used != QLatin1String("-") && maximum != QLatin1String("-") &&
        countOf(maximum) >= 1) {
        const qint64 usedCount = countOf(used);
        const qint64 maxCount = countOf(maximum);
        // Example: "3" of "10" is under the limit, and the arrival is counted only if the pass is
        // still valid, so a frozen or expired pass is not counted. "10" of "10" makes the pass
        // invalid and logs "(10/10)".
        if (usedCount < maxCount) {
            out.shouldIncrementArrivals = out.isValid;
        } else {
            out.isValid = false;
            qInfo().noquote().nospace() << "PassValidator: Pass invalid - arrival limit reached ("
                                        << usedCount << "/" << maxCount << ")";
        }
        QVariantMap row = statusLine(text(QT_TRANSLATE_NOOP("Kivora", "Arrivals Used")),
                                     QString::number(usedCount) + QStringLiteral(" / ") +
                                         QString::number(maxCount),
                                     kArrivals, true);
        // The row carries the same increment decision as the outcome.
        row.insert(QStringLiteral("shouldIncrementArrivals"), out.shouldIncrementArrivals);
        out.details.append(row);
    }

    // The field lines.
    const QList<QJsonObject> definitions = fieldDefinitions(layout);
    for (const auto &[key, value] : mergedFields(templ, custom)) {
        // Keys owned by the blocks above are skipped, even when those blocks added no row for
        // them. Every other merged field gets a row.
        if (key == kValidUntil || key == kValidFrom || key == kMaxArrivals || key == kArrivals ||
            key == kEmployeePass)
            continue;
        const QJsonObject *definition = nullptr;
        for (const QJsonObject &candidate : definitions) {
            if (candidate.value(QStringLiteral("id")).toString() == key) {
                definition = &candidate;
                break;
            }
        }
        // Example: the key "phone" with no definition is labelled "phone"; with a definition that
        // has no text label, it is labelled "Phone".
        QString label = key;
        if (definition) {
            const QJsonValue given = definition->value(QStringLiteral("label"));
            label = given.isString() ? given.toString() : capitalizeFirstLetter(key);
        }
        QString shown = plainText(value);
        // A date field whose value cannot be parsed keeps its plain text.
        if (definition && definition->value(QStringLiteral("isDate")).toBool()) {
            if (const std::optional<qint64> ms = DateFormatter::parseToMilliseconds(value))
                shown = DateFormatter::formatDateOnly(*ms, context);
        }
        out.details.append(line(label, shown, key));
    }
    return out;
}
