/*
 * Draws one location as a card and runs its set-current action. refresh() derives the whole look
 * from the provider's isCurrentLocation and the card's own _isSettingCurrent flag. setLocation,
 * _retranslate, the list and the set-current coroutine all end in refresh(). The edit and delete
 * buttons only hand the location to the callbacks the card was given. The card itself writes only
 * the current location, through the provider.
 */
#include "screens/locations/location_list_item.h"

#include "l10n/app_localizations.h"
#include "l10n/tr.h"
#include "providers/locations_provider.h"
#include "providers/user_data_provider.h"
#include "services/pass_api_request.h"
#include "toolkit/badge.h"
#include "toolkit/button.h"
#include "toolkit/coro.h"
#include "toolkit/progress_ring.h"
#include "toolkit/theme.h"
#include "utils/safe_ui_helpers.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>

#include <chrono>

namespace {

// How long the success bar for a new current location stays up.
constexpr std::chrono::milliseconds kCurrentSetDuration{3000};

} // namespace

LocationListItem::LocationListItem(Location location, Callback onEdit, Callback onDelete,
                                   LocationsProvider *provider, QWidget *parent)
    : ListItemCard(parent)
    , _location(std::move(location))
    , _onEdit(std::move(onEdit))
    , _onDelete(std::move(onDelete))
    , _provider(provider)
    , _badge(new toolkit::Badge)
    , _setCurrent(toolkit::Button::iconOnly(toolkit::IconKind::Checkmark, QString()))
    , _ring(new toolkit::ProgressRing(20))
    , _edit(toolkit::Button::iconOnly(toolkit::IconKind::Edit, QString()))
    , _delete(toolkit::Button::iconOnly(toolkit::IconKind::Delete, QString()))
{
    setObjectName(QStringLiteral("locationCard"));
    _badge->setObjectName(QStringLiteral("currentBadge"));
    addTitleBadge(_badge);
    _setCurrent->setObjectName(QStringLiteral("setCurrentButton"));
    _ring->setObjectName(QStringLiteral("settingCurrentRing"));
    _edit->setObjectName(QStringLiteral("editLocationButton"));
    _delete->setObjectName(QStringLiteral("deleteLocationButton"));
    _delete->setForegroundColor(QColor::fromRgba(toolkit::StatusColor::Error));
    addAction(_setCurrent);
    // The ring and the checkmark sit side by side in the actions; refresh shows at most one of
    // them.
    addAction(_ring);
    addAction(_edit);
    addAction(_delete);
    connect(_setCurrent, &QAbstractButton::clicked, this,
            [this] { toolkit::launch(this, _setAsCurrentLocation()); });
    connect(_edit, &QAbstractButton::clicked, this, [this] {
        // Callbacks may be empty; the click then does nothing.
        if (_onEdit)
            _onEdit(_location);
    });
    connect(_delete, &QAbstractButton::clicked, this, [this] {
        if (_onDelete)
            _onDelete(_location);
    });
    _retranslate();
}

void LocationListItem::setLocation(Location location)
{
    _location = std::move(location);
    refresh();
}

void LocationListItem::refresh()
{
    // A null provider counts as not current.
    const bool current = _provider && _provider->isCurrentLocation(_location.id());
    const QColor accent = toolkit::Theme::instance().color(toolkit::ColorRole::Accent);
    setIcon(toolkit::IconKind::Location, accent, current);
    setTitle(_location.name(), current ? accent : QColor());
    _badge->setVisible(current);
    const QString address = _location.address().value_or(QString());
    // The detail line is made on the first refresh and reused after that; if addDetailLine gives
    // null, the address is simply not shown.
    if (!_address)
        _address = addDetailLine(address, QStringLiteral("locationAddress"));
    if (_address) {
        _address->setText(address);
        _address->setToolTip(address);
        // An absent or empty address hides the line.
        _address->setVisible(!address.isEmpty());
    }
    // Example: if current, neither is shown; if not current and setting, only the ring; if not
    // current and idle, only the checkmark.
    _setCurrent->setVisible(!current && !_isSettingCurrent);
    _ring->setVisible(!current && _isSettingCurrent);
}

QCoro::Task<> LocationListItem::_setAsCurrentLocation()
{
    // A second press while the first one runs, or a card without a provider, does nothing.
    if (_isSettingCurrent || !_provider)
        co_return;
    QPointer<LocationListItem> self(this);
    _isSettingCurrent = true;
    refresh();
    // Copied so the request and the success text use the location as it was at the click, even if
    // setLocation replaces it during the await.
    const Location location = _location;
    try {
        auto setting =
            _provider->setCurrentLocation(location.id(), location.name(), location.address());
        co_await std::move(setting);
        // The card may be deleted during the await, for example when the list drops it, so self
        // guards every later use.
        if (self)
            SafeUIHelpers::safeDisplayInfoBar(
                self, Tr::tr("Current location set to %1").arg(location.name()),
                toolkit::InfoSeverity::Success, Tr::tr("Success"), kCurrentSetDuration);
    } catch (const std::exception &e) {
        if (self)
            SafeUIHelpers::safeDisplayInfoBar(
                self, Tr::tr("Failed to set current location: ") + PassApiRequest::failureText(e),
                toolkit::InfoSeverity::Error, Tr::tr("Error"));
    }
    if (!self)
        co_return;
    // Cleared on success and failure alike, so the checkmark comes back unless the location is now
    // current.
    _isSettingCurrent = false;
    refresh();
}

void LocationListItem::_retranslate()
{
    _badge->setText(Tr::tr("Current"));
    _setCurrent->setToolTip(Tr::tr("Set as current location"));
    _edit->setToolTip(Tr::tr("Edit Location"));
    _delete->setToolTip(Tr::tr("Delete Location"));
    refresh();
}

void LocationListItem::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        _retranslate();
    ListItemCard::changeEvent(event);
}
