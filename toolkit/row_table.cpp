/*
 * Builds a card-styled table: a header row of column titles, then data rows, stacked in a vertical
 * layout and painted with a rounded card background and divider lines. Each row is a TableRow
 * holding a copy of the table's column list, so setColumns must rebuild the header and push the
 * new list to every existing row. Row clicks go from TableRow::clicked through a lambda that finds
 * the row's current position and re-emits rowClicked. Text cells come from textCell, an eliding
 * label that keeps its full text and shows it as a tooltip only when it is cut.
 */
#include "toolkit/row_table.h"
#include "toolkit/elided_text.h"

#include "toolkit/theme.h"

#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace toolkit {

namespace {

// A label that elides its text to whatever width its column gives it.
class ElidedLabel : public QLabel
{
public:
    explicit ElidedLabel(const QString &text)
        : QLabel(text)
        , _full(text)
    {
        setToolTip({});
        // The expanding policy makes TableRow::placeCells stretch this label over its whole
        // column, and the zero minimum width lets a column shrink below the text's width.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        setMinimumWidth(0);
    }
    // Only the height is kept, so a text cell never forces its column to the width of the full
    // text.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        // Elides from the text stored at construction rather than the label's current text, so a
        // wider column brings back characters that an earlier narrower width had cut.
        const QString shown = elidedText(this, fontMetrics(), _full, event->size().width());
        QLabel::setText(shown);
        // The whole text stays reachable when it had to be cut.
        setToolTip(shown == _full ? QString() : _full);
        QLabel::resizeEvent(event);
    }

private:
    // Set only at construction, which is why a different text needs a new cell.
    QString _full;
};

} // namespace

