#pragma once

#include "screens/members/member_pass_display.h"
#include "toolkit/icon.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class PassApiAccount;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace toolkit {
class Button;
class Card;
class ContentDialog;
class EmptyState;
class PageHeader;
class RowTable;
} // namespace toolkit

// The page of "/members/:memberId": one member's stored data and the member's passes, newest
// first, with the actions on them (renew, freeze or unfreeze, activate or deactivate) and the
// editing and deletion of the member. It reads once when made and again after each change it
// makes; it holds no subscription. Every awaited step checks that the page still exists;
// results and messages that arrive later are dropped.
//
// Deleting the member removes the `members` document only; the passes stay as they are (the
// confirmation says so).
//
// Reads the application's providers (AppProviders::instance()). UI thread only.
class MemberDetailsScreen : public QWidget
{
    Q_OBJECT
public:
    // Opens a dialog for a member or pass map and a callback without arguments that the dialog
    // runs after it did its work and closed; the dialog is returned unopened (null: none).
    using DialogFactory =
        std::function<toolkit::ContentDialog *(const QVariantMap &, std::function<void()>)>;

    // The pass dialogs the page opens: the create and freeze pass dialogs unless a test puts
    // its own. An empty factory logs that the dialog is not available.
    struct PassDialogs
    {
        DialogFactory createPass; // given the member map
        DialogFactory freezePass; // given the pass map
    };
    static void setPassDialogs(PassDialogs dialogs);
    static const PassDialogs &passDialogs();

    // account null: the signed-in account's user data (its API key is read when a pass's
    // validity changes or it is unfrozen); a given one must outlive the page.
    explicit MemberDetailsScreen(QString memberId, PassApiAccount *account = nullptr,
                                 QWidget *parent = nullptr);

    const QString &memberId() const { return _memberId; }
    const std::optional<QVariantMap> &memberData() const { return _memberData; }
    const QList<QVariantMap> &passes() const { return _passes; }
    const std::optional<QVariantList> &templateFields() const { return _templateFields; }
    bool isLoading() const { return _isLoading; }
    bool isLoadingPasses() const { return _isLoadingPasses; }
    bool isLoadingTemplate() const { return _isLoadingTemplate; }

    // The rows of the pass table as they are shown now, in table order.
    QList<MemberPassDisplay::PassRow> passRows() const;
    // The information card's rows as shown: (label, value).
    QList<std::pair<QString, QString>> informationRows() const { return _informationRows; }

    toolkit::PageHeader *header() const { return _header; }
    toolkit::Button *editButton() const { return _editButton; }
    toolkit::Button *deleteButton() const { return _deleteButton; }
    toolkit::Button *createPassButton() const { return _createPassButton; }
    toolkit::RowTable *passTable() const { return _passTable; }
    toolkit::EmptyState *noPassesState() const { return _noPasses; }
    // The action buttons of pass row index: 0 renew, 1 freeze or unfreeze, 2 validity.
    toolkit::Button *passAction(int row, int action) const;

    QCoro::Task<> _fetchMemberDataAndRelated();
    QCoro::Task<> _loadMemberPasses();
    QCoro::Task<> _loadTemplateData();
    QCoro::Task<> _deleteMember();
    QCoro::Task<> _togglePassValidity(QVariantMap pass);
    QCoro::Task<> _unfreezePass(QVariantMap pass);
    QCoro::Task<> _showToggleValidityConfirmDialog(QVariantMap pass);
    void _renewPass(const QVariantMap &pass);
    void _freezePass(const QVariantMap &pass);
    void _createNewPass();
    void _editMember();

protected:
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<> _fetchMemberData();
    // Builds the page from the state: the loading view, or the header, the cards and the table.
    void _render();
    void _renderInformation();
    void _renderPasses();
    QWidget *_informationRow(const QString &label, const QString &value, toolkit::IconKind icon);
    QList<QWidget *> _passCells(const QVariantMap &pass, const MemberPassDisplay::PassRow &row);
    // A callback that reloads the passes while the page exists.
    std::function<void()> _passesReloader();
    void _openPassDialog(const DialogFactory &factory, const QVariantMap &map, const char *name);
    void _goBack();
    void _showError(const QString &message);
    void _showSuccess(const QString &message);
    // A confirmation with a cancel and a confirm button; true on confirm, while the page exists.
    QCoro::Task<bool> _confirm(QString title, QString text, QString confirm, bool destructive);
    PassApiAccount *_apiAccount() const;

    QString _memberId;
    PassApiAccount *_account;

    std::optional<QVariantMap> _memberData;
    bool _isLoading = true;
    bool _isLoadingPasses = false;
    bool _isLoadingTemplate = true;
    QList<QVariantMap> _passes;
    std::optional<QVariantList> _templateFields;
    QList<std::pair<QString, QString>> _informationRows;
    QList<MemberPassDisplay::PassRow> _passRows;

    toolkit::PageHeader *_header;
    toolkit::Button *_editButton;
    toolkit::Button *_deleteButton;
    QStackedWidget *_body;
    QWidget *_loadingPage;
    QWidget *_contentPage;
    toolkit::Card *_informationCard;
    QLabel *_informationTitle;
    QStackedWidget *_informationStack;
    QWidget *_informationRing;
    QWidget *_informationList;
    QVBoxLayout *_informationLayout;
    QLabel *_passesTitle;
    toolkit::Button *_createPassButton;
    QStackedWidget *_passesStack;
    QWidget *_passesRing;
    toolkit::EmptyState *_noPasses;
    toolkit::RowTable *_passTable;
};
