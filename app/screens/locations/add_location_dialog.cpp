/*
 * Gives the shared location form its add step: the trimmed name and optional address go to the
 * provider's addLocation, awaited until it finishes.
 */
#include "screens/locations/add_location_dialog.h"

#include "providers/locations_provider.h"
#include "providers/user_data_provider.h"

AddLocationDialog::AddLocationDialog(LocationsProvider *provider, QWidget *parent)
    : LocationDialog(false, provider, parent)
{}

QCoro::Task<> AddLocationDialog::_save(QString name, std::optional<QString> address)
{
    auto adding = _provider->addLocation(std::move(name), std::move(address));
    co_await std::move(adding);
}
