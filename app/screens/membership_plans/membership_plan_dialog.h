#pragma once

#include "models/duration_unit.h"
#include "models/membership_plan.h"
#include "models/membership_type.h"
#include "toolkit/content_dialog.h"

#include <QCoro/QCoroTask>

#include <array>
#include <functional>
#include <optional>

class QLabel;
class QWidget;

namespace toolkit {
class Button;
class ComboBox;
class TextBox;
} // namespace toolkit

// The form both plan dialogs share: name, description, the three type tabs, the arrivals of a
// quantity plan, the duration with its unit (or the employee note), and Cancel plus the save
// button. The fields are checked only when saving; their messages then stand until the next
// save. A click outside closes the dialog, also while it saves: the save then still ends in the
// store, but no bar is shown and the callback does not run.
//
// Ownership as for every ContentDialog: new without a parent, then open(context). UI thread.
class MembershipPlanDialog : public toolkit::ContentDialog
{
    Q_OBJECT
public:
    // The number check of the arrivals and duration fields, English texts: "This field is
    // required" for an empty or blank text, "Please enter a valid number" for a text that is
    // not a whole number within 32 bits or is below 1; empty when valid.
    static const char *numberCheck(const QString &text);
    // The field read as a whole number (surrounding white space ignored), or none when it does
    // not read as one within 32 bits.
    static std::optional<int> readNumber(const QString &text);

    toolkit::TextBox *nameField() const { return _name; }
    toolkit::TextBox *descriptionField() const { return _description; }
    toolkit::TextBox *quantityField() const { return _quantity; }
    toolkit::TextBox *durationField() const { return _durationValue; }
    toolkit::ComboBox *unitBox() const { return _unitBox; }
    toolkit::Button *typeTab(MembershipType type) const;
    toolkit::Button *cancelButton() const { return _cancel; }
    toolkit::Button *saveButton() const { return _save; }
    QLabel *employeeNote() const { return _employeeNote; }
    MembershipType selectedType() const { return _selectedType; }
    DurationUnit selectedDurationUnit() const { return _selectedDurationUnit; }
    bool isSaving() const { return _isSaving; }

    // What a click on a type tab does.
    void selectType(MembershipType type);

protected:
    // edit: the edit dialog's texts and purple employee note; the add dialog's otherwise.
    explicit MembershipPlanDialog(bool edit, QWidget *parent = nullptr);

    void changeEvent(QEvent *event) override;

    // Writes the plan; throws on failure. The base sets and clears the busy state around it.
    virtual QCoro::Task<> _store() = 0;
    // The success text and the failure prefix, English.
    virtual const char *_successText() const = 0;
    virtual const char *_failurePrefix() const = 0;
    // Runs after a successful save, once the dialog closed.
    virtual std::function<void()> _callback() const = 0;

    // The fields as a plan, the parts both dialogs build the same way.
    QString _trimmedName() const;
    QString _trimmedDescription() const;
    int _durationForSave() const;
    std::optional<int> _quantityForSave() const;

    void _setSelectedDurationUnit(DurationUnit unit);

    MembershipType _selectedType = MembershipType::timeOnly;
    DurationUnit _selectedDurationUnit = DurationUnit::month;

private:
    QCoro::Task<> _savePlan();
    toolkit::Button *_buildMembershipTypeTab(MembershipType type);
    // The box's name of a unit: always the plural ("days", ..., Croatian "dana", ...).
    QString _getDurationUnitText(DurationUnit unit) const;
    void _updateTypeSection();
    void _setSaving(bool saving);
    void _retranslate();
    bool _checkForm();

    bool _edit;
    bool _isSaving = false;
    toolkit::TextBox *_name;
    toolkit::TextBox *_description;
    toolkit::TextBox *_quantity;
    toolkit::TextBox *_durationValue;
    toolkit::ComboBox *_unitBox;
    std::array<toolkit::Button *, 3> _tabs{};
    QLabel *_titleLabel;
    QLabel *_titleIcon;
    QLabel *_nameLabel;
    QLabel *_descriptionLabel;
    QLabel *_typeLabel;
    QLabel *_quantityLabel;
    QLabel *_durationLabel;
    QLabel *_employeeNote;
    QWidget *_quantitySection;
    QWidget *_durationSection;
    QWidget *_employeeSection;
    toolkit::Button *_cancel;
    toolkit::Button *_save;
};
