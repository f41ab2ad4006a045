/*
 * Builds the plan form once, keeps its sections in step with the selected type, and runs the save.
 * Type tabs call selectType, which updates _selectedType and the visible sections, and the unit
 * box writes _selectedDurationUnit. Saving goes through _savePlan: it validates the form, marks
 * the dialog busy, awaits the subclass's _store, then shows the outcome and either closes the
 * dialog or re-enables it. _retranslate fills every shown text and runs again on a language
 * change, so texts are set there rather than where the widgets are built.
 */
#include "screens/membership_plans/membership_plan_dialog.h"

#include "l10n/app_localizations.h"
#include "l10n/tr.h"
#include "screens/membership_plans/membership_plan_display.h"
#include "services/pass_api_request.h"
#include "toolkit/button.h"
#include "toolkit/combo_box.h"
#include "toolkit/coro.h"
#include "toolkit/icon.h"
#include "toolkit/info_bar_host.h"
#include "toolkit/text_box.h"
#include "toolkit/theme.h"
#include "utils/form_builder.h"
#include "widgets/app_style.h"
#include "widgets/table_cells.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <chrono>

namespace {

using AppStyle::kBarDuration;
constexpr int kDialogSize = 600;
// _tabs is indexed by each type's enum value, so these values must fall within its three slots.
constexpr std::array<MembershipType, 3> kTypes{
    MembershipType::timeOnly, MembershipType::timeWithQuantity, MembershipType::employee};
// The unit box's item values are the units' enum values, and the valueSelected handler uses a
// selected value as an index into this array, so each unit's value must equal its position here.
constexpr std::array<DurationUnit, 4> kUnits{DurationUnit::day, DurationUnit::week,
                                             DurationUnit::month, DurationUnit::year};

} // namespace

