/*
 * Fills the shared form from one location and saves through the provider's updateLocation under
 * that location's id, so the edit changes that location.
 */
#include "screens/locations/edit_location_dialog.h"

#include "providers/locations_provider.h"
#include "providers/user_data_provider.h"
#include "toolkit/text_box.h"

EditLocationDialog::EditLocationDialog(Location location, LocationsProvider *provider,
                                       QWidget *parent)
    : LocationDialog(true, provider, parent)
    , _location(std::move(location))
{
    nameField()->setText(_location.name());
    // A location without an address shows an empty field, and saving it still empty passes no
    // address.
    addressField()->setText(_location.address().value_or(QString()));
}

QCoro::Task<> EditLocationDialog::_save(QString name, std::optional<QString> address)
{
    auto updating = _provider->updateLocation(_location.id(), std::move(name), std::move(address));
    co_await std::move(updating);
}
