/*
 * Maps each plan type to its displayed name, colour and icon, and builds the tinted style sheet
 * used for type-coloured boxes.
 */
#include "screens/membership_plans/membership_plan_display.h"

#include "l10n/app_localizations.h"

QString MembershipPlanDisplay::typeName(MembershipType type, const QWidget *context)
{
    switch (type) {
    case MembershipType::timeOnly:
        // textAt receives context together with the marked English key; QT_TRANSLATE_NOOP only
        // marks the key for extraction.
        return AppLocalizations::textAt(context, QT_TRANSLATE_NOOP("Kivora", "Time-based Plan"));
    case MembershipType::timeWithQuantity:
        return AppLocalizations::textAt(context,
                                        QT_TRANSLATE_NOOP("Kivora", "Quantity-based Plan"));
    case MembershipType::employee:
        return AppLocalizations::textAt(context, QT_TRANSLATE_NOOP("Kivora", "Employees"));
    }
    // Returned only for a value outside the three types, as are the fallbacks of the two functions
    // below.
    return QString();
}

QColor MembershipPlanDisplay::typeColor(MembershipType type)
{
    switch (type) {
    case MembershipType::timeOnly:
        return QColor::fromRgba(0xFF0078D4);
    case MembershipType::timeWithQuantity:
        return QColor::fromRgba(0xFF107C10);
    case MembershipType::employee:
        return QColor::fromRgba(0xFF744DA9);
    }
    return QColor();
}

toolkit::IconKind MembershipPlanDisplay::typeIcon(MembershipType type)
{
    switch (type) {
    case MembershipType::timeOnly:
        return toolkit::IconKind::Calendar;
    case MembershipType::timeWithQuantity:
        return toolkit::IconKind::History;
    case MembershipType::employee:
        return toolkit::IconKind::Person;
    }
    return toolkit::IconKind::Calendar;
}

QString MembershipPlanDisplay::tintedBoxStyle(const QColor &color, int radius)
{
    // Example: radius 6 and a colour with channels r, g and b fill %1 to %3 with those channels,
    // %4 with the colour's #rrggbb name and %5 with 6, giving "border-radius: 6px;".
    return QStringLiteral("background: rgba(%1, %2, %3, 26); border: 1px solid %4;"
                          " border-radius: %5px;")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.name())
        .arg(radius);
}
