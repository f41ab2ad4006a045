#pragma once

#include <QWidget>

namespace toolkit {

// A coloured dot (8 pixels) with an optional text at its right, for a state such as active or
// expired. The colour is the caller's.
class StatusDot : public QWidget
{
    Q_OBJECT
public:
    explicit StatusDot(const QColor &color = {}, const QString &text = {},
                       QWidget *parent = nullptr);

    void setColor(const QColor &color);
    QColor color() const { return _color; }
    void setText(const QString &text);
    QString text() const { return _text; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor _color;
    QString _text;
};

} // namespace toolkit
