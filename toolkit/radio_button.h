#pragma once

#include <QRadioButton>

namespace toolkit {

// A QRadioButton painted in the Fluent style: a 20-pixel ring whose centre becomes an accent disc
// around a light dot when checked. Radio buttons with the same parent are exclusive (Qt's
// auto-exclusivity); use a QButtonGroup for ids.
class RadioButton : public QRadioButton
{
    Q_OBJECT
public:
    explicit RadioButton(const QString &text = {}, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
};

} // namespace toolkit
