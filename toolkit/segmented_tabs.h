#pragma once

#include <QWidget>

namespace toolkit {

// Fluent segmented tabs: a row of equal segments in one rounded frame, the current one filled
// and marked with an accent bar. One segment is current whenever there are any; clicks and the
// arrow keys change it and report currentChanged().
class SegmentedTabs : public QWidget
{
    Q_OBJECT
public:
    explicit SegmentedTabs(const QStringList &items = {}, QWidget *parent = nullptr);

    // Keeps the current index when still in range, else the first segment (-1 when empty).
    void setItems(const QStringList &items);
    QStringList items() const { return _items; }
    int count() const { return static_cast<int>(_items.size()); }

    int currentIndex() const { return _current; }
    // Out of range is ignored; reports only a change.
    void setCurrentIndex(int index);
    QRect segmentRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void currentChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    int segmentAt(const QPoint &pos) const;
    int segmentWidth() const;

    QStringList _items;
    int _current = -1;
    int _hovered = -1;
    int _pressed = -1;
};

} // namespace toolkit
