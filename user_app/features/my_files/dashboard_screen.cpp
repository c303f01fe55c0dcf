#include "features/my_files/dashboard_screen.h"

#include "core/theme.h"
#include "core/ui/app_bar.h"
#include "core/ui/button.h"
#include "core/ui/chip.h"
#include "core/ui/dialog.h"
#include "core/ui/icon_button.h"
#include "core/ui/progress_ring.h"
#include "core/ui/search_field.h"
#include "core/ui/snack_bar.h"
#include "core/ui/swipe_pages.h"
#include "core/ui/tab_bar.h"
#include "core/ui/tab_controller.h"
#include "features/my_files/breadcrumb_bar.h"
#include "features/my_files/changed_copy_bar.h"
#include "features/my_files/file_list.h"
#include "features/my_files/folder_chips_row.h"
#include "features/my_files/upload_tab.h"
#include "services/hub_json.h"
#include "services/hub_outcome.h"
#include "widgets/change_password_dialog.h"
#include "widgets/create_folder_dialog.h"
#include "widgets/social_links_dialog.h"
#include "widgets/upload_widget.h"

#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <memory>
#include <tuple>

namespace {

const QString appTitle = QStringLiteral("Tarnel");

// The values are indexes: the titles given to TabBar and the addPage calls in _buildFileTabs must
// keep this order. tabCount stays last, so that it equals the number of tabs, 3.
enum Tab { mineTab, sharedTab, uploadTab, tabCount };

// `pattern` holds one %1, which the decimal id replaces: "/api/folders/%1/contents" with 7 gives
// "/api/folders/7/contents".
QString folderPath(const char* pattern, qint64 id) {
    return QString::fromLatin1(pattern).arg(id);
}

} // namespace

DashboardScreen::DashboardScreen(ApiService& api, QWidget* parent)
    : QWidget(parent)
    , m_api(api)
    , _tabController(new TabController(tabCount, this))
    , _searchController(new SearchField) {
    Palette::fill(*this, Role::background);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildAppBar());

    auto* search = new QWidget;
    auto* searchLayout = new QVBoxLayout(search);
    searchLayout->setContentsMargins(kSearchPadding, kSearchPadding, kSearchPadding,
                                     kSearchPadding / 2);
    searchLayout->addWidget(_searchController);
    layout->addWidget(search);
    connect(_searchController, &TextField::textChanged, this, &DashboardScreen::_onSearchChanged);

    m_rootUpload = newUploadArea([this] { _loadFiles(); });
    m_rootUpload->setObjectName(QStringLiteral("rootUpload"));
    m_rootUpload->setContentsMargins(kSearchPadding, kSearchPadding / 2, kSearchPadding,
                                     kSearchPadding / 2);
    layout->addWidget(m_rootUpload);

    m_mainView = new QStackedWidget;
    m_mainView->setObjectName(QStringLiteral("mainView"));
    m_tabsView = _buildFileTabs();
    m_folderView = _buildFolderView();
    m_searchView = _buildSearchResults();
    m_mainView->addWidget(m_tabsView);
    m_mainView->addWidget(m_folderView);
    m_mainView->addWidget(m_searchView);
    layout->addWidget(m_mainView, 1);
    m_changedBar = new ChangedCopyBar;
    layout->addWidget(m_changedBar);
    connectFileActions();

    refresh();
    _loadFiles();
}

DashboardScreen::~DashboardScreen() = default;