RowTable::RowTable(const QList<TableColumn> &columns, QWidget *parent)
    : QWidget(parent)
    , _columns(columns)
    , _layout(new QVBoxLayout(this))
    , _rowLayout(new QVBoxLayout)
{
    // The one-pixel side margins keep the rows inside the card stroke that paintEvent draws.
    _layout->setContentsMargins(1, 4, 1, 4);
    _layout->setSpacing(0);
    _rowLayout->setContentsMargins(0, 0, 0, 0);
    _rowLayout->setSpacing(0);
    // The first header is added before the row layout, which puts it on top; later rebuilds swap
    // it in place with replaceWidget, so it stays first.
    rebuildHeader();
    _layout->addLayout(_rowLayout);
    // Extra height stays below the rows instead of spreading them apart.
    _layout->addStretch(1);
    // paintEvent reads theme colours on every paint, so a repaint is enough to follow a theme
    // change.
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void RowTable::setColumns(const QList<TableColumn> &columns)
{
    _columns = columns;
    // The header's titles are fixed label texts, so it is rebuilt; data rows keep their cells and
    // only re-place them, hiding cells beyond the new column count.
    rebuildHeader();
    for (TableRow *r : std::as_const(_rows)) {
        r->setColumns(columns);
    }
}

void RowTable::setHeaderVisible(bool visible)
{
    _headerVisible = visible;
    if (_header) {
        _header->setVisible(visible);
    }
    // A visible header gets a divider under it in paintEvent, so the card is repainted.
    update();
}

int RowTable::addRow(const QList<QWidget *> &cells)
{
    auto *r = new TableRow(_columns, cells, this);
    r->setClickable(_clickable);
    // The index is the row's position when added; after clearRows indices start again at 0.
    const int index = static_cast<int>(_rows.size());
    // The index is looked up at click time, so rows cleared and re-added never report stale ones.
    connect(r, &TableRow::clicked, this, [this, r] {
        // Returns -1 once clearRows has taken the row out of _rows while its deferred deletion is
        // pending, so no signal is emitted then.
        const auto at = _rows.indexOf(r);
        if (at >= 0) {
            Q_EMIT rowClicked(static_cast<int>(at));
        }
    });
    _rows.append(r);
    _rowLayout->addWidget(r);
    // The former last row now needs a divider, which only a repaint draws.
    update();
    return index;
}

int RowTable::addTextRow(const QStringList &texts)
{
    QList<QWidget *> cells;
    for (int i = 0; i < texts.size(); ++i) {
        QLabel *label = textCell(texts.at(i));
        // Texts beyond the column count still become cells but keep the default alignment;
        // TableRow hides them. With 3 texts and 2 columns the third label is created and hidden.
        if (i < _columns.size()) {
            label->setAlignment(_columns.at(i).alignment);
        }
        cells.append(label);
    }
    return addRow(cells);
}

void RowTable::clearRows()
{
    for (TableRow *r : std::as_const(_rows)) {
        _rowLayout->removeWidget(r);
        // deleteLater waits for the event loop, so the row is hidden now to leave the table at
        // once.
        r->hide();
        r->deleteLater();
    }
    _rows.clear();
    update();
}

TableRow *RowTable::row(int index) const
{
    return index >= 0 && index < _rows.size() ? _rows.at(index) : nullptr;
}

void RowTable::setRowsClickable(bool clickable)
{
    _clickable = clickable;
    for (TableRow *r : std::as_const(_rows)) {
        r->setClickable(clickable);
    }
}

QLabel *RowTable::textCell(const QString &text, bool secondary)
{
    auto *label = new ElidedLabel(text);
    if (secondary) {
        QPalette pal = label->palette();
        // The label has no parent yet, so the colour is set on its own palette.
        pal.setColor(QPalette::WindowText, Theme::instance().color(ColorRole::SecondaryText));
        label->setPalette(pal);
        // The palette was fixed at creation; follow later theme changes too.
        QObject::connect(&Theme::instance(), &Theme::changed, label, [label] {
            QPalette p = label->palette();
            p.setColor(QPalette::WindowText, Theme::instance().color(ColorRole::SecondaryText));
            label->setPalette(p);
        });
    }
    return label;
}

void RowTable::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme &theme = Theme::instance();
    p.setPen(QPen(theme.color(ColorRole::CardStroke), 1));
    p.setBrush(theme.color(ColorRole::Card));
    // The half-pixel inset places the 1-pixel stroke on whole pixels.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    // Antialiasing is turned off so dividers stay sharp single-pixel lines.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(theme.color(ColorRole::Divider), 1));
    QList<QWidget *> lined;
    if (_header && _headerVisible) {
        lined.append(_header);
    }
    for (TableRow *r : _rows) {
        // Every row but the last gets a divider; with a visible header and 3 rows, 3 lines are
        // drawn.
        if (r != _rows.constLast()) {
            lined.append(r);
        }
    }
    for (QWidget *w : lined) {
        // bottom() is the widget's last pixel row, so the line lies on the row's own bottom edge;
        // its ends are inset by the rows' padding to line up with the cells.
        const int y = w->geometry().bottom();
        p.drawLine(TableRow::HorizontalPadding, y, width() - TableRow::HorizontalPadding, y);
    }
}

void RowTable::rebuildHeader()
{
    QList<QWidget *> titles;
    for (const TableColumn &c : std::as_const(_columns)) {
        QLabel *label = textCell(c.title, true);
        QFont f = label->font();
        f.setWeight(QFont::DemiBold);
        f.setPixelSize(12);
        label->setFont(f);
        label->setAlignment(c.alignment);
        titles.append(label);
    }
    auto *header = new TableRow(_columns, titles, this);
    // The header is shorter than the 44-pixel default of data rows.
    header->setMinimumRowHeight(36);
    header->setVisible(_headerVisible);
    if (_header) {
        _layout->replaceWidget(_header, header);
        // The old header is deleted at once, after replaceWidget has taken it out of the layout.
        delete _header;
    } else {
        _layout->addWidget(header);
    }
    _header = header;
}

} // namespace toolkit
