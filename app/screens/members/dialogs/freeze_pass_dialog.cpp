/*
 * Freezes a pass for a number of days the user types, with a preview of the resulting dates. Each
 * change of the days text, the theme or the language rebuilds the preview from the pass's stored
 * expiry through PassFreezingService::frozenDates, the same rule wouldNeverOpen applies before
 * sending. A valid count on an expired pass is refused before any request is made. The freeze goes
 * through the service with an account, and only a success closes the dialog and calls onFrozen.
 */
#include "screens/members/dialogs/freeze_pass_dialog.h"

#include "l10n/app_localizations.h"
#include "l10n/tr.h"
#include "models/app_exception.h"
#include "models/calendar_date.h"
#include "providers/app_providers.h"
#include "providers/user_data_provider.h"
#include "services/pass_api_request.h"
#include "toolkit/button.h"
#include "toolkit/card.h"
#include "toolkit/coro.h"
#include "toolkit/icon.h"
#include "toolkit/info_bar_host.h"
#include "toolkit/text_box.h"
#include "toolkit/theme.h"
#include "utils/date_formatter.h"
#include "widgets/app_style.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace {

using AppStyle::kBarDuration;
// Largest freeze accepted, in days; _validateDays rejects 366 and above.
constexpr int kMaxDays = 365;
// Shown, and the freeze refused, when the pass has expired: frozen, it would end before the day
// it becomes valid again.
constexpr const char *kExpiredText = QT_TRANSLATE_NOOP(
    "Kivora",
    "This pass has expired, so a freeze would end before it starts. Renew the pass instead.");

// The expiry the preview starts from: "customFields"."validUntil", else (absent or null)
// "templateFields"."validUntil"; invalid when neither holds a value.
QVariant expiryValue(const QVariantMap &pass)
{
    // A custom value that is absent or null falls back to the template's; a null result becomes an
    // invalid QVariant, so _expiry.isValid() means that some value was found.
    QVariant value = pass.value(QStringLiteral("customFields")).toMap().value("validUntil");
    if (!value.isValid() || value.isNull())
        value = pass.value(QStringLiteral("templateFields")).toMap().value("validUntil");
    return value.isNull() ? QVariant() : value;
}

// The text as a whole integer, or none.
std::optional<qint64> integerOf(const QString &text)
{
    bool ok = false;
    // Surrounding spaces are ignored, so "12" and " 12 " both give 12. "1.5", "12d" and an empty
    // text give none, while "-3" gives -3 and is left to the callers to refuse.
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    return ok ? std::optional(value) : std::nullopt;
}

QString dayText(const QDate &date, const QWidget *context)
{
    // The date is turned into its local midnight in milliseconds, because formatDateOnly takes an
    // epoch time and a widget context.
    return DateFormatter::formatDateOnly(CalendarDate::localMidnight(date).toMSecsSinceEpoch(),
                                         context);
}

} // namespace