QWidget* DashboardScreen::buildAppBar() {
    auto* bar = new AppBar(appTitle);
    bar->setObjectName(QStringLiteral("appBar"));
    const std::tuple<const char*, QString, std::function<void()>> actions[] = {
        {"notifications_outline", tr("Notifications"),
         [this] {
             if (m_openNotifications)
                 m_openNotifications();
         }},
        {"lock_outline", tr("Change Password"),
         [this] {
             openChangePassword();
         }},
        {"code", tr("Developer Info"),
         [this] {
             openDeveloperInfo();
         }},
        {"logout", tr("Sign Out"),
         [this] {
             confirmSignOut();
         }},
    };
    for (const auto& [icon, name, open] : actions) {
        auto* button = new IconButton(QString::fromLatin1(icon), name);
        button->setIconColor(AppTheme::current().appBar.foreground);
        connect(button, &IconButton::clicked, this, open);
        bar->addAction(button);
        if (!m_bell)
            m_bell = button; // the first action
    }
    return bar;
}

void DashboardScreen::setOnOpenNotifications(std::function<void()> open) {
    m_openNotifications = std::move(open);
}

void DashboardScreen::setOnSignOut(std::function<void()> signOut) {
    m_signOut = std::move(signOut);
}

// `changed == true` compares an optional: an empty one and a held false both end without a
// message. `self` is tested first because the screen may go while the dialog is open.
QCoro::Task<> DashboardScreen::openChangePassword() {
    const QPointer<DashboardScreen> self(this);
    try {
        const std::optional<bool> changed =
            co_await (new ChangePasswordDialog(m_api, this))->exec();
        if (self && changed == true)
            SnackBar::showMessage(this, tr("Password updated"));
    } catch (...) {
    }
}

QCoro::Task<> DashboardScreen::confirmSignOut() {
    const QPointer<DashboardScreen> self(this);
    try {
        const std::optional<bool> confirmed = co_await Dialog::confirm(
            this, tr("Sign Out"), tr("Sign out of %1?").arg(m_api.hub().toString()), tr("Sign Out"),
            tr("Cancel"));
        if (self && confirmed == true && m_signOut)
            m_signOut();
    } catch (...) {
    }
}

void DashboardScreen::openDeveloperInfo() {
    (new SocialLinksDialog(this))->open(); // its result means nothing
}

FileList* DashboardScreen::_buildFileList(const QString& emptyMessage) {
    auto* list = new FileList(emptyMessage, FileList::EmptyStyle::IconAndMessage);
    // Every file list, the open folder's too, pulls to reload the root lists: that is the design.
    list->setOnRefresh([this] { return _loadFiles(); });
    return list;
}

