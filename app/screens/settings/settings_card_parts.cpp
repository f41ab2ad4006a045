/*
 * Shared pieces for settings cards: a larger demi-bold title label, a wrapping muted line, and a
 * tinted chip style built from one colour.
 */
#include "screens/settings/settings_card_parts.h"

#include <QLabel>

namespace {

// Alpha is written on the 0–255 scale; an opacity of 0.15 gives 38 and 0.5 gives 128.
QString rgba(const QColor &color, double opacity)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(qRound(opacity * 255));
}

} // namespace

QLabel *SettingsCardParts::title(QWidget *parent)
{
    auto *label = new QLabel(parent);
    QFont font = label->font();
    // A pixel-sized font reports no point size, so its pixel size grows instead.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() + 3);
    else
        font.setPixelSize(font.pixelSize() + 4);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

QLabel *SettingsCardParts::secondaryLine(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

void SettingsCardParts::styleChip(QLabel *chip, const QColor &color)
{
    chip->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid %2; color: %3;"
                                       " border-radius: 12px; padding: 2px 10px; }")
                            .arg(rgba(color, 0.15), rgba(color, 0.5), color.name()));
}