FreezePassDialog::FreezePassDialog(QVariantMap pass, std::function<void()> onFrozen,
                                   PassApiAccount *account, PassFreezingService service,
                                   QWidget *parent)
    : toolkit::ContentDialog(parent)
    , _pass(std::move(pass))
    , _onFrozen(std::move(onFrozen))
    , _account(account)
    , _service(std::move(service))
    , _expiry(expiryValue(_pass))
{
    setMaximumDialogWidth(500);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    _daysLabel = new QLabel(content);
    column->addWidget(_daysLabel);
    _days = new toolkit::TextBox(content);
    _days->setObjectName(QStringLiteral("freezeDays"));
    _days->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    // The validator gets the dialog as context, so its messages are looked up for the dialog's
    // language.
    _days->setValidator([this](const QString &text) { return _validateDays(text, this); });
    _days->setValidationMode(toolkit::ValidationMode::Disabled);
    column->addWidget(_days);

    // The card holds a header, the date rows and the expired note; _rebuildPreview decides which
    // of the rows and the note are visible.
    _preview = new toolkit::Card(content, 12);
    _previewHeader = new QLabel(_preview);
    QFont header = _previewHeader->font();
    header.setWeight(QFont::DemiBold);
    _previewHeader->setFont(header);
    _preview->contentLayout()->addWidget(_previewHeader);
    _previewRows = new QWidget(_preview);
    _previewLayout = new QVBoxLayout(_previewRows);
    _previewLayout->setContentsMargins(0, 4, 0, 0);
    _previewLayout->setSpacing(10);
    _preview->contentLayout()->addWidget(_previewRows);
    _expiredNote = new QLabel(_preview);
    _expiredNote->setObjectName(QStringLiteral("freezeExpiredNote"));
    _expiredNote->setWordWrap(true);
    _expiredNote->setVisible(false);
    _preview->contentLayout()->addWidget(_expiredNote);
    column->addSpacing(8);
    column->addWidget(_preview);
    column->addStretch(1);
    setContent(content);

    _cancel = addButton(QString(), QVariant());
    _freeze = addActionButton(QString(), toolkit::ButtonStyle::Accent);
    connect(_freeze, &QAbstractButton::clicked, this,
            [this] { toolkit::launch(this, _freezePass()); });
    // The preview follows each keystroke, Enter in the box acts as a click on Freeze, and a theme
    // change rebuilds the rows so their icon and caption colours follow it.
    connect(_days, &toolkit::TextBox::textChanged, this, &FreezePassDialog::_rebuildPreview);
    connect(_days, &toolkit::TextBox::submitted, _freeze, &QAbstractButton::click);
    connect(&toolkit::Theme::instance(), &toolkit::Theme::changed, this,
            &FreezePassDialog::_rebuildPreview);
    // _retranslate ends by rebuilding the preview, which starts hidden because the box is empty.
    _retranslate();
    _updateButtons();
}

