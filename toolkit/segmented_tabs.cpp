/*
 * Draws a row of equal-width tab segments inside one rounded frame and tracks three indices: the
 * current segment, the hovered one and the pressed one. Painting and hit testing both go through
 * segmentRect, which splits the width inside a 2-pixel inset evenly and gives the last segment the
 * leftover pixels. A click selects only when press and release land on the same segment; Left and
 * Right step the current index and stop at the ends. The current index changes only in setItems
 * and setCurrentIndex, and both emit currentChanged only when it actually moves.
 */
#include "toolkit/segmented_tabs.h"
#include "toolkit/elided_text.h"

#include "toolkit/theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace toolkit {

namespace {
// Height of both size hints; with the fixed vertical policy it is the control's height.
constexpr int Height = 32;
// Gap between the frame and the segments on every side.
constexpr int Inset = 2;
// Room on each side of a label, used only by the size hints.
constexpr int Pad = 16;
} // namespace

SegmentedTabs::SegmentedTabs(const QStringList &items, QWidget *parent)
    : QWidget(parent)
{
    // Strong focus lets the arrow keys reach keyPressEvent; mouse tracking makes mouseMoveEvent
    // fire with no button held, which the hover needs.
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setItems(items);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void SegmentedTabs::setItems(const QStringList &items)
{
    _items = items;
    const int before = _current;
    if (_items.isEmpty()) {
        _current = -1;
    } else if (_current < 0 || _current >= _items.size()) {
        _current = 0;
    }
    // Hover and press may point past the new list, so both are dropped.
    _hovered = _pressed = -1;
    // sizeHint depends on the texts.
    updateGeometry();
    update();
    if (_current != before) {
        Q_EMIT currentChanged(_current);
    }
}

void SegmentedTabs::setCurrentIndex(int index)
{
    if (index < 0 || index >= _items.size() || index == _current) {
        return;
    }
    _current = index;
    update();
    Q_EMIT currentChanged(index);
}

int SegmentedTabs::segmentWidth() const
{
    // Integer division: a width of 204 with 3 items gives (204 - 4) / 3 = 66.
    return _items.isEmpty() ? 0 : std::max(0, (width() - 2 * Inset) / int(_items.size()));
}

QRect SegmentedTabs::segmentRect(int index) const
{
    if (index < 0 || index >= _items.size()) {
        return {};
    }
    const int w = segmentWidth();
    // The last segment takes the remainder so the row ends flush with the frame.
    const int right = index == _items.size() - 1 ? width() - Inset : Inset + (index + 1) * w;
    // A rectangle from two points includes both corners, hence the -1s.
    return QRect(QPoint(Inset + index * w, Inset), QPoint(right - 1, height() - Inset - 1));
}

QSize SegmentedTabs::sizeHint() const
{
    int widest = 0;
    for (const QString &t : _items) {
        widest = std::max(widest, fontMetrics().horizontalAdvance(t));
    }
    // Segments are equal, so each is sized for the widest label: with a widest label of 50 and 3
    // items, 4 + 3 * 82 = 250.
    return {2 * Inset + int(_items.size()) * (widest + 2 * Pad), Height};
}

QSize SegmentedTabs::minimumSizeHint() const
{
    // Only the padding is required because labels are elided when painted.
    return {2 * Inset + int(_items.size()) * 2 * Pad, Height};
}

int SegmentedTabs::segmentAt(const QPoint &pos) const
{
    for (int i = 0; i < _items.size(); ++i) {
        if (segmentRect(i).contains(pos)) {
            return i;
        }
    }
    // Points on the inset border or outside any segment return -1.
    return -1;
}

void SegmentedTabs::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme &theme = Theme::instance();
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(theme.color(ColorRole::ControlStroke), 1));
    p.setBrush(theme.color(ColorRole::SubtleHover));
    p.drawRoundedRect(frame, 6, 6);
    for (int i = 0; i < _items.size(); ++i) {
        const QRectF seg = segmentRect(i);
        const bool current = i == _current;
        // The current segment gets the dialog-background fill and a stroke; a hovered one gets a
        // subtle fill, darker while it is also pressed.
        if (current || i == _hovered) {
            p.setPen(current ? QPen(theme.color(ColorRole::CardStroke), 1) : Qt::NoPen);
            p.setBrush(current ? theme.color(ColorRole::DialogBackground)
                               : theme.color(i == _pressed ? ColorRole::SubtlePressed
                                                           : ColorRole::SubtleHover));
            p.drawRoundedRect(seg, 4, 4);
        }
        if (current) {
            p.setPen(Qt::NoPen);
            p.setBrush(theme.color(isEnabled() ? ColorRole::Accent : ColorRole::AccentDisabled));
            // The accent bar is at most 16 pixels wide and never more than half the segment,
            // centred at its bottom, 3 pixels tall.
            const qreal barW = std::min<qreal>(16, seg.width() / 2);
            p.drawRoundedRect(QRectF(seg.center().x() - barW / 2, seg.bottom() - 3, barW, 3), 1.5,
                              1.5);
        }
        ColorRole role = current ? ColorRole::Text : ColorRole::SecondaryText;
        p.setPen(theme.color(isEnabled() ? role : ColorRole::DisabledText));
        QFont f = font();
        f.setWeight(current ? QFont::DemiBold : QFont::Normal);
        p.setFont(f);
        // Leaves 6 pixels on each side and 2 at the bottom; eliding uses the metrics of the
        // weighted font so the bold current label is measured as drawn.
        const QRect textRect = seg.toRect().adjusted(6, 0, -6, -2);
        p.drawText(textRect, Qt::AlignCenter,
                   elidedText(this, QFontMetrics(f), _items.at(i), textRect.width()));
    }
}

void SegmentedTabs::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        _pressed = segmentAt(event->position().toPoint());
        update();
    }
}

void SegmentedTabs::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const int at = segmentAt(event->position().toPoint());
    // Kept before the reset so the pressed look always clears on release, whether or not a
    // selection follows.
    const int pressed = _pressed;
    _pressed = -1;
    update();
    // Press and release must hit the same segment; dragging off it cancels the click.
    if (at >= 0 && at == pressed) {
        setCurrentIndex(at);
    }
}

void SegmentedTabs::mouseMoveEvent(QMouseEvent *event)
{
    const int at = segmentAt(event->position().toPoint());
    // Repaints only when the segment under the cursor changes, not on every move.
    if (at != _hovered) {
        _hovered = at;
        update();
    }
}

void SegmentedTabs::leaveEvent(QEvent *)
{
    _hovered = -1;
    update();
}

void SegmentedTabs::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        const int step = event->key() == Qt::Key_Right ? 1 : -1;
        // At either end the clamp gives the current index back, which setCurrentIndex ignores.
        setCurrentIndex(std::clamp(_current + step, 0, int(_items.size()) - 1));
        return;
    }
    // Other keys, such as Tab, go to the base class.
    QWidget::keyPressEvent(event);
}

} // namespace toolkit