MembershipPlanDialog::MembershipPlanDialog(bool edit, QWidget *parent)
    : toolkit::ContentDialog(parent)
    , _edit(edit)
{
    setObjectName(edit ? QStringLiteral("editMembershipPlanDialog")
                       : QStringLiteral("addMembershipPlanDialog"));
    setMaximumDialogWidth(kDialogSize);
    setMaximumDialogHeight(kDialogSize);

    auto *title = new QWidget;
    auto *titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(8);
    _titleIcon = new QLabel(title);
    // The icon is drawn once, at the device pixel ratio the dialog has while it is being built.
    _titleIcon->setPixmap(toolkit::Icon::pixmap(
        edit ? toolkit::IconKind::Edit : toolkit::IconKind::Add, 20,
        toolkit::Theme::instance().color(toolkit::ColorRole::Accent), devicePixelRatioF()));
    _titleLabel = new QLabel(title);
    QFont titleFont = _titleLabel->font();
    titleFont.setPixelSize(20);
    titleFont.setBold(true);
    _titleLabel->setFont(titleFont);
    titleRow->addWidget(_titleIcon);
    titleRow->addWidget(_titleLabel, 1);
    setTitleWidget(title);

    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    _nameLabel = TableCells::boldLabel(form);
    _name = new toolkit::TextBox(form);
    _name->setObjectName(QStringLiteral("planNameField"));
    // Trimming makes a name of only spaces count as empty.
    _name->setValidator([this](const QString &value) {
        return value.trimmed().isEmpty() ? Tr::tr("This field is required") : QString();
    });
    column->addWidget(_nameLabel);
    column->addWidget(_name);

    _descriptionLabel = TableCells::boldLabel(form);
    _description = new toolkit::TextBox(form);
    _description->setObjectName(QStringLiteral("planDescriptionField"));
    _description->setMultiLine(3, 3);
    column->addWidget(_descriptionLabel);
    column->addWidget(_description);

    _typeLabel = TableCells::boldLabel(form);
    column->addWidget(_typeLabel);
    auto *tabs = new QHBoxLayout;
    tabs->setSpacing(8);
    for (MembershipType type : kTypes) {
        toolkit::Button *tab = _buildMembershipTypeTab(type);
        _tabs[static_cast<size_t>(type)] = tab;
        tabs->addWidget(tab, 1);
    }
    column->addLayout(tabs);
    column->addSpacing(6);

    // Shared by the arrivals and duration fields. numberCheck returns an English key, which is
    // translated here, or null when the text is valid.
    const auto numberValidator = [this](const QString &value) {
        const char *error = numberCheck(value);
        return error ? Tr::tr(error) : QString();
    };
    _quantitySection = new QWidget(form);
    auto *quantityColumn = new QVBoxLayout(_quantitySection);
    quantityColumn->setContentsMargins(0, 0, 0, 0);
    quantityColumn->setSpacing(6);
    _quantityLabel = TableCells::boldLabel(_quantitySection);
    _quantity = new toolkit::TextBox(_quantitySection);
    _quantity->setObjectName(QStringLiteral("planQuantityField"));
    _quantity->setValidator(numberValidator);
    quantityColumn->addWidget(_quantityLabel);
    quantityColumn->addWidget(_quantity);
    column->addWidget(_quantitySection);

    _employeeSection = new QWidget(form);
    auto *employeeColumn = new QVBoxLayout(_employeeSection);
    employeeColumn->setContentsMargins(0, 0, 0, 0);
    _employeeNote = new QLabel(_employeeSection);
    _employeeNote->setObjectName(QStringLiteral("employeePlanNote"));
    _employeeNote->setWordWrap(true);
    const QColor tint = edit ? MembershipPlanDisplay::typeColor(MembershipType::employee)
                             : toolkit::Theme::instance().color(toolkit::ColorRole::Accent);
    _employeeNote->setStyleSheet(QStringLiteral("QLabel { %1 padding: 10px; }")
                                     .arg(MembershipPlanDisplay::tintedBoxStyle(tint, 6)));
    employeeColumn->addWidget(_employeeNote);
    column->addWidget(_employeeSection);

    _durationSection = new QWidget(form);
    auto *durationColumn = new QVBoxLayout(_durationSection);
    durationColumn->setContentsMargins(0, 0, 0, 0);
    durationColumn->setSpacing(6);
    _durationLabel = TableCells::boldLabel(_durationSection);
    durationColumn->addWidget(_durationLabel);
    auto *durationRow = new QHBoxLayout;
    durationRow->setSpacing(8);
    _durationValue = new toolkit::TextBox(_durationSection);
    _durationValue->setObjectName(QStringLiteral("planDurationField"));
    _durationValue->setPlaceholderText(QStringLiteral("1"));
    _durationValue->setValidator(numberValidator);
    _unitBox = new toolkit::ComboBox(_durationSection);
    _unitBox->setObjectName(QStringLiteral("planDurationUnitBox"));
    durationRow->addWidget(_durationValue, 1, Qt::AlignTop);
    durationRow->addWidget(_unitBox, 2, Qt::AlignTop);
    durationColumn->addLayout(durationRow);
    column->addWidget(_durationSection);
    column->addStretch(1);
    setContent(form);

    connect(_unitBox, &toolkit::ComboBox::valueSelected, this, [this](const QVariant &value) {
        _selectedDurationUnit = kUnits[static_cast<size_t>(value.toInt())];
    });

    // Both buttons start without text; _retranslate below supplies it.
    _cancel = addButton(QString(), QVariant());
    _cancel->setObjectName(QStringLiteral("cancelButton"));
    _save = addActionButton(QString(), toolkit::ButtonStyle::Accent);
    _save->setObjectName(QStringLiteral("savePlanButton"));
    // The save runs as a coroutine launched with the dialog as context. Repeated clicks are
    // stopped inside _savePlan by _isSaving.
    connect(_save, &QAbstractButton::clicked, this, [this] { toolkit::launch(this, _savePlan()); });
    // _retranslate fills the unit box's items before any unit can be selected, and
    // _updateTypeSection then shows the sections of the default time-based type.
    _retranslate();
    _updateTypeSection();
}

