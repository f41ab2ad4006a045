/*
 * Builds the member details page: a header with back, edit and delete, over a stack that switches
 * between a loading ring and a scrolled column of two cards, member information and passes.
 * _render chooses the view from _memberData and _isLoading, then hands off to _renderInformation
 * and _renderPasses. Those two rebuild every row from _memberData, _templateFields and _passes,
 * which the loading coroutines fill. Theme, language and template changes all re-render, because
 * texts, colours and icons are fixed when widgets are built. The create and freeze dialogs come
 * from a process-wide slot that can be replaced.
 */
#include "screens/members/member_details_screen.h"

#include "l10n/app_localizations.h"
#include "l10n/tr.h"
#include "providers/app_providers.h"
#include "providers/templates_provider.h"
#include "providers/user_data_provider.h"
#include "screens/members/dialogs/create_pass_dialog.h"
#include "screens/members/dialogs/freeze_pass_dialog.h"
#include "services/pass_freezing.h"
#include "toolkit/button.h"
#include "toolkit/card.h"
#include "toolkit/coro.h"
#include "toolkit/empty_state.h"
#include "toolkit/page_header.h"
#include "toolkit/progress_ring.h"
#include "toolkit/router.h"
#include "toolkit/row_table.h"
#include "toolkit/status_dot.h"
#include "utils/date_formatter.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::IconKind;

namespace {

const QString kMembersRoute = QStringLiteral("/members");

// The real dialogs until a test puts its own.
MemberDetailsScreen::PassDialogs &dialogsSlot()
{
    // A function-local static built on first use and shared by every screen. The first factory
    // makes a CreatePassDialog from a member map, the second a FreezePassDialog from a pass.
    static MemberDetailsScreen::PassDialogs dialogs{
        [](const QVariantMap &member, std::function<void()> onDone) -> toolkit::ContentDialog * {
            return new CreatePassDialog(member, std::move(onDone));
        },
        [](const QVariantMap &pass, std::function<void()> onDone) -> toolkit::ContentDialog * {
            return new FreezePassDialog(pass, std::move(onDone));
        }};
    return dialogs;
}

// Reads the theme's current colour. Widgets keep the value they were built with, which is why a
// theme change triggers _render.
QColor colorOf(ColorRole role)
{
    return toolkit::Theme::instance().color(role);
}

// Colours a label's text through its palette's WindowText role.
void setTextColor(QLabel *label, ColorRole role)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colorOf(role));
    label->setPalette(palette);
}

