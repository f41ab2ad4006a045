#pragma once

#include "models/membership_plan.h"
#include "toolkit/content_dialog.h"
#include "widgets/expiration_selector.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class PassApiAccount;

namespace toolkit {
class Button;
}

// The modal dialog that renews one pass through the pass web API: the expiration selector, then
// "Renew Pass". The plan's membership keys are laid over the custom fields stored in
// passes/<id>, so a renewal keeps the pass's enrolment values whatever the service does with
// the fields it is not sent.
//
// pass: the pass document's data with "id", or the map the scan result dialog builds; read are
// "id", "customFields" ("validUntil", "membershipType") and "templateFields" ("validUntil").
// On success the dialog shows a success bar, closes itself without a result and then calls
// onRenewed; "Cancel" closes it without the call. While the renewal runs it cannot be closed.
//
// Ownership as for every ContentDialog: new without a parent, then open(context). UI thread.
class RenewPassDialog : public toolkit::ContentDialog
{
    Q_OBJECT
public:
    // account null: the signed-in account's user data, looked up when renewing; a given one
    // must outlive the dialog. loader: the selector's plan loader (empty: the store's).
    RenewPassDialog(QVariantMap pass, std::function<void()> onRenewed,
                    PassApiAccount *account = nullptr,
                    DynamicExpirationSelector::PlanLoader loader = {}, QWidget *parent = nullptr);

    // The pass's current expiry as a local midnight, or none: "customFields"."validUntil", or
    // "templateFields"."validUntil" when that is missing or null, read as the freeze service
    // reads its dates (a text with "T": ISO 8601; another text: that date; an integer:
    // milliseconds), and taken as its calendar date. A text that does not parse gives none
    // with a debug line.
    static std::optional<QDateTime> _extractCurrentExpiryDate(const QVariantMap &pass);

    // The membership keys a renewal sends for plan (all texts; "membershipType" null when a
    // pass without a plan had one), with "validUntil" as the local ISO text of expiration.
    static QVariantMap _renewalFields(const std::optional<MembershipPlan> &plan,
                                      const QVariantMap &passCustomFields,
                                      const QDateTime &expiration);

    DynamicExpirationSelector *selector() const { return _selector; }
    toolkit::Button *renewButton() const { return _renew; }
    toolkit::Button *cancelButton() const { return _cancel; }
    bool isRenewing() const { return _isRenewing; }
    const std::optional<QString> &selectedDuration() const { return _selectedDuration; }
    const std::optional<QDateTime> &selectedExpirationDate() const
    {
        return _selectedExpirationDate;
    }
    const std::optional<QDateTime> &currentExpiryDate() const { return _currentExpiryDate; }

protected:
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<> _renewPass();
    void _configureSelector();
    void _updateButtons();
    void _retranslate();
    // Stores a reported value on the next turn, while the dialog is open.
    void _store(std::function<void()> change);

    QVariantMap _pass;
    std::function<void()> _onRenewed;
    PassApiAccount *_account;

    std::optional<QString> _selectedDuration;
    std::optional<QDateTime> _selectedExpirationDate;
    std::optional<MembershipPlan> _selectedPlan;
    bool _isRenewing = false;
    std::optional<QDateTime> _currentExpiryDate;

    DynamicExpirationSelector *_selector;
    toolkit::Button *_cancel;
    toolkit::Button *_renew;
};
