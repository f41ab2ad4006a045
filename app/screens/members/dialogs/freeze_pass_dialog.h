#pragma once

#include "services/pass_freezing.h"
#include "toolkit/content_dialog.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <utility>

class PassApiAccount;
class QLabel;
class QVBoxLayout;

namespace toolkit {
class Button;
class Card;
class TextBox;
} // namespace toolkit

// The modal dialog that freezes one pass for a number of days (1 to 365): the days box, a
// preview of the dates the freeze gives, and "Freeze Pass", which calls
// PassFreezingService::freezePass from the current local date-time. The preview counts calendar
// days exactly as the service does, so it shows the dates that will be stored, also across a
// daylight-saving change.
//
// pass: the pass document's data with "id"; read are "id", "customFields"."validUntil" and
// "templateFields"."validUntil" (the preview's expiry; the service itself reads
// "customFields" only). On success a success bar, the dialog closes without a result and then
// calls onFrozen; "Cancel" or a click outside closes it without the call. While the freeze runs
// it cannot be closed.
//
// Ownership as for every ContentDialog: new without a parent, then open(context). UI thread.
// "Now" is DateFormatter::now().
class FreezePassDialog : public toolkit::ContentDialog
{
    Q_OBJECT
public:
    // account null: the signed-in account's user data (AppProviders); a given one must outlive
    // the dialog.
    FreezePassDialog(QVariantMap pass, std::function<void()> onFrozen,
                     PassApiAccount *account = nullptr,
                     PassFreezingService service = PassFreezingService(),
                     QWidget *parent = nullptr);

    // A "validUntil" value as the preview reads it (PassFreezingService::readExpiry), or none
    // when it does not parse.
    static std::optional<QDateTime> _parseValidUntil(const QVariant &value);
    // The days box's message for text, empty when it is valid (an integer from 1 to 365).
    static QString _validateDays(const QString &text, const QWidget *context);

    // The preview's rows as shown now: (label, value), empty when it shows none.
    QList<std::pair<QString, QString>> previewRows() const;
    bool isPreviewShown() const;
    // The days typed would freeze an expired pass: the new expiry would come before the day it
    // is valid from, so "Freeze Pass" says why and saves nothing.
    bool wouldNeverOpen() const;
    // The preview's note on such a freeze, empty while none is shown.
    QString expiredNote() const;

    toolkit::TextBox *daysBox() const { return _days; }
    toolkit::Button *freezeButton() const { return _freeze; }
    toolkit::Button *cancelButton() const { return _cancel; }
    bool isFreezing() const { return _isFreezing; }

protected:
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<> _freezePass();
    void _rebuildPreview();
    void _addPreviewRow(const QString &label, const QString &value);
    void _updateButtons();
    void _retranslate();

    QVariantMap _pass;
    std::function<void()> _onFrozen;
    PassApiAccount *_account;
    PassFreezingService _service;
    bool _isFreezing = false;
    // The expiry value the preview starts from; invalid when the pass has none.
    QVariant _expiry;
    QList<std::pair<QString, QString>> _rows;

    QLabel *_daysLabel;
    toolkit::TextBox *_days;
    toolkit::Card *_preview;
    QLabel *_previewHeader;
    QWidget *_previewRows;
    QVBoxLayout *_previewLayout;
    QLabel *_expiredNote;
    toolkit::Button *_cancel;
    toolkit::Button *_freeze;
};
