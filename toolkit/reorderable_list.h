#pragma once

#include <QListWidget>
#include <QVariant>

#include <functional>

namespace toolkit {

struct ReorderableItem
{
    QVariant value; // the caller's key of the entry, carried through every move
    QString text;
};

// A list whose entries the user reorders by dragging (each shows a drag handle) or with
// Alt+Up / Alt+Down on the current entry. orderChanged() reports every change of the order; the
// owner reads values() and saves the new order.
//
// Entries are text rows, or widget rows when a row factory is set: the factory builds each
// entry's widget from its value (the widget then shows its own drag handle), and the list owns
// it. A moved entry may get a new widget from the factory, so a row widget holds no state of its
// own that the owner does not also keep.
class ReorderableList : public QListWidget
{
    Q_OBJECT
public:
    explicit ReorderableList(QWidget *parent = nullptr);

    using RowFactory = std::function<QWidget *(const QVariant &value)>;

    // Set before setEntries(); an empty factory means text rows.
    void setRowFactory(RowFactory factory);
    void setEntries(const QList<ReorderableItem> &items);
    // The widget row at row, or null (text rows, or out of range).
    QWidget *rowWidget(int row) const;
    // The values in their current order.
    QList<QVariant> values() const;
    // Moves the entry at from to index to; out of range or no move is ignored (no signal).
    void moveEntry(int from, int to);

Q_SIGNALS:
    void orderChanged();

protected:
    void dropEvent(QDropEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void restyle();
    // Gives every entry without its widget row one from the factory.
    void ensureRowWidgets();

    RowFactory _rowFactory;
};

} // namespace toolkit
