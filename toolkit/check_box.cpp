#include "toolkit/check_box.h"

#include "toolkit/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace toolkit {

namespace {

// Advances are fractional and widths whole pixels: elide only text really wider than its room.
QString fittedText(const QFontMetrics &fm, const QString &text, int width)
{
    return fm.horizontalAdvance(text) <= width ? text : fm.elidedText(text, Qt::ElideRight, width);
}
constexpr int Box = 20;
constexpr int Gap = 8;
} // namespace

CheckBox::CheckBox(const QString &text, QWidget *parent)
    : QCheckBox(text, parent)
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

QSize CheckBox::sizeHint() const
{
    const int textW = text().isEmpty() ? 0 : Gap + fontMetrics().horizontalAdvance(text());
    return {Box + textW, 32};
}

void CheckBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme &theme = Theme::instance();
    const Qt::CheckState state = checkState();
    const bool marked = state != Qt::Unchecked;
    const bool hover = underMouse() && isEnabled();
    const QRectF box(0.5, (height() - Box) / 2.0 + 0.5, Box - 1, Box - 1);
    if (marked) {
        ColorRole role = isDown() ? ColorRole::AccentPressed
                         : hover  ? ColorRole::AccentHover
                                  : ColorRole::Accent;
        p.setPen(Qt::NoPen);
        p.setBrush(theme.color(isEnabled() ? role : ColorRole::AccentDisabled));
    } else {
        p.setPen(
            QPen(theme.color(isEnabled() ? ColorRole::SecondaryText : ColorRole::DisabledText), 1));
        p.setBrush(theme.color(isDown() ? ColorRole::SubtlePressed
                               : hover  ? ColorRole::SubtleHover
                                        : ColorRole::ControlFill));
    }
    p.drawRoundedRect(box, 4, 4);
    if (marked) {
        QPen mark(theme.color(ColorRole::TextOnAccent), 1.6, Qt::SolidLine, Qt::RoundCap,
                  Qt::RoundJoin);
        p.setPen(mark);
        p.setBrush(Qt::NoBrush);
        const QPointF c = box.center();
        if (state == Qt::PartiallyChecked) {
            p.drawLine(QPointF(c.x() - 4.5, c.y()), QPointF(c.x() + 4.5, c.y()));
        } else {
            QPainterPath path(QPointF(c.x() - 4.5, c.y() + 0.5));
            path.lineTo(c.x() - 1.5, c.y() + 3.5);
            path.lineTo(c.x() + 4.5, c.y() - 3.5);
            p.drawPath(path);
        }
    }
    if (!text().isEmpty()) {
        p.setPen(theme.color(isEnabled() ? ColorRole::Text : ColorRole::DisabledText));
        const QRect textRect = rect().adjusted(Box + Gap, 0, 0, 0);
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                   fittedText(fontMetrics(), text(), textRect.width()));
    }
}

} // namespace toolkit
