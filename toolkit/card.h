#pragma once

#include <QFrame>

class QVBoxLayout;

namespace toolkit {

// A Fluent card: rounded, bordered, on the theme's card fill, with padding (default 16). Put
// content into layout().
class Card : public QFrame
{
    Q_OBJECT
public:
    explicit Card(QWidget *parent = nullptr, int padding = 16);
    QVBoxLayout *contentLayout() const { return _layout; }
    // A background colour instead of the theme's card fill (e.g. a tinted status box).
    void setFillColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *_layout;
    QColor _fill;
};

} // namespace toolkit
