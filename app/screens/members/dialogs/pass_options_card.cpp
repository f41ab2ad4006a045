/*
 * Builds the "Pass" card from the type tabs, a language section, an NFC scanner and a layout slot
 * that holds the expiration selector. Choices arrive from the tabs through setPassType, from the
 * language box, from the scanner and from the selector's callbacks, and each ends by running
 * onChanged. Selector callbacks go through _store, which applies the change on a later turn and
 * then calls _configureSelector to push the stored values back into the selector. _refresh and
 * _retranslate keep the tab index and the visible sections in step with _passType.
 */
#include "screens/members/dialogs/pass_options_card.h"

#include "l10n/app_localizations.h"
#include "l10n/tr.h"
#include "models/calendar_date.h"
#include "screens/members/dialogs/pass_field_mapping.h"
#include "toolkit/combo_box.h"
#include "toolkit/coro.h"
#include "toolkit/segmented_tabs.h"
#include "utils/date_formatter.h"
#include "widgets/expiration_selector.h"
#include "widgets/nfc_scanner.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The position in this list is the tab index: 0 digital, 1 physical, 2 nopass. _retranslate adds
// the third tab only when it is offered, so the order must match the tab items.
const QStringList kTypes{QStringLiteral("digital"), QStringLiteral("physical"),
                         QStringLiteral("nopass")};
using PassType::kNoPass;
const QString kPhysical = QStringLiteral("physical");

// The no-plan default expiry. It is computed at construction and again whenever the plan is
// cleared.
QDateTime monthFromToday()
{
    return CalendarDate::monthsLater(DateFormatter::now().toLocalTime().date(), 1);
}

} // namespace

PassOptionsCard::PassOptionsCard(bool offerNoPass, const char *languageLabel,
                                 std::function<void()> onChanged, QWidget *parent)
    : toolkit::Card(parent)
    , _offerNoPass(offerNoPass)
    , _languageLabelText(languageLabel)
    , _onChanged(std::move(onChanged))
    , _expirationDate(monthFromToday())
{
    setObjectName(QStringLiteral("passCard"));
    QVBoxLayout *column = contentLayout();
    column->setSpacing(12);
    _header = new QLabel(this);
    QFont semiBold = _header->font();
    semiBold.setWeight(QFont::DemiBold);
    _header->setFont(semiBold);
    column->addWidget(_header);
    // The tabs start with no items; _retranslate fills them at the end of the constructor.
    _tabs = new toolkit::SegmentedTabs({}, this);
    column->addWidget(_tabs);

    _languageSection = new QWidget(this);
    auto *language = new QVBoxLayout(_languageSection);
    language->setContentsMargins(0, 0, 0, 0);
    language->setSpacing(8);
    _languageLabel = new QLabel(_languageSection);
    language->addWidget(_languageLabel);
    _languageBox = new toolkit::ComboBox(_languageSection);
    _languageBox->setObjectName(QStringLiteral("languageBox"));
    _languageBox->setItems({{QStringLiteral("hr"), QStringLiteral("Hrvatski")},
                            {QStringLiteral("en"), QStringLiteral("English")},
                            {QStringLiteral("sl"), QStringLiteral("Slovenščina")}});
    // The box starts on "hr", which matches the default of _selectedLanguage.
    _languageBox->setValue(_selectedLanguage);
    language->addWidget(_languageBox);
    column->addWidget(_languageSection);

    // The callback stores the uid, and the uid stays even after the type changes away from
    // physical.
    _scanner = new NfcScanner(
        [this](const QString &uid) {
            _nfcTagId = uid;
            if (_onChanged)
                _onChanged();
        },
        nullptr, NfcScanner::defaultTimeLimit, this);
    column->addWidget(_scanner);

    _selectorSlot = new QVBoxLayout;
    _selectorSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(_selectorSlot);
    // The selector is built before the signals are connected, because the default type "digital"
    // shows one.
    _buildSelector();

    connect(_tabs, &toolkit::SegmentedTabs::currentChanged, this,
            [this](int index) { setPassType(kTypes.value(index)); });
    connect(_languageBox, &toolkit::ComboBox::valueSelected, this, [this](const QVariant &value) {
        // An invalid value keeps the previous language but still runs onChanged.
        if (value.isValid())
            _selectedLanguage = value.toString();
        if (_onChanged)
            _onChanged();
    });
    _retranslate();
    _refresh();
}

