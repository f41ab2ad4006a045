/*
 * Runs the main templates list. A stack shows the user-data gate until user data is ready, then an
 * error, loading, card grid or empty page chosen from the templates provider. Cards are marked
 * when their id equals the stored default template id, which is read at start and again whenever
 * the application becomes active. Clicking a card stores it as the default and re-reads the id;
 * the edit action and the create buttons ask before opening the web platform. A permission error
 * triggers one automatic refresh after 500 ms, rearmed only by a successful load or Retry.
 */
#include "screens/templates/templates_screen.h"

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
#include "toolkit/content_dialog.h"
#include "toolkit/coro.h"
#include "toolkit/empty_state.h"
#include "toolkit/page_header.h"
#include "utils/safe_ui_helpers.h"
#include "widgets/app_style.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <chrono>

using namespace std::chrono_literals;

namespace {

using AppStyle::kBarDuration;
// A single fixed wait before each automatic permission refresh, with no back-off.
constexpr auto kPermissionRetryDelay = 500ms;

} // namespace

// The retry and empty-state buttons, the loading label and the grid start without a parent. They
// are handed below to setAction, loadingPage and inScrollArea.
TemplatesScreen::TemplatesScreen(QWidget *parent)
    : QWidget(parent)
    , _header(new toolkit::PageHeader(QString(), this))
    , _createButton(new toolkit::Button(toolkit::ButtonStyle::Accent, QString(), this))
    , _stack(new QStackedWidget(this))
    , _gate(new UserDataGate(_stack))
    , _errorState(new toolkit::EmptyState(toolkit::IconKind::ErrorFilled, {}, {}, _stack))
    , _retryButton(new toolkit::Button(toolkit::ButtonStyle::Accent, QString()))
    , _loadingText(new QLabel)
    , _loadingPage(TemplateGrid::loadingPage(_loadingText, _stack))
    , _grid(new TemplateGrid(TemplateGrid::Kind::Templates))
    , _scrollArea(_grid->inScrollArea(_stack))
    , _emptyState(new toolkit::EmptyState(toolkit::IconKind::Document, {}, {}, _stack))
    , _emptyCreateButton(new toolkit::Button(toolkit::ButtonStyle::Accent, QString()))
{
    setObjectName(QStringLiteral("TemplatesScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(16);
    _createButton->setObjectName(QStringLiteral("createTemplateButton"));
    _createButton->setIconKind(toolkit::IconKind::Add);
    _header->addAction(_createButton);
    column->addWidget(_header);
    column->addWidget(_stack, 1);

    _stack->addWidget(_gate);
    _retryButton->setObjectName(QStringLiteral("retryButton"));
    _errorState->setAction(_retryButton);
    _stack->addWidget(_errorState);
    _stack->addWidget(_loadingPage);
    _stack->addWidget(_scrollArea);
    _emptyCreateButton->setObjectName(QStringLiteral("emptyCreateTemplateButton"));
    _emptyState->setAction(_emptyCreateButton);
    _stack->addWidget(_emptyState);

    connect(_createButton, &QAbstractButton::clicked, this,
            [this] { toolkit::launch(this, _showCreateTemplateDialog()); });
    connect(_emptyCreateButton, &QAbstractButton::clicked, this,
            [this] { toolkit::launch(this, _showCreateTemplateDialog()); });
    connect(_retryButton, &QAbstractButton::clicked, this, [this] {
        // Clearing the flag lets a permission error after this manual refresh schedule another
        // automatic one.
        _permissionRetryScheduled = false;
        toolkit::launch(this, AppProviders::instance()->templates()->refreshTemplates());
    });

    // The start hook: read the default, follow the application's lifecycle and the providers.
    toolkit::launch(this, _loadDefaultTemplateId());
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                // Reading again on activation shows a default stored while the application was
                // inactive.
                if (state == Qt::ApplicationActive)
                    toolkit::launch(this, _loadDefaultTemplateId());
            });
    AppProviders *providers = AppProviders::instance();
    // The templates object is asked for only once the user data is there (see _rebuild).
    providers->userData()->addListener([this] { _rebuild(); }, this);
    _retranslate();
}

void TemplatesScreen::_retranslate()
{
    _header->setTitle(Tr::tr("Templates"));
    _createButton->setText(Tr::tr("Create Template"));
    _retryButton->setText(Tr::tr("Retry"));
    _loadingText->setText(Tr::tr("Loading templates..."));
    _emptyState->setTitle(Tr::tr("No templates found"));
    _emptyState->setMessage(Tr::tr("Create your first template to get started"));
    _emptyCreateButton->setText(Tr::tr("Create Template"));
    _rebuild();
}

