#pragma once

#include <QWidget>

namespace toolkit {

// A small pill with a short text (a count or a status word): filled with a colour, or tinted (a
// light wash of the colour with the text in the colour itself). Without a colour it takes the
// theme's accent.
class Badge : public QWidget
{
    Q_OBJECT
public:
    explicit Badge(const QString &text = {}, const QColor &color = {}, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return _text; }
    void setColor(const QColor &color);
    QColor color() const;
    void setTinted(bool tinted);
    bool isTinted() const { return _tinted; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _text;
    QColor _color;
    bool _tinted = false;
};

} // namespace toolkit
