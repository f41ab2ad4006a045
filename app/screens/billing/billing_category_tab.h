#pragma once

#include "toolkit/icon.h"

#include <QAbstractButton>
#include <QColor>

class QVariantAnimation;

// One of the billing page's six category tabs: the category's icon and label (one line, cut with
// an ellipsis), an information mark whose tooltip gives the unit price, the units used and their
// cost. The selected tab is tinted with the category colour at 10 % and has border and label in
// that colour; the change of look fades over 200 ms. Checkable; the page keeps them exclusive.
// UI thread only.
class BillingCategoryTab : public QAbstractButton
{
    Q_OBJECT
public:
    BillingCategoryTab(toolkit::IconKind icon, const QColor &color, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    QString label() const { return text(); }
    // The information mark's tooltip, e.g. "€0.05 per unit".
    void setPriceText(const QString &text) { _priceText = text; }
    const QString &priceText() const { return _priceText; }
    void setUsage(const QString &units, const QString &cost);
    const QString &unitsText() const { return _units; }
    const QString &costText() const { return _cost; }
    const QColor &color() const { return _color; }

    QSize sizeHint() const override { return {240, 92}; }
    QSize minimumSizeHint() const override { return {140, 92}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QRect _infoRect() const;

    toolkit::IconKind _icon;
    QColor _color;
    QString _priceText;
    QString _units = QStringLiteral("0");
    QString _cost;
    // 0 = rest look, 1 = selected look.
    qreal _selected = 0;
    QVariantAnimation *_fade;
};
