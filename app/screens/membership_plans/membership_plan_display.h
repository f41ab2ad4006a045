#pragma once

#include "models/membership_type.h"
#include "toolkit/icon.h"

#include <QColor>
#include <QString>

class QWidget;

// How a plan type looks wherever it is shown (the list's icon square and badge, the dialogs'
// type tabs): its name in the language of context, its colour and its icon.
class MembershipPlanDisplay
{
public:
    // "Time-based Plan", "Quantity-based Plan", "Employees" (Croatian "Vremenski",
    // "Kvantitativni", "Zaposlenici").
    static QString typeName(MembershipType type, const QWidget *context);
    // Blue FF0078D4, green FF107C10, purple FF744DA9.
    static QColor typeColor(MembershipType type);
    // A calendar, a counter of visits, a person.
    static toolkit::IconKind typeIcon(MembershipType type);
    // The style sheet of a box tinted with colour: the colour at 10 % opacity, a border of it.
    static QString tintedBoxStyle(const QColor &color, int radius);
};
