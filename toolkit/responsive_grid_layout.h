#pragma once

#include <QLayout>

namespace toolkit {

// A layout of cards in as many equal columns as fit: each column at least the minimum item
// width (one column when even that does not fit), items filling the width, row by row in the
// order added, each row as high as its tallest item. Heights follow the width
// (heightForWidth), so the grid works inside a scroll area.
class ResponsiveGridLayout : public QLayout
{
    Q_OBJECT
public:
    explicit ResponsiveGridLayout(QWidget *parent = nullptr, int minimumItemWidth = 280,
                                  int spacing = 16);
    ~ResponsiveGridLayout() override;

    void setMinimumItemWidth(int width);
    int minimumItemWidth() const { return _minWidth; }
    // A fixed number of columns instead of as many as fit (0, the default, goes back to fitting).
    void setColumnCount(int columns);
    int columnCount() const { return _columns; }
    // Items of width : height = ratio instead of their own heights (0, the default: their own).
    void setItemAspectRatio(double ratio);
    double itemAspectRatio() const { return _aspectRatio; }
    // The number of columns for a given width of the layout's contents.
    int columnCountFor(int width) const;

    void addItem(QLayoutItem *item) override;
    int count() const override { return static_cast<int>(_items.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    // Places the items in rect when apply is set; returns the height used either way.
    int arrange(const QRect &rect, bool apply) const;
    int gap() const;

    QList<QLayoutItem *> _items;
    int _minWidth;
    int _columns = 0;
    double _aspectRatio = 0;
};

} // namespace toolkit
