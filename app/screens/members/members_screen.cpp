// The members page's widgets, start and disposal; its data steps (live first page, further
// pages, filter, search) are in members_screen_data.cpp.

#include "screens/members/members_screen.h"

#include "l10n/app_localizations.h"
#include "l10n/tr.h"
#include "platform/firestore/listener_registration.h"
#include "platform/search/search_client.h"
#include "providers/app_providers.h"
#include "providers/templates_provider.h"
#include "providers/user_data_provider.h"
#include "providers/user_data_wait.h"
#include "screens/members/components/member_table.h"
#include "screens/members/components/search_box.h"
#include "screens/members/dialogs/add_member_dialog.h"
#include "toolkit/button.h"
#include "toolkit/card.h"
#include "toolkit/combo_box.h"
#include "toolkit/coro.h"
#include "toolkit/page_header.h"
#include "toolkit/progress_ring.h"
#include "utils/safe_ui_helpers.h"
#include "widgets/app_style.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <chrono>

namespace {

using AppStyle::kBarDuration;
// Both pages of the template filter's stack (the loading ring and the combo box) take this fixed
// width, so the tool row keeps its layout when one page replaces the other.
constexpr int kTemplateFilterWidth = 200;

// One opener is shared by every members page in the process and is made on first use to present
// AddMemberDialog. setAddMemberDialogOpener overwrites it, and pages read it only at click time,
// so a replacement also reaches pages made before it.
MembersScreen::AddMemberDialogOpener &addMemberDialogOpener()
{
    static MembersScreen::AddMemberDialogOpener opener = [](QWidget *page,
                                                            std::function<void()> onMemberAdded) {
        AddMemberDialog::present(page, std::move(onMemberAdded));
    };
    return opener;
}

// A small ring beside a text.
QWidget *ringWithText(QLabel *text, QWidget *parent)
{
    // The layout reparents the label into this box, so the box owns both the ring and the text.
    // Zero margins keep it flush inside the filter's stack.
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *spinner = new toolkit::ProgressRing(16, box);
    row->addWidget(spinner);
    row->addWidget(text);
    return box;
}

} // namespace

// An empty function is accepted here; the add button then only logs a warning when clicked.
void MembersScreen::setAddMemberDialogOpener(AddMemberDialogOpener opener)
{
    addMemberDialogOpener() = std::move(opener);
}

