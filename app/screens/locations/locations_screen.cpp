/*
 * Shows the locations provider as one of four stack pages and runs the add, edit and delete flows.
 * Every provider notification, and every language change, goes through _rebuild. _rebuild picks
 * the page from the provider's loading flag, its list and its error. The list's callbacks and both
 * add buttons start coroutines that open a dialog and wait for its answer. On true, they show a
 * success bar; the dialogs and the provider do the writing.
 */
#include "screens/locations/locations_screen.h"

#include "l10n/app_localizations.h"
#include "l10n/tr.h"
#include "providers/app_providers.h"
#include "providers/locations_provider.h"
#include "providers/user_data_provider.h"
#include "screens/locations/add_location_dialog.h"
#include "screens/locations/edit_location_dialog.h"
#include "screens/locations/locations_list.h"
#include "services/pass_api_request.h"
#include "toolkit/button.h"
#include "toolkit/content_dialog.h"
#include "toolkit/coro.h"
#include "toolkit/empty_state.h"
#include "toolkit/info_bar.h"
#include "toolkit/page_header.h"
#include "utils/safe_ui_helpers.h"
#include "widgets/load_error_page.h"

#include <QEvent>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

LocationsScreen::LocationsScreen(QWidget *parent)
    : QWidget(parent)
    , _provider(AppProviders::instance()->locations())
    , _header(new toolkit::PageHeader(QString(), this))
    , _addButton(new toolkit::Button(toolkit::ButtonStyle::Accent, QString(), this))
    , _stack(new QStackedWidget(this))
    , _loadingPage(LoadErrorPage::ringPage(_stack))
    , _errorPage(new LoadErrorPage(_stack))
    , _errorBar(_errorPage->bar())
    , _retryButton(_errorPage->retryButton())
    , _list(new LocationsList(
          [this](const Location &location) {
              toolkit::launch(this, _showEditLocationDialog(location));
          },
          [this](const Location &location) { toolkit::launch(this, _deleteLocation(location)); },
          _provider, _stack))
    , _emptyState(new toolkit::EmptyState(toolkit::IconKind::Location, {}, {}, _stack))
    , _emptyAddButton(new toolkit::Button(toolkit::ButtonStyle::Accent, QString()))
{
    setObjectName(QStringLiteral("LocationsScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(16);
    _addButton->setObjectName(QStringLiteral("addLocationButton"));
    _addButton->setIconKind(toolkit::IconKind::Add);
    _header->addAction(_addButton);
    column->addWidget(_header);
    column->addWidget(_stack, 1);

    _stack->addWidget(_loadingPage);
    _errorBar->setObjectName(QStringLiteral("locationsErrorBar"));
    _stack->addWidget(_errorPage);

    _stack->addWidget(_list);
    _emptyAddButton->setObjectName(QStringLiteral("emptyAddLocationButton"));
    _emptyAddButton->setIconKind(toolkit::IconKind::Add);
    _emptyState->setAction(_emptyAddButton);
    _stack->addWidget(_emptyState);

    connect(_addButton, &QAbstractButton::clicked, this,
            [this] { toolkit::launch(this, _showAddLocationDialog()); });
    connect(_emptyAddButton, &QAbstractButton::clicked, this,
            [this] { toolkit::launch(this, _showAddLocationDialog()); });
    connect(_retryButton, &QAbstractButton::clicked, this,
            [this] { toolkit::launch(this, _provider->fetchLocations()); });
    // Rebuilds on each provider notification; _retranslate below runs the first _rebuild.
    _provider->addListener([this] { _rebuild(); }, this);
    _retranslate();
}

LocationsScreen::Content LocationsScreen::content() const
{
    // Any page other than the three named here is the empty state.
    QWidget *page = _stack->currentWidget();
    if (page == _loadingPage)
        return Content::Loading;
    if (page == _errorPage)
        return Content::Error;
    if (page == _list)
        return Content::List;
    return Content::Empty;
}

void LocationsScreen::_rebuild()
{
    // Loading wins over everything else, even a list the provider still holds.
    if (_provider->isLoading()) {
        _stack->setCurrentWidget(_loadingPage);
        return;
    }
    // Updated even when the list stays hidden, so its cards match the provider when it comes back;
    // an empty list deletes every card.
    _list->setLocations(_provider->locations());
    // Locations win over an error: a failed refetch that still has locations in hand shows the
    // list.
    if (!_provider->locations().isEmpty()) {
        _stack->setCurrentWidget(_list);
    } else if (_provider->error()) {
        _errorBar->setMessage(*_provider->error());
        _stack->setCurrentWidget(_errorPage);
    } else {
        _stack->setCurrentWidget(_emptyState);
    }
}

QCoro::Task<> LocationsScreen::_showAddLocationDialog()
{
    QPointer<LocationsScreen> self(this);
    // Made without a parent, as every ContentDialog is, and its answer is awaited.
    auto asking = (new AddLocationDialog(_provider))->exec(this);
    const QVariant answer = co_await std::move(asking);
    // An invalid answer (closed without one, such as a click outside) or false (Cancel) shows
    // nothing; the dialog itself reports a failed save.
    if (!self || !answer.isValid() || !answer.toBool())
        co_return;
    SafeUIHelpers::safeDisplayInfoBar(this, Tr::tr("Location added successfully"),
                                      toolkit::InfoSeverity::Success, Tr::tr("Success"));
}

QCoro::Task<> LocationsScreen::_showEditLocationDialog(Location location)
{
    QPointer<LocationsScreen> self(this);
    // The location is the copy the card passed at the click, so the form starts from the values
    // shown then.
    auto asking = (new EditLocationDialog(location, _provider))->exec(this);
    const QVariant answer = co_await std::move(asking);
    if (!self || !answer.isValid() || !answer.toBool())
        co_return;
    SafeUIHelpers::safeDisplayInfoBar(this, Tr::tr("Location updated successfully"),
                                      toolkit::InfoSeverity::Success, Tr::tr("Success"));
}

QCoro::Task<> LocationsScreen::_deleteLocation(Location location)
{
    QPointer<LocationsScreen> self(this);
    auto *confirm = new toolkit::ContentDialog;
    confirm->setObjectName(QStringLiteral("deleteLocationDialog"));
    confirm->setTitle(Tr::tr("Delete Location"));
    confirm->setContentText(
        Tr::tr("Are you sure you want to delete '%1'? This action cannot be undone.")
            .arg(location.name()));
    confirm->addButton(Tr::tr("Cancel"), false);
    // Only Delete answers true.
    confirm->addButton(Tr::tr("Delete"), true, toolkit::ButtonStyle::Destructive);
    auto asking = confirm->exec(this);
    const QVariant answer = co_await std::move(asking);
    // No answer or Cancel leaves the location in place.
    if (!self || !answer.isValid() || !answer.toBool())
        co_return;
    try {
        // The screen may be gone after this await; self guards both bars.
        auto deleting = _provider->deleteLocation(location.id());
        co_await std::move(deleting);
        if (self)
            SafeUIHelpers::safeDisplayInfoBar(self, Tr::tr("Location deleted successfully"),
                                              toolkit::InfoSeverity::Success, Tr::tr("Success"));
    } catch (const std::exception &e) {
        if (self)
            SafeUIHelpers::safeDisplayInfoBar(
                self, Tr::tr("Failed to delete location: ") + PassApiRequest::failureText(e),
                toolkit::InfoSeverity::Error, Tr::tr("Error"));
    }
}

void LocationsScreen::_retranslate()
{
    _header->setTitle(Tr::tr("Locations"));
    _addButton->setText(Tr::tr("Add Location"));
    _errorBar->setTitle(Tr::tr("Error"));
    _retryButton->setText(Tr::tr("Retry"));
    _emptyState->setTitle(Tr::tr("No locations found"));
    _emptyState->setMessage(Tr::tr("Add locations to get started"));
    _emptyAddButton->setText(Tr::tr("Add Location"));
    // This is also the first _rebuild, run from the constructor.
    _rebuild();
}

void LocationsScreen::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        _retranslate();
    QWidget::changeEvent(event);
}
