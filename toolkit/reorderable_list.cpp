/*
 * Makes a single-selection list whose rows can be reordered by dragging or by Alt+Up/Down. Each
 * row stores its caller value under Qt::UserRole, and values() reads them back in display order.
 * With a row factory, each row shows a widget built from its value instead of a handle and text.
 * ensureRowWidgets rebuilds any missing widgets after setEntries, a move or a drop. orderChanged
 * fires only when a move or drop actually changes the order.
 */
#include "toolkit/reorderable_list.h"

#include "toolkit/icon.h"
#include "toolkit/theme.h"

#include <QDropEvent>
#include <QKeyEvent>

namespace toolkit {

ReorderableList::ReorderableList(QWidget *parent)
    : QListWidget(parent)
{
    // The object name scopes the style sheet's selectors in restyle to this list's own items.
    setObjectName(QStringLiteral("toolkitReorderable"));
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDropIndicatorShown(true);
    setIconSize(QSize(16, 16));
    setSpacing(2);
    setUniformItemSizes(true);
    restyle();
    connect(&Theme::instance(), &Theme::changed, this, &ReorderableList::restyle);
}

void ReorderableList::restyle()
{
    const Theme &theme = Theme::instance();
    // HexArgb keeps the alpha of theme colours such as the translucent hover fill.
    const auto css = [&theme](ColorRole role) { return theme.color(role).name(QColor::HexArgb); };
    setStyleSheet(
        QStringLiteral("QListWidget#toolkitReorderable::item { min-height: 36px;"
                       " padding: 0 8px; border-radius: 4px; color: %1; }"
                       "QListWidget#toolkitReorderable::item:hover { background: %2; }"
                       "QListWidget#toolkitReorderable::item:selected {"
                       " background: %3; color: %1; }")
            .arg(css(ColorRole::Text), css(ColorRole::SubtleHover), css(ColorRole::SubtlePressed)));
}

void ReorderableList::setRowFactory(RowFactory factory)
{
    _rowFactory = std::move(factory);
    // Widget rows differ in height from text rows.
    setUniformItemSizes(!_rowFactory);
}

void ReorderableList::setEntries(const QList<ReorderableItem> &items)
{
    clear();
    // Themed icons are re-tinted at paint time, so the handles follow later theme changes.
    const QIcon handle = Icon::themed(IconKind::DragHandle, ColorRole::SecondaryText);
    for (const ReorderableItem &item : items) {
        auto *entry =
            _rowFactory ? new QListWidgetItem(this) : new QListWidgetItem(handle, item.text, this);
        entry->setData(Qt::UserRole, item.value);
        // Without ItemIsDropEnabled a row cannot take a drop onto itself, so a drag can only end
        // between rows.
        entry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
    }
    ensureRowWidgets();
}

QWidget *ReorderableList::rowWidget(int row) const
{
    QListWidgetItem *entry = item(row);
    return entry ? itemWidget(entry) : nullptr;
}

void ReorderableList::ensureRowWidgets()
{
    if (!_rowFactory) {
        return;
    }
    for (int i = 0; i < count(); ++i) {
        QListWidgetItem *entry = item(i);
        // Rows that still have their widget are left alone. Only rows without one, such as new
        // rows or rows that lost theirs in a move, get a new widget.
        if (itemWidget(entry)) {
            continue;
        }
        QWidget *row = _rowFactory(entry->data(Qt::UserRole));
        // A factory that returns null leaves that row empty, with no widget.
        if (!row) {
            continue;
        }
        // The item takes the widget's size hint, so each widget row gets its own height.
        entry->setSizeHint(row->sizeHint());
        setItemWidget(entry, row);
    }
}

QList<QVariant> ReorderableList::values() const
{
    QList<QVariant> out;
    for (int i = 0; i < count(); ++i) {
        out.append(item(i)->data(Qt::UserRole));
    }
    return out;
}

void ReorderableList::moveEntry(int from, int to)
{
    // Targets out of range and moves onto the same row are ignored, and no orderChanged is sent
    // for them.
    if (from < 0 || to < 0 || from >= count() || to >= count() || from == to) {
        return;
    }
    QListWidgetItem *moved = takeItem(from);
    insertItem(to, moved);
    ensureRowWidgets();
    // Keeping the moved row current lets repeated Alt+Up presses carry it further.
    setCurrentItem(moved);
    Q_EMIT orderChanged();
}

void ReorderableList::dropEvent(QDropEvent *event)
{
    // Only drops that really changed the order are reported.
    const QList<QVariant> before = values();
    QListWidget::dropEvent(event);
    ensureRowWidgets();
    if (values() != before) {
        Q_EMIT orderChanged();
    }
}

void ReorderableList::keyPressEvent(QKeyEvent *event)
{
    const bool up = event->key() == Qt::Key_Up;
    if ((event->modifiers() & Qt::AltModifier) && (up || event->key() == Qt::Key_Down)) {
        const int row = currentRow();
        if (row >= 0) {
            // For example, Alt+Up on row 3 moves that row to row 2. On row 0 the target would be
            // -1, so moveEntry ignores it.
            moveEntry(row, up ? row - 1 : row + 1);
        }
        // The key is accepted even when no move happens, so Alt+arrow never reaches the list's
        // normal cursor movement.
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

} // namespace toolkit
