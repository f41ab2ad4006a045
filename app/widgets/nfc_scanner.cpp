/*
 * Builds a control that shows one of two views: an idle column with a scan button and a hint, or a
 * card holding the last scanned payload with a rescan button. startScan launches a coroutine that
 * checks that a reader is connected and swaps the reader's card callback for one that completes a
 * Completer. It then opens a scanning dialog that cannot be dismissed and arms a single-shot
 * timer. The wait ends on a payload, Cancel, the dialog finishing, the timeout or the destructor;
 * _endCapture then undoes the borrowing. _refresh draws both views from _isScanning and
 * _scannedUid, and _retranslate sets every text again.
 */
#include "widgets/nfc_scanner.h"

#include "l10n/app_localizations.h"
#include "l10n/tr.h"
#include "models/app_exception.h"
#include "providers/app_providers.h"
#include "services/pass_api_request.h"
#include "toolkit/button.h"
#include "toolkit/card.h"
#include "toolkit/content_dialog.h"
#include "toolkit/coro.h"
#include "toolkit/info_bar_host.h"
#include "toolkit/progress_ring.h"
#include "toolkit/theme.h"
#include "widgets/app_style.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

using AppStyle::kBarDuration;
// Upper limit passed to the scanning dialog's setMaximumDialogWidth.
constexpr int kDialogWidth = 368;

