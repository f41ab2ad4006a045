#pragma once

#include <QCheckBox>

namespace toolkit {

// A QCheckBox painted in the Fluent style: a 20-pixel rounded box, accent-filled with a check mark
// when checked, a dash when partially checked (tristate). The whole control, text included, is
// the hit area.
class CheckBox : public QCheckBox
{
    Q_OBJECT
public:
    explicit CheckBox(const QString &text = {}, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
};

} // namespace toolkit
