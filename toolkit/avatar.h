#pragma once

#include <QWidget>

namespace toolkit {

// A round avatar with initials: 32 by 32 by default, a one-pixel border, the initials in white,
// bold, 12 pixels. The fill follows the theme's accent unless set.
class Avatar : public QWidget
{
    Q_OBJECT
public:
    explicit Avatar(const QString &initials = {}, QWidget *parent = nullptr);

    void setInitials(const QString &initials);
    QString initials() const { return _initials; }
    void setDiameter(int diameter);
    void setFillColor(const QColor &color);
    void setBorderColor(const QColor &color);

    QSize sizeHint() const override { return {_diameter, _diameter}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _initials;
    int _diameter = 32;
    QColor _fill;
    QColor _border;
};

} // namespace toolkit
