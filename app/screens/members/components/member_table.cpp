/*
 * Shows member maps either as a header plus one HoverableRow per member or as the empty text,
 * switching between the two pages of a QStackedWidget. Both setMembers() and a language change go
 * through _rebuild(), which reuses rows whose member map is unchanged and creates the rest. A
 * language change also makes the header anew. _rowMembers holds the map each row was built from.
 * Rows sit in _tableLayout at index i + 1, because the header takes index 0.
 */
#include "screens/members/components/member_table.h"

#include "l10n/app_localizations.h"
#include "l10n/tr.h"
#include "screens/members/components/hoverable_row.h"
#include "toolkit/icon.h"
#include "toolkit/info_bar.h"
#include "toolkit/router.h"
#include "toolkit/row_table.h"
#include "toolkit/table_row.h"
#include "toolkit/theme.h"
#include "utils/date_formatter.h"
#include "utils/safe_ui_helpers.h"
#include "widgets/app_style.h"

#include <QDebug>
#include <QEvent>
#include <QHash>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <chrono>

namespace {

using AppStyle::kBarDuration;

QList<toolkit::TableColumn> memberColumns(const QStringList &titles)
{
    // Header and rows use the same column spec so their cells line up. Rows pass an empty list,
    // and QStringList::value gives an empty title for any missing index.
    return {{titles.value(0), 3}, {titles.value(1), 2}, {titles.value(2), 1}, {QString(), 1, 60}};
}

QString textOrDash(const QVariant &value)
{
    // An invalid or null value shows "-". An empty string is shown as it is.
    return value.isValid() && !value.isNull() ? value.toString() : QStringLiteral("-");
}

QLabel *chevronCell()
{
    auto *icon = new QLabel;
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(
        toolkit::Icon::pixmap(toolkit::IconKind::ChevronRight, 16,
                              toolkit::Theme::instance().color(toolkit::ColorRole::SecondaryText),
                              icon->devicePixelRatioF()));
    return icon;
}

} // namespace

MemberTable::MemberTable(QWidget *parent)
    : QWidget(parent)
    , _stack(new QStackedWidget(this))
    , _emptyLabel(new QLabel(_stack))
    , _tablePage(new QWidget(_stack))
    , _tableLayout(new QVBoxLayout(_tablePage))
{
    setObjectName(QStringLiteral("memberTable"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_stack);
    _emptyLabel->setObjectName(QStringLiteral("noMembersFound"));
    _emptyLabel->setAlignment(Qt::AlignCenter);
    _emptyLabel->setFixedHeight(kEmptyHeight);
    _stack->addWidget(_emptyLabel);
    _tableLayout->setContentsMargins(0, 0, 0, 0);
    _tableLayout->setSpacing(0);
    // The stack is as tall as its tallest page (the empty text's box): a short table keeps its
    // rows at the top instead of spreading them over that height.
    _tableLayout->setAlignment(Qt::AlignTop);
    _stack->addWidget(_tablePage);
    _retranslate();
}

void MemberTable::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        _retranslate();
    QWidget::changeEvent(event);
}

void MemberTable::_retranslate()
{
    _emptyLabel->setText(Tr::tr("No members found"));
    // The first time, this deletes nullptr and does nothing. After that, deleting the widget also
    // takes the old header out of the layout.
    delete _header;
    _headerLabels.clear();
    const QStringList titles{Tr::tr("Name"), Tr::tr("Phone"), Tr::tr("Created")};
    QList<QWidget *> cells;
    for (const QString &title : titles) {
        QLabel *label = toolkit::RowTable::textCell(title, true);
        QFont font = label->font();
        font.setWeight(QFont::DemiBold);
        label->setFont(font);
        _headerLabels.append(label);
        cells.append(label);
    }
    _header = new toolkit::TableRow(memberColumns(titles), cells, _tablePage);
    _header->setObjectName(QStringLiteral("memberTableHeader"));
    _header->setMinimumRowHeight(40);
    // Index 0 keeps the header above every row.
    _tableLayout->insertWidget(0, _header);
    // The dates follow the language too: every row anew.
    _rebuild(false);
}

bool MemberTable::showsEmptyText() const
{
    return _stack->currentWidget() == _emptyLabel;
}

