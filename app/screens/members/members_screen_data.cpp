// The members page's data steps: the count and the live first page, further pages, the
// template filter and default, and the search.

#include "screens/members/members_screen.h"

#include "l10n/tr.h"
#include "models/app_exception.h"
#include "models/error_text.h"
#include "platform/firestore/backend_exception.h"
#include "platform/firestore/listener_registration.h"
#include "platform/firestore/query.h"
#include "platform/search/search_client.h"
#include "providers/templates_provider.h"
#include "providers/user_data_provider.h"
#include "screens/members/member_maps.h"
#include "services/default_template_service.h"
#include "services/store_access.h"
#include "toolkit/coro.h"

#include <QDebug>

namespace {

// One name serves both the store collection and the search index that SearchClient is made with.
const QString kMembers = QStringLiteral("members");

// The account's members, newest first.
platform::Query membersQuery(const QString &effectiveUserId)
{
    // The count, the live first page and further pages all build on this query, so they share its
    // filter and order. startAfterDocument in _loadNextPage depends on that same order.
    return platform::Query(StoreAccess().store(), kMembers)
        .whereEqualTo(QStringLiteral("userId"), effectiveUserId)
        .orderBy(QStringLiteral("created"), true);
}

} // namespace

std::optional<int> MembersScreen::listenerIntervalMs() const
{
    // No registration, or one that is no longer active, reads as none. Otherwise the value is 0
    // while the page is in front and kBackgroundPollMs in the background.
    if (!_membersSubscription || !_membersSubscription->active())
        return std::nullopt;
    return _subscribedIntervalMs;
}

void MembersScreen::_setupMembersListener()
{
    // This starts or restarts the count and the live first page. _rebuild shows the ring only if
    // no members are loaded yet, so a refresh keeps the current list on screen.
    if (_isDisposed)
        return;
    const std::optional<QString> id = _effectiveUserId();
    if (!id) {
        _isLoading = false;
        _rebuild();
        return;
    }
    _isLoading = true;
    _rebuild();
    toolkit::launch(this, _loadCount(*id));
    _listenerWanted = true;
    _appliedFirstPage.reset(); // a new subscription's first answer always applies
    // _subscribe decides from the page's visibility whether to run now or wait.
    _subscribe();
}

void MembersScreen::_subscribe()
{
    // Each call first ends and deletes the previous registration, so at most one listener runs.
    // Resetting the interval makes listenerIntervalMs read none while the listener is paused.
    if (_membersSubscription)
        _membersSubscription->remove();
    delete _membersSubscription.data();
    _subscribedIntervalMs.reset();
    const std::optional<QString> id = _effectiveUserId();
    const PageVisibility::State state = _visibility->state();
    if (_isDisposed || !_listenerWanted || !id || state == PageVisibility::State::Hidden)
        return; // paused until the page is shown again
    // The Shown state polls at the store's own pace (0); the remaining non-hidden state, a hidden
    // or minimised window, polls every kBackgroundPollMs.
    const int interval = state == PageVisibility::State::Shown ? 0 : kBackgroundPollMs;
    try {
        _membersSubscription = membersQuery(*id).limit(kPageSize).snapshots(
            this, [this](const platform::QuerySnapshot &s) { _onMembersSnapshot(s); },
            [this](const platform::BackendException &e) { _onMembersError(e); }, interval);
        _subscribedIntervalMs = interval;
    } catch (const std::exception &e) {
        // If the query fails to start, loading ends and the error is reported. No listener is
        // left, so the next visibility change whose wanted interval differs from none subscribes
        // again.
        _isLoading = false;
        _rebuild();
        _showError(QStringLiteral("Failed to load members: ") + errorText(e));
    }
}

void MembersScreen::_onVisibilityChanged()
{
    if (_isDisposed || !_listenerWanted)
        return;
    const PageVisibility::State state = _visibility->state();
    // Hidden wants none, Shown wants 0, and any other state wants kBackgroundPollMs. Only a
    // difference from the running interval resubscribes: going from background (30000) to shown
    // (0) recounts and resubscribes, while shown to shown does nothing.
    const std::optional<int> wanted =
        state == PageVisibility::State::Hidden
            ? std::nullopt
            : std::optional<int>(state == PageVisibility::State::Shown ? 0 : kBackgroundPollMs);
    if (wanted != listenerIntervalMs()) {
        // Shown again: members deleted or added meanwhile beyond the first page count too.
        if (state == PageVisibility::State::Shown && listenerIntervalMs() != 0)
            _recount();
        _subscribe();
    }
}

void MembersScreen::_recount()
{
    const std::optional<QString> id = _effectiveUserId();
    if (id && !_isDisposed)
        toolkit::launch(this, _loadCount(*id));
}

