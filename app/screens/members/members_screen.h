#pragma once

#include "platform/firestore/document_snapshot.h"
#include "platform/firestore/listener_registration.h"
#include "platform/search/search_client.h"
#include "screens/members/page_visibility.h"

#include <QList>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class MemberTable;
class QLabel;
class QScrollArea;
class QStackedWidget;
class SearchBox;
class TemplatesProvider;
class UserDataProvider;

namespace platform {
class BackendException;
struct QuerySnapshot;
} // namespace platform

namespace toolkit {
class Button;
class ComboBox;
class PageHeader;
class ProgressRing;
} // namespace toolkit

// The page of "/members": the account's members (keyed by the effective user id), as a live
// first page of the 10 newest, further pages of 10 on request, the search service's hits for a
// typed query, and a template filter whose choice also becomes the desk's default template.
// Reads the application's providers (AppProviders::instance()) and the process's document
// store.
//
// The live first page polls the store: at the store's own interval while the page is in front,
// every kBackgroundPollMs while its window is hidden or minimised, and not at all while the page
// itself is not shown; a resumed listener whose first answer is unchanged keeps the loaded
// further pages. Without an account id nothing is searched. A further page is filtered like the
// first, and an empty search field shows the loaded members, never a late search answer. Every
// answer that arrives after the page is gone is dropped.
class MembersScreen : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPageSize = 10;
    static constexpr int kBackgroundPollMs = 30000;

    // How the add-member button opens its dialog: modal over `page`, running `onMemberAdded`
    // after a member was added. The add member dialog unless a test puts its own.
    using AddMemberDialogOpener =
        std::function<void(QWidget *page, std::function<void()> onMemberAdded)>;
    static void setAddMemberDialogOpener(AddMemberDialogOpener opener);

    explicit MembersScreen(QWidget *parent = nullptr);
    // The disposal: ends the listener and the search.
    ~MembersScreen() override;

    const QList<QVariantMap> &members() const { return _members; }
    const QList<QVariantMap> &filteredMembers() const { return _filteredMembers; }
    bool isLoading() const { return _isLoading; }
    bool hasMore() const { return _hasMore; }
    int totalCount() const { return _totalCount; }
    const QString &searchQuery() const { return _searchQuery; }
    const std::optional<QString> &selectedTemplateId() const { return _selectedTemplateId; }
    bool isInitialized() const { return _isInitialized; }
    platform::SearchClient *searcher() const { return _searcher; }
    // The live first page's poll interval in ms (0: the store's own); none while paused or not
    // subscribed.
    std::optional<int> listenerIntervalMs() const;

    MemberTable *memberTable() const { return _table; }
    SearchBox *searchBox() const { return _searchBox; }
    toolkit::ComboBox *templateFilter() const { return _templateCombo; }
    toolkit::Button *loadMoreButton() const { return _loadMoreButton; }
    toolkit::Button *addMemberButton() const { return _addButton; }
    QLabel *totalLabel() const { return _totalLabel; }
    // The centred ring shown while the first page loads.
    bool showsLoadingRing() const;

    // The load-more button's action.
    void loadNextPage();
    // The add-member dialog's callback: count and live first page again.
    void refreshMembers();

protected:
    void changeEvent(QEvent *event) override;

private:
    UserDataProvider *_userData() const;
    TemplatesProvider *_templates() const;
    std::optional<QString> _effectiveUserId() const;

    QCoro::Task<> _waitForUserDataAndInitialize();
    void _initializeAfterUserData();
    void _setupMembersListener();
    void _subscribe();
    void _onVisibilityChanged();
    void _onMembersSnapshot(const platform::QuerySnapshot &snapshot);
    void _onMembersError(const platform::BackendException &error);
    QCoro::Task<> _loadCount(QString effectiveUserId);
    // Counts again: the list changed (a member added, edited or deleted) or the page is shown
    // again, so that the total follows what the list shows.
    void _recount();
    QCoro::Task<> _loadNextPage();
    void _applyFilters();
    void _applyTemplateFilter();
    QCoro::Task<> _onTemplateSelected(QString templateId);
    QCoro::Task<> _loadDefaultTemplate();

    void _initAlgoliaSearch();
    void _performSearch(const QString &text);
    void _onClear();
    void _replaceSearcher(QStringList facetFilters);
    void _onSearchResponse(const QVariantMap &response);

    void _showAddMemberDialog();
    // An error bar; the title is "Error" in both languages unless given.
    void _showError(const QString &message, const QString &title = QStringLiteral("Error"));
    void _rebuildTemplateFilter();
    void _rebuild();
    void _retranslate();

    QList<QVariantMap> _members;
    QList<QVariantMap> _filteredMembers;
    bool _isLoading = true;
    QString _searchQuery;
    bool _isDisposed = false;
    bool _isInitialized = false;
    std::optional<QString> _selectedTemplateId;
    std::optional<platform::DocumentSnapshot> _lastDocument;
    bool _hasMore = true;
    QPointer<platform::ListenerRegistration> _membersSubscription;
    QPointer<platform::SearchClient> _searcher;
    QMetaObject::Connection _searchSubscription;
    int _totalCount = 0;
    // Bumped by each count query: only the latest one's answer is shown.
    quint64 _countGeneration = 0;

    // The live first page: whether it is wanted, at which interval it runs, and the last answer
    // applied (a resumed listener's unchanged first answer is not applied again).
    bool _listenerWanted = false;
    std::optional<int> _subscribedIntervalMs;
    std::optional<QList<platform::DocumentSnapshot>> _appliedFirstPage;
    // Bumped by every applied first page: a further page asked for before it is dropped.
    quint64 _firstPageGeneration = 0;
    PageVisibility *_visibility;

    toolkit::PageHeader *_header;
    toolkit::Button *_addButton;
    SearchBox *_searchBox;
    QStackedWidget *_templateFilter;
    QWidget *_templatesLoading;
    QLabel *_templatesLoadingText;
    toolkit::ComboBox *_templateCombo;
    QLabel *_totalLabel;
    QStackedWidget *_body;
    QWidget *_loadingPage;
    QScrollArea *_scrollArea;
    MemberTable *_table;
    toolkit::Button *_loadMoreButton;
};
