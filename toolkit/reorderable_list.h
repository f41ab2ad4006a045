#pragma once

#include <QListWidget>
#include <QVariant>

namespace toolkit {

struct ReorderableItem {
    QVariant value; // the caller's key of the entry, carried through every move
    QString text;
};

// A list whose entries the user reorders by dragging (each shows a drag handle) or with
// Alt+Up / Alt+Down on the current entry. orderChanged() reports every change of the order; the
// owner reads values() and saves the new order.
class ReorderableList : public QListWidget
{
    Q_OBJECT
public:
    explicit ReorderableList(QWidget *parent = nullptr);

    void setEntries(const QList<ReorderableItem> &items);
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
};

} // namespace toolkit
