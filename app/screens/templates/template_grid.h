#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QScrollArea;

namespace toolkit {
class ResponsiveGridLayout;
}

// The card grid of the template screens: columns, card aspect ratio and spacing follow the
// width of the whole window (TemplateDisplay), re-applied on every resize. The templates screen
// and the dashboard also fall back to one column while the grid itself is narrower than 500;
// the picker always follows the window and keeps a spacing of 24. Cards are owned by the grid.
class TemplateGrid : public QWidget
{
    Q_OBJECT
public:
    enum class Kind { Templates, Picker, Dashboard };

    explicit TemplateGrid(Kind kind, QWidget *parent = nullptr);

    // A frameless, vertically scrolling area holding the grid (which it owns), on parent.
    QScrollArea *inScrollArea(QWidget *parent);
    // A page with a centred progress ring above `text` (which it takes), on parent.
    static QWidget *loadingPage(QLabel *text, QWidget *parent);

    void addCard(QWidget *card);
    // Deletes every card.
    void clear();
    QList<QWidget *> cards() const;

    toolkit::ResponsiveGridLayout *gridLayout() const { return _grid; }
    int columnCount() const;
    double aspectRatio() const;

    // The columns for a window and a grid width, by this grid's kind.
    int columnsFor(int windowWidth, int gridWidth) const;
    // Applies the rule for the present window and grid widths.
    void applyLayout();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Kind _kind;
    toolkit::ResponsiveGridLayout *_grid;
    QPointer<QWidget> _watchedWindow;
};
