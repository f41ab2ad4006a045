#pragma once

#include "providers/reader_provider.h"
#include "toolkit/button.h"
#include "toolkit/completer.h"
#include "toolkit/content_dialog.h"

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class QLabel;

namespace toolkit {
class Card;
} // namespace toolkit

// The tag capture control of the member dialogs: a column headed "NFC Tag UID" with a button
// that reads one payload from the reader (normally a tag's upper-case UID) and hands it to the
// owner instead of having it validated.
//
// A capture borrows the reader manager's card callback: while it runs every payload goes to the
// capture, and the callback that was set before is put back when the capture ends by any means
// (a payload, "Cancel", the time limit, the scanning dialog closed from outside, or this control
// destroyed). A modal "Scanning NFC Tag" dialog shows meanwhile. Outcomes are shown in info bars
// of 3 seconds with a close button.
//
// UI thread only. onTagScanned runs on it after the control has stored the payload; it may
// destroy the control.
class NfcScanner : public QWidget
{
    Q_OBJECT
public:
    using OnTagScanned = std::function<void(const QString &payload)>;
    static constexpr std::chrono::milliseconds defaultTimeLimit{30000};

    // reader null: the application's reader manager (AppProviders), taken at each capture; a
    // given one is watched and may go away first. timeLimit: how long a capture waits.
    explicit NfcScanner(OnTagScanned onTagScanned, CardReaderProvider *reader = nullptr,
                        std::chrono::milliseconds timeLimit = defaultTimeLimit,
                        QWidget *parent = nullptr);
    // A capture still running ends here: the kept callback goes back and the dialog closes.
    ~NfcScanner() override;

    // Starts a capture (ignored while one runs).
    void startScan();

    bool isScanning() const { return _isScanning; }
    const std::optional<QString> &scannedUid() const { return _scannedUid; }

    // For tests and owners: the parts shown now.
    toolkit::Button *scanButton() const { return _scanButton; }
    toolkit::Button *rescanButton() const { return _rescanButton; }
    // The open scanning dialog, or null.
    toolkit::ContentDialog *scanningDialog() const { return _dialog; }
    toolkit::Button *cancelButton() const { return _cancelButton; }

protected:
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<> _startScan();
    toolkit::ContentDialog *_openScanningDialog(toolkit::Completer<QString> capture);
    // Stops the timer, closes the dialog and puts the kept callback back; idempotent.
    void _endCapture();
    void _refresh();
    void _retranslate();

    OnTagScanned _onTagScanned;
    QPointer<CardReaderProvider> _reader;
    bool _ownReaderGiven;
    std::chrono::milliseconds _timeLimit;

    bool _isScanning = false;
    std::optional<QString> _scannedUid;

    // The running capture: the manager it borrowed from, the callback it took out of it and
    // its completion (completed here when the control goes first).
    QPointer<CardReaderProvider> _borrowedFrom;
    std::optional<CardReaderProvider::CardReadCallback> _kept;
    std::optional<toolkit::Completer<QString>> _capture;
    QTimer _timeout;
    QPointer<toolkit::ContentDialog> _dialog;
    QPointer<toolkit::Button> _cancelButton;
    QPointer<QLabel> _dialogText;

    QLabel *_header;
    QWidget *_idle;
    toolkit::Button *_scanButton;
    QLabel *_hint;
    toolkit::Card *_scanned;
    QLabel *_scannedLabel;
    QLabel *_scannedValue;
    toolkit::Button *_rescanButton;
};
