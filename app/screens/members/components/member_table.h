#pragma once

#include <QList>
#include <QVariantMap>
#include <QWidget>

class HoverableRow;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace toolkit {
class TableRow;
}

// The members list's table of member maps, in list order: a header ("Name", "Phone",
// "Created" and an untitled 60-wide column; the first three share the width 3 : 2 : 1), then
// one 60-high HoverableRow per member with its "name" and "phone" ("-" when absent or null),
// its "created" as a date and a chevron. No members: "No members found", centred in a
// 200-high area. A click on a row shows the member's details ("/members/<id>").
class MemberTable : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 60;
    static constexpr int kEmptyHeight = 200;

    explicit MemberTable(QWidget *parent = nullptr);

    // Shows `members`: rows of unchanged member maps are kept, the others made anew.
    void setMembers(const QList<QVariantMap> &members);
    const QList<QVariantMap> &members() const { return _members; }
    QList<HoverableRow *> rows() const { return _rows; }
    bool showsEmptyText() const;
    QLabel *emptyLabel() const { return _emptyLabel; }

protected:
    void changeEvent(QEvent *event) override;

private:
    // Goes to "/members/" + the member's "id" (replacing the location); without an id, logs
    // "Error: Member ID is null, cannot navigate to details." and shows an error bar.
    void _showMemberDetails(const QVariantMap &member);
    // The rows of _members; `keepRows` keeps the rows of unchanged member maps.
    void _rebuild(bool keepRows);
    HoverableRow *_makeRow(const QVariantMap &member);
    void _retranslate();

    QList<QVariantMap> _members;
    QStackedWidget *_stack;
    QLabel *_emptyLabel;
    QWidget *_tablePage;
    QVBoxLayout *_tableLayout;
    toolkit::TableRow *_header = nullptr;
    QList<QLabel *> _headerLabels;
    QList<HoverableRow *> _rows;
    QList<QVariantMap> _rowMembers; // the member map of each of _rows
};