// Example: "" or "  " gives the required message. "0", "-3", "abc" or "99999999999" (too large for
// int) give the invalid-number message. " 12 " passes and returns null.
const char *MembershipPlanDialog::numberCheck(const QString &text)
{
    if (text.trimmed().isEmpty())
        return QT_TRANSLATE_NOOP("Kivora", "This field is required");
    const std::optional<int> number = readNumber(text);
    if (!number || *number < 1)
        return QT_TRANSLATE_NOOP("Kivora", "Please enter a valid number");
    return nullptr;
}

std::optional<int> MembershipPlanDialog::readNumber(const QString &text)
{
    bool ok = false;
    // Base 10 is fixed, so a prefix such as "0x" does not read as a number.
    const int number = text.trimmed().toInt(&ok, 10);
    return ok ? std::optional<int>(number) : std::nullopt;
}

toolkit::Button *MembershipPlanDialog::typeTab(MembershipType type) const
{
    return _tabs[static_cast<size_t>(type)];
}

toolkit::Button *MembershipPlanDialog::_buildMembershipTypeTab(MembershipType type)
{
    auto *tab = new toolkit::Button(toolkit::ButtonStyle::Standard, QString());
    tab->setObjectName(QStringLiteral("typeTab_") + membershipTypeName(type));
    tab->setIconKind(MembershipPlanDisplay::typeIcon(type));
    connect(tab, &QAbstractButton::clicked, this, [this, type] { selectType(type); });
    return tab;
}

void MembershipPlanDialog::selectType(MembershipType type)
{
    _selectedType = type;
    // Leaving the quantity type empties the arrivals field, so returning to that type starts from
    // an empty field.
    if (type != MembershipType::timeWithQuantity)
        _quantity->setText(QString());
    _updateTypeSection();
}

void MembershipPlanDialog::_updateTypeSection()
{
    for (MembershipType type : kTypes) {
        toolkit::Button *tab = typeTab(type);
        const bool chosen = type == _selectedType;
        // The selected tab is marked by the accent style and bold text; every other tab goes back
        // to the standard style.
        tab->setButtonStyle(chosen ? toolkit::ButtonStyle::Accent : toolkit::ButtonStyle::Standard);
        tab->setTextBold(chosen);
    }
    // The employee type hides the duration section and shows the note instead. Only the quantity
    // type shows the arrivals.
    _quantitySection->setVisible(_selectedType == MembershipType::timeWithQuantity);
    _employeeSection->setVisible(_selectedType == MembershipType::employee);
    _durationSection->setVisible(_selectedType != MembershipType::employee);
}

void MembershipPlanDialog::_setSelectedDurationUnit(DurationUnit unit)
{
    _selectedDurationUnit = unit;
    // Sets the stored unit and the box together, without relying on the box to report the change.
    _unitBox->setValue(static_cast<int>(unit));
}

QString MembershipPlanDialog::_getDurationUnitText(DurationUnit unit) const
{
    switch (unit) {
    case DurationUnit::day:
        return Tr::tr("days");
    case DurationUnit::week:
        return Tr::tr("weeks");
    case DurationUnit::month:
        return Tr::tr("months");
    case DurationUnit::year:
        return Tr::tr("years");
    }
    // Reached only for a value outside the four units; the box then shows an empty name.
    return QString();
}

QString MembershipPlanDialog::_trimmedName() const
{
    return _name->text().trimmed();
}

QString MembershipPlanDialog::_trimmedDescription() const
{
    return _description->text().trimmed();
}

int MembershipPlanDialog::_durationForSave() const
{
    // Falls back to 1 when the text does not read as a whole number; for example, "abc" saves 1.
    return readNumber(_durationValue->text()).value_or(1);
}

std::optional<int> MembershipPlanDialog::_quantityForSave() const
{
    // Only a quantity plan stores arrivals; other types save none, whatever the field holds.
    if (_selectedType != MembershipType::timeWithQuantity)
        return std::nullopt;
    return readNumber(_quantity->text());
}

bool MembershipPlanDialog::_checkForm()
{
    return FormBuilder::validateAll(content());
}

