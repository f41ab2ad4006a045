// The member details page's reads and the actions it runs on the member and its passes.

#include "l10n/tr.h"
#include "models/store_fields.h"
#include "screens/members/dialogs/edit_member_dialog.h"
#include "screens/members/dialogs/renew_pass_dialog.h"
#include "screens/members/member_details_screen.h"
#include "utils/map_values.h"
#include "widgets/app_style.h"

#include "l10n/app_localizations.h"
#include "models/app_exception.h"
#include "models/error_text.h"
#include "platform/firestore/collection_reference.h"
#include "platform/firestore/document_reference.h"
#include "platform/firestore/document_snapshot.h"
#include "platform/firestore/firestore.h"
#include "platform/firestore/query.h"
#include "providers/app_providers.h"
#include "providers/user_data_provider.h"
#include "services/card_scanning.h"
#include "services/firestore_service.h"
#include "services/pass_api_account.h"
#include "services/pass_freezing.h"
#include "services/store_access.h"
#include "toolkit/content_dialog.h"
#include "toolkit/coro.h"
#include "toolkit/info_bar_host.h"
#include "toolkit/router.h"
#include "utils/date_formatter.h"
#include "utils/form_builder.h"

#include <QDebug>
#include <QPointer>

#include <chrono>

namespace {

using AppStyle::kBarDuration;
using StoreField::kId;

using MapValues::present;

} // namespace

// Picks the account for API calls: the one given to the constructor, or else the provider's
// signed-in user data. _togglePassValidity reads its API key from it, and _unfreezePass hands it
// to the freeze service.
PassApiAccount *MemberDetailsScreen::_apiAccount() const
{
    return _account ? _account
                    : static_cast<PassApiAccount *>(AppProviders::instance()->userData());
}

// Shows a red info bar over this screen for kBarDuration. The actions below use it for every
// failure they report.
void MemberDetailsScreen::_showError(const QString &message)
{
    toolkit::InfoBarHost::display(this, toolkit::InfoSeverity::Error, Tr::tr("Error"), message,
                                  kBarDuration);
}

// Shows a success bar over this screen for kBarDuration. It is used after a toggle, unfreeze or
// delete completes.
void MemberDetailsScreen::_showSuccess(const QString &message)
{
    toolkit::InfoBarHost::display(this, toolkit::InfoSeverity::Success, Tr::tr("Success"), message,
                                  kBarDuration);
}

// Asks a yes/no question with a Cancel button (value false) and a confirm button (value true), and
// resolves to true only when the dialog answers true and the screen still exists. destructive
// switches only the confirm button's style, from Accent to Destructive.
QCoro::Task<bool> MemberDetailsScreen::_confirm(QString title, QString text, QString confirm,
                                                bool destructive)
{
    // The screen can be destroyed while the dialog is open. The guard turns that case into a plain
    // "no", so callers never act on a dead screen.
    QPointer<MemberDetailsScreen> self(this);
    auto *dialog = new toolkit::ContentDialog;
    dialog->setTitle(title);
    dialog->setContentText(text);
    dialog->addButton(Tr::tr("Cancel"), false);
    dialog->addButton(confirm, true,
                      destructive ? toolkit::ButtonStyle::Destructive
                                  : toolkit::ButtonStyle::Accent);
    auto asking = dialog->exec(this);
    const QVariant answer = co_await std::move(asking);
    co_return self &&answer.toBool();
}

// Loads the page in order: first the member, then its passes, then its template. The last two read
// _memberData, so the chain stops when the member could not be loaded.
QCoro::Task<> MemberDetailsScreen::_fetchMemberDataAndRelated()
{
    QPointer<MemberDetailsScreen> self(this);
    auto fetching = _fetchMemberData();
    co_await std::move(fetching);
    if (!self || !_memberData)
        co_return;
    auto passes = _loadMemberPasses();
    co_await std::move(passes);
    if (!self)
        co_return;
    auto form = _loadTemplateData();
    co_await std::move(form);
}

