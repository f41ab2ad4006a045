/*
 * Lays out a row's cell widgets by hand rather than with a layout: columnRects turns the column
 * list and the row size into one rectangle per column, and placeCells places each cell inside its
 * rectangle by its size policy and the column's alignment. Placement runs again on resize, on
 * column changes and when a layout request arrives. The row also tracks hover and press for a
 * highlight painted only while clickable, and emits clicked when a left press and its release both
 * happen inside it.
 */
#include "toolkit/table_row.h"

#include "toolkit/theme.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace toolkit {

TableRow::TableRow(const QList<TableColumn> &columns, const QList<QWidget *> &cells,
                   QWidget *parent)
    : QWidget(parent)
    , _columns(columns)
{
    for (QWidget *cell : cells) {
        // Null cells stay in the list so later cells keep their columns; reparenting makes the row
        // own each cell.
        if (cell) {
            cell->setParent(this);
        }
        _cells.append(cell);
    }
    setAttribute(Qt::WA_Hover);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    // The size may not be final yet; resizeEvent places the cells again.
    placeCells();
}

QList<QRect> TableRow::columnRects(const QList<TableColumn> &columns, const QSize &size)
{
    QList<QRect> rects;
    if (columns.isEmpty()) {
        return rects;
    }
    const int count = static_cast<int>(columns.size());
    // A row 400 wide with 3 columns leaves 400 - 24 - 24 = 352 for the columns.
    const int inner =
        std::max(0, size.width() - 2 * HorizontalPadding - (count - 1) * ColumnSpacing);
    int fixed = 0;
    int ratios = 0;
    for (const TableColumn &c : columns) {
        if (c.fixedWidth > 0) {
            fixed += c.fixedWidth;
        } else {
            ratios += std::max(1, c.ratio);
        }
    }
    // Fixed columns shrink together only when they alone do not fit.
    const double fixedScale = fixed > inner && fixed > 0 ? double(inner) / fixed : 1.0;
    const int flexible = std::max(0, inner - int(fixed * fixedScale));
    int x = HorizontalPadding;
    int ratioSeen = 0;
    int flexGiven = 0;
    for (const TableColumn &c : columns) {
        int w = 0;
        if (c.fixedWidth > 0) {
            w = int(c.fixedWidth * fixedScale);
        } else {
            // Cumulative rounding: the flexible columns add up to exactly the flexible width.
            ratioSeen += std::max(1, c.ratio);
            // With 100 flexible pixels and ratios 1 and 2, the first column gets 33 and the second
            // 100 - 33 = 67. The 64-bit product keeps a large width times a large ratio sum from
            // overflowing.
            const int upTo = ratios > 0 ? int(qint64(flexible) * ratioSeen / ratios) : 0;
            w = upTo - flexGiven;
            flexGiven = upTo;
        }
        rects.append(QRect(x, 0, std::max(0, w), size.height()));
        // The spacing is added even after a zero-width column.
        x += std::max(0, w) + ColumnSpacing;
    }
    return rects;
}

void TableRow::setColumns(const QList<TableColumn> &columns)
{
    _columns = columns;
    placeCells();
    updateGeometry();
}

void TableRow::setClickable(bool clickable)
{
    _clickable = clickable;
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void TableRow::setMinimumRowHeight(int height)
{
    // A negative height is treated as 0.
    _minHeight = std::max(0, height);
    updateGeometry();
}

QWidget *TableRow::cell(int column) const
{
    return column >= 0 && column < _cells.size() ? _cells.at(column) : nullptr;
}

QSize TableRow::sizeHint() const
{
    int h = _minHeight;
    int w = 2 * HorizontalPadding;
    for (int i = 0; i < _cells.size() && i < _columns.size(); ++i) {
        if (QWidget *c = _cells.at(i); c && !c->isHidden()) {
            h = std::max(h, c->sizeHint().height() + 8);
            // Each visible cell adds its column's fixed width, or 40 pixels for a flexible column,
            // plus the spacing; the height is the tallest cell plus 8, never below the minimum row
            // height.
            w += (_columns.at(i).fixedWidth > 0 ? _columns.at(i).fixedWidth : 40) + ColumnSpacing;
        }
    }
    return {w, h};
}

QSize TableRow::minimumSizeHint() const
{
    // Only the padding is required, so the table can narrow the row; placeCells keeps each cell
    // within its column.
    return {2 * HorizontalPadding, sizeHint().height()};
}

void TableRow::paintEvent(QPaintEvent *)
{
    // The row itself is transparent unless highlighted; the card under it is painted by the table.
    if (!_clickable || !_hovered || !isEnabled()) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const Theme &theme = Theme::instance();
    p.setBrush(theme.color(_pressed ? ColorRole::SubtlePressed : ColorRole::SubtleHover));
    p.drawRoundedRect(QRectF(rect()).adjusted(2, 1, -2, -1), 4, 4);
}

void TableRow::resizeEvent(QResizeEvent *)
{
    placeCells();
}

void TableRow::enterEvent(QEnterEvent *)
{
    _hovered = true;
    update();
}

void TableRow::leaveEvent(QEvent *)
{
    _hovered = false;
    // Leaving drops the press, so a release after coming back does not count as a click.
    _pressed = false;
    update();
}

void TableRow::mousePressEvent(QMouseEvent *event)
{
    if (_clickable && event->button() == Qt::LeftButton) {
        _pressed = true;
        update();
        // Accepting keeps the press from passing on to the table.
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TableRow::mouseReleaseEvent(QMouseEvent *event)
{
    const bool wasPressed = _pressed;
    _pressed = false;
    update();
    // The release must fall inside the row and follow a press that this row accepted while
    // clickable.
    if (_clickable && wasPressed && event->button() == Qt::LeftButton &&
        rect().contains(event->position().toPoint())) {
        Q_EMIT clicked();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

bool TableRow::event(QEvent *event)
{
    // A cell shown or resized later must land in its column again.
    if (event->type() == QEvent::LayoutRequest) {
        placeCells();
        // The table's layout then reads the row's new height hint.
        updateGeometry();
    }
    return QWidget::event(event);
}

void TableRow::placeCells()
{
    const QList<QRect> rects = columnRects(_columns, size());
    for (int i = 0; i < _cells.size(); ++i) {
        QWidget *c = _cells.at(i);
        if (!c) {
            continue;
        }
        if (i >= rects.size()) {
            c->hide();
            continue;
        }
        const QRect col = rects.at(i);
        const Qt::Alignment align = _columns.at(i).alignment;
        // Uses the larger of the cell's size hint and its minimum size hint.
        const QSize hint = c->sizeHint().expandedTo(c->minimumSizeHint());
        // Cells keep their own width unless they ask to grow; nothing spills out of its column.
        const bool fill = c->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag;
        // In a 100-pixel column, a cell hinted at 60 that does not ask to grow gets 60;
        // right-aligned, it starts at left + 40.
        const int w = fill ? col.width() : std::min(col.width(), hint.width());
        // The height never exceeds the row's, and the cell is centred vertically.
        const int h = std::min(col.height(), std::max(hint.height(), 0));
        int x = col.left();
        if (align & Qt::AlignRight) {
            // right() is the column's last pixel, hence the +1.
            x = col.right() + 1 - w;
        } else if (align & Qt::AlignHCenter) {
            x = col.left() + (col.width() - w) / 2;
        }
        c->setGeometry(x, col.top() + (col.height() - h) / 2, w, h);
    }
}

} // namespace toolkit
