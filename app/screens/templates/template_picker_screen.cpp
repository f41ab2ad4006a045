/*
 * Runs the first-run default-template picker as two stacked levels: the outer stack swaps the
 * user-data gate for the content, and the inner stack swaps the error, loading, grid and empty
 * pages. Every change of user data or templates, and each language change, goes through _rebuild,
 * which shows the gate until the user data is ready and only then touches the templates provider.
 * A card click keeps a copy of that template and re-marks the cards; Continue saves it through
 * DefaultTemplateService and routes to "/members". Permission failures schedule their own
 * refreshes, with a doubling wait kept in _retryDelay.
 */
#include "screens/templates/template_picker_screen.h"

#include "l10n/tr.h"
#include "providers/app_providers.h"
#include "providers/templates_provider.h"
#include "providers/user_data_provider.h"
#include "screens/templates/template_card.h"
#include "screens/templates/template_display.h"
#include "screens/templates/template_grid.h"
#include "screens/templates/user_data_gate.h"
#include "services/default_template_service.h"
#include "services/pass_api_request.h"
#include "toolkit/button.h"
#include "toolkit/coro.h"
#include "toolkit/empty_state.h"
#include "toolkit/progress_ring.h"
#include "toolkit/router.h"
#include "utils/safe_ui_helpers.h"
#include "widgets/app_style.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

using AppStyle::kBarDuration;

} // namespace