void TemplatesScreen::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        _retranslate();
    QWidget::changeEvent(event);
}

void TemplatesScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Compactness is fixed into each TemplateCard when it is made. So only a crossing of
    // kCompactWindowWidth by the window (not this widget) rebuilds the cards; other resizes are
    // left to the grid's layout.
    const bool compact = window()->width() < TemplateDisplay::kCompactWindowWidth;
    if (_cardsBuilt && compact != _shownCompact)
        _showCards(_shownTemplates);
}

TemplatesScreen::Content TemplatesScreen::content() const
{
    QWidget *page = _stack->currentWidget();
    // Maps the stack's current page to the Content value.
    if (page == _gate)
        return Content::UserData;
    if (page == _errorState)
        return Content::Error;
    if (page == _loadingPage)
        return Content::Loading;
    if (page == _scrollArea)
        return Content::Grid;
    return Content::Empty;
}

void TemplatesScreen::_rebuild()
{
    AppProviders *providers = AppProviders::instance();
    UserDataProvider *userData = providers->userData();
    // Until the gate reports the user data as ready, it stays in front and the templates provider
    // is neither fetched nor initialised.
    if (!_gate->update(userData)) {
        _stack->setCurrentWidget(_gate);
        return;
    }
    // Made and initialised no earlier than this: an initialisation before the user data's load
    // has started would end at once without an account.
    TemplatesProvider *templates = providers->templates();
    // Registered once; otherwise every rebuild would add a listener and multiply the rebuilds.
    if (!_listensToTemplates) {
        _listensToTemplates = true;
        templates->addListener([this] { _rebuild(); }, this);
    }
    templates->initialize(userData);
    // Runs on every rebuild, including those triggered by the provider's own notifications.
    _schedulePermissionRetry(userData, templates);
    _rebuildTemplates(templates);
}

void TemplatesScreen::_rebuildTemplates(TemplatesProvider *templates)
{
    // A finished load with an error wins over any cards still held, so the error page replaces the
    // grid. A load running over existing cards keeps the grid visible.
    if (templates->error() && !templates->isLoading()) {
        _errorState->setTitle(QStringLiteral("Error: ") + *templates->error());
        _stack->setCurrentWidget(_errorState);
    } else if (templates->isLoading() && templates->templates().isEmpty()) {
        _stack->setCurrentWidget(_loadingPage);
    } else if (!templates->templates().isEmpty()) {
        // Cards are rebuilt when never built, when the list changed, or when the default id
        // differs from the one marked. Compactness changes are handled in resizeEvent.
        if (!_cardsBuilt || templates->templates() != _shownTemplates ||
            _defaultTemplateId != _shownDefault)
            _showCards(templates->templates());
        _stack->setCurrentWidget(_scrollArea);
    } else {
        _stack->setCurrentWidget(_emptyState);
    }
}

void TemplatesScreen::_showCards(const QList<QVariantMap> &templates)
{
    // Measured on the window, like the check in resizeEvent, so both agree on when a rebuild is
    // due.
    const bool compact = window()->width() < TemplateDisplay::kCompactWindowWidth;
    _grid->clear();
    for (const QVariantMap &entry : templates) {
        auto *card = new TemplateCard(entry, TemplateCard::Kind::Templates, compact, _grid);
        const std::optional<QString> id = TemplateDisplay::templateId(entry);
        // A card is marked only when it has an id equal to the default. A card without an id is
        // never marked, even when no default is stored.
        card->setMarked(id && id == _defaultTemplateId);
        connect(card, &HoverCard::clicked, this,
                [this, entry] { toolkit::launch(this, _selectAsDefault(entry)); });
        // The id is captured as an optional; without one, the edit action does nothing.
        connect(card, &TemplateCard::editClicked, this, [this, id] {
            if (id)
                toolkit::launch(this, _showViewTemplateDialog(*id));
        });
        _grid->addCard(card);
    }
    // This snapshot is what _rebuildTemplates and resizeEvent compare against to decide whether
    // the cards must be rebuilt.
    _shownTemplates = templates;
    _shownDefault = _defaultTemplateId;
    _shownCompact = compact;
    _cardsBuilt = true;
}

