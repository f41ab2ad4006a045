#pragma once

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

// The pieces the settings cards share: card titles, secondary lines and the status chip.
// UI thread.
class SettingsCardParts
{
public:
    SettingsCardParts() = delete;

    // The administration screens' status colours.
    static QColor connectedColor() { return QColor::fromRgba(0xFF107C10); }
    static QColor disconnectedColor() { return QColor::fromRgba(0xFFE81123); }

    // A card's title: semibold, larger than the body text.
    static QLabel *title(QWidget *parent);
    // A wrapped line in the theme's secondary text colour.
    static QLabel *secondaryLine(QWidget *parent);
    // Styles `chip` as a status chip of `color`: its background that colour at 15 % opacity,
    // its border at 50 %, its text in the colour itself.
    static void styleChip(QLabel *chip, const QColor &color);
};
