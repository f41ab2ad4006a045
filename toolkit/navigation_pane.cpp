/*
 * Builds the pane out of PaneButton rows. setItems makes one row per item in the top column.
 * setFooterHeader wraps the caller's widget in a row that toggles expansion, and setFooterEntries
 * puts the entry rows in a box under that header. rebuildFooter shows the box only while the
 * footer is expanded and has a header, and it sets the header's chevron. syncSelection marks the
 * row that matches the single selection index, where the item count stands for the header. Clicks
 * only emit signals with the row's index, so selection changes only through setSelectedIndex.
 */
#include "toolkit/navigation_pane.h"

#include "toolkit/elided_text.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <optional>

namespace toolkit {

namespace {

// One row of the pane: hover and selected fills, the selection mark at the left edge, an icon
// and the elided text, or a caller's widget with an expand chevron.
class PaneButton : public QAbstractButton
{
public:
    PaneButton(std::optional<IconKind> icon, const QString &text, QWidget *parent)
        : QAbstractButton(parent)
        , _icon(icon)
    {
        setText(text);
        // Without WA_Hover no repaint follows the mouse entering or leaving, so underMouse() in
        // paintEvent would not show the hover fill.
        setAttribute(Qt::WA_Hover);
        setFixedHeight(36);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCheckable(false);
        connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    }

    void setColor(const QColor &color) { _color = color; update(); }
    void setSelected(bool selected) { _selected = selected; update(); }
    void setChevron(std::optional<IconKind> chevron) { _chevron = chevron; update(); }
    void setContent(QWidget *content)
    {
        // The right margin of 32 keeps the caller's widget clear of the chevron, which paintEvent
        // draws from width() - 28 to width() - 16.
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 0, 32, 0);
        content->setParent(this);
        // Lets clicks on the caller's widget fall through to this button, so the whole header row
        // toggles the expander.
        content->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(content);
        // Rows with content are at least 40 high, 4 more than a plain row. For example, a content
        // hint of 44 gives a height of 52.
        setFixedHeight(qMax(40, content->sizeHint().height() + 8));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Theme &theme = Theme::instance();
        // The fill is inset 4 pixels at the sides and 2 at the top and bottom, which leaves gaps
        // between rows that sit 2 apart.
        const QRectF box = QRectF(rect()).adjusted(4, 2, -4, -2);
        QColor fill = Qt::transparent;
        // A press overrides both selection and hover, and a selected row keeps the hover fill even
        // while the mouse is elsewhere.
        if (isDown()) {
            fill = theme.color(ColorRole::SubtlePressed);
        } else if (_selected || underMouse()) {
            fill = theme.color(ColorRole::SubtleHover);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(box, 4, 4);
        if (_selected) {
            p.setBrush(theme.color(ColorRole::Accent));
            // The selection mark is 3 wide and 16 high, centred on the row at the fill's left
            // edge.
            p.drawRoundedRect(QRectF(box.left(), box.center().y() - 8, 3, 16), 1.5, 1.5);
        }
        const QColor fg = _color.isValid() ? _color : theme.color(ColorRole::Text);
        int x = 16;
        if (_icon) {
            Icon::paint(&p, QRectF(x, (height() - 16) / 2.0, 16, 16), *_icon, fg);
            // With an icon the text starts at 44 (16 + 16 + 12), and without one it starts at 16.
            x += 16 + 12;
        }
        if (!text().isEmpty()) {
            p.setPen(fg);
            // The text keeps 36 pixels free at the right for the chevron, or 8 without one. For
            // example, a 200-wide row with an icon and no chevron gives the text 148 pixels.
            const QRect textRect(x, 0, width() - x - (_chevron ? 36 : 8), height());
            p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                       elidedText(this, fontMetrics(), text(), textRect.width()));
        }
        if (_chevron) {
            Icon::paint(&p, QRectF(width() - 28, (height() - 12) / 2.0, 12, 12), *_chevron,
                        theme.color(ColorRole::SecondaryText));
        }
    }

private:
    std::optional<IconKind> _icon;
    std::optional<IconKind> _chevron;
    QColor _color;
    bool _selected = false;
};

} // namespace