// Clears the member and shows the loading view before reading members/<_memberId>. On success it
// stores the data and shows the content. On any failure, including a missing document, _memberData
// stays empty, the loading view stays up and an error bar appears.
QCoro::Task<> MemberDetailsScreen::_fetchMemberData()
{
    QPointer<MemberDetailsScreen> self(this);
    _isLoading = true;
    // Resetting here hides Edit and Delete while a reload runs, because _render shows them only
    // for loaded data.
    _memberData.reset();
    _render();
    try {
        auto reading = StoreAccess().document(QStringLiteral("members"), _memberId).get();
        const platform::DocumentSnapshot snapshot = co_await std::move(reading);
        if (!self)
            co_return;
        if (!snapshot.exists())
            throw AppException(QStringLiteral("Member not found"));
        QVariantMap data = snapshot.data();
        // Stores the document id under kId. _loadMemberPasses and _deleteMember read the id from
        // there.
        data.insert(kId, snapshot.id());
        _memberData = data;
        _isLoading = false;
        _render();
        // Returning here keeps the shared tail below, which resets the view and shows the error,
        // for the failure path only.
        co_return;
    } catch (const std::exception &e) {
        // Once the screen is gone, nothing below may touch its members, not even for logging
        // state.
        if (!self)
            co_return;
        qDebug().noquote() << "Error fetching member data:" << errorText(e);
    }
    _isLoading = false;
    _render();
    _showError(Tr::tr("Error loading member data"));
}

// Reads the member's passes, filtered by account and member id and ordered by "created". _passes
// is replaced as a whole only when the query succeeds. On failure the previous list stays, the
// ring is cleared, and the error text is appended to the bar.
QCoro::Task<> MemberDetailsScreen::_loadMemberPasses()
{
    if (!_memberData)
        co_return;
    QPointer<MemberDetailsScreen> self(this);
    _isLoadingPasses = true;
    _renderPasses();
    // Stays empty on success, so the error bar below appears only after a caught exception.
    QString failure;
    try {
        const QVariant memberId = _memberData->value(kId);
        if (!present(memberId))
            throw AppException(QStringLiteral("Member ID is missing"));
        // Named by the account too: the store answers only a query whose filters prove every
        // pass it can find the account's.
        const std::optional<QString> account =
            AppProviders::instance()->userData()->effectiveUserId();
        if (!account)
            throw AppException(QStringLiteral("Effective user ID not available"));
        auto query = StoreAccess()
                         .store()
                         ->collection(QStringLiteral("passes"))
                         .whereEqualTo(QStringLiteral("userId"), *account)
                         .whereEqualTo(QStringLiteral("memberId"), memberId.toString())
                         .orderBy(QStringLiteral("created"), true)
                         .get();
        const platform::QuerySnapshot snapshot = co_await std::move(query);
        if (!self)
            co_return;
        QList<QVariantMap> passes;
        for (const platform::DocumentSnapshot &document : snapshot.docs) {
            QVariantMap pass = document.data();
            pass.insert(kId, document.id());
            passes.append(pass);
        }
        _passes = passes;
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        failure = errorText(e);
        qDebug().noquote() << "Error loading passes:" << failure;
    }
    _isLoadingPasses = false;
    _renderPasses();
    if (!failure.isEmpty())
        _showError(Tr::tr("Failed to load passes: ") + failure);
}

// Reads templates/<templateId> and takes its enrolment form fields, which label the information
// rows. A failure is only logged: _templateFields keeps its earlier value and no bar is shown.
QCoro::Task<> MemberDetailsScreen::_loadTemplateData()
{
    if (!_memberData)
        co_return;
    QPointer<MemberDetailsScreen> self(this);
    _isLoadingTemplate = true;
    _renderInformation();
    try {
        const QVariant templateId = _memberData->value(QStringLiteral("templateId"));
        // A missing, null or empty templateId counts as a failure, as do a missing document and
        // one with empty data below.
        if (!present(templateId) || templateId.toString().isEmpty())
            throw AppException(QStringLiteral("Template ID is missing"));
        auto reading =
            StoreAccess().document(QStringLiteral("templates"), templateId.toString()).get();
        const platform::DocumentSnapshot snapshot = co_await std::move(reading);
        if (!self)
            co_return;
        if (!snapshot.exists())
            throw AppException(QStringLiteral("Template not found"));
        if (snapshot.data().isEmpty())
            throw AppException(QStringLiteral("Template data is null"));
        // The form's "fields"; an enrolment form that is missing or no JSON map gives none.
        _templateFields = FormBuilder::formFieldsFromTemplateData(true, snapshot.data());
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        qDebug().noquote() << "Error loading template data:" << errorText(e);
    }
    _isLoadingTemplate = false;
    _renderInformation();
}