// Renders the icon once, at the label's device pixel ratio, and fixes the label to size×size
// pixels. For example, size 20 gives a 20×20 label.
QLabel *iconLabel(IconKind kind, int size, ColorRole role)
{
    auto *label = new QLabel;
    label->setPixmap(toolkit::Icon::pixmap(kind, size, colorOf(role), label->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

// Only the font is set here: 18 px, demibold. _render sets the text, so a language change updates
// it.
QLabel *cardTitle()
{
    auto *title = new QLabel;
    QFont font = title->font();
    font.setPixelSize(18);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    return title;
}

// Centres child vertically between two stretches. parent may be null when the page is added to a
// stack afterwards.
QWidget *centred(QWidget *child, QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *layout = new QVBoxLayout(page);
    layout->addStretch();
    layout->addWidget(child, 0, Qt::AlignHCenter);
    layout->addStretch();
    return page;
}

} // namespace

// Replaces the factories for every screen; dialogs opened later use the new ones, and open dialogs
// are unaffected.
void MemberDetailsScreen::setPassDialogs(PassDialogs dialogs)
{
    dialogsSlot() = std::move(dialogs);
}

const MemberDetailsScreen::PassDialogs &MemberDetailsScreen::passDialogs()
{
    return dialogsSlot();
}

// _loadingPage and _contentPage take _body as parent, and _informationLayout is installed on
// _informationList. Initialisers run in declaration order, so those members must be declared after
// the ones they use.
MemberDetailsScreen::MemberDetailsScreen(QString memberId, PassApiAccount *account, QWidget *parent)
    : QWidget(parent)
    , _memberId(std::move(memberId))
    , _account(account)
    , _header(new toolkit::PageHeader(QString(), this))
    , _editButton(new toolkit::Button(toolkit::ButtonStyle::Standard, QString()))
    , _deleteButton(new toolkit::Button(toolkit::ButtonStyle::Destructive, QString()))
    , _body(new QStackedWidget(this))
    , _loadingPage(centred(new toolkit::ProgressRing(48), _body))
    , _contentPage(new QScrollArea(_body))
    , _informationCard(new toolkit::Card)
    , _informationTitle(cardTitle())
    , _informationStack(new QStackedWidget)
    , _informationRing(centred(new toolkit::ProgressRing(32), nullptr))
    , _informationList(new QWidget)
    , _informationLayout(new QVBoxLayout(_informationList))
    , _passesTitle(cardTitle())
    , _createPassButton(new toolkit::Button(toolkit::ButtonStyle::Accent, QString()))
    , _passesStack(new QStackedWidget)
    , _passesRing(centred(new toolkit::ProgressRing(32), nullptr))
    , _noPasses(new toolkit::EmptyState(IconKind::Wallet))
    , _passTable(new toolkit::RowTable)
{
    setObjectName(QStringLiteral("MemberDetailsScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(16);
    _header->setBackButtonVisible(true);
    _header->setTitleElided(true);
    _editButton->setObjectName(QStringLiteral("editMemberButton"));
    _editButton->setIconKind(IconKind::Edit);
    _deleteButton->setObjectName(QStringLiteral("deleteMemberButton"));
    _deleteButton->setIconKind(IconKind::Delete);
    _header->addAction(_editButton);
    _header->addAction(_deleteButton);
    column->addWidget(_header);
    column->addWidget(_body, 1);

    _body->addWidget(_loadingPage);
    // The cast holds because _contentPage is built as a QScrollArea in the initialiser list.
    auto *scroll = static_cast<QScrollArea *>(_contentPage);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *cards = new QWidget;
    auto *cardColumn = new QVBoxLayout(cards);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(16);
    scroll->setWidget(cards);
    _body->addWidget(_contentPage);

    _informationCard->contentLayout()->setSpacing(12);
    _informationCard->contentLayout()->addWidget(_informationTitle);
    _informationLayout->setContentsMargins(0, 0, 0, 0);
    _informationLayout->setSpacing(12);
    _informationStack->addWidget(_informationRing);
    _informationStack->addWidget(_informationList);
    _informationCard->contentLayout()->addWidget(_informationStack);
    // The card is as tall as its rows; spare height stays below the cards.
    _informationStack->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    _informationCard->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    cardColumn->addWidget(_informationCard);

    auto *passesCard = new toolkit::Card;
    passesCard->contentLayout()->setSpacing(12);
    auto *passesHead = new QHBoxLayout;
    passesHead->addWidget(_passesTitle, 1);
    _createPassButton->setObjectName(QStringLiteral("createPassButton"));
    _createPassButton->setIconKind(IconKind::Add);
    passesHead->addWidget(_createPassButton);
    passesCard->contentLayout()->addLayout(passesHead);
    _noPasses->setObjectName(QStringLiteral("noPasses"));
    _passTable->setObjectName(QStringLiteral("passTable"));
    _passesStack->addWidget(_passesRing);
    _passesStack->addWidget(_noPasses);
    _passesStack->addWidget(_passTable);
    passesCard->contentLayout()->addWidget(_passesStack);
    cardColumn->addWidget(passesCard);
    // The stretch below the last card takes the spare height.
    cardColumn->addStretch();

    connect(_header, &toolkit::PageHeader::backClicked, this, [this] { _goBack(); });
    connect(_editButton, &QAbstractButton::clicked, this, [this] { _editMember(); });
    connect(_deleteButton, &QAbstractButton::clicked, this,
            [this] { toolkit::launch(this, _deleteMember()); });
    connect(_createPassButton, &QAbstractButton::clicked, this, [this] { _createNewPass(); });
    // Colours and icons are taken when the rows are built.
    connect(&toolkit::Theme::instance(), &toolkit::Theme::changed, this, [this] { _render(); });
    // The template names of the rows follow the account's templates.
    AppProviders::instance()->templates()->addListener([this] { _renderPasses(); }, this);

    // The first render shows the loading page, since _memberData is still empty. The fetch then
    // fills the cards.
    _render();
    toolkit::launch(this, _fetchMemberDataAndRelated());
}

// Every visible text is set in _render and the methods it calls, so re-rendering retranslates the
// page.
void MemberDetailsScreen::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        _render();
    QWidget::changeEvent(event);
}

// Goes back with the router: it pops when there is a loaded page and a route to return to, and
// otherwise opens the members list. Without a router it does nothing.
void MemberDetailsScreen::_goBack()
{
    toolkit::Router *router = toolkit::Router::of(this);
    if (!router)
        return;
    // The loading view always leads to the list.
    if (_memberData && !_isLoading && router->canPop())
        router->pop();
    else
        router->go(kMembersRoute);
}

// Re-sets the header and button texts on every call. Content counts as loaded only when member
// data exists and no reload is running. Until then the loading page shows and the cards are left
// untouched.
void MemberDetailsScreen::_render()
{
    const bool loaded = _memberData && !_isLoading;
    _header->setBackButtonVisible(true, Tr::tr("Back"));
    _editButton->setText(Tr::tr("Edit Member"));
    _deleteButton->setText(Tr::tr("Delete"));
    _editButton->setVisible(loaded);
    _deleteButton->setVisible(loaded);
    if (!loaded) {
        _header->setTitle(Tr::tr("Loading Member Details..."));
        _body->setCurrentWidget(_loadingPage);
        return;
    }
    const QVariant name = _memberData->value(QStringLiteral("name"));
    // A missing or null name shows "Unnamed Member".
    _header->setTitle(name.isValid() && !name.isNull() ? name.toString()
                                                       : Tr::tr("Unnamed Member"));
    _body->setCurrentWidget(_contentPage);
    _informationTitle->setText(Tr::tr("Member Information"));
    _passesTitle->setText(Tr::tr("Member Passes"));
    _createPassButton->setText(Tr::tr("Create Pass"));
    _noPasses->setTitle(Tr::tr("No passes yet"));
    _renderInformation();
    _renderPasses();
}

// Builds one row: an icon, a small bold label, and a wrapped, mouse-selectable value. It also
// records the (label, value) pair, and since _renderInformation clears that list first, the list
// matches the rows on screen.
QWidget *MemberDetailsScreen::_informationRow(const QString &label, const QString &value,
                                              IconKind icon)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    line->addWidget(iconLabel(icon, 20, ColorRole::SecondaryText), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new QLabel(label);
    QFont small = title->font();
    small.setPixelSize(12);
    small.setBold(true);
    title->setFont(small);
    setTextColor(title, ColorRole::SecondaryText);
    auto *shown = new QLabel(value);
    shown->setWordWrap(true);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(title);
    texts->addWidget(shown);
    line->addLayout(texts, 1);
    _informationRows.append({label, value});
    return row;
}

// Deletes the previous rows and rebuilds them from _memberData, showing the ring while the
// template loads. It dereferences _memberData, so it may run only while member data is set.
void MemberDetailsScreen::_renderInformation()
{
    _informationRows.clear();
    // takeAt(0) repeats until the layout is empty. The old stretch item has no widget, and
    // deleting its null widget pointer does nothing.
    while (QLayoutItem *item = _informationLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (_isLoadingTemplate) {
        _informationStack->setCurrentWidget(_informationRing);
        return;
    }
    _informationStack->setCurrentWidget(_informationList);
    const QVariantMap &member = *_memberData;
    // Here a key counts as present when it exists and is not null. An empty text still produces a
    // row.
    const auto present = [&member](const char *key) {
        const QVariant value = member.value(QLatin1String(key));
        return value.isValid() && !value.isNull();
    };
    // The label comes from the template's field of type "tel" or "phone", falling back to "Phone";
    // the email row below works the same way with "email".
    if (present("phone"))
        _informationLayout->addWidget(_informationRow(
            MemberPassDisplay::labelForType(_templateFields, {"tel", "phone"}, Tr::tr("Phone")),
            member.value(QStringLiteral("phone")).toString(), IconKind::Phone));
    if (present("email"))
        _informationLayout->addWidget(_informationRow(
            MemberPassDisplay::labelForType(_templateFields, {"email"}, Tr::tr("Email")),
            member.value(QStringLiteral("email")).toString(), IconKind::Mail));
    if (present("created"))
        _informationLayout->addWidget(_informationRow(
            Tr::tr("Created"),
            DateFormatter::formatFromMillis(member.value(QStringLiteral("created")), this),
            IconKind::Calendar));
    // The divider and the extra rows appear only when the template contributes fields beyond those
    // shown above.
    const auto additional = MemberPassDisplay::additionalFields(member, _templateFields, this);
    if (!additional.isEmpty()) {
        auto *divider = new QFrame;
        divider->setFrameShape(QFrame::HLine);
        divider->setFixedHeight(1);
        // The divider's colour is baked into its style sheet as ARGB hex from the current theme.
        divider->setStyleSheet(QStringLiteral("background: %1; border: none;")
                                   .arg(colorOf(ColorRole::Divider).name(QColor::HexArgb)));
        _informationLayout->addWidget(divider);
        for (const auto &[label, value] : additional)
            _informationLayout->addWidget(_informationRow(label, value, IconKind::Information));
    }
    // The trailing stretch keeps the rows at the top of the list.
    _informationLayout->addStretch();
}

QList<MemberPassDisplay::PassRow> MemberDetailsScreen::passRows() const
{
    return _passRows;
}

// Returns a button from row's Actions cell (column 5), in the order _passCells adds them: renew,
// freeze or unfreeze, then validity. For example, passAction(0, 1) is the first row's freeze or
// unfreeze button. A row or action out of range gives null.
toolkit::Button *MemberDetailsScreen::passAction(int row, int action) const
{
    if (row < 0 || row >= _passTable->rowCount())
        return nullptr;
    QWidget *cell = _passTable->row(row)->cell(5);
    const QList<toolkit::Button *> buttons =
        cell ? cell->findChildren<toolkit::Button *>(Qt::FindDirectChildrenOnly)
             : QList<toolkit::Button *>();
    return action >= 0 && action < buttons.size() ? buttons.at(action) : nullptr;
}

// Does nothing until the content page is shown. The columns are set again on every call, so their
// headers retranslate. Rows and _passRows are cleared before the ring, the empty state or the
// table is chosen.
void MemberDetailsScreen::_renderPasses()
{
    if (!_memberData || _isLoading)
        return;
    // 110, not 80: the header "Tip propusnice" needs it.
    _passTable->setColumns({{Tr::tr("Pass Type"), 1, 110},
                            {Tr::tr("Template"), 1, 0},
                            {Tr::tr("Membership Plan"), 1, 120},
                            {Tr::tr("Expiration"), 1, 120},
                            // 100, not 90: "Zamrznuto" with its dot needs it.
                            {QStringLiteral("Status"), 1, 100},
                            {Tr::tr("Actions"), 1, 120}});
    _passTable->clearRows();
    _passRows.clear();
    if (_isLoadingPasses) {
        _passesStack->setCurrentWidget(_passesRing);
        return;
    }
    if (_passes.isEmpty()) {
        _passesStack->setCurrentWidget(_noPasses);
        return;
    }
    // Template names come from the provider's current list; its listener re-renders the table when
    // that list changes.
    const QList<QVariantMap> templates = AppProviders::instance()->templates()->templates();
    const PassFreezingService freezing(nullptr, [] { return DateFormatter::now(); });
    // One instant for all rows, so every expiry and freeze in a render is judged against the same
    // time.
    const QDateTime now = DateFormatter::now();
    for (const QVariantMap &pass : _passes) {
        const MemberPassDisplay::PassRow row =
            MemberPassDisplay::rowOf(pass, templates, freezing, now, this);
        _passRows.append(row);
        _passTable->addRow(_passCells(pass, row));
    }
    _passesStack->setCurrentWidget(_passTable);
}

// Builds the six cells in column order: type icon, template, plan, expiration, status, actions.
// The arrivals line turns Critical once its limit is reached. Each action lambda captures the pass
// map as rendered; the table is rebuilt after each reload.
QList<QWidget *> MemberDetailsScreen::_passCells(const QVariantMap &pass,
                                                 const MemberPassDisplay::PassRow &row)
{
    QList<QWidget *> cells;
    QLabel *type =
        iconLabel(row.physical ? IconKind::PaymentCard : IconKind::Phone, 20, ColorRole::Text);
    type->setToolTip(row.physical ? QStringLiteral("physical") : QStringLiteral("digital"));
    cells << type;
    cells << toolkit::RowTable::textCell(row.templateName);

    auto *plan = new QWidget;
    auto *planLines = new QVBoxLayout(plan);
    planLines->setContentsMargins(0, 0, 0, 0);
    planLines->setSpacing(0);
    planLines->addWidget(
        toolkit::RowTable::textCell(row.membershipType.value_or(QStringLiteral("-"))));
    if (row.arrivals) {
        auto *arrivals = new QLabel(row.arrivals->text);
        arrivals->setObjectName(QStringLiteral("arrivals"));
        QFont small = arrivals->font();
        small.setPixelSize(12);
        arrivals->setFont(small);
        setTextColor(arrivals,
                     row.arrivals->limitReached ? ColorRole::Critical : ColorRole::SecondaryText);
        planLines->addWidget(arrivals);
    }
    cells << plan;

    QLabel *expiration = toolkit::RowTable::textCell(row.expiration);
    expiration->setObjectName(QStringLiteral("expiration"));
    setTextColor(expiration, row.expirationCritical ? ColorRole::Critical : ColorRole::Text);
    cells << expiration;
    cells << new toolkit::StatusDot(colorOf(MemberPassDisplay::statusRole(row.status)),
                                    MemberPassDisplay::statusWord(row.status, this));

    auto *actions = new QWidget;
    auto *buttons = new QHBoxLayout(actions);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(4);
    toolkit::Button *renew =
        toolkit::Button::iconOnly(IconKind::Refresh, Tr::tr("Renew Pass"), actions);
    renew->setObjectName(QStringLiteral("renewPass"));
    // Frozen rows disable renew; _renewPass also refuses a frozen pass on its own.
    renew->setEnabled(!row.frozen);
    connect(renew, &QAbstractButton::clicked, this, [this, pass] { _renewPass(pass); });
    toolkit::Button *freeze =
        row.frozen ? toolkit::Button::iconOnly(IconKind::Thaw, Tr::tr("Unfreeze Pass"), actions)
                   : toolkit::Button::iconOnly(IconKind::Freeze, Tr::tr("Freeze Pass"), actions);
    freeze->setObjectName(row.frozen ? QStringLiteral("unfreezePass")
                                     : QStringLiteral("freezePass"));
    // The frozen state captured at render time decides between the unfreeze coroutine and the
    // freeze dialog.
    connect(freeze, &QAbstractButton::clicked, this, [this, pass, frozen = row.frozen] {
        if (frozen)
            toolkit::launch(this, _unfreezePass(pass));
        else
            _freezePass(pass);
    });
    toolkit::Button *validity =
        row.isValid
            ? toolkit::Button::iconOnly(IconKind::Prohibited, Tr::tr("Invalidate Pass"), actions)
            : toolkit::Button::iconOnly(IconKind::Success, Tr::tr("Activate Pass"), actions);
    validity->setObjectName(row.isValid ? QStringLiteral("deactivatePass")
                                        : QStringLiteral("activatePass"));
    connect(validity, &QAbstractButton::clicked, this,
            [this, pass] { toolkit::launch(this, _showToggleValidityConfirmDialog(pass)); });
    buttons->addWidget(renew);
    buttons->addWidget(freeze);
    buttons->addWidget(validity);
    buttons->addStretch();
    cells << actions;
    return cells;
}
