/*
 * A card grid that derives its column count, card aspect ratio and spacing from the window's width
 * (and, outside the picker, from its own width) and pushes them into a ResponsiveGridLayout. The
 * layout is reapplied on the grid's own resize, on show, and on every resize of the window it
 * watches through an event filter. clear deletes every card that addCard placed in the grid.
 */
#include "screens/templates/template_grid.h"

#include "screens/templates/template_display.h"
#include "toolkit/progress_ring.h"
#include "toolkit/responsive_grid_layout.h"

#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

TemplateGrid::TemplateGrid(Kind kind, QWidget *parent)
    : QWidget(parent)
    , _kind(kind)
    , _grid(new toolkit::ResponsiveGridLayout(this, 1, 24))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height for width lets a resizable scroll area give the grid the height its rows need at the
    // current width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QScrollArea *TemplateGrid::inScrollArea(QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    // The grid follows the viewport's width and never scrolls sideways, so the column count, not a
    // scroll bar, absorbs the width.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(this);
    scroll->viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    return scroll;
}

QWidget *TemplateGrid::loadingPage(QLabel *text, QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *column = new QVBoxLayout(page);
    column->addStretch(1);
    column->addWidget(new toolkit::ProgressRing(32, page), 0, Qt::AlignHCenter);
    // The label is reparented to the page and centred under the ring, with both placed between
    // stretches.
    text->setParent(page);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    column->addStretch(1);
    return page;
}

void TemplateGrid::addCard(QWidget *card)
{
    _grid->addWidget(card);
    // A widget added to a grid that is already on screen stays hidden until shown explicitly.
    card->show();
}

void TemplateGrid::clear()
{
    // Calling takeAt(0) until it returns null empties the layout; each card and its item are
    // deleted.
    while (QLayoutItem *item = _grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

QList<QWidget *> TemplateGrid::cards() const
{
    QList<QWidget *> list;
    for (int i = 0; i < _grid->count(); ++i) {
        if (QWidget *w = _grid->itemAt(i)->widget())
            list.append(w);
    }
    return list;
}

int TemplateGrid::columnCount() const
{
    return _grid->columnCount();
}

double TemplateGrid::aspectRatio() const
{
    return _grid->itemAspectRatio();
}

int TemplateGrid::columnsFor(int windowWidth, int gridWidth) const
{
    // Example: a window 1000 wide and a grid 450 wide give one column here but three in the
    // picker, which ignores its own width.
    if (_kind != Kind::Picker && gridWidth < TemplateDisplay::kOneColumnGridWidth)
        return 1;
    return TemplateDisplay::columnsFor(windowWidth);
}

void TemplateGrid::applyLayout()
{
    const int windowWidth = window()->width();
    const int columns = columnsFor(windowWidth, width());
    const double ratio = _kind == Kind::Dashboard ? TemplateDisplay::dashboardAspectRatio(windowWidth)
                                                  : TemplateDisplay::cardAspectRatio(windowWidth);
    const int spacing = _kind == Kind::Picker ? 24 : TemplateDisplay::spacingFor(windowWidth);
    // When nothing changed, updateGeometry is skipped, so repeated resizes do not request a new
    // layout each time.
    if (columns == _grid->columnCount() && ratio == _grid->itemAspectRatio() &&
        spacing == _grid->spacing())
        return;
    _grid->setColumnCount(columns);
    _grid->setItemAspectRatio(ratio);
    _grid->setSpacing(spacing);
    // updateGeometry makes the parent ask for the grid's height for width again with the new rows.
    updateGeometry();
}

void TemplateGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyLayout();
}

void TemplateGrid::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The window's width decides even when the grid's own width stays the same.
    if (window() != _watchedWindow) {
        // A grid moved to another window stops watching the old one.
        if (_watchedWindow)
            _watchedWindow->removeEventFilter(this);
        _watchedWindow = window();
        _watchedWindow->installEventFilter(this);
    }
    applyLayout();
}

bool TemplateGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _watchedWindow && event->type() == QEvent::Resize)
        applyLayout();
    // The event still goes on to the window; the filter only listens.
    return QWidget::eventFilter(watched, event);
}
