#pragma once

#include "services/employee_service.h"
#include "services/pass_freezing.h"
#include "services/pass_validation_result.h"
#include "toolkit/content_dialog.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class LocationsProvider;
class PassApiAccount;
class QLabel;
class QVBoxLayout;

namespace toolkit {
class Button;
}

// What the front desk sees after a scan: the verdict (a green or red circle and title), the
// validator's detail rows cleaned up for reading (ScanDetailFormatter), the time left and the
// arrivals hints, and the actions that fit the pass: open the member's page, renew, unfreeze, or
// check an employee in or out. The arrivals row shows the new count only once the validator's
// background count succeeded; a count or a scan event that failed shows a warning line.
//
// Closed by Enter or Space (caught at dialog level, so a focused button cannot take Space), a
// click outside it, Escape, or an action that closes it; only its own closing (_closeDialog)
// calls onDialogStateChange(false). Results of actions that arrive after it closed are dropped.
//
// Ownership as for every ContentDialog: new without a parent, then open(context). UI thread.
class ScanResultDialog : public toolkit::ContentDialog
{
    Q_OBJECT
public:
    // What the actions talk to. Null pointers are the process's own (the signed-in account's
    // user data, the providers' locations), looked up when an action runs; given ones must
    // outlive the dialog.
    struct Services
    {
        EmployeeService employees;
        PassFreezingService freezing;
        PassApiAccount *account = nullptr;
        LocationsProvider *locations = nullptr;
    };

    // Over the process's services.
    ScanResultDialog(PassValidationResult result, std::function<void(bool)> onDialogStateChange,
                     QWidget *parent = nullptr);
    ScanResultDialog(PassValidationResult result, std::function<void(bool)> onDialogStateChange,
                     Services services, QWidget *parent = nullptr);
    ~ScanResultDialog() override;

    const PassValidationResult &result() const { return _result; }
    // The verdict's title as shown ("Pass Valid" or "Invalid Pass", translated).
    QString titleText() const;
    const std::optional<QString> &memberId() const { return _memberId; }
    const QList<QVariantMap> &displayDetails() const { return _displayDetails; }
    bool isProcessing() const { return _isProcessing; }
    bool isEmployeeScan() const { return _isEmployeeScan; }
    bool hasActiveEmployeeSession() const { return _hasActiveEmployeeSession; }
    bool isEmployeeProcessing() const { return _isEmployeeProcessing; }
    bool isUpdatingArrivals() const { return _isUpdatingArrivals; }
    // The background arrival count failed: the stored count is shown with a warning.
    bool arrivalsNotCounted() const { return _arrivalsNotCounted; }
    // Whether the session query has answered (or there was none to make).
    bool employeeCheckDone() const { return _employeeCheckDone; }

    // Null when the pass offers no such action.
    toolkit::Button *memberButton() const { return _memberButton; }
    toolkit::Button *actionButton() const { return _actionButton; }
    QWidget *rowsBox() const { return _rowsBox; }

    bool _isPassFrozen() const;
    // The pass map RenewPassDialog is opened with.
    QVariantMap _renewPassMap() const;

    void _closeDialog();
    void _viewMemberDetails();
    QCoro::Task<> _showRenewPassDialog();
    QCoro::Task<> _showUnfreezePassDialog();
    QCoro::Task<> _handleEmployeeCheckIn();
    QCoro::Task<> _handleEmployeeCheckOut();

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> _updateArrivalsDisplay(qsizetype index);
    QCoro::Task<> _checkIfEmployeePass();
    QCoro::Task<> _unfreezePass();
    // Runs a check-in or check-out with the busy state: the failure's text ("" on success), or
    // none when the dialog closed meanwhile (nothing touched then).
    QCoro::Task<std::optional<QString>> _employeeStep(std::function<QCoro::Task<>()> step);
    void _rebuild();
    void _rebuildRows();
    void _updateButtons();
    void _onAction();
    QString _employeeName() const;
    PassApiAccount *_account() const;
    void _bar(bool success, const QString &title, const QString &message);

    PassValidationResult _result;
    std::function<void(bool)> _onDialogStateChange;
    Services _services;

    std::optional<QString> _memberId;
    QList<QVariantMap> _displayDetails;
    bool _isProcessing = false;
    bool _isEmployeeScan = false;
    bool _hasActiveEmployeeSession = false;
    bool _isEmployeeProcessing = false;
    bool _isUpdatingArrivals = false;
    bool _arrivalsNotCounted = false;
    bool _employeeCheckDone = false;
    bool _started = false;

    QLabel *_icon;
    QLabel *_title;
    QWidget *_rowsBox = nullptr;
    QVBoxLayout *_column;
    toolkit::Button *_memberButton = nullptr;
    toolkit::Button *_actionButton = nullptr;
};