NavigationPane::NavigationPane(QWidget *parent)
    : QWidget(parent)
    , _itemsLayout(new QVBoxLayout())
    , _footerLayout(new QVBoxLayout())
{
    setFixedWidth(200);
    // The stretch between the two layouts pins the footer to the bottom of the pane, however few
    // items sit above it.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 8);
    column->setSpacing(0);
    _itemsLayout->setSpacing(2);
    _footerLayout->setSpacing(2);
    column->addLayout(_itemsLayout);
    column->addStretch(1);
    column->addLayout(_footerLayout);
}

void NavigationPane::setItems(const QList<NavigationItem> &items)
{
    // Deleting the old buttons also removes them from _itemsLayout, so a repeated call replaces
    // the rows instead of appending to them.
    qDeleteAll(_items);
    _items.clear();
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new PaneButton(items[i].icon, items[i].text, this);
        button->setToolTip(items[i].text);
        _itemsLayout->addWidget(button);
        // Each lambda captures its own index i, so a click reports the position the row had when
        // setItems built it.
        connect(button, &QAbstractButton::clicked, this, [this, i] { Q_EMIT itemClicked(i); });
        _items.append(button);
    }
    syncSelection();
}

void NavigationPane::setFooterHeader(QWidget *header)
{
    // The old header row is deleted along with the caller's widget inside it. A null argument
    // leaves the footer without a header, and rebuildFooter then keeps the entries hidden.
    delete _header;
    _header = nullptr;
    if (header) {
        auto *button = new PaneButton(std::nullopt, QString(), this);
        button->setContent(header);
        connect(button, &QAbstractButton::clicked, this,
                [this] { setFooterExpanded(!_expanded); });
        _header = button;
        // Index 0 puts the header above the entries box in the footer, even when the entries were
        // set first.
        _footerLayout->insertWidget(0, button);
    }
    rebuildFooter();
}

void NavigationPane::setFooterEntries(const QList<FooterEntry> &entries)
{
    delete _entriesBox;
    // A fresh box is made on every call, and the old one goes with all its entry buttons, so
    // _entries holds only the new rows.
    _entriesBox = new QWidget(this);
    _entries.clear();
    auto *column = new QVBoxLayout(_entriesBox);
    // A small indent: in a 200-pixel pane the entries' texts keep room for the longer wordings
    // of other languages ("Naplata i korištenje").
    column->setContentsMargins(4, 0, 0, 0);
    column->setSpacing(2);
    for (int i = 0; i < entries.size(); ++i) {
        auto *button = new PaneButton(entries[i].icon, entries[i].text, _entriesBox);
        button->setColor(entries[i].color);
        column->addWidget(button);
        connect(button, &QAbstractButton::clicked, this,
                [this, i] { Q_EMIT footerEntryClicked(i); });
        _entries.append(button);
    }
    _footerLayout->addWidget(_entriesBox);
    rebuildFooter();
}

void NavigationPane::setFooterExpanded(bool expanded)
{
    // Returning early keeps footerExpandedChanged from firing when nothing changed.
    if (expanded == _expanded) {
        return;
    }
    _expanded = expanded;
    rebuildFooter();
    Q_EMIT footerExpandedChanged(expanded);
}

void NavigationPane::rebuildFooter()
{
    if (_entriesBox) {
        // Entries show only while the footer is expanded and a header exists to collapse them
        // again.
        _entriesBox->setVisible(_expanded && _header);
    }
    if (auto *h = static_cast<PaneButton *>(_header)) {
        h->setChevron(_expanded ? IconKind::ChevronUp : IconKind::ChevronDown);
    }
    syncSelection();
}

void NavigationPane::setSelectedIndex(int index)
{
    // Accepts 0 up to the item count, where the count itself selects the footer header. Anything
    // else becomes -1.
    _selected = index >= 0 && index <= _items.size() ? index : -1;
    syncSelection();
}

void NavigationPane::syncSelection()
{
    for (int i = 0; i < _items.size(); ++i) {
        static_cast<PaneButton *>(_items[i])->setSelected(i == _selected);
    }
    if (_header) {
        // The header counts as selected when the index equals the item count. For example, with 4
        // items, index 4 marks the header.
        static_cast<PaneButton *>(_header)->setSelected(_selected == _items.size());
    }
}

QAbstractButton *NavigationPane::itemButton(int index) const
{
    // QList::value gives a null pointer for an index out of range, instead of failing.
    return _items.value(index);
}

QAbstractButton *NavigationPane::footerHeaderButton() const
{
    return _header;
}

QAbstractButton *NavigationPane::footerEntryButton(int index) const
{
    return _entries.value(index);
}

} // namespace toolkit