QCoro::Task<> MembershipPlanDialog::_savePlan()
{
    // A second click during a save, or a form with any invalid field, ends here without touching
    // the busy state.
    if (_isSaving || !_checkForm())
        co_return;
    // The dialog can be destroyed while the store is awaited. self then turns null, and every step
    // after a wait checks it.
    QPointer<MembershipPlanDialog> self(this);
    _setSaving(true);
    QString failure;
    try {
        auto storing = _store();
        co_await std::move(storing);
        if (!self || !isOpen())
            co_return;
        toolkit::InfoBarHost::display(this, toolkit::InfoSeverity::Success, Tr::tr("Success"),
                                      Tr::tr(_successText()), kBarDuration);
        // The callback is copied into a local before done(), so it is called from that copy rather
        // than through the closed dialog.
        const std::function<void()> callback = _callback();
        done(QVariant());
        if (callback)
            callback();
        co_return;
    } catch (const std::exception &e) {
        // Only std::exception types are caught. failureText turns one into the text appended to
        // the failure prefix.
        failure = PassApiRequest::failureText(e);
    }
    // On failure the busy state is cleared whenever the dialog still exists, even if it is closed,
    // but the error bar needs it open.
    if (!self)
        co_return;
    _setSaving(false);
    if (!isOpen())
        co_return;
    toolkit::InfoBarHost::display(this, toolkit::InfoSeverity::Error, Tr::tr("Error"),
                                  Tr::tr(_failurePrefix()) + failure, kBarDuration);
}

void MembershipPlanDialog::_setSaving(bool saving)
{
    _isSaving = saving;
    _cancel->setEnabled(!saving);
    // Disabling Cancel keeps that button from closing the dialog mid-save.
    _save->setBusy(saving, Tr::tr("Saving..."));
}

void MembershipPlanDialog::_retranslate()
{
    // Runs from the constructor and on each language change, so every text the dialog shows is set
    // here.
    _titleLabel->setText((_edit ? Tr::tr("Edit Membership Plan") : Tr::tr("Add Membership Plan")));
    _nameLabel->setText(Tr::tr("Plan Name") + QStringLiteral(" *"));
    _name->setPlaceholderText(Tr::tr("Enter plan name"));
    _descriptionLabel->setText(Tr::tr("Description"));
    _description->setPlaceholderText(Tr::tr("Enter description"));
    _typeLabel->setText(Tr::tr("Plan Type") + QStringLiteral(" *"));
    for (MembershipType type : kTypes)
        typeTab(type)->setText(MembershipPlanDisplay::typeName(type, this));
    _quantityLabel->setText(Tr::tr("Number of Arrivals") + QStringLiteral(" *"));
    _quantity->setPlaceholderText(Tr::tr("Enter number of arrivals"));
    _employeeNote->setText(Tr::tr("Employee plans have indefinite validity and don't expire"));
    _durationLabel->setText(Tr::tr("Duration") + QStringLiteral(" *"));
    // The items are rebuilt in the new language, and the next line selects the stored unit again
    // in the rebuilt list.
    QList<toolkit::ComboItem> units;
    for (DurationUnit unit : kUnits)
        units.append({static_cast<int>(unit), _getDurationUnitText(unit)});
    _unitBox->setItems(units);
    _unitBox->setValue(static_cast<int>(_selectedDurationUnit));
    _cancel->setText(Tr::tr("Cancel"));
    // A language change during a save keeps the busy text, now translated, instead of the idle
    // label.
    if (_isSaving)
        _save->setBusy(true, Tr::tr("Saving..."));
    else
        _save->setText((_edit ? Tr::tr("Update Plan") : Tr::tr("Create Plan")));
}

void MembershipPlanDialog::changeEvent(QEvent *event)
{
    // LanguageChange arrives when the application's translators change; the event still goes on to
    // the base class afterwards.
    if (event->type() == QEvent::LanguageChange)
        _retranslate();
    toolkit::ContentDialog::changeEvent(event);
}