void MemberTable::setMembers(const QList<QVariantMap> &members)
{
    // An identical list is skipped only when its rows exist or when it is empty. An identical
    // non-empty list that has no rows is still built.
    if (members == _members && (!_rows.isEmpty() || members.isEmpty()))
        return;
    _members = members;
    _rebuild(true);
}

HoverableRow *MemberTable::_makeRow(const QVariantMap &member)
{
    const QList<QWidget *> cells{
        toolkit::RowTable::textCell(textOrDash(member.value(QStringLiteral("name")))),
        toolkit::RowTable::textCell(textOrDash(member.value(QStringLiteral("phone")))),
        toolkit::RowTable::textCell(
            DateFormatter::formatDateOnly(member.value(QStringLiteral("created")), this)),
        chevronCell()};
    auto *content = new toolkit::TableRow(memberColumns({}), cells);
    content->setMinimumRowHeight(kRowHeight);
    auto *row = new HoverableRow(
        content, [this, member] { _showMemberDetails(member); }, _tablePage);
    row->setFixedHeight(kRowHeight);
    return row;
}

void MemberTable::_rebuild(bool keepRows)
{
    // A row whose member map is unchanged is kept (a further page appends to the rows shown, a
    // new member on top moves them down): only new and changed members get new rows.
    QHash<QString, QList<qsizetype>> oldById;
    // Without keepRows the map stays empty, so no row matches and every row is made anew. This is
    // how a language change reformats the dates.
    if (keepRows) {
        // Several old rows may share one id, so each id maps to a list of indices.
        for (qsizetype i = 0; i < _rows.size(); ++i)
            oldById[_rowMembers.at(i).value(QStringLiteral("id")).toString()].append(i);
    }
    QList<HoverableRow *> old = _rows;
    QList<HoverableRow *> rows;
    rows.reserve(_members.size());
    for (const QVariantMap &member : std::as_const(_members)) {
        HoverableRow *kept = nullptr;
        auto candidates = oldById.find(member.value(QStringLiteral("id")).toString());
        if (candidates != oldById.end()) {
            for (qsizetype &i : *candidates) {
                // A reused old row is marked with index -1 and a null entry in old, so two equal
                // members each take a separate row. Example: old rows [A, B] and new members [C,
                // A, B'], where B' has changed, keep A, make C and B', and delete B.
                if (i >= 0 && _rowMembers.at(i) == member) {
                    kept = old.at(i);
                    old[i] = nullptr;
                    i = -1;
                    break;
                }
            }
        }
        rows.append(kept ? kept : _makeRow(member));
    }
    for (HoverableRow *row : std::as_const(old)) {
        if (!row)
            continue;
        // Rows that go are taken out of the layout first, so the index checks below count only the
        // rows that stay.
        _tableLayout->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    // In list order below the header (layout item 0).
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const int at = int(i) + 1;
        // A row already at its place is left alone. Moving another row shifts the rest, and
        // checking each index in turn settles them in order.
        if (_tableLayout->indexOf(rows.at(i)) == at)
            continue;
        _tableLayout->removeWidget(rows.at(i));
        _tableLayout->insertWidget(at, rows.at(i));
    }
    _rows = rows;
    _rowMembers = _members;
    // The static_cast gives both operands of ?: the same type.
    _stack->setCurrentWidget(_members.isEmpty() ? static_cast<QWidget *>(_emptyLabel) : _tablePage);
}

void MemberTable::_showMemberDetails(const QVariantMap &member)
{
    const QVariant id = member.value(QStringLiteral("id"));
    // An empty string counts as a missing id, just like an invalid or null value.
    if (!id.isValid() || id.isNull() || id.toString().isEmpty()) {
        qDebug().noquote() << "Error: Member ID is null, cannot navigate to details.";
        SafeUIHelpers::safeDisplayInfoBar(this, Tr::tr("Error: Member ID is missing"),
                                          toolkit::InfoSeverity::Error, Tr::tr("Error"),
                                          kBarDuration);
        return;
    }
    // Without a router above this widget, the click does nothing.
    if (toolkit::Router *router = toolkit::Router::of(this))
        router->go(QStringLiteral("/members/") + id.toString());
}
