#pragma once

#include "toolkit/icon.h"

#include <QColor>
#include <QList>
#include <QString>

// One of the six usage categories of the billing page, in their fixed order. Everything the page
// keeps per category (usage points, the selected tab) is keyed by `position`, not by the meter
// id: a setting with missing or repeated ids would otherwise make several categories share one
// entry.
struct BillingCategory
{
    int position = 0;  // 0..5, the order of the meter ids sent and of the lists answered
    QString meterId;   // from the billing-meters setting; empty when the setting lacks it
    const char *label; // English catalogue text
    double unitPrice;  // EUR per unit
    QColor color;
    toolkit::IconKind icon;

    // The six categories with the meter ids of `setting` (ids separated by semicolons, blanks
    // around each trimmed); logs a warning when it does not give exactly six non-empty ids.
    static QList<BillingCategory> all(const QString &setting);
    // all() over the build's billing-meters setting (KIVORA_BILLING_METERS).
    static QList<BillingCategory> fromConfiguration();

    // "€" + the unit price in its shortest decimal form: €0.05, €0.1. The tab's tooltip adds
    // " per unit" in the active language.
    QString unitPriceText() const;
};