QCoro::Task<> MembersScreen::_loadCount(QString effectiveUserId)
{
    QPointer<MembersScreen> self(this);
    // Each call takes a new generation before it awaits. If counts 1 and 2 are running and count 1
    // answers last, its answer is dropped because the current generation is 2.
    const quint64 generation = ++_countGeneration;
    try {
        const platform::Query query = membersQuery(effectiveUserId);
        auto count = query.count();
        const qint64 total = co_await std::move(count);
        if (!self || _isDisposed || generation != _countGeneration)
            co_return;
        _totalCount = static_cast<int>(total);
        _rebuild();
    } catch (const std::exception &e) {
        if (self)
            qDebug().noquote() << QStringLiteral("Error getting count: ") + errorText(e);
    }
}

void MembersScreen::_onMembersSnapshot(const platform::QuerySnapshot &snapshot)
{
    if (_isDisposed)
        return;
    // A listener resumed after a pause answers at once; unchanged, it keeps the further pages.
    if (_appliedFirstPage && *_appliedFirstPage == snapshot.docs)
        return;
    // The subscription's first answer comes with the count asked for beside it; every later
    // change of the first page (an add, an edit, a delete) counts again.
    if (_appliedFirstPage)
        _recount();
    // The answer is stored as applied, and the generation is bumped so a further page still in
    // flight gets dropped.
    _appliedFirstPage = snapshot.docs;
    ++_firstPageGeneration;
    if (!snapshot.empty()) {
        _lastDocument = snapshot.docs.last();
        // A full page of kPageSize documents suggests more; 7 documents set _hasMore to false.
        // _members is replaced by this page alone, dropping further pages loaded earlier, and the
        // cursor moves back to this page's end.
        _hasMore = snapshot.size() == kPageSize;
        _members = MemberMaps::fromDocuments(snapshot.docs);
        _isLoading = false;
        _applyFilters();
    } else {
        _members.clear();
        // With a query typed, _filteredMembers holds search hits, so it is kept.
        if (_searchQuery.isEmpty())
            _filteredMembers.clear();
        // _lastDocument stays set, but a false _hasMore keeps _loadNextPage from using it.
        _hasMore = false;
        _isLoading = false;
    }
    _rebuild();
}

void MembersScreen::_onMembersError(const platform::BackendException &error)
{
    if (_isDisposed)
        return;
    // Loading ends and the error is reported; the members already shown stay on screen.
    _isLoading = false;
    _rebuild();
    _showError(QStringLiteral("Failed to load members: ") + error.toString());
}

void MembersScreen::loadNextPage()
{
    toolkit::launch(this, _loadNextPage());
}