void TemplatesScreen::_schedulePermissionRetry(UserDataProvider *userData,
                                               TemplatesProvider *templates)
{
    // A successful non-empty load rearms the automatic retry.
    if (!templates->templates().isEmpty() && !templates->isLoading() && !templates->error())
        _permissionRetryScheduled = false;
    const bool permissionFailure =
        templates->error() && templates->error()->contains(QLatin1String("permission"));
    // The flag is not cleared when the delayed refresh runs. If that refresh fails with a
    // permission error again, no further automatic retry follows until a successful load or Retry.
    if (!permissionFailure || !userData->effectiveUserId() || templates->isLoading() ||
        _permissionRetryScheduled)
        return;
    _permissionRetryScheduled = true;
    // A QPointer lets the task stop after the wait if the screen has been destroyed.
    toolkit::launch(this, [](QPointer<TemplatesScreen> self) -> QCoro::Task<> {
        auto wait = toolkit::delay(kPermissionRetryDelay);
        co_await std::move(wait);
        if (!self)
            co_return;
        auto refresh = AppProviders::instance()->templates()->refreshTemplates();
        co_await std::move(refresh);
    }(this));
}

QCoro::Task<> TemplatesScreen::_loadDefaultTemplateId()
{
    QPointer<TemplatesScreen> self(this);
    auto read = DefaultTemplateService::getDefaultTemplateId();
    // The id may be empty. Storing it and rebuilding makes _rebuildTemplates see a changed
    // _shownDefault and re-mark the cards.
    const std::optional<QString> id = co_await std::move(read);
    if (!self)
        co_return;
    _defaultTemplateId = id;
    _rebuild();
}

QCoro::Task<> TemplatesScreen::_selectAsDefault(QVariantMap templateMap)
{
    QPointer<TemplatesScreen> self(this);
    QString failure;
    try {
        auto store = DefaultTemplateService::setDefaultTemplate(templateMap);
        co_await std::move(store);
        // The screen may be gone after the store; in that case the reload is skipped.
        if (!self)
            co_return;
        // Reading the stored default back, rather than taking it from templateMap, makes the marks
        // follow what the service reports.
        auto reload = _loadDefaultTemplateId();
        co_await std::move(reload);
    } catch (const std::exception &e) {
        // Exceptions from the store and from the reload both end here and become one error bar.
        failure = PassApiRequest::failureText(e);
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        SafeUIHelpers::safeDisplayInfoBar(
            self, QStringLiteral("Failed to select template: ") + failure,
            toolkit::InfoSeverity::Error, Tr::tr("Error"), kBarDuration);
        // After a failure, no success bar is shown.
        co_return;
    }
    const QVariant name = templateMap.value(QStringLiteral("name"));
    // A missing or null name is reported as "Template".
    const QString shown =
        name.isValid() && !name.isNull() ? name.toString() : QStringLiteral("Template");
    SafeUIHelpers::safeDisplayInfoBar(self, shown + QStringLiteral(" is now your default template"),
                                      toolkit::InfoSeverity::Success,
                                      QStringLiteral("Template Selected"), kBarDuration);
}

QCoro::Task<bool> TemplatesScreen::_askToOpenWebPlatform(QString title)
{
    auto *dialog = new toolkit::ContentDialog;
    dialog->setObjectName(QStringLiteral("webPlatformDialog"));
    // Wider than the default 368: both buttons keep their whole texts ("Idite na web platformu").
    dialog->setMaximumDialogWidth(440);
    dialog->setTitle(title);
    dialog->setContentText(
        Tr::tr("Template creation and editing is available on the web platform. Would you like to "
               "open it in your browser?"));
    dialog->addButton(Tr::tr("Cancel"), false);
    dialog->addButton(Tr::tr("Go to Web Platform"), true, toolkit::ButtonStyle::Accent);
    // The dialog runs with this screen as its host, and the result is awaited without blocking.
    auto answer = dialog->exec(this);
    const QVariant result = co_await std::move(answer);
    // True only when the answer is a valid value that converts to true, as the value given to "Go
    // to Web Platform" does. Cancel or an invalid result gives false.
    co_return result.isValid() && result.toBool();
}

QCoro::Task<> TemplatesScreen::_showCreateTemplateDialog()
{
    QPointer<TemplatesScreen> self(this);
    auto ask = _askToOpenWebPlatform(Tr::tr("Create Template"));
    const bool go = co_await std::move(ask);
    // The page opens only if the screen still exists and the user chose the web platform.
    if (!self || !go)
        co_return;
    auto open = TemplateDisplay::openWebPage(self, TemplateDisplay::createTemplateAddress());
    co_await std::move(open);
}

QCoro::Task<> TemplatesScreen::_showViewTemplateDialog(QString templateId)
{
    QPointer<TemplatesScreen> self(this);
    auto ask = _askToOpenWebPlatform(Tr::tr("View Template"));
    const bool go = co_await std::move(ask);
    // As with creation, nothing opens after a refusal or once the screen is gone; the address is
    // built from the card's id.
    if (!self || !go)
        co_return;
    auto open =
        TemplateDisplay::openWebPage(self, TemplateDisplay::viewTemplateAddress(templateId));
    co_await std::move(open);
}