// Takes the font by value and returns the changed copy, so the caller's label font is set only
// through setFont.
QFont semiBold(QFont font)
{
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

NfcScanner::NfcScanner(OnTagScanned onTagScanned, CardReaderProvider *reader,
                       std::chrono::milliseconds timeLimit, QWidget *parent)
    : QWidget(parent)
    , _onTagScanned(std::move(onTagScanned))
    , _reader(reader)
    , _ownReaderGiven(reader != nullptr)
    , _timeLimit(timeLimit)
{
    // Single-shot, so it fires at most once for each start; every capture starts it again with
    // _timeLimit.
    _timeout.setSingleShot(true);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    _header = new QLabel(this);
    _header->setFont(semiBold(_header->font()));
    column->addWidget(_header);

    _idle = new QWidget(this);
    auto *idle = new QVBoxLayout(_idle);
    idle->setContentsMargins(0, 0, 0, 0);
    idle->setSpacing(8);
    _scanButton = new toolkit::Button(toolkit::ButtonStyle::Accent, QString(), _idle);
    _scanButton->setIconKind(toolkit::IconKind::Tag);
    idle->addWidget(_scanButton, 0, Qt::AlignLeft);
    _hint = new QLabel(_idle);
    _hint->setWordWrap(true);
    idle->addWidget(_hint);
    column->addWidget(_idle);

    _scanned = new toolkit::Card(this, 12);
    auto *scannedRow = new QHBoxLayout;
    scannedRow->setSpacing(8);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    _scannedLabel = new QLabel(_scanned);
    _scannedValue = new QLabel(_scanned);
    // The object name lets tests and style sheets find the payload label; it can be selected with
    // the mouse so the UID can be copied.
    _scannedValue->setObjectName(QStringLiteral("scannedUid"));
    _scannedValue->setFont(semiBold(_scannedValue->font()));
    _scannedValue->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _scannedValue->setWordWrap(true);
    texts->addWidget(_scannedLabel);
    texts->addWidget(_scannedValue);
    scannedRow->addLayout(texts, 1);
    _rescanButton = toolkit::Button::iconOnly(toolkit::IconKind::Refresh, QString(), _scanned);
    scannedRow->addWidget(_rescanButton, 0, Qt::AlignVCenter);
    _scanned->contentLayout()->addLayout(scannedRow);
    column->addWidget(_scanned);

    // Both buttons lead to the same capture; _startScan ignores a click while one is running.
    connect(_scanButton, &QAbstractButton::clicked, this, &NfcScanner::startScan);
    connect(_rescanButton, &QAbstractButton::clicked, this, &NfcScanner::startScan);
    // _refresh reads the secondary text colour from the theme, so a theme change repaints the hint
    // and label.
    connect(&toolkit::Theme::instance(), &toolkit::Theme::changed, this, &NfcScanner::_refresh);
    _retranslate();
    _refresh();
}

NfcScanner::~NfcScanner()
{
    // No capture is running, so no callback is borrowed and no dialog is open.
    if (!_capture)
        return;
    // The callback is restored and the dialog closed before the coroutine resumes; once resumed,
    // the coroutine sees `self` null and returns without touching members.
    _endCapture();
    // The capture's coroutine is resumed so that it ends; it finds this control gone.
    _capture->completeError(std::make_exception_ptr(std::runtime_error("Scanning ended")));
}

void NfcScanner::startScan()
{
    toolkit::launch(this, _startScan());
}

QCoro::Task<> NfcScanner::_startScan()
{
    // A second start would borrow the reader's callback twice, and the first callback that was
    // kept would be lost.
    if (_isScanning)
        co_return;
    // Detects the control being destroyed while the coroutine is suspended at the co_await.
    QPointer<NfcScanner> self(this);
    _isScanning = true;
    // Clearing the old payload switches the view back to the idle column, where the disabled
    // button reads "Scanning...".
    _scannedUid.reset();
    _refresh();

    // A given reader is held by a QPointer, so if it was destroyed this yields null and the
    // warning below is shown. Otherwise the application's manager is fetched anew for each
    // capture.
    CardReaderProvider *reader =
        _ownReaderGiven ? _reader.data() : AppProviders::instance()->cardReader();
    // Either a serial connection or a PC/SC connection is enough to scan.
    if (!reader || (!reader->isSerialConnected() && !reader->isPcscConnected())) {
        _isScanning = false;
        _refresh();
        toolkit::InfoBarHost::display(this, toolkit::InfoSeverity::Warning,
                                      Tr::tr("Reader Not Connected"),
                                      Tr::tr("No NFC reader connected. Please connect a reader "
                                             "first."),
                                      kBarDuration);
        co_return;
    }

    toolkit::Completer<QString> capture;
    _capture = capture;
    _borrowedFrom = reader;
    // The previous callback and the reader it came from are kept, so _endCapture can give that
    // callback back to the same reader.
    _kept = reader->onCardRead();
    // From now until _endCapture, every payload the reader delivers completes this capture instead
    // of reaching the kept callback.
    reader->setOnCardRead([capture](const QString &payload) mutable { capture.complete(payload); });

    _dialog = _openScanningDialog(capture);
    const QString timedOut = Tr::tr("Scanning timed out. Please try again.");
    // Drops any handler still connected to the timer from this control, so the timeout can
    // complete only this capture's Completer.
    _timeout.disconnect(this);
    // The text is translated once, now, and captured by value, so the lambda does not depend on
    // the control.
    connect(&_timeout, &QTimer::timeout, this, [capture, timedOut]() mutable {
        capture.completeError(std::make_exception_ptr(AppException(timedOut)));
    });
    _timeout.start(_timeLimit);

    std::optional<QString> payload;
    QString failure;
    try {
        // Completing with an error makes the co_await throw: AppException on timeout,
        // runtime_error on Cancel or destruction. Each is turned into display text below.
        auto waiting = capture.wait();
        payload = co_await std::move(waiting);
    } catch (const std::exception &e) {
        failure = PassApiRequest::failureText(e);
    }
    if (!self)
        co_return; // the destructor put the callback back
    // Restores the callback and closes the dialog before _capture is cleared, so the destructor
    // never sees a capture whose callback is still borrowed.
    _endCapture();
    _capture.reset();
    _isScanning = false;
    // No payload means an exception was caught above and `failure` holds its text.
    if (!payload) {
        _refresh();
        toolkit::InfoBarHost::display(this, toolkit::InfoSeverity::Error, Tr::tr("Error"),
                                      Tr::tr("Failed to scan NFC tag: ") + failure, kBarDuration);
        co_return;
    }
    // Stored and drawn before the owner's callback runs, so scannedUid() already returns the
    // payload inside it.
    _scannedUid = *payload;
    _refresh();
    if (_onTagScanned)
        _onTagScanned(*payload);
    // The owner's callback may have destroyed the control; the success bar would then have no
    // widget to show on.
    if (!self)
        co_return;
    toolkit::InfoBarHost::display(this, toolkit::InfoSeverity::Success, Tr::tr("Success"),
                                  Tr::tr("NFC tag scanned successfully: ") + *payload,
                                  kBarDuration);
}

toolkit::ContentDialog *NfcScanner::_openScanningDialog(toolkit::Completer<QString> capture)
{
    // Created without a parent; open(this) below shows it over this control, and _endCapture
    // closes it through done().
    auto *dialog = new toolkit::ContentDialog;
    dialog->setObjectName(QStringLiteral("nfcScanningDialog"));
    // Not dismissible, so the capture ends only through Cancel, a payload, the timeout or the
    // dialog being closed from outside.
    dialog->setDismissible(false);
    dialog->setMaximumDialogWidth(kDialogWidth);
    dialog->setTitle(Tr::tr("Scanning NFC Tag"));
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(16);
    column->addWidget(new toolkit::ProgressRing(32, body), 0, Qt::AlignHCenter);
    _dialogText = new QLabel(Tr::tr("Please tap the physical NFC card/tag on the reader..."), body);
    _dialogText->setWordWrap(true);
    _dialogText->setAlignment(Qt::AlignCenter);
    column->addWidget(_dialogText);
    dialog->setContent(body);
    _cancelButton = dialog->addActionButton(Tr::tr("Cancel"));
    const QString cancelled = Tr::tr("Scanning cancelled");
    const auto cancel = [capture, cancelled]() mutable {
        capture.completeError(std::make_exception_ptr(std::runtime_error(cancelled.toStdString())));
    };
    // The dialog is the context object, so the connection goes away with the dialog.
    connect(_cancelButton, &QAbstractButton::clicked, dialog, cancel);
    // Closed by someone else (its window went away): the capture ends as cancelled.
    connect(dialog, &toolkit::ContentDialog::finished, dialog, cancel);
    dialog->open(this);
    return dialog;
}

void NfcScanner::_endCapture()
{
    // Each step checks or clears its own state, so calling this twice does nothing the second
    // time.
    _timeout.stop();
    _timeout.disconnect(this);
    if (_dialog)
        _dialog->done(QVariant());
    _dialog.clear();
    // The callback is moved out and _kept reset before it is handed back. If the reader is gone,
    // the kept callback is simply dropped.
    if (_kept) {
        CardReaderProvider::CardReadCallback kept = std::move(*_kept);
        _kept.reset();
        if (_borrowedFrom)
            _borrowedFrom->setOnCardRead(std::move(kept));
    }
    _borrowedFrom.clear();
}

void NfcScanner::_refresh()
{
    // A stored payload selects the card view; an empty optional selects the idle column.
    const bool captured = _scannedUid.has_value();
    _idle->setVisible(!captured);
    _scanned->setVisible(captured);
    _scanButton->setEnabled(!_isScanning);
    // The same text choice appears in _retranslate, so either call leaves the button text matching
    // _isScanning.
    _scanButton->setText(_isScanning ? Tr::tr("Scanning...") : Tr::tr("Scan NFC Tag"));
    _rescanButton->setEnabled(!_isScanning);
    _scannedValue->setText(_scannedUid.value_or(QString()));
    QPalette secondary = _hint->palette();
    secondary.setColor(QPalette::WindowText,
                       toolkit::Theme::instance().color(toolkit::ColorRole::SecondaryText));
    _hint->setPalette(secondary);
    _scannedLabel->setPalette(secondary);
}

void NfcScanner::_retranslate()
{
    _header->setText(Tr::tr("NFC Tag UID"));
    _hint->setText(Tr::tr("Tap an NFC card/tag on the reader to get its UID"));
    _scannedLabel->setText(Tr::tr("Scanned Tag UID:"));
    _rescanButton->setToolTip(Tr::tr("Scan NFC Tag"));
    _scanButton->setText(_isScanning ? Tr::tr("Scanning...") : Tr::tr("Scan NFC Tag"));
    // Texts inside an open scanning dialog are changed too; its label and button are QPointers and
    // may already be gone.
    if (_dialog) {
        _dialog->setTitle(Tr::tr("Scanning NFC Tag"));
        if (_dialogText)
            _dialogText->setText(Tr::tr("Please tap the physical NFC card/tag on the reader..."));
        if (_cancelButton)
            _cancelButton->setText(Tr::tr("Cancel"));
    }
}

void NfcScanner::changeEvent(QEvent *event)
{
    // Qt sends LanguageChange to every widget when a translator is installed or removed.
    if (event->type() == QEvent::LanguageChange)
        _retranslate();
    QWidget::changeEvent(event);
}