// Asks before flipping a pass's validity; the question depends on the stored flag. For example,
// "isValid" true (a bool) asks to invalidate, while a missing flag or the text "true" is not a
// bool and asks to activate.
QCoro::Task<> MemberDetailsScreen::_showToggleValidityConfirmDialog(QVariantMap pass)
{
    const QVariant valid = pass.value(QStringLiteral("isValid"));
    const bool isValid = valid.typeId() == QMetaType::Bool && valid.toBool();
    QPointer<MemberDetailsScreen> self(this);
    auto asking = isValid
                      ? _confirm(Tr::tr("Invalidate Pass"),
                                 Tr::tr("Are you sure you want to invalidate this pass? It will no "
                                        "longer be accepted."),
                                 Tr::tr("Invalidate"), false)
                      : _confirm(Tr::tr("Activate Pass"),
                                 Tr::tr("Are you sure you want to activate this pass?"),
                                 Tr::tr("Activate"), false);
    const bool confirmed = co_await std::move(asking);
    if (!self || !confirmed)
        co_return;
    auto toggling = _togglePassValidity(std::move(pass));
    co_await std::move(toggling);
}

// Sends "deactivate" or "activate" to the card scanning service, using the same bool-only reading
// of "isValid" as the confirm dialog. A false reply becomes a failure such as "Failed to
// deactivate pass". On success the passes are reloaded and a success bar follows.
QCoro::Task<> MemberDetailsScreen::_togglePassValidity(QVariantMap pass)
{
    QPointer<MemberDetailsScreen> self(this);
    _isLoadingPasses = true;
    _renderPasses();
    QString failure;
    try {
        const QVariant passId = pass.value(kId);
        if (!present(passId))
            throw AppException(QStringLiteral("Pass ID is missing"));
        const QVariant valid = pass.value(QStringLiteral("isValid"));
        const bool isValid = valid.typeId() == QMetaType::Bool && valid.toBool();
        const QString action = isValid ? QStringLiteral("deactivate") : QStringLiteral("activate");
        const std::optional<QString> apiKey = _apiAccount()->apiKey();
        // A missing or empty API key fails before any request is sent.
        if (!apiKey || apiKey->isEmpty())
            throw AppException(QStringLiteral("API key not found"));
        auto toggling = CardScanningService::togglePassValidity(action, *apiKey, passId.toString());
        const bool changed = co_await std::move(toggling);
        if (!self)
            co_return;
        if (!changed)
            throw AppException(QStringLiteral("Failed to ") + action + QStringLiteral(" pass"));
        // The reload clears _isLoadingPasses and re-renders, so the success path needs no reset of
        // its own.
        auto reloading = _loadMemberPasses();
        co_await std::move(reloading);
        if (!self)
            co_return;
        _showSuccess(isValid ? Tr::tr("Pass deactivated successfully")
                             : Tr::tr("Pass activated successfully"));
        co_return;
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    // The guard sits after the catch as well, since the exception may have been thrown after an
    // await.
    if (!self)
        co_return;
    qDebug().noquote() << "Error toggling pass status:" << failure;
    _isLoadingPasses = false;
    _renderPasses();
    _showError(Tr::tr("Failed to toggle pass status: ") + failure);
}

// Confirms first, then asks the freeze service to unfreeze the pass by its id with the screen's
// account. The success bar comes before the reload, and the reload clears the loading state. On
// failure the ring is cleared here and the error is shown.
QCoro::Task<> MemberDetailsScreen::_unfreezePass(QVariantMap pass)
{
    QPointer<MemberDetailsScreen> self(this);
    auto asking = _confirm(
        Tr::tr("Unfreeze Pass"),
        Tr::tr("Are you sure you want to unfreeze this pass? The remaining freeze time will be "
               "deducted from the expiration date."),
        Tr::tr("Unfreeze Pass"), false);
    const bool confirmed = co_await std::move(asking);
    if (!self || !confirmed)
        co_return;
    _isLoadingPasses = true;
    _renderPasses();
    QString failure;
    try {
        const PassFreezingService freezing;
        auto unfreezing = freezing.unfreezePass(*_apiAccount(), pass.value(kId).toString());
        co_await std::move(unfreezing);
        if (!self)
            co_return;
        _showSuccess(Tr::tr("Pass unfrozen successfully"));
        auto reloading = _loadMemberPasses();
        co_await std::move(reloading);
        co_return;
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    if (!self)
        co_return;
    _isLoadingPasses = false;
    _renderPasses();
    _showError(Tr::tr("Failed to unfreeze pass") + QStringLiteral(": ") + failure);
}

// Opens the renew dialog for a pass that is not frozen. A frozen pass gets an info bar instead: it
// names the freeze end date when there is one, and otherwise asks the user to unfreeze first.
void MemberDetailsScreen::_renewPass(const QVariantMap &pass)
{
    // The service is built the same way as in _renderPasses, with the same clock, so this check
    // runs against the same time source as the row's frozen state.
    const PassFreezingService freezing(nullptr, [] { return DateFormatter::now(); });
    if (freezing.isPassCurrentlyFrozen(pass)) {
        const std::optional<QDateTime> end = PassFreezingService::getFreezeEndDate(pass);
        const QString message =
            end ? Tr::tr("Pass is frozen until") + QStringLiteral(": ") +
                      DateFormatter::formatDateOnly(end->toMSecsSinceEpoch(), this)
                : Tr::tr("This pass is currently frozen. Unfreeze it to renew.");
        toolkit::InfoBarHost::display(this, toolkit::InfoSeverity::Info, Tr::tr("Pass Frozen"),
                                      message, kBarDuration);
        return;
    }
    // A null _account lets the dialog fall back to the signed-in account's user data when it
    // renews. The reloader refreshes the table after a successful renewal.
    auto *dialog = new RenewPassDialog(pass, _passesReloader(), _account);
    dialog->open(this);
}

// Builds the callback handed to pass dialogs. It holds a QPointer, so a dialog that outlives the
// screen calls nothing, and it launches the pass reload tied to the screen.
std::function<void()> MemberDetailsScreen::_passesReloader()
{
    QPointer<MemberDetailsScreen> self(this);
    return [self] {
        if (self)
            toolkit::launch(self, self->_loadMemberPasses());
    };
}

// Opens a dialog made by a replaceable factory. An empty factory, or one that returns null, only
// logs a warning naming the dialog; name is used for nothing else.
void MemberDetailsScreen::_openPassDialog(const DialogFactory &factory, const QVariantMap &map,
                                          const char *name)
{
    toolkit::ContentDialog *dialog = factory ? factory(map, _passesReloader()) : nullptr;
    if (!dialog) {
        qWarning().noquote() << "MemberDetailsScreen: the" << name << "dialog is not available";
        return;
    }
    dialog->open(this);
}

void MemberDetailsScreen::_freezePass(const QVariantMap &pass)
{
    _openPassDialog(passDialogs().freezePass, pass, "freeze pass");
}

void MemberDetailsScreen::_createNewPass()
{
    if (_memberData)
        _openPassDialog(passDialogs().createPass, *_memberData, "create pass");
}

// Opens the edit dialog. After a save it reloads the member, its passes and its template, since
// the edit may change the fields and templateId those reads depend on. The saved map passed to the
// callback is ignored.
void MemberDetailsScreen::_editMember()
{
    if (!_memberData)
        return;
    QPointer<MemberDetailsScreen> self(this);
    auto *dialog = new EditMemberDialog(*_memberData, [self](const QVariantMap &) {
        if (self)
            toolkit::launch(self, self->_fetchMemberDataAndRelated());
    });
    dialog->open(this);
}

// Deletes only the member document, after a destructive confirmation that names the member, or
// "Unnamed member" when the name is missing or null. On success it shows a bar and navigates to
// /members. On failure it restores the view and shows the error.
QCoro::Task<> MemberDetailsScreen::_deleteMember()
{
    if (!_memberData || !present(_memberData->value(kId)))
        co_return;
    QPointer<MemberDetailsScreen> self(this);
    const QString memberId = _memberData->value(kId).toString();
    const QVariant storedName = _memberData->value(QStringLiteral("name"));
    const QString name = present(storedName) ? storedName.toString() : Tr::tr("Unnamed member");
    // Only the member document goes; the text says so, since its passes stay usable.
    auto asking = _confirm(
        Tr::tr("Delete Member"),
        Tr::tr("Are you sure you want to delete %1? This action cannot be undone. Only the member "
               "is deleted: their passes stay as they are and can still be used.")
            .arg(name),
        Tr::tr("Delete"), true);
    const bool confirmed = co_await std::move(asking);
    if (!self || !confirmed)
        co_return;
    // The loading view hides Edit and Delete while the deletion runs.
    _isLoading = true;
    _render();
    QString failure;
    try {
        auto deleting = FirestoreService().deleteMember(memberId);
        co_await std::move(deleting);
        if (!self)
            co_return;
        _showSuccess(Tr::tr("Member deleted successfully"));
        if (toolkit::Router *router = toolkit::Router::of(this))
            router->go(QStringLiteral("/members"));
        co_return;
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    if (!self)
        co_return;
    _isLoading = false;
    _render();
    _showError(Tr::tr("Failed to delete member: ") + failure);
}
