#pragma once

#include "services/pass_validation_result.h"
#include "toolkit/change_notifier.h"
#include "toolkit/route_outlet.h"
#include "toolkit/router.h"
#include "widgets/scan_result_dialog.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <functional>

class CardReaderProvider;
class MainShellTitleBar;
class QLabel;
class QStackedLayout;
class UserDataProvider;

namespace toolkit {
class Avatar;
class NavigationPane;
} // namespace toolkit

// The frame around every signed-in screen: while the user data loads a title bar and a progress
// ring, when it failed the failure with "Retry", otherwise the title bar with the menu button and
// the caption buttons, the navigation pane with the account footer, and the routed screen.
//
// Made by the router for its shell routes; it lives while a shell route is shown (the router
// deletes it when the location leaves the shell). After its first turn it fetches the reader
// manager and starts reading with a callback that passes each payload to _handleCardRead while
// the shell exists; after the shell is gone the callback drops the payloads until the next shell
// starts reading. UI thread only.
class MainShell : public QWidget
{
    Q_OBJECT
public:
    enum class View { Empty, Loading, Error, Main };
    // Judges one payload for the shell: CardScanningService::handleCardScan unless replaced.
    using CardScan = std::function<QCoro::Task<PassValidationResult>(QPointer<QWidget> context,
                                                                     QString payload)>;

    // child: the router's outlet of the shell routes, which the shell places in its main view.
    explicit MainShell(toolkit::RouteOutlet *child, QWidget *parent = nullptr);
    ~MainShell() override;

    toolkit::RouteOutlet *child() const { return _child; }

    // The pane entry highlighted at a location: 0 to 5 for the navigation items, 6 for the
    // account footer.
    static int selectedIndexFor(const QString &location);
    // The avatar's initials for a user document: "U" without a display name, else the first
    // letters of the first two words (blanks collapsed), else of the only word, upper case.
    static QString initialsFor(const QVariantMap &userData);

    View currentView() const;
    bool isMenuVisible() const { return _isMenuVisible; }
    // Set while the scan result dialog this shell opened is open.
    bool isDialogShowing() const { return _isDialogShowing; }
    void setDialogShowing(bool showing) { _isDialogShowing = showing; }
    // The scan result dialog this shell opened, null once it closed.
    ScanResultDialog *resultDialog() const { return _resultDialog; }
    // Replaces how payloads are judged (tests); empty restores the default.
    void setCardScan(CardScan scan) { _cardScan = std::move(scan); }
    toolkit::NavigationPane *navigationPane() const { return _pane; }

protected:
    void changeEvent(QEvent *event) override;

private:
    static int _calculateSelectedIndex(const QString &location);

    void _afterFirstFrame();
    void _build();
    void _buildMainView(QWidget *view);
    void _buildSafePaneItemExpander();
    void _retranslate();
    void _syncSelection();
    void _toggleMenu();
    void _onItemClicked(int index);
    void _onFooterEntryClicked(int index);
    bool _isMounted() const;

    QString _getUserDisplayName() const;
    QString _getUserInitials() const;
    void _buildUserAvatar();
    QCoro::Task<> _safeLogout();

    // Scanning hooks.
    void _initializePowerManagementPreferences();
    QCoro::Task<> _applyPowerManagementPreferences();
    void _handleCardRead(const QString &payload);
    QCoro::Task<> _validateCardRead(QString payload, quint64 read);
    void _showScanResult(const PassValidationResult &result, quint64 read);
    void _closeResultDialog();
    void _onReaderStatusChanged();
    void _showReaderStatus();

    QPointer<toolkit::RouteOutlet> _child;
    QPointer<toolkit::Router> _router;
    QPointer<UserDataProvider> _userData;
    QPointer<CardReaderProvider> _cardReader;
    toolkit::ChangeNotifier::ListenerId _readerListener = 0;
    toolkit::ChangeNotifier::ListenerId _userDataListener = 0;

    bool _isMenuVisible = true;
    bool _isDisposed = false;
    bool _isDialogShowing = false;
    CardScan _cardScan;
    QPointer<ScanResultDialog> _resultDialog;
    // Reads are numbered as they arrive; a result whose read is older than the one whose dialog
    // was opened last is not shown, so a slow validation never covers a newer verdict.
    quint64 _readsArrived = 0;
    quint64 _readShown = 0;

    QStackedLayout *_views = nullptr;
    QWidget *_emptyView = nullptr;
    QWidget *_loadingView = nullptr;
    QWidget *_errorView = nullptr;
    QWidget *_mainView = nullptr;
    QLabel *_errorLabel = nullptr;
    MainShellTitleBar *_titleBar = nullptr;
    toolkit::NavigationPane *_pane = nullptr;
    toolkit::Avatar *_avatar = nullptr;
    QLabel *_displayName = nullptr;
};
