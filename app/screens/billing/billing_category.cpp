/*
 * Builds the billing page's six categories from a fixed table of label, unit price, colour and
 * icon. Each entry is paired by position with a meter id from a semicolon-separated setting.
 */
#include "screens/billing/billing_category.h"

#include "kivora_build_config.h"

#include <QDebug>
#include <QStringList>

namespace {

struct Fixed
{
    const char *label;
    double unitPrice;
    QRgb color;
    toolkit::IconKind icon;
};

// SMS and Viber share one icon.
constexpr Fixed kCategories[] = {
    {QT_TRANSLATE_NOOP("Kivora", "Long-term passes"), 0.05, 0xFF0C68E9, toolkit::IconKind::Wallet},
    {QT_TRANSLATE_NOOP("Kivora", "One-time passes"), 0.1, 0xFF887880, toolkit::IconKind::Tag},
    {QT_TRANSLATE_NOOP("Kivora", "Pass updates"), 0.02, 0xFF5D737E, toolkit::IconKind::Sync},
    {QT_TRANSLATE_NOOP("Kivora", "SMS messages"), 0.1, 0xFFEF8275, toolkit::IconKind::Send},
    {QT_TRANSLATE_NOOP("Kivora", "WhatsApp messages"), 0.03, 0xFF25D366, toolkit::IconKind::Phone},
    {QT_TRANSLATE_NOOP("Kivora", "Viber messages"), 0.03, 0xFF665CAC, toolkit::IconKind::Send},
};
// Must equal the table's length, since all() indexes the table up to it.
constexpr int kCount = 6;

} // namespace

QList<BillingCategory> BillingCategory::all(const QString &setting)
{
    QStringList ids;
    // A blank setting yields no ids at all; splitting it would give one empty entry.
    if (!setting.trimmed().isEmpty()) {
        for (const QString &id : setting.split(QLatin1Char(';')))
            ids.append(id.trimmed());
    }
    // Example: "a; b;;c" gives [a, b, "", c], four ids with an empty one, so the warning is
    // logged. Categories 2, 4 and 5 then get empty meter ids, because ids.value() answers an empty
    // text past the list's end. Repeated ids are not detected.
    const bool complete = ids.size() == kCount && !ids.contains(QString());
    if (!complete) {
        qWarning().noquote() << QStringLiteral("Billing meters setting gives %1 ids instead of %2; "
                                               "usage of the categories without one stays empty")
                                    .arg(ids.size())
                                    .arg(kCount);
    }
    QList<BillingCategory> categories;
    for (int i = 0; i < kCount; ++i) {
        const Fixed &fixed = kCategories[i];
        categories.append({i, ids.value(i), fixed.label, fixed.unitPrice,
                           QColor::fromRgba(fixed.color), fixed.icon});
    }
    return categories;
}

QList<BillingCategory> BillingCategory::fromConfiguration()
{
    return all(QString::fromStdString(kivora::config::billing_meters.value()));
}

QString BillingCategory::unitPriceText() const
{
    // Format 'g' with precision 15 drops trailing zeros, so 0.05 shows as €0.05 and 0.1 as €0.1.
    return QStringLiteral("€") + QString::number(unitPrice, 'g', 15);
}