// The loading label and the grid start without a parent and are handed to loadingPage and
// inScrollArea, which take them. Members are built in declaration order, and the header declares
// _loadingText before _loadingPage and _grid before _gridPage, so both are ready when handed over.
TemplatePickerScreen::TemplatePickerScreen(QWidget *parent)
    : QWidget(parent)
    , _pages(new QStackedWidget(this))
    , _gate(new UserDataGate(_pages))
    , _content(new QWidget(_pages))
    , _templatePart(new QStackedWidget(_content))
    , _errorState(new toolkit::EmptyState(toolkit::IconKind::ErrorFilled, {}, {}, _templatePart))
    , _retryButton(new toolkit::Button(toolkit::ButtonStyle::Accent, QString()))
    , _loadingText(new QLabel)
    , _loadingPage(TemplateGrid::loadingPage(_loadingText, _templatePart))
    , _grid(new TemplateGrid(TemplateGrid::Kind::Picker))
    , _gridPage(_grid->inScrollArea(_templatePart))
    , _emptyState(new toolkit::EmptyState(toolkit::IconKind::Document,
                                          QStringLiteral("No Templates Found"),
                                          QStringLiteral("You need at least one template to "
                                                         "continue. Please create a template "
                                                         "first."),
                                          _templatePart))
    , _emptyCreateButton(
          new toolkit::Button(toolkit::ButtonStyle::Accent, QStringLiteral("Create Template")))
    , _createButton(new toolkit::Button(toolkit::ButtonStyle::Standard,
                                        QStringLiteral("Create Template"), _content))
    , _savingRing(new toolkit::ProgressRing(16, _content))
    , _continue(
          new toolkit::Button(toolkit::ButtonStyle::Accent, QStringLiteral("Continue"), _content))
{
    setObjectName(QStringLiteral("TemplatePickerScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_pages);
    _pages->addWidget(_gate);
    _pages->addWidget(_content);

    auto *column = new QVBoxLayout(_content);
    column->setContentsMargins(32, 32, 32, 24);
    column->setSpacing(16);
    auto *title = new QLabel(QStringLiteral("Choose Your Default Template"), _content);
    QFont titleFont = title->font();
    // Scales the title by 1.8 in whichever unit the font uses. A point-sized font keeps its
    // points; a pixel-sized one (pointSizeF() is -1) is multiplied by 9/5 in integers, so 15 px
    // becomes 27 px.
    if (titleFont.pointSizeF() > 0)
        titleFont.setPointSizeF(titleFont.pointSizeF() * 1.8);
    else
        titleFont.setPixelSize(titleFont.pixelSize() * 9 / 5);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    column->addWidget(title);
    auto *explanation = new QLabel(
        QStringLiteral("Select a template that will be used as the default for displaying "
                       "members and creating new passes. You can change this later in the "
                       "templates screen."),
        _content);
    explanation->setWordWrap(true);
    column->addWidget(explanation);
    _createButton->setObjectName(QStringLiteral("createTemplateButton"));
    _createButton->setIconKind(toolkit::IconKind::Add);
    _createButton->setTrailingIconKind(toolkit::IconKind::OpenExternal);
    column->addWidget(_createButton, 0, Qt::AlignLeft);

    _retryButton->setObjectName(QStringLiteral("retryButton"));
    _errorState->setAction(_retryButton);
    _templatePart->addWidget(_errorState);
    _templatePart->addWidget(_loadingPage);
    _templatePart->addWidget(_gridPage);
    _emptyCreateButton->setObjectName(QStringLiteral("emptyCreateTemplateButton"));
    _emptyState->setAction(_emptyCreateButton);
    _templatePart->addWidget(_emptyState);
    column->addWidget(_templatePart, 1);

    auto *footer = new QHBoxLayout;
    footer->addStretch(1);
    footer->addWidget(_savingRing, 0, Qt::AlignVCenter);
    _continue->setObjectName(QStringLiteral("continueButton"));
    _continue->setMinimumWidth(120);
    footer->addWidget(_continue);
    column->addLayout(footer);

    // Each button starts a coroutine through toolkit::launch bound to this screen. A second
    // Continue click while a save runs is turned away inside _saveTemplateAndContinue.
    connect(_continue, &QAbstractButton::clicked, this,
            [this] { toolkit::launch(this, _saveTemplateAndContinue()); });
    connect(_createButton, &QAbstractButton::clicked, this,
            [this] { toolkit::launch(this, _launchCreateTemplateUrl()); });
    connect(_emptyCreateButton, &QAbstractButton::clicked, this,
            [this] { toolkit::launch(this, _launchCreateTemplateUrl()); });
    connect(_retryButton, &QAbstractButton::clicked, this, [this] {
        // A manual Retry resets the back-off, so the automatic refreshes that follow it start at
        // 500 ms again.
        _retryDelay = kFirstRetryDelay;
        toolkit::launch(this, AppProviders::instance()->templates()->refreshTemplates());
    });

    AppProviders *providers = AppProviders::instance();
    // The templates object is asked for only once the user data is there (see _rebuild).
    providers->userData()->addListener([this] { _rebuild(); }, this);
    // _retranslate ends in _rebuild, so the first page is chosen here, during construction.
    _retranslate();
}

void TemplatePickerScreen::_retranslate()
{
    // Only these two texts go through Tr; the title, explanation, Continue and create texts stay
    // in English.
    _retryButton->setText(Tr::tr("Retry"));
    _loadingText->setText(Tr::tr("Loading templates..."));
    _rebuild();
}

void TemplatePickerScreen::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        _retranslate();
    QWidget::changeEvent(event);
}

bool TemplatePickerScreen::_isMounted() const
{
    // A null router counts as not mounted, so a save that ends after the screen has left the
    // router does not navigate.
    const toolkit::Router *router = toolkit::Router::of(this);
    return router && router->currentPage() == this;
}

TemplatePickerScreen::Content TemplatePickerScreen::content() const
{
    // The outer stack is checked first, because the inner one keeps its last page while the gate
    // covers it.
    if (_pages->currentWidget() == _gate)
        return Content::UserData;
    QWidget *page = _templatePart->currentWidget();
    if (page == _errorState)
        return Content::Error;
    if (page == _loadingPage)
        return Content::Loading;
    if (page == _gridPage)
        return Content::Grid;
    return Content::Empty;
}

void TemplatePickerScreen::_rebuild()
{
    UserDataProvider *userData = AppProviders::instance()->userData();
    // Until update reports the user data as ready, the gate stays in front and the templates
    // provider is neither fetched nor initialised.
    if (!_gate->update(userData)) {
        _pages->setCurrentWidget(_gate);
        return;
    }
    _pages->setCurrentWidget(_content);
    _buildTemplatePickerContent(userData);
}

void TemplatePickerScreen::_buildTemplatePickerContent(UserDataProvider *userData)
{
    // Made and initialised no earlier than this: an initialisation before the user data's load
    // has started would end at once without an account.
    TemplatesProvider *templates = AppProviders::instance()->templates();
    // The flag makes the listener register once; without it, every rebuild would add another
    // listener and one provider change would rebuild several times.
    if (!_listensToTemplates) {
        _listensToTemplates = true;
        templates->addListener([this] { _rebuild(); }, this);
    }
    templates->initialize(userData);
    // A finished, error-free load with at least one template resets the back-off. An empty
    // successful list leaves the delay where it was.
    if (!templates->templates().isEmpty() && !templates->isLoading() && !templates->error())
        _retryDelay = kFirstRetryDelay;
    // A load with nothing to show yet gives the ring. A finished load with an error gives the
    // error page and may schedule a retry. Otherwise any cards are shown, so a refresh running
    // over earlier cards keeps them on screen. An empty finished list gives the empty state.
    if (templates->isLoading() && templates->templates().isEmpty()) {
        _templatePart->setCurrentWidget(_loadingPage);
    } else if (templates->error() && !templates->isLoading()) {
        _errorState->setTitle(QStringLiteral("Error: ") + *templates->error());
        _templatePart->setCurrentWidget(_errorState);
        _scheduleRetry(userData, templates);
    } else if (!templates->templates().isEmpty()) {
        // Cards are rebuilt only when the list differs from the one last shown, so a provider
        // notification with an unchanged list does not recreate every card.
        if (!_cardsBuilt || templates->templates() != _shownTemplates)
            _showCards(templates->templates());
        _templatePart->setCurrentWidget(_gridPage);
    } else {
        _templatePart->setCurrentWidget(_emptyState);
    }
    // Reached on every branch, so the Continue state also follows a selection made before a
    // reload.
    _updateContinue();
}

void TemplatePickerScreen::_showCards(const QList<QVariantMap> &templates)
{
    _grid->clear();
    for (const QVariantMap &entry : templates) {
        auto *card = new TemplateCard(entry, TemplateCard::Kind::Picker, false, _grid);
        // The map is captured by value, so the selection is a copy that outlives this card and
        // survives a later _showCards.
        connect(card, &HoverCard::clicked, this, [this, entry] {
            _selectedTemplate = entry;
            _markSelection();
            _updateContinue();
        });
        _grid->addCard(card);
    }
    _shownTemplates = templates;
    _cardsBuilt = true;
    // Re-marks the kept selection on the new cards, matching by template id.
    _markSelection();
}

void TemplatePickerScreen::_markSelection()
{
    // Matching uses templateId rather than the whole map, so a selection still marks its card
    // after the template's other fields change. With no selection, or on a card without an id,
    // nothing is marked.
    const std::optional<QString> selected =
        _selectedTemplate ? TemplateDisplay::templateId(*_selectedTemplate) : std::nullopt;
    for (QWidget *widget : _grid->cards()) {
        if (auto *card = qobject_cast<TemplateCard *>(widget)) {
            const std::optional<QString> id = TemplateDisplay::templateId(card->templateMap());
            card->setMarked(selected && id == selected);
        }
    }
}

void TemplatePickerScreen::_updateContinue()
{
    // Continue needs a selection and no save in progress; the ring is shown only while saving.
    _continue->setEnabled(_selectedTemplate.has_value() && !_isSaving);
    _continue->setText(_isSaving ? QStringLiteral("Saving...") : QStringLiteral("Continue"));
    _savingRing->setVisible(_isSaving);
}

void TemplatePickerScreen::_scheduleRetry(UserDataProvider *userData, TemplatesProvider *templates)
{
    // Only an error text containing "permission" (case-sensitive) counts. Any other error waits
    // for Retry.
    const bool permissionFailure =
        templates->error() && templates->error()->contains(QLatin1String("permission"));
    // No retry is scheduled without an effective user, while a load runs, or while one is already
    // waiting. _retryPending keeps repeated listener calls during one error from stacking several
    // timers.
    if (!permissionFailure || !userData->effectiveUserId() || templates->isLoading() ||
        _retryPending)
        return;
    _retryPending = true;
    const std::chrono::milliseconds wait = _retryDelay;
    // The current wait is taken before doubling, so the waits run 500, 1000, 2000, 4000, 8000,
    // 16000 ms and then 30000 ms each time, because 32000 is capped at kLongestRetryDelay.
    _retryDelay = std::min(_retryDelay * 2, kLongestRetryDelay);
    toolkit::launch(
        this,
        [](QPointer<TemplatePickerScreen> self, std::chrono::milliseconds wait) -> QCoro::Task<> {
            auto pause = toolkit::delay(wait);
            co_await std::move(pause);
            if (!self)
                co_return;
            // Cleared before refreshing because the refresh's own notifications come back through
            // _rebuild, and a new permission error there must be able to schedule the next, longer
            // wait.
            self->_retryPending = false;
            auto refresh = AppProviders::instance()->templates()->refreshTemplates();
            co_await std::move(refresh);
        }(this, wait));
}

QCoro::Task<> TemplatePickerScreen::_saveTemplateAndContinue()
{
    // Rejects a second start while a save runs, and a click with nothing selected.
    if (!_selectedTemplate || _isSaving)
        co_return;
    // The screen may be destroyed while the store is awaited, so members are used only after
    // checking self.
    QPointer<TemplatePickerScreen> self(this);
    _isSaving = true;
    _updateContinue();
    QString failure;
    try {
        auto store = DefaultTemplateService::setDefaultTemplate(*_selectedTemplate);
        co_await std::move(store);
        // Navigates only if the screen still exists and is the router's current page; otherwise
        // the default is stored and the screen just leaves the saving state.
        if (self && _isMounted())
            toolkit::Router::of(self)->go(QStringLiteral("/members"));
    } catch (const std::exception &e) {
        // The failure text is kept and shown after the try, so the saving state is cleared on both
        // the success and the failure path.
        failure = PassApiRequest::failureText(e);
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        SafeUIHelpers::safeDisplayInfoBar(
            self, QStringLiteral("Failed to save template selection: ") + failure,
            toolkit::InfoSeverity::Error, Tr::tr("Error"), kBarDuration);
    }
    // Saving ends on success and on failure alike, which re-enables Continue while a selection
    // exists.
    _isSaving = false;
    _updateContinue();
}

QCoro::Task<> TemplatePickerScreen::_launchCreateTemplateUrl()
{
    // Opens the create-template address, the same action for the header button and the empty-state
    // button.
    auto open = TemplateDisplay::openWebPage(this, TemplateDisplay::createTemplateAddress());
    co_await std::move(open);
}