// Only m_tabArea switches between the spinner and the pages. The chips and the tab bar sit outside
// it, so a reload does not take them away.
QWidget* DashboardScreen::_buildFileTabs() {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("tabsView"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_chips = new FolderChipsRow;
    m_chips->setObjectName(QStringLiteral("folderChips"));
    connect(m_chips, &FolderChipsRow::newFolderRequested, this, [this] { createFolder(); });
    connect(m_chips, &FolderChipsRow::folderChosen, this, &DashboardScreen::_navigateToFolder);
    layout->addWidget(m_chips);

    // The first two titles contain file counts and are filled in by refresh; the third is fixed,
    // so it is set here once.
    m_tabBar = new TabBar(_tabController, {QString(), QString(), tr("⬆️ Upload")});
    layout->addWidget(m_tabBar);

    m_tabArea = new QStackedWidget;
    m_spinner = new QWidget;
    auto* spinnerLayout = new QVBoxLayout(m_spinner);
    auto* ring = new ProgressRing;
    ring->setObjectName(QStringLiteral("loadingRing"));
    ring->setColor(Role::accent);
    spinnerLayout->addWidget(ring, 0, Qt::AlignCenter);
    m_tabArea->addWidget(m_spinner);

    // The pages get the same controller as the tab bar, so that both follow one selected index.
    m_pages = new SwipePages(_tabController);
    m_mine = _buildFileList(tr("No files yet.\nTap + or drag files here."));
    m_mine->setObjectName(QStringLiteral("mineList"));
    m_mine->view()->setAccessibleName(tr("My files"));
    m_shared = _buildFileList(tr("Nobody has shared files with you yet."));
    m_shared->setObjectName(QStringLiteral("sharedList"));
    m_shared->view()->setAccessibleName(tr("Shared files"));
    m_tabUpload = newUploadArea([this] { _loadFiles(); });
    m_tabUpload->setObjectName(QStringLiteral("tabUpload"));
    m_uploadTab = new UploadTab(m_tabUpload);
    connect(m_uploadTab->createFolderButton(), &Button::clicked, this, [this] { createFolder(); });
    m_pages->addPage(m_mine);
    m_pages->addPage(m_shared);
    m_pages->addPage(m_uploadTab);
    m_tabArea->addWidget(m_pages);
    layout->addWidget(m_tabArea, 1);
    return view;
}

QWidget* DashboardScreen::_buildFolderView() {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("folderView"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_breadcrumb = new BreadcrumbBar;
    m_breadcrumb->setObjectName(QStringLiteral("breadcrumb"));
    connect(m_breadcrumb, &BreadcrumbBar::rootChosen, this, &DashboardScreen::_navigateToRoot);
    connect(m_breadcrumb, &BreadcrumbBar::folderChosen, this, &DashboardScreen::_navigateToFolder);
    layout->addWidget(m_breadcrumb);
    // Files go into the open folder, which then shows its contents again.
    m_folderUpload = newUploadArea([this] {
        // The folder id is read when the callback runs, not when the area is built. After a return
        // to the root it is empty and nothing is loaded.
        if (_currentFolderId)
            _loadFolderContents(*_currentFolderId);
    });
    m_folderUpload->setObjectName(QStringLiteral("folderUpload"));
    m_folderUpload->setContentsMargins(kSearchPadding, 0, kSearchPadding, kSearchPadding / 2);
    layout->addWidget(m_folderUpload);
    m_folderList = _buildFileList(tr("This folder is empty"));
    m_folderList->setObjectName(QStringLiteral("folderList"));
    m_folderList->view()->setAccessibleName(tr("Files in the folder"));
    layout->addWidget(m_folderList, 1);
    return view;
}

// The list is itself the view: m_results and m_searchView point to one widget. It does not come
// from _buildFileList, whose pull would reload the root lists instead of repeating the search.
QWidget* DashboardScreen::_buildSearchResults() {
    m_results = new FileList(tr("No results found"), FileList::EmptyStyle::MessageOnly);
    m_results->setObjectName(QStringLiteral("searchResults"));
    m_results->view()->setAccessibleName(tr("Search results"));
    m_results->setOnRefresh([this] { return searchAgain(); });
    return m_results;
}

// `change` runs to its end before this returns, so callers may capture their locals by reference.
// A field changed outside it stays invisible until some later refresh.
void DashboardScreen::setState(const std::function<void()>& change) {
    change();
    refresh();
}

// Pushes the whole state each time without tracking what changed, so it must give the same result
// when called twice in a row.
void DashboardScreen::refresh() {
    m_tabBar->setTabText(mineTab, tr("📂 Mine (%1)").arg(_myFiles.size()));
    m_tabBar->setTabText(sharedTab, tr("🤝 Shared (%1)").arg(_sharedFiles.size()));
    m_tabArea->setCurrentWidget(_isLoading ? m_spinner : static_cast<QWidget*>(m_pages));
    m_chips->setFolders(_folders);
    // With no folders the row disappears together with its "New" chip; the button on the Upload
    // tab still creates the first folder.
    m_chips->setVisible(!_folders.isEmpty());
    m_mine->setFiles(_myFiles);
    m_shared->setFiles(_sharedFiles);

    m_breadcrumb->setPath(_breadcrumb, _currentFolderId);
    // _loadFolderContents stores a folder's files and its id in one setState, so the lookup finds
    // an entry for the folder it opened. For an id without one, value() returns an empty array.
    m_folderList->setFiles(_currentFolderId ? _folderFiles.value(*_currentFolderId) : QJsonArray());
    m_results->setFiles(_searchResults);
    m_folderUpload->setFolderId(_currentFolderId);

    // Search comes before the open folder, the open folder before the tabs.
    showMainView(_isSearching ? m_searchView : _currentFolderId ? m_folderView : m_tabsView);
}

// refresh calls this on every state change, so the test against `previous` keeps leave() for real
// switches. Typing a first letter in an open folder goes from m_folderView to m_searchView and
// makes the folder's area leave; the next letters change nothing. m_rootUpload lies outside the
// stack but counts as part of the tabs view.
void DashboardScreen::showMainView(QWidget* view) {
    QWidget* previous = m_mainView->currentWidget();
    if (previous != view && previous == m_tabsView) {
        m_rootUpload->leave();
        m_tabUpload->leave();
    } else if (previous != view && previous == m_folderView) {
        m_folderUpload->leave();
    }
    m_mainView->setCurrentWidget(view);
    // The area above the tabs shows with them only.
    m_rootUpload->setVisible(view == m_tabsView);
}

// The area is returned without a parent; the caller has to place it in a layout or in another
// widget that takes it.
UploadWidget* DashboardScreen::newUploadArea(std::function<void()> onUploaded) {
    return new UploadWidget(m_api, std::move(onUploaded), tr("Tap to upload files"));
}

QCoro::Task<> DashboardScreen::createFolder() {
    const QPointer<DashboardScreen> self(this);
    try {
        // An empty result and false both fail the comparison with true. The reload that follows is
        // not awaited, so this coroutine ends while _loadFiles goes on.
        const std::optional<bool> created = co_await (new CreateFolderDialog(m_api, this))->exec();
        // Cancel and a click beside the dialog reload nothing.
        if (self && created == true)
            _loadFiles();
    } catch (...) {
    }
}

QCoro::Task<> DashboardScreen::_loadFiles() {
    const QPointer<DashboardScreen> self(this);
    const quint64 load = ++m_loadsStarted;
    ++m_loadsRunning;
    setState([&] { _isLoading = true; });

    // The lists of files become records where their answers are decoded, a slice at a time
    // and off the window's thread for a large one.
    const auto myRecords = std::make_shared<FileListReader>();
    const auto sharedRecords = std::make_shared<FileListReader>();
    const QString files = QStringLiteral("files");
    // All three requests are under way before the first answer is awaited.
    auto mine = outcomeOf(m_api.getList(QStringLiteral("/api/files/my"), files, myRecords));
    auto shared =
        outcomeOf(m_api.getList(QStringLiteral("/api/files/shared-with-me"), files, sharedRecords));
    auto tree = outcomeOf(m_api.get(QStringLiteral("/api/folders/tree")));
    const std::optional<QJsonObject> mineAnswer = (co_await std::move(mine)).answer;
    const std::optional<QJsonObject> sharedAnswer = (co_await std::move(shared)).answer;
    const std::optional<QJsonObject> treeAnswer = (co_await std::move(tree)).answer;
    if (!self)
        co_return;

    // A list that is not one fails the load, as HubJson::list reads it.
    const auto records = [&files](const QJsonObject& answer, const FileListReader& reader) {
        return HubJson::list(answer.value(files)) ? std::optional(reader.records()) : std::nullopt;
    };
    std::optional<QList<FileRecord>> myFiles, sharedFiles;
    std::optional<QJsonArray> folders;
    if (mineAnswer && sharedAnswer && treeAnswer) {
        myFiles = records(*mineAnswer, *myRecords);
        sharedFiles = records(*sharedAnswer, *sharedRecords);
        folders = HubJson::list(treeAnswer->value(QStringLiteral("folders")));
    }
    // Of overlapping loads, an answer older than the one shown is dropped.
    const bool apply = myFiles && sharedFiles && folders && load > m_loadApplied;
    --m_loadsRunning;
    setState([&] {
        if (apply) {
            _myFiles = *myFiles;
            _sharedFiles = *sharedFiles;
            _folders = *folders;
            m_loadApplied = load;
        }
        _isLoading = m_loadsRunning > 0;
    });
}

// A plain slot for the chips and the breadcrumb. The Task is dropped, and the load reports its
// result through setState.
void DashboardScreen::_navigateToFolder(qint64 id) {
    _loadFolderContents(id);
}

// Asks for the contents and then for the path, and writes no state until both are in. The view
// shown before thus stays whole during the load, and files never appear under another folder's
// path.
QCoro::Task<> DashboardScreen::_loadFolderContents(qint64 id) {
    const QPointer<DashboardScreen> self(this);
    const LatestRequest::Ticket load = m_folderLoad.start();
    try {
        const QJsonObject contents = co_await m_api.get(folderPath("/api/folders/%1/contents", id));
        // Tested after each wait: opening another folder or going to the root in the meantime
        // outdates the ticket, and stopping here also saves the second request.
        if (!self || !m_folderLoad.isCurrent(load))
            co_return;
        const QJsonObject path = co_await m_api.get(folderPath("/api/folders/breadcrumb/%1", id));
        if (!self || !m_folderLoad.isCurrent(load))
            co_return;
        const std::optional<QJsonArray> files =
            HubJson::list(contents.value(QStringLiteral("files")));
        const std::optional<QJsonArray> breadcrumb =
            HubJson::list(path.value(QStringLiteral("breadcrumb")));
        if (!files || !breadcrumb)
            co_return;
        setState([&] {
            // Entries of folders visited earlier stay in the hash until _navigateToRoot clears it,
            // but refresh reads only the current one, and reopening a folder always asks the hub
            // again.
            _folderFiles.insert(id, *files);
            _breadcrumb = *breadcrumb;
            _currentFolderId = id;
        });
    } catch (...) {
        // A folder that cannot be loaded leaves the screen as it was.
    }
}

void DashboardScreen::_navigateToRoot() {
    // A folder load still under way would open its folder again once it answers.
    m_folderLoad.supersede();
    // No request is sent: the tabs show the lists of the last applied load.
    setState([&] {
        _currentFolderId.reset();
        _breadcrumb = QJsonArray();
        _folderFiles.clear();
    });
}

// Runs at every change of the text, without a delay: typing "abc" letter by letter sends three
// searches, and only the last one's ticket still counts. A text of blanks trims to nothing and
// closes the search.
void DashboardScreen::_onSearchChanged() {
    const QString query = _searchController->text().trimmed();
    if (!query.isEmpty()) {
        _performSearch(query);
        return;
    }
    // An answer still under way belongs to a text that is gone.
    m_search.supersede();
    setState([&] { _isSearching = false; });
}

QCoro::Task<> DashboardScreen::_performSearch(QString query) {
    const QPointer<DashboardScreen> self(this);
    const LatestRequest::Ticket search = m_search.start();
    setState([&] { _isSearching = true; });
    QJsonArray results; // a failed search shows none
    const QString path = QStringLiteral("/api/files/search");
    const ApiService::Query q{{QStringLiteral("q"), query}};
    // Only the answer to the newest text is shown; one overtaken by a later key while it came
    // costs nothing: it is neither decoded nor laid out.
    const auto current = [self, this, search] {
        return self && m_search.isCurrent(search);
    };
    try {
        const std::optional<QJsonObject> answer =
            co_await m_api.getUnlessOvertaken(path, q, current);
        if (!answer)
            co_return;
        results = HubJson::list(answer->value(QStringLiteral("results"))).value_or(QJsonArray());
    } catch (...) {
    }
    if (!current())
        co_return;
    setState([&] { _searchResults = results; });
}

// Awaits the search, so that the Task given to the list ends together with it. With an empty field
// it ends at once and sends nothing.
QCoro::Task<> DashboardScreen::searchAgain() {
    const QString query = _searchController->text().trimmed();
    if (!query.isEmpty())
        co_await _performSearch(query);
}
