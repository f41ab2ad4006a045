#pragma once

#include "models/membership_plan.h"
#include "toolkit/card.h"
#include "widgets/expiration_selector.h"

#include <QDateTime>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class NfcScanner;

// The pass type that creates no pass; the add-member dialog checks for it too.
namespace PassType {
inline const QString kNoPass = QStringLiteral("nopass");
} // namespace PassType
class QLabel;
class QVBoxLayout;

namespace toolkit {
class ComboBox;
class SegmentedTabs;
} // namespace toolkit

// The "Pass" card of the add-member and create-pass dialogs and the choices made in it: the
// pass type tabs ("digital", "physical" and, when offered, "nopass"), the message language of a
// digital pass, the tag capture of a physical one, and the expiration selector with the plan,
// duration key and date it last reported. The tag read, the language and the plan stay when the
// type changes; the selector is hidden for "nopass" and built afresh, with the chosen plan, when
// the type comes back.
//
// UI thread only. onChanged runs after every stored choice (the owner re-checks its buttons).
class PassOptionsCard : public toolkit::Card
{
    Q_OBJECT
public:
    // languageLabel: the English text above the language box ("Message Language" or
    // "Language"); it must live for the whole run (a literal).
    PassOptionsCard(bool offerNoPass, const char *languageLabel, std::function<void()> onChanged,
                    QWidget *parent = nullptr);

    const QString &passType() const { return _passType; }
    void setPassType(const QString &type);
    const QString &language() const { return _selectedLanguage; }
    const std::optional<QString> &nfcTagId() const { return _nfcTagId; }
    const std::optional<MembershipPlan> &selectedPlan() const { return _selectedPlan; }
    const std::optional<QString> &selectedDuration() const { return _selectedDuration; }
    // The date the selector last reported for the plan chosen now (none since the choice).
    const std::optional<QDateTime> &customDate() const { return _customDate; }
    // The expiry used without a plan: one calendar month after today, local midnight.
    const QDateTime &noPlanExpirationDate() const { return _expirationDate; }
    // The expiry to create the pass with now (PassFieldMapping::expirationDate).
    QDateTime expirationDate() const;

    toolkit::SegmentedTabs *tabs() const { return _tabs; }
    toolkit::ComboBox *languageBox() const { return _languageBox; }
    NfcScanner *nfcScanner() const { return _scanner; }
    // Null while "nopass" is chosen.
    DynamicExpirationSelector *selector() const { return _selector; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void _buildSelector();
    void _configureSelector();
    // Stores a reported value on the next turn, while the card exists.
    void _store(std::function<void()> change);
    void _refresh();
    void _retranslate();

    bool _offerNoPass;
    const char *_languageLabelText;
    std::function<void()> _onChanged;

    QString _passType = QStringLiteral("digital");
    QString _selectedLanguage = QStringLiteral("hr");
    std::optional<QString> _nfcTagId;
    std::optional<MembershipPlan> _selectedPlan;
    std::optional<QString> _selectedDuration = QStringLiteral("oneMonth");
    std::optional<QDateTime> _customDate;
    QDateTime _expirationDate;

    QLabel *_header;
    toolkit::SegmentedTabs *_tabs;
    QWidget *_languageSection;
    QLabel *_languageLabel;
    toolkit::ComboBox *_languageBox;
    NfcScanner *_scanner;
    QVBoxLayout *_selectorSlot;
    QPointer<DynamicExpirationSelector> _selector;
};
