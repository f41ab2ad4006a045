#pragma once

#include <QAbstractButton>

namespace toolkit {

// A Fluent toggle switch with an optional text at its right; checkable, toggled() reports.
class ToggleSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ToggleSwitch(const QString &text = {}, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace toolkit
