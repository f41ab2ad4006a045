#pragma once

#include <QSize>

class QAbstractButton;
class QPainter;

namespace toolkit {

// What the Fluent check box and radio button share: a 20-pixel indicator at the left, the text
// 8 pixels after it (elided only when it does not fit), a 32-pixel row, and the indicator's
// colours by state. Each control draws its own indicator shape and mark.
class IndicatorButtonStyle
{
public:
    static constexpr int IndicatorSize = 20;
    static constexpr int Gap = 8;
    static constexpr int RowHeight = 32;

    // Hover tracking, the pointing-hand cursor and a repaint on every theme change.
    static void setUp(QAbstractButton *button);
    static QSize sizeHint(const QAbstractButton *button);

    // Pen and brush for the indicator: an accent fill without outline when marked, otherwise
    // the control fill (subtle while hovered or pressed) inside a one-pixel outline.
    static void setIndicatorColors(QPainter &painter, const QAbstractButton *button, bool marked);
    // The text, vertically centred after the indicator.
    static void paintText(QPainter &painter, const QAbstractButton *button);
};

} // namespace toolkit
