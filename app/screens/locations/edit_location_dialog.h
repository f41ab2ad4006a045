#pragma once

#include "models/location.h"
#include "screens/locations/location_dialog.h"

// The dialog that edits one location, filled from it (no address: an empty field). An emptied
// address field removes the stored address; for the desk's current location the provider makes
// the stored name and address follow.
class EditLocationDialog : public LocationDialog
{
    Q_OBJECT
public:
    EditLocationDialog(Location location, LocationsProvider *provider, QWidget *parent = nullptr);

    const Location &location() const { return _location; }

protected:
    QCoro::Task<> _save(QString name, std::optional<QString> address) override;

private:
    Location _location;
};
