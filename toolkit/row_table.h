#pragma once

#include "toolkit/table_row.h"

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace toolkit {

// A Fluent table of rows inside a card: a header of column titles, then rows of cell widgets laid
// out by the columns' ratios and fixed widths, separated by dividers. Rows can be clickable:
// hovered rows highlight and a click reports the row's index. Scrolling is the caller's (put the
// table in a scroll area).
class RowTable : public QWidget
{
    Q_OBJECT
public:
    explicit RowTable(const QList<TableColumn> &columns = {}, QWidget *parent = nullptr);

    void setColumns(const QList<TableColumn> &columns);
    const QList<TableColumn> &columns() const { return _columns; }
    void setHeaderVisible(bool visible);

    // The table takes ownership of the cells; returns the row's index.
    int addRow(const QList<QWidget *> &cells);
    // A row of plain texts, elided when longer than their column.
    int addTextRow(const QStringList &texts);
    void clearRows();
    int rowCount() const { return static_cast<int>(_rows.size()); }
    TableRow *row(int index) const;

    void setRowsClickable(bool clickable);
    bool rowsClickable() const { return _clickable; }

    // A label for a cell in the table's text style, elided to its column (with the whole text
    // as its tooltip). The text is fixed at creation: for another text, make a new cell.
    static QLabel *textCell(const QString &text, bool secondary = false);

Q_SIGNALS:
    void rowClicked(int index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuildHeader();

    QList<TableColumn> _columns;
    QList<TableRow *> _rows;
    QVBoxLayout *_layout;
    QVBoxLayout *_rowLayout;
    TableRow *_header = nullptr;
    bool _headerVisible = true;
    bool _clickable = false;
};

} // namespace toolkit
