#pragma once

#include "toolkit/content_dialog.h"

#include <QCoro/QCoroTask>

#include <optional>

class LocationsProvider;
class QLabel;

namespace toolkit {
class Button;
class TextBox;
} // namespace toolkit

// The form both location dialogs share: "Location Name" (focused when the dialog opens) and an
// optional two-line "Address". The main button is enabled while the trimmed name is not empty
// and nothing is being saved. It closes with true after a successful save; Cancel closes with
// false, a click outside without an answer. A failed save opens an "Error" dialog over this one
// and keeps the typed texts.
//
// Ownership as for every ContentDialog: new without a parent, then open() or exec(). UI thread.
class LocationDialog : public toolkit::ContentDialog
{
    Q_OBJECT
public:
    toolkit::TextBox *nameField() const { return _name; }
    toolkit::TextBox *addressField() const { return _address; }
    toolkit::Button *cancelButton() const { return _cancel; }
    toolkit::Button *mainButton() const { return _main; }
    bool isSaving() const { return _isSaving; }

    // The trimmed name is not empty.
    bool _isFormValid() const;

protected:
    // provider: not owned, must outlive the dialog. edit: the edit dialog's texts.
    LocationDialog(bool edit, LocationsProvider *provider, QWidget *parent = nullptr);

    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

    // Writes the trimmed name and address (none when the trimmed address is empty).
    virtual QCoro::Task<> _save(QString name, std::optional<QString> address) = 0;

    LocationsProvider *_provider;

private:
    QCoro::Task<> _submit();
    void _updateState();
    void _retranslate();

    bool _edit;
    bool _isSaving = false;
    toolkit::TextBox *_name;
    toolkit::TextBox *_address;
    toolkit::Button *_cancel;
    toolkit::Button *_main;
    QLabel *_nameLabel;
    QLabel *_addressLabel;
};
