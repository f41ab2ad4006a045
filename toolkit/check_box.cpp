/*
 * Paints the check box's box and mark. IndicatorButtonStyle supplies the size, the text painting,
 * and the pen and brush for the marked or unmarked state.
 */
#include "toolkit/check_box.h"

#include "toolkit/indicator_button_style.h"
#include "toolkit/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace toolkit {

namespace {
constexpr int Box = IndicatorButtonStyle::IndicatorSize;
} // namespace

CheckBox::CheckBox(const QString &text, QWidget *parent)
    : QCheckBox(text, parent)
{
    IndicatorButtonStyle::setUp(this);
}

QSize CheckBox::sizeHint() const
{
    return IndicatorButtonStyle::sizeHint(this);
}

void CheckBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Qt::CheckState state = checkState();
    const bool marked = state != Qt::Unchecked;
    // The box is centred vertically, and its 0.5 offset and one-pixel-smaller side keep the border
    // on whole pixels. For example, a 32-pixel-high control with a 20-pixel box puts the top at
    // 6.5 with a side of 19.
    const QRectF box(0.5, (height() - Box) / 2.0 + 0.5, Box - 1, Box - 1);
    IndicatorButtonStyle::setIndicatorColors(p, this, marked);
    p.drawRoundedRect(box, 4, 4);
    if (marked) {
        QPen mark(Theme::instance().color(ColorRole::TextOnAccent), 1.6, Qt::SolidLine,
                  Qt::RoundCap, Qt::RoundJoin);
        p.setPen(mark);
        p.setBrush(Qt::NoBrush);
        const QPointF c = box.center();
        // Both checked states share the filled box; only the mark differs: a 9-pixel dash, or a
        // tick whose corner sits left of and below the centre.
        if (state == Qt::PartiallyChecked) {
            p.drawLine(QPointF(c.x() - 4.5, c.y()), QPointF(c.x() + 4.5, c.y()));
        } else {
            QPainterPath path(QPointF(c.x() - 4.5, c.y() + 0.5));
            path.lineTo(c.x() - 1.5, c.y() + 3.5);
            path.lineTo(c.x() + 4.5, c.y() - 3.5);
            p.drawPath(path);
        }
    }
    IndicatorButtonStyle::paintText(p, this);
}

} // namespace toolkit
