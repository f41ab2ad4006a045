#pragma once

#include <QList>
#include <QWidget>

namespace toolkit {

// One column of a RowTable. A column with a fixed width keeps it; the width left over is shared
// by the other columns in proportion to their ratios (a ratio below 1 counts as 1).
struct TableColumn {
    QString title;
    int ratio = 1;
    int fixedWidth = 0;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

// A row of a RowTable (also its header): cell widgets placed in the column geometry, with a hover
// highlight and a click signal when clickable. Clicks that a cell's own control takes (a button)
// do not reach the row.
class TableRow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int HorizontalPadding = 12;
    static constexpr int ColumnSpacing = 12;

    TableRow(const QList<TableColumn> &columns, const QList<QWidget *> &cells,
             QWidget *parent = nullptr);

    // The column rectangles for a row of the given size; columns and their widths never overlap
    // and never go negative, however narrow the row.
    static QList<QRect> columnRects(const QList<TableColumn> &columns, const QSize &size);

    void setColumns(const QList<TableColumn> &columns);
    void setClickable(bool clickable);
    bool isClickable() const { return _clickable; }
    bool isHovered() const { return _hovered; }
    void setMinimumRowHeight(int height);
    // Cells beyond the column count are hidden; missing cells leave their column empty.
    QWidget *cell(int column) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void placeCells();

    QList<TableColumn> _columns;
    QList<QWidget *> _cells;
    int _minHeight = 44;
    bool _clickable = false;
    bool _hovered = false;
    bool _pressed = false;
};

} // namespace toolkit