QCoro::Task<> MembersScreen::_loadNextPage()
{
    // The call does nothing when there are no more pages, while any load runs, without a cursor,
    // or after disposal.
    if (!_hasMore || _isLoading || !_lastDocument || _isDisposed)
        co_return;
    QPointer<MembersScreen> self(this);
    _isLoading = true;
    _rebuild();
    // The first-page generation at the start is compared with the current one after the read.
    const quint64 generation = _firstPageGeneration;
    QString failure;
    try {
        const std::optional<QString> id = _effectiveUserId();
        if (!id)
            throw AppException(QStringLiteral("Effective user ID not available"));
        const platform::Query query =
            membersQuery(*id).startAfterDocument(*_lastDocument).limit(kPageSize);
        auto read = query.get();
        const platform::QuerySnapshot page = co_await std::move(read);
        if (!self || _isDisposed)
            co_return;
        // The live first page changed meanwhile: this page followed a list that is gone.
        if (generation != _firstPageGeneration) {
            _isLoading = false;
            _rebuild();
            co_return;
        }
        if (!page.empty()) {
            _lastDocument = page.docs.last();
            // For 30 members, the third page of 10 keeps _hasMore true; the next read comes back
            // empty and sets it to false.
            _hasMore = page.size() == kPageSize;
            _members.append(MemberMaps::fromDocuments(page.docs));
            // Filtered like the first page: the template filter holds for every loaded member.
            if (_searchQuery.isEmpty())
                _applyTemplateFilter();
        } else {
            _hasMore = false;
        }
        _isLoading = false;
        _rebuild();
        co_return;
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    // The failure is reported after the try, under the same guard, because the page may be gone by
    // the time the read fails.
    if (!self || _isDisposed)
        co_return;
    _isLoading = false;
    _rebuild();
    _showError(QStringLiteral("Failed to load more members: ") + failure);
}

void MembersScreen::_applyFilters()
{
    if (!_searchQuery.isEmpty()) {
        // Searched again with the filter as it is now (the template may have changed).
        _performSearch(_searchQuery);
        return;
    }
    _applyTemplateFilter();
    _rebuild();
}

void MembersScreen::_applyTemplateFilter()
{
    // With no template chosen the list is empty, so members show only once a template is selected.
    _filteredMembers = _selectedTemplateId
                           ? MemberMaps::withTemplate(_members, *_selectedTemplateId)
                           : QList<QVariantMap>();
}

QCoro::Task<> MembersScreen::_onTemplateSelected(QString templateId)
{
    // An empty id, as from a cleared combo, is ignored, and the selection stays.
    if (templateId.isEmpty() || _isDisposed)
        co_return;
    QPointer<MembersScreen> self(this);
    _selectedTemplateId = templateId;
    _applyFilters();
    QVariantMap chosen;
    for (const QVariantMap &entry : _templates()->templates()) {
        if (entry.value(QStringLiteral("id")).toString() == templateId) {
            chosen = entry;
            break;
        }
    }
    // A template not found among the provider's templates is not stored as the default.
    if (chosen.isEmpty())
        co_return;
    QString failure;
    try {
        auto store = DefaultTemplateService::setDefaultTemplate(chosen);
        co_await std::move(store);
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    // The error is reported only when a failure text was caught and the page still exists.
    if (!self || _isDisposed || failure.isEmpty())
        co_return;
    _showError(QStringLiteral("Failed to set default template: ") + failure, Tr::tr("Error"));
}

QCoro::Task<> MembersScreen::_loadDefaultTemplate()
{
    QPointer<MembersScreen> self(this);
    try {
        // A default chosen under another account is none here, so that the filter and the list
        // agree.
        auto read = _templates()->accountDefaultTemplate();
        const std::optional<QVariantMap> stored = co_await std::move(read);
        // When no default is stored, the current selection stays.
        if (!self || _isDisposed || !stored)
            co_return;
        _selectedTemplateId = stored->value(QStringLiteral("id")).toString();
        // The combo is rebuilt first. If the account's loaded templates lack this id, the
        // selection is cleared before _applyFilters uses it.
        _rebuildTemplateFilter();
        _applyFilters();
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("Error loading default template: ") + errorText(e);
    }
}

void MembersScreen::refreshMembers()
{
    if (_isDisposed)
        return;
    // The cursor is forgotten and more pages are assumed. _setupMembersListener then recounts and
    // resubscribes with the applied page reset, so the next first answer replaces the list even if
    // it is unchanged.
    _lastDocument.reset();
    _hasMore = true;
    _setupMembersListener();
}

void MembersScreen::_initAlgoliaSearch()
{
    const std::optional<QString> id = _effectiveUserId();
    if (!id || _isDisposed)
        return;
    // At start the searcher is limited to the account only; _performSearch replaces it with
    // account and template facets for each query.
    _replaceSearcher({QStringLiteral("userId:") + *id});
}

void MembersScreen::_replaceSearcher(QStringList facetFilters)
{
    // The old searcher's answers are cut off before it is disposed, so only the new searcher's
    // responses reach _onSearchResponse; deleteLater defers its deletion to the event loop.
    disconnect(_searchSubscription);
    if (_searcher) {
        _searcher->dispose();
        _searcher->deleteLater();
    }
    // The account's own search key, which the backend binds to the account's members; the
    // configured key only where the account's document has none.
    platform::SearchClient::Settings settings =
        platform::SearchClient::Settings::fromConfiguration();
    // An empty account key counts as none.
    if (const std::optional<QString> &key = _userData()->searchKey(); key && !key->isEmpty())
        settings.searchKey = *key;
    _searcher =
        new platform::SearchClient(kMembers, std::move(facetFilters), std::move(settings), this);
    _searchSubscription = connect(_searcher, &platform::SearchClient::response, this,
                                  [this](const QVariantMap &r) { _onSearchResponse(r); });
}

void MembersScreen::_onSearchResponse(const QVariantMap &response)
{
    // With the field empty the page shows the loaded members: a search answer never replaces
    // them, however late it comes.
    if (_isDisposed || _searchQuery.isEmpty())
        return;
    const QVariant nbHits = response.value(QStringLiteral("nbHits"));
    // A missing or unconvertible nbHits counts as 0, which gives an empty list. With nbHits 3, the
    // response's hits list is mapped.
    const qint64 hits = nbHits.canConvert<qint64>() ? nbHits.toLongLong() : 0;
    _filteredMembers = hits < 1
                           ? QList<QVariantMap>()
                           : MemberMaps::fromHits(response.value(QStringLiteral("hits")).toList());
    _rebuild();
}

void MembersScreen::_performSearch(const QString &text)
{
    // The query is stored first, so _rebuild and _onSearchResponse both see it.
    _searchQuery = text;
    if (text.isEmpty()) {
        // Empty text shows the template-filtered loaded members and also clears the searcher's
        // query.
        _applyFilters();
        if (_searcher)
            _searcher->search(QString());
        return;
    }
    const std::optional<QString> id = _effectiveUserId();
    // Without the account's id the query would search every account's members.
    if (!id || !_selectedTemplateId) {
        // Without a chosen template nothing is searched either, and the list shows empty.
        _filteredMembers.clear();
        _rebuild();
        return;
    }
    const QStringList facetFilters{QStringLiteral("userId:") + *id,
                                   QStringLiteral("templateId:") + *_selectedTemplateId};
    if (_isDisposed)
        return;
    // Each non-empty query builds a fresh searcher with the current facets, so a changed template
    // takes effect. _rebuild hides the load-more button while the query stands.
    _replaceSearcher(facetFilters);
    _searcher->search(text);
    _rebuild();
}

void MembersScreen::_onClear()
{
    // The clear button follows the same path as an emptied field: the query is cleared before
    // filtering, so _applyFilters takes the template branch.
    _searchQuery.clear();
    _applyFilters();
    if (_searcher)
        _searcher->search(QString());
}
