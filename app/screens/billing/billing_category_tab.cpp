/*
 * Paints a checkable billing tab by hand. A card background, plus a tint and border blended
 * towards the category colour by a 0–1 selection value, sit under the icon and elided label, an
 * information mark with a price tooltip, and the units and cost along the bottom. Toggling
 * animates that value while the tab is shown; the setters only store text and repaint.
 */
#include "screens/billing/billing_category_tab.h"

#include "toolkit/elided_text.h"
#include "toolkit/theme.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <QVariantAnimation>

namespace {

// Sizes are in pixels; the information mark is centred vertically on the category icon.
constexpr int kPadding = 12;
constexpr int kTabIconSize = 18;
constexpr int kInfoSize = 14;

} // namespace

BillingCategoryTab::BillingCategoryTab(toolkit::IconKind icon, const QColor &color, QWidget *parent)
    : QAbstractButton(parent)
    , _icon(icon)
    , _color(color)
    , _fade(new QVariantAnimation(this))
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _fade->setDuration(200);
    connect(_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // Each animation step stores the value and repaints, so paintEvent draws the in-between
        // look.
        _selected = value.toReal();
        update();
    });
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        // Stopping first lets a quick second toggle fade from wherever the first had reached,
        // without jumping.
        _fade->stop();
        if (!isVisible()) { // the first look is not animated
            _selected = on ? 1.0 : 0.0;
            update();
            return;
        }
        _fade->setStartValue(_selected);
        _fade->setEndValue(on ? 1.0 : 0.0);
        _fade->start();
    });
}

void BillingCategoryTab::setLabel(const QString &label)
{
    setText(label);
    update();
}

void BillingCategoryTab::setUsage(const QString &units, const QString &cost)
{
    _units = units;
    _cost = cost;
    update();
}

QRect BillingCategoryTab::_infoRect() const
{
    // Example: a 240 px wide tab puts the mark at x = 240 − 12 − 14 = 214 and y = 12 + (18 − 14) /
    // 2 = 14, as a 14 px square.
    return {width() - kPadding - kInfoSize, kPadding + (kTabIconSize - kInfoSize) / 2, kInfoSize,
            kInfoSize};
}

bool BillingCategoryTab::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        // The hover area is the mark grown by 4 px on each side, and hovering anywhere else hides
        // the tooltip. Returning true keeps the button's default tooltip handling from running.
        if (_infoRect().adjusted(-4, -4, 4, 4).contains(help->pos()))
            QToolTip::showText(help->globalPos(), _priceText, this, _infoRect());
        else
            QToolTip::hideText();
        return true;
    }
    return QAbstractButton::event(event);
}

void BillingCategoryTab::paintEvent(QPaintEvent *)
{
    const toolkit::Theme &theme = toolkit::Theme::instance();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so antialiased one-pixel edges fall on whole pixels.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);

    QColor tint = _color;
    tint.setAlphaF(0.10 * _selected);
    p.setPen(Qt::NoPen);
    p.setBrush(theme.color(toolkit::ColorRole::Card));
    p.drawRoundedRect(frame, 6, 6);
    // The tint is drawn over the opaque card, so at _selected 1 the card shows 10 % of the
    // category colour and at 0 it is unchanged.
    p.setBrush(tint);
    p.drawRoundedRect(frame, 6, 6);

    const QColor rest = theme.color(toolkit::ColorRole::CardStroke);
    // Blends each channel linearly by _selected: at 0.5 the border sits halfway between the card
    // stroke and the category colour, and above 0.5 it is also two pixels wide.
    auto mix = [this](const QColor &from, const QColor &to) {
        return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * _selected,
                                from.greenF() + (to.greenF() - from.greenF()) * _selected,
                                from.blueF() + (to.blueF() - from.blueF()) * _selected,
                                from.alphaF() + (to.alphaF() - from.alphaF()) * _selected);
    };
    p.setPen(QPen(mix(rest, _color), _selected > 0.5 ? 2 : 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);

    const QColor textColor = theme.color(toolkit::ColorRole::Text);
    const QColor secondary = theme.color(toolkit::ColorRole::SecondaryText);
    toolkit::Icon::paint(&p, QRectF(kPadding, kPadding, kTabIconSize, kTabIconSize), _icon, _color);
    toolkit::Icon::paint(&p, _infoRect(), toolkit::IconKind::Information, secondary);

    QFont labelFont = font();
    labelFont.setWeight(QFont::DemiBold);
    p.setFont(labelFont);
    p.setPen(mix(textColor, _color));
    const int labelLeft = kPadding + kTabIconSize + 8;
    // The label runs from after the icon to 6 px before the mark and is elided to that width.
    const QRect labelRect(labelLeft, kPadding - 2, _infoRect().left() - 6 - labelLeft,
                          kTabIconSize + 4);
    p.drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter,
               toolkit::elidedText(this, p.fontMetrics(), text(), labelRect.width()));

    QFont unitsFont = font();
    unitsFont.setPixelSize(22);
    unitsFont.setWeight(QFont::Bold);
    p.setFont(unitsFont);
    p.setPen(textColor);
    const QRect bottom(kPadding, kPadding + kTabIconSize + 6, width() - 2 * kPadding,
                       height() - 2 * kPadding - kTabIconSize - 6);
    p.drawText(bottom, Qt::AlignLeft | Qt::AlignVCenter, _units);
    p.setFont(font());
    p.setPen(secondary);
    p.drawText(bottom, Qt::AlignRight | Qt::AlignVCenter, _cost);
}
