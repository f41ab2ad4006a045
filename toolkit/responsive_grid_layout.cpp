/*
 * Lays out items in a grid of equal-width columns. arrange() does both measuring and placing:
 * heightForWidth(), sizeHint() and minimumSize() run it with apply unset, and setGeometry() runs
 * it with apply set on the contents rect. Every setter calls invalidate() so the owner lays out
 * again. The layout owns its items and deletes those it still holds when destroyed.
 */
#include "toolkit/responsive_grid_layout.h"

#include <QWidget>

#include <algorithm>

namespace toolkit {

// The minimum width stays at 1 or more, so the divisor in columnCountFor() can never be zero.
ResponsiveGridLayout::ResponsiveGridLayout(QWidget *parent, int minimumItemWidth, int spacing)
    : QLayout(parent)
    , _minWidth(std::max(1, minimumItemWidth))
{
    setSpacing(spacing);
    setContentsMargins(0, 0, 0, 0);
}

ResponsiveGridLayout::~ResponsiveGridLayout()
{
    while (QLayoutItem *item = takeAt(0)) {
        delete item;
    }
}

void ResponsiveGridLayout::setMinimumItemWidth(int width)
{
    _minWidth = std::max(1, width);
    invalidate();
}

void ResponsiveGridLayout::setColumnCount(int columns)
{
    _columns = std::max(0, columns);
    invalidate();
}

void ResponsiveGridLayout::setItemAspectRatio(double ratio)
{
    _aspectRatio = ratio > 0 ? ratio : 0;
    invalidate();
}

int ResponsiveGridLayout::gap() const
{
    // A negative spacing counts as no gap.
    return std::max(0, spacing());
}

int ResponsiveGridLayout::columnCountFor(int width) const
{
    if (_columns > 0)
        return _columns;
    // Every column needs its minimum width plus a gap except the last, hence the extra gap on the
    // width. For example, width 900, minimum 280 and gap 16 give 916 / 296 = 3 columns, and width
    // 500 gives 1.
    return std::max(1, (width + gap()) / (_minWidth + gap()));
}

void ResponsiveGridLayout::addItem(QLayoutItem *item)
{
    _items.append(item);
    invalidate();
}

QLayoutItem *ResponsiveGridLayout::itemAt(int index) const
{
    return index >= 0 && index < _items.size() ? _items.at(index) : nullptr;
}

QLayoutItem *ResponsiveGridLayout::takeAt(int index)
{
    if (index < 0 || index >= _items.size()) {
        return nullptr;
    }
    QLayoutItem *item = _items.takeAt(index);
    invalidate();
    return item;
}

int ResponsiveGridLayout::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    // The zero-height rect supplies only the width and top; the vertical margins are added back.
    return arrange(QRect(0, 0, width, 0).marginsRemoved(m), false) + m.top() + m.bottom();
}

QSize ResponsiveGridLayout::sizeHint() const
{
    const QMargins m = contentsMargins();
    const int w = 2 * _minWidth + gap() + m.left() + m.right();
    return {w, heightForWidth(w)};
}

QSize ResponsiveGridLayout::minimumSize() const
{
    const QMargins m = contentsMargins();
    const int w = _minWidth + m.left() + m.right();
    return {w, heightForWidth(w)};
}

void ResponsiveGridLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect.marginsRemoved(contentsMargins()), true);
}

int ResponsiveGridLayout::arrange(const QRect &rect, bool apply) const
{
    QList<QLayoutItem *> shown;
    for (QLayoutItem *item : _items) {
        // Empty items, such as hidden widgets, take no cell, so the later items move up.
        if (!item->isEmpty()) {
            shown.append(item);
        }
    }
    if (shown.isEmpty()) {
        return 0;
    }
    const int columns = columnCountFor(rect.width());
    // The gaps come out of the width first. For example, 900 wide with 3 columns and gap 16 gives
    // (900 - 32) / 3 = 289; any remainder stays unused at the right.
    const int itemWidth = std::max(0, (rect.width() - (columns - 1) * gap()) / columns);
    int y = rect.top();
    for (int start = 0; start < shown.size(); start += columns) {
        const int end = std::min<int>(start + columns, shown.size());
        // With a ratio, each row's height comes from the item width and the scan below is skipped.
        // For example, 289 at ratio 1.5 gives 193.
        int rowHeight = _aspectRatio > 0 ? qRound(itemWidth / _aspectRatio) : 0;
        for (int i = start; i < end && _aspectRatio <= 0; ++i) {
            QLayoutItem *item = shown.at(i);
            const int h = item->hasHeightForWidth() ? item->heightForWidth(itemWidth)
                                                    : item->sizeHint().height();
            rowHeight = std::max(rowHeight, h);
        }
        if (apply) {
            for (int i = start; i < end; ++i) {
                const int x = rect.left() + (i - start) * (itemWidth + gap());
                shown.at(i)->setGeometry(QRect(x, y, itemWidth, rowHeight));
            }
        }
        // The gap goes only between rows, so the height returned has no trailing gap.
        y += rowHeight + (end < shown.size() ? gap() : 0);
    }
    return y - rect.top();
}

} // namespace toolkit
