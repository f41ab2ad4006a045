#pragma once

#include "toolkit/icon.h"

#include <QWidget>

class QVBoxLayout;
class QAbstractButton;

namespace toolkit {

struct NavigationItem {
    IconKind icon;
    QString text;
};

struct FooterEntry {
    IconKind icon;
    QString text;
    // Text and icon colour (e.g. red for a sign-out entry); invalid follows the theme.
    QColor color;
};

// A Fluent navigation pane, open, 200 wide: items with icons at the top, and at the bottom one
// expander whose header is a caller's widget (e.g. an avatar and a name) and whose entries show
// while it is expanded. The selection is one index: 0..items-1 for an item, items() for the
// footer, -1 for none. Clicks only report; the owner navigates and sets the selection.
class NavigationPane : public QWidget
{
    Q_OBJECT
public:
    explicit NavigationPane(QWidget *parent = nullptr);

    void setItems(const QList<NavigationItem> &items);
    int itemCount() const { return static_cast<int>(_items.size()); }

    // The pane takes ownership; null removes the footer.
    void setFooterHeader(QWidget *header);
    void setFooterEntries(const QList<FooterEntry> &entries);
    void setFooterExpanded(bool expanded);
    bool isFooterExpanded() const { return _expanded; }

    // Out of range (other than itemCount() for the footer) means none.
    void setSelectedIndex(int index);
    int selectedIndex() const { return _selected; }

    // The buttons, for tests and accessibility.
    QAbstractButton *itemButton(int index) const;
    QAbstractButton *footerHeaderButton() const;
    QAbstractButton *footerEntryButton(int index) const;

Q_SIGNALS:
    void itemClicked(int index);
    void footerEntryClicked(int index);
    void footerExpandedChanged(bool expanded);

private:
    void rebuildFooter();
    void syncSelection();

    QVBoxLayout *_itemsLayout;
    QVBoxLayout *_footerLayout;
    QList<QAbstractButton *> _items;
    QAbstractButton *_header = nullptr;
    QWidget *_entriesBox = nullptr;
    QList<QAbstractButton *> _entries;
    int _selected = -1;
    bool _expanded = false;
};

} // namespace toolkit