QDateTime PassOptionsCard::expirationDate() const
{
    return PassFieldMapping::expirationDate(_selectedPlan, _customDate, _expirationDate,
                                            DateFormatter::now());
}

void PassOptionsCard::setPassType(const QString &type)
{
    const qsizetype index = kTypes.indexOf(type);
    // Unknown types, "nopass" when it is not offered, and the current type all return here, so
    // onChanged runs only on a real change.
    if (index < 0 || (type == kNoPass && !_offerNoPass) || type == _passType)
        return;
    _passType = type;
    if (_passType == kNoPass) {
        // Deleting the selector nulls the QPointer. That null is how _configureSelector and
        // selector() recognise "nopass".
        delete _selector;
    } else if (!_selector) {
        // The new selector takes the stored plan, duration and date through _configureSelector.
        _buildSelector();
    }
    _refresh();
    if (_onChanged)
        _onChanged();
}

void PassOptionsCard::_buildSelector()
{
    DynamicExpirationSelector::Configuration configuration;
    // The empty configuration is replaced at once by _configureSelector, and the widget has no
    // parent until addWidget places it in the slot.
    _selector = new DynamicExpirationSelector(std::move(configuration));
    _selector->setObjectName(QStringLiteral("expirationSelector"));
    _configureSelector();
    _selectorSlot->addWidget(_selector);
}

void PassOptionsCard::_configureSelector()
{
    // There is no selector while "nopass" is chosen, so there is nothing to configure.
    if (!_selector)
        return;
    DynamicExpirationSelector::Configuration configuration;
    configuration.selectedDuration = _selectedDuration;
    configuration.customDate = _customDate;
    // Handed back so that a selector built afresh shows the plan the pass will be made with.
    configuration.selectedPlan = _selectedPlan;
    // The callbacks do not write members directly; _store applies each change on a later turn.
    configuration.onDurationChanged = [this](const std::optional<QString> &key) {
        _store([this, key] { _selectedDuration = key; });
    };
    configuration.onDateChanged = [this](const QDateTime &date) {
        _store([this, date] { _customDate = date; });
    };
    configuration.onPlanChanged = [this](const std::optional<MembershipPlan> &plan) {
        _store([this, plan] {
            _selectedPlan = plan;
            // A date reported before belongs to another plan; the new plan's end follows.
            _customDate.reset();
            // Clearing the plan restores the one-month default date and the "oneMonth" key.
            // Choosing a plan leaves both as they are.
            if (!plan) {
                _expirationDate = monthFromToday();
                _selectedDuration = QStringLiteral("oneMonth");
            }
        });
    };
    _selector->setConfiguration(std::move(configuration));
}

void PassOptionsCard::_store(std::function<void()> change)
{
    // The change runs first, then the selector is reconfigured from the updated members, then the
    // owner is told.
    toolkit::microtask(this, [this, change = std::move(change)] {
        change();
        _configureSelector();
        if (_onChanged)
            _onChanged();
    });
}

void PassOptionsCard::_refresh()
{
    const qsizetype index = kTypes.indexOf(_passType);
    // setCurrentIndex can emit currentChanged, which leads back to setPassType; that call returns
    // early because the type is already current.
    if (_tabs->currentIndex() != index)
        _tabs->setCurrentIndex(int(index));
    // "nopass" hides both the language section and the scanner.
    _languageSection->setVisible(_passType == QLatin1String("digital"));
    _scanner->setVisible(_passType == kPhysical);
}

void PassOptionsCard::_retranslate()
{
    _header->setText(Tr::tr("Pass"));
    QStringList items{Tr::tr("Digital"), Tr::tr("Physical")};
    if (_offerNoPass)
        items << Tr::tr("No Pass");
    // Signals are blocked so that replacing the items and the index does not reach setPassType
    // during retranslation.
    const QSignalBlocker quiet(_tabs);
    _tabs->setItems(items);
    _tabs->setCurrentIndex(int(kTypes.indexOf(_passType)));
    // The label text is translated again on every language change, which is why the pointer must
    // stay valid for as long as the card exists.
    _languageLabel->setText(Tr::tr(_languageLabelText));
    _languageBox->setPlaceholderText(Tr::tr("Select language"));
}

void PassOptionsCard::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        _retranslate();
    toolkit::Card::changeEvent(event);
}