// The loading text, the body, the table and the load-more button are made without a parent; each
// gets one when a layout or stack below takes it in. The search box reports typed text to
// _performSearch and its clear action to _onClear.
MembersScreen::MembersScreen(QWidget *parent)
    : QWidget(parent)
    , _visibility(new PageVisibility(this))
    , _header(new toolkit::PageHeader(QString(), this))
    , _addButton(new toolkit::Button(toolkit::ButtonStyle::Accent, QString(), this))
    , _searchBox(new SearchBox(
          QString(), [this](const QString &text) { _performSearch(text); }, [this] { _onClear(); },
          this))
    , _templateFilter(new QStackedWidget(this))
    , _templatesLoadingText(new QLabel)
    , _templateCombo(new toolkit::ComboBox(_templateFilter))
    , _totalLabel(new QLabel(this))
    , _body(new QStackedWidget)
    , _scrollArea(new QScrollArea(_body))
    , _table(new MemberTable)
    , _loadMoreButton(new toolkit::Button(toolkit::ButtonStyle::LoadMore, QString()))
{
    setObjectName(QStringLiteral("MembersScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(16);

    _addButton->setObjectName(QStringLiteral("addMemberButton"));
    _addButton->setIconKind(toolkit::IconKind::PersonAdd);
    _header->addAction(_addButton);
    column->addWidget(_header);

    auto *tools = new QHBoxLayout;
    tools->setSpacing(12);
    tools->addWidget(_searchBox);
    // The ring page is added first, so it is the stack's current page until _rebuildTemplateFilter
    // switches to the combo box.
    _templatesLoading = ringWithText(_templatesLoadingText, _templateFilter);
    _templateFilter->addWidget(_templatesLoading);
    _templateCombo->setObjectName(QStringLiteral("templateFilter"));
    _templateFilter->addWidget(_templateCombo);
    _templateFilter->setFixedWidth(kTemplateFilterWidth);
    _templateFilter->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    tools->addWidget(_templateFilter, 0, Qt::AlignVCenter);
    tools->addStretch(1);
    _totalLabel->setObjectName(QStringLiteral("totalMembers"));
    tools->addWidget(_totalLabel, 0, Qt::AlignVCenter);
    column->addLayout(tools);

    auto *card = new toolkit::Card(this);
    card->contentLayout()->addWidget(_body);
    column->addWidget(card, 1);

    // The body stack holds two pages, this centred ring and the scrolling list, and _rebuild picks
    // between them.
    _loadingPage = new QWidget(_body);
    auto *centre = new QVBoxLayout(_loadingPage);
    centre->addWidget(new toolkit::ProgressRing(32, _loadingPage), 0, Qt::AlignCenter);
    _body->addWidget(_loadingPage);

    auto *list = new QWidget;
    auto *listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(12);
    // The table comes first, then the load-more button, then a stretch that keeps both at the top
    // when the list is short.
    listColumn->addWidget(_table);
    _loadMoreButton->setObjectName(QStringLiteral("loadMoreButton"));
    listColumn->addWidget(_loadMoreButton);
    listColumn->addStretch(1);
    _scrollArea->setWidget(list);
    // Made resizable, the list follows the viewport's width, and with the horizontal bar off only
    // vertical scrolling is offered.
    _scrollArea->setWidgetResizable(true);
    _scrollArea->setFrameShape(QFrame::NoFrame);
    _scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The card's fill shows through.
    _scrollArea->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
    _body->addWidget(_scrollArea);

    connect(_addButton, &QAbstractButton::clicked, this, &MembersScreen::_showAddMemberDialog);
    // Clickable while a page loads; the step itself then does nothing.
    connect(_loadMoreButton, &QAbstractButton::clicked, this, &MembersScreen::loadNextPage);
    // A selection runs _onTemplateSelected as a coroutine tied to this page; it filters at once
    // and then stores the choice as the default template.
    connect(_templateCombo, &toolkit::ComboBox::valueSelected, this, [this](const QVariant &v) {
        toolkit::launch(this, _onTemplateSelected(v.toString()));
    });
    connect(_visibility, &PageVisibility::stateChanged, this, &MembersScreen::_onVisibilityChanged);
    // Each change the templates provider reports refreshes the filter's items and its selection.
    _templates()->addListener([this] { _rebuildTemplateFilter(); }, this);

    // Texts are set first, then the filter. The _rebuild inside _retranslate shows the loading
    // ring, because _isLoading starts true and no members are loaded.
    _retranslate();
    _rebuildTemplateFilter();
    // The start, once, on the first turn after the page was made and placed.
    toolkit::microtask(this, [this] { toolkit::launch(this, _waitForUserDataAndInitialize()); });
}

MembersScreen::~MembersScreen()
{
    // This is set before anything else, so callbacks and coroutines that resume during teardown
    // return early; clearing _listenerWanted keeps _subscribe from starting a new listener.
    _isDisposed = true;
    _listenerWanted = false;
    if (_membersSubscription)
        _membersSubscription->remove();
    // Disconnecting first keeps a last search answer from reaching a page that is being destroyed.
    disconnect(_searchSubscription);
    if (_searcher)
        _searcher->dispose();
}

UserDataProvider *MembersScreen::_userData() const
{
    return AppProviders::instance()->userData();
}

TemplatesProvider *MembersScreen::_templates() const
{
    return AppProviders::instance()->templates();
}

std::optional<QString> MembersScreen::_effectiveUserId() const
{
    return _userData()->effectiveUserId();
}

void MembersScreen::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        _retranslate();
    QWidget::changeEvent(event);
}

void MembersScreen::_retranslate()
{
    _header->setTitle(Tr::tr("Members"));
    _addButton->setText(Tr::tr("Add Member"));
    _templatesLoadingText->setText(Tr::tr("Loading templates..."));
    _templateCombo->setPlaceholderText(Tr::tr("Select Template"));
    // The total label and the load-more button are built from translated formats filled with
    // numbers, so they must be rebuilt after a language change.
    _rebuild();
}

QCoro::Task<> MembersScreen::_waitForUserDataAndInitialize()
{
    // This runs at most once: the flag is set before the wait, so a second call made while user
    // data still loads returns at once.
    if (_isInitialized)
        co_return;
    _isInitialized = true;
    QPointer<MembersScreen> self(this);
    UserDataProvider *userData = _userData();
    if (userData->isLoadPending()) {
        auto wait = waitForUserDataLoad(userData, this);
        // The page may be destroyed while it waits, so the guard pointer and the disposal flag are
        // checked before any member is touched.
        co_await std::move(wait);
        if (!self || _isDisposed)
            co_return;
    }
    _initializeAfterUserData();
}

void MembersScreen::_initializeAfterUserData()
{
    // With an account id, the searcher, the live list (with its count) and the stored default
    // template all start here. Without one, the page stops loading and shows an error instead.
    if (_effectiveUserId()) {
        _initAlgoliaSearch();
        _setupMembersListener();
        toolkit::launch(this, _loadDefaultTemplate());
        return;
    }
    _isLoading = false;
    _rebuild();
    const std::optional<QString> &error = _userData()->error();
    // The provider's own error text is preferred; the generic message is used only when the
    // provider has none.
    _showError(error ? QStringLiteral("Failed to load user data: ") + *error
                     : QStringLiteral("Effective user ID not available"));
}

void MembersScreen::_showError(const QString &message, const QString &title)
{
    // Shown on a later turn, and only while the page is still shown.
    SafeUIHelpers::safeDisplayInfoBar(this, message, toolkit::InfoSeverity::Error, title,
                                      kBarDuration);
}

void MembersScreen::_showAddMemberDialog()
{
    const AddMemberDialogOpener &opener = addMemberDialogOpener();
    // An empty opener, set through setAddMemberDialogOpener, leaves the button with no effect
    // beyond this warning.
    if (!opener) {
        qWarning().noquote() << "MembersScreen: no add-member dialog is registered";
        return;
    }
    QPointer<MembersScreen> self(this);
    // The callback holds a guarded pointer, so a member added after the page is gone triggers
    // nothing. Otherwise the count and the live first page start again.
    opener(this, [self] {
        if (self)
            self->refreshMembers();
    });
}

void MembersScreen::_rebuildTemplateFilter()
{
    TemplatesProvider *templates = _templates();
    // While templates load, the ring page shows and the combo's items and selection are left as
    // they were.
    if (templates->isLoading()) {
        _templateFilter->setCurrentWidget(_templatesLoading);
        return;
    }
    QList<toolkit::ComboItem> items;
    for (const QVariantMap &entry : templates->templates()) {
        const QVariant name = entry.value(QStringLiteral("name"));
        // Each item's value is the template's id. A missing or null name is shown as a fixed
        // placeholder text.
        items.append({entry.value(QStringLiteral("id")), name.isValid() && !name.isNull()
                                                             ? name.toString()
                                                             : QStringLiteral("Unnamed template")});
    }
    _templateCombo->setItems(items);
    // A chosen template that the account turns out not to have (a default from another account)
    // is none, so that the list does not filter by what the filter cannot show.
    const std::optional<QString> owner = _effectiveUserId();
    // A missing id only means something when the provider's templates belong to this account. For
    // example, a selected "t1" absent from the owner's templates is cleared, and _applyFilters
    // then empties the list, since no template means no members are shown.
    if (_selectedTemplateId && owner && templates->accountId() == owner &&
        !templates->hasTemplate(*_selectedTemplateId)) {
        _selectedTemplateId.reset();
        _applyFilters();
    }
    if (_selectedTemplateId)
        _templateCombo->setValue(*_selectedTemplateId);
    else
        _templateCombo->clearSelection();
    _templateFilter->setCurrentWidget(_templateCombo);
}

bool MembersScreen::showsLoadingRing() const
{
    return _body->currentWidget() == _loadingPage;
}

void MembersScreen::_rebuild()
{
    // Late callbacks also call this; after disposal the widgets are not touched.
    if (_isDisposed)
        return;
    _searchBox->setSearchQuery(_searchQuery);
    _totalLabel->setText(Tr::tr("Total: %1 members").arg(_totalCount));
    // The full-page ring shows only while the first page loads. A further page loads with the list
    // still visible and the button busy.
    if (_isLoading && _members.isEmpty()) {
        _body->setCurrentWidget(_loadingPage);
        return;
    }
    _table->setMembers(_filteredMembers);
    // Search hits are not paged, so the button hides while a query is typed. For example, 20 of 35
    // members loaded, with more to come, shows "Load more members (20 of 35)".
    _loadMoreButton->setVisible(_hasMore && _searchQuery.isEmpty());
    _loadMoreButton->setText(
        Tr::tr("Load more members (%1 of %2)").arg(_members.size()).arg(_totalCount));
    // The ring and the loading text, but the button stays clickable (a click then does nothing).
    _loadMoreButton->setBusy(_isLoading, Tr::tr("Loading more members..."));
    _loadMoreButton->setEnabled(true);
    _body->setCurrentWidget(_scrollArea);
}
