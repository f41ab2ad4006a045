#pragma once

#include "screens/locations/location_dialog.h"

// The dialog that adds a location to the account through the provider.
class AddLocationDialog : public LocationDialog
{
    Q_OBJECT
public:
    explicit AddLocationDialog(LocationsProvider *provider, QWidget *parent = nullptr);

protected:
    QCoro::Task<> _save(QString name, std::optional<QString> address) override;
};