std::optional<QDateTime> FreezePassDialog::_parseValidUntil(const QVariant &value)
{
    try {
        // Any std::exception from readExpiry counts as no expiry; that hides the dates in the
        // preview and makes wouldNeverOpen false.
        return PassFreezingService::readExpiry(value);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

QString FreezePassDialog::_validateDays(const QString &text, const QWidget *context)
{
    // Checks run in order: blank, then within range, then too large. For example, "400" gives the
    // 365-day message, while "0", "-5", "abc" or a number too long for qint64 gives "Please enter
    // a valid number".
    if (text.trimmed().isEmpty())
        return AppLocalizations::textAt(context,
                                        QT_TRANSLATE_NOOP("Kivora", "This field is required"));
    const std::optional<qint64> days = integerOf(text);
    if (days && *days >= 1 && *days <= kMaxDays)
        return QString();
    if (days && *days > kMaxDays)
        return AppLocalizations::textAt(
            context, QT_TRANSLATE_NOOP("Kivora", "Duration cannot exceed 365 days"));
    return AppLocalizations::textAt(context,
                                    QT_TRANSLATE_NOOP("Kivora", "Please enter a valid number"));
}

QList<std::pair<QString, QString>> FreezePassDialog::previewRows() const
{
    // Rows are reported only while the card is visible, so stale rows behind a hidden card are not
    // seen.
    return isPreviewShown() ? _rows : QList<std::pair<QString, QString>>();
}

bool FreezePassDialog::isPreviewShown() const
{
    return _preview->isVisibleTo(this);
}

void FreezePassDialog::_rebuildPreview()
{
    // Each row widget and its layout item are deleted, so rows do not pile up across rebuilds.
    while (QLayoutItem *item = _previewLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    _rows.clear();
    _expiredNote->clear();
    // The card shows for any non-empty text once an expiry value exists, even when the text is not
    // a valid count; the rows and the note then stay hidden.
    _preview->setVisible(!_days->text().isEmpty() && _expiry.isValid());
    // Text that is not an integer counts as 0 days, which skips the date computation.
    const qint64 days = integerOf(_days->text()).value_or(0);
    const std::optional<QDateTime> expiry = _parseValidUntil(_expiry);
    if (days > 0 && expiry) {
        // The service's own rule: whole calendar days from the start's and the expiry's dates.
        const QDateTime now = DateFormatter::now().toLocalTime();
        const PassFreezingService::FrozenDates frozen =
            PassFreezingService::frozenDates(days, now, *expiry);
        // Both dates must be valid. If the pass would not open again, the note takes the place of
        // the rows; otherwise three rows follow, and with an invalid date neither is shown.
        if (frozen.validFrom.isValid() && frozen.validUntil.isValid() &&
            !PassFreezingService::opensAgain(frozen)) {
            // An expired pass: its new expiry would come before the day it is valid from.
            _expiredNote->setText(Tr::tr(kExpiredText));
        } else if (frozen.validFrom.isValid() && frozen.validUntil.isValid()) {
            // The freeze period runs from today's date to validFrom, the day the pass becomes
            // valid again.
            _addPreviewRow(Tr::tr("Freeze Period"), dayText(now.date(), this) +
                                                        QStringLiteral(" - ") +
                                                        dayText(frozen.validFrom, this));
            _addPreviewRow(Tr::tr("Valid From"), dayText(frozen.validFrom, this));
            _addPreviewRow(Tr::tr("New Expiration"), dayText(frozen.validUntil, this));
        }
    }
    _previewRows->setVisible(!_rows.isEmpty());
    _expiredNote->setVisible(!_expiredNote->text().isEmpty());
}

bool FreezePassDialog::wouldNeverOpen() const
{
    // Repeats the preview's test with a fresh "now", so the answer matches what the preview shows
    // at this moment; invalid text or an unreadable expiry gives false.
    const qint64 days = integerOf(_days->text()).value_or(0);
    const std::optional<QDateTime> expiry = _parseValidUntil(_expiry);
    if (days <= 0 || !expiry)
        return false;
    const PassFreezingService::FrozenDates frozen =
        PassFreezingService::frozenDates(days, DateFormatter::now().toLocalTime(), *expiry);
    return frozen.validFrom.isValid() && frozen.validUntil.isValid() &&
           !PassFreezingService::opensAgain(frozen);
}

QString FreezePassDialog::expiredNote() const
{
    return _expiredNote->isVisibleTo(this) ? _expiredNote->text() : QString();
}

void FreezePassDialog::_addPreviewRow(const QString &label, const QString &value)
{
    // The row is added to _rows before its widget is built, so _rows.size() is 1 for the first
    // row, which gets the freeze icon; later rows get the calendar icon.
    _rows.append({label, value});
    auto *row = new QWidget(_previewRows);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    const toolkit::Theme &theme = toolkit::Theme::instance();
    auto *icon = new QLabel(row);
    const toolkit::IconKind kind =
        _rows.size() == 1 ? toolkit::IconKind::Freeze : toolkit::IconKind::Calendar;
    icon->setPixmap(toolkit::Icon::pixmap(kind, 16, theme.color(toolkit::ColorRole::Accent),
                                          devicePixelRatioF()));
    line->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *caption = new QLabel(label + QLatin1Char(':'), row);
    QPalette secondary = caption->palette();
    secondary.setColor(QPalette::WindowText, theme.color(toolkit::ColorRole::SecondaryText));
    caption->setPalette(secondary);
    auto *shown = new QLabel(value, row);
    QFont bold = shown->font();
    bold.setWeight(QFont::DemiBold);
    shown->setFont(bold);
    texts->addWidget(caption);
    texts->addWidget(shown);
    line->addLayout(texts, 1);
    _previewLayout->addWidget(row);
}

void FreezePassDialog::_updateButtons()
{
    // Freeze is never disabled here; an invalid count is refused inside _freezePass instead.
    _cancel->setEnabled(!_isFreezing);
    if (_isFreezing)
        _freeze->setBusy(true, Tr::tr("Freezing..."));
    else
        _freeze->setBusy(false);
}

QCoro::Task<> FreezePassDialog::_freezePass()
{
    // A click during a running freeze, or with text that fails the validator, ends here;
    // validate() is what shows the box's message.
    if (_isFreezing || !_days->validate())
        co_return;
    const qint64 days = integerOf(_days->text()).value_or(0);
    if (days <= 0)
        co_return;
    // An expired pass is refused before any request, in an error bar with the same text as the
    // preview's note.
    if (wouldNeverOpen()) {
        toolkit::InfoBarHost::display(this, toolkit::InfoSeverity::Error, Tr::tr("Error"),
                                      Tr::tr("Failed to freeze pass") + QStringLiteral(": ") +
                                          Tr::tr(kExpiredText),
                                      kBarDuration);
        co_return;
    }
    QPointer<FreezePassDialog> self(this);
    _isFreezing = true;
    setDismissible(false);
    _updateButtons();

    QString failure;
    try {
        // The id must be a value of QString type; a numeric or absent id fails with "Pass ID is
        // missing".
        const QVariant id = _pass.value(QStringLiteral("id"));
        if (id.typeId() != QMetaType::QString)
            throw AppException(QStringLiteral("Pass ID is missing"));
        // Without an injected account, the application's user data provider serves as the account.
        PassApiAccount *account =
            _account ? _account
                     : static_cast<PassApiAccount *>(AppProviders::instance()->userData());
        // The int cast keeps the value, because the validator caps days at 365; the freeze starts
        // from the local "now".
        auto freezing = _service.freezePass(*account, int(days), id.toString(),
                                            DateFormatter::now().toLocalTime());
        co_await std::move(freezing);
        // The dialog may have been deleted or closed while the request ran; then nothing more is
        // shown and onFrozen is not called.
        if (!self || !isOpen())
            co_return;
        toolkit::InfoBarHost::display(this, toolkit::InfoSeverity::Success, Tr::tr("Success"),
                                      Tr::tr("Pass frozen successfully"), kBarDuration);
        // Copied to a local before done(), so the call after closing reads no member of the
        // dialog.
        const std::function<void()> onFrozen = _onFrozen;
        done(QVariant());
        if (onFrozen)
            onFrozen();
        co_return;
    } catch (const std::exception &e) {
        // failureText turns any std::exception from the id check or the request into the text
        // shown below.
        failure = PassApiRequest::failureText(e);
    }
    if (!self || !isOpen())
        co_return;
    _isFreezing = false;
    setDismissible(true);
    _updateButtons();
    toolkit::InfoBarHost::display(this, toolkit::InfoSeverity::Error, Tr::tr("Error"),
                                  Tr::tr("Failed to freeze pass") + QStringLiteral(": ") + failure,
                                  kBarDuration);
}

void FreezePassDialog::_retranslate()
{
    setTitle(Tr::tr("Freeze Pass"));
    _daysLabel->setText(Tr::tr("Freeze Duration") + QStringLiteral(" (") + Tr::tr("days") +
                        QLatin1Char(')'));
    _days->setPlaceholderText(Tr::tr("Enter duration in days"));
    _previewHeader->setText(Tr::tr("Freeze Preview"));
    _cancel->setText(Tr::tr("Cancel"));
    if (_isFreezing)
        _freeze->setBusy(true, Tr::tr("Freezing..."));
    else
        _freeze->setText(Tr::tr("Freeze Pass"));
    // Rebuilding the preview puts its labels and dates in the new language.
    _rebuildPreview();
}

void FreezePassDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        _retranslate();
    toolkit::ContentDialog::changeEvent(event);
}
