#pragma once

#include "core/latest_request.h"
#include "features/my_files/file_record.h"
#include "features/my_files/open_files_cache.h"
#include "services/api_service.h"

#include <QColor>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class BreadcrumbBar;
class ChangedCopyBar;
enum class FileAction;
class FileList;
class FolderChipsRow;
class IconButton;
class ProgressRing;
class QStackedWidget;
class SearchField;
class SwipePages;
class TabBar;
class TabController;
class UploadTab;
class UploadWidget;
class WorkingCopies;

// The Files screen: the user's own files and those shared with them in tabs, the folder chips,
// an open folder with its path, and search as the user types. Every list loads silently: a
// failed load keeps what was shown.
class DashboardScreen : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSearchPadding = 16;

    explicit DashboardScreen(ApiService& api, QWidget* parent = nullptr);
    ~DashboardScreen() override;

    [[nodiscard]] bool isLoading() const { return _isLoading; }
    [[nodiscard]] bool isSearching() const { return _isSearching; }
    [[nodiscard]] std::optional<qint64> currentFolderId() const { return _currentFolderId; }
    // Selects the tab of the tabs view: 0 Mine, 1 Shared, 2 Upload.
    [[nodiscard]] TabController* tabController() const { return _tabController; }
    // What the app bar's Notifications button opens; the navigation sets it.
    void setOnOpenNotifications(std::function<void()> open);
    // What signing out does once the member confirmed it; the shell sets it.
    void setOnSignOut(std::function<void()> signOut);
    // Asks "Sign out of {hub}?" and signs out on yes, as the app bar's button does.
    void askToSignOut() { confirmSignOut(); }
    // That button, which the navigation gives the count of unread notifications.
    [[nodiscard]] IconButton* notificationsButton() const { return m_bell; }

private:
    void setState(const std::function<void()>& change);
    void refresh();
    // Shows `view` below the search field; the upload areas of the view it replaces leave.
    void showMainView(QWidget* view);
    [[nodiscard]] UploadWidget* newUploadArea(std::function<void()> onUploaded);
    // The "Create Folder" button and the "New" chip: the dialog, then a reload once it created one.
    QCoro::Task<> createFolder();

    QCoro::Task<> _loadFiles();
    void _navigateToFolder(qint64 id);
    QCoro::Task<> _loadFolderContents(qint64 id);
    void _navigateToRoot();
    void _onSearchChanged();
    QCoro::Task<> _performSearch(QString query);
    // Pulling the search results runs the search again with the field's text.
    QCoro::Task<> searchAgain();

    [[nodiscard]] QWidget* buildAppBar();
    // The app bar's buttons: the password dialog and the developer info (the notifications
    // page is the navigation's).
    QCoro::Task<> openChangePassword();
    void openDeveloperInfo();
    // Asks "Sign out of {hub}?" and signs out on yes.
    QCoro::Task<> confirmSignOut();
    [[nodiscard]] QWidget* _buildFileTabs();
    [[nodiscard]] QWidget* _buildFolderView();
    [[nodiscard]] QWidget* _buildSearchResults();
    [[nodiscard]] FileList* _buildFileList(const QString& emptyMessage);

    // File actions (dashboard_screen_actions.cpp): every file card opens the file's action sheet.
    void connectFileActions();
    // Whether `file` is one of the user's own files.
    [[nodiscard]] bool isOwn(const FileRecord& file) const;
    void _showFileActions(const FileRecord& file);
    // Runs what the user chose on the sheet; on a file without an id, nothing but a message.
    void act(const FileRecord& file, FileAction action);
    void _viewFile(const FileRecord& file);
    void _editFile(const FileRecord& file);
    QCoro::Task<> _deleteFile(qint64 id, QString name);
    void _showMoveToFolder(qint64 id);
    void _shareFile(qint64 id, const QString& name);
    void sendFile(qint64 id, const QString& name);
    // Moves the file into `folder`, or to the root when there is none.
    void moveFile(qint64 id, const std::optional<QJsonObject>& folder);
    // Awaits a change on the hub; then reloads the lists and shows `success`, or shows
    // `failureFormat` with the error's text and reloads nothing.
    QCoro::Task<> changeThenReload(QCoro::Task<QJsonObject> request, QString success,
                                   QString failureFormat);
    // A message at the bottom of the window.
    void showMessage(const QString& text, std::optional<QColor> background = {});

    // Opening and saving files (dashboard_screen_open.cpp).
    // Opens the file from the cache, downloaded there first unless the cache holds it as it is.
    QCoro::Task<> openInViewer(FileRecord file);
    // Opens the file's working copy, downloaded first unless it holds changes not uploaded.
    QCoro::Task<> openWorkingCopy(FileRecord file);
    // Asks where, then saves a copy of the file there.
    QCoro::Task<> saveCopy(FileRecord file);
    // Downloads the file to `target`, with its progress and a Cancel in a snack bar once it is
    // larger than about 1 MB (`progressFormat` with the name, then "x of y MB"). Completes with
    // the path, or with nothing once the failure was shown or the download cancelled.
    QCoro::Task<std::optional<QString>> download(FileRecord file, QString target,
                                                 QString progressFormat);
    // Hands the file to the system's application for its type; a failure is shown.
    QCoro::Task<> launch(QString path);
    // Uploads the changed working copy at `path` into the folder its file came from.
    QCoro::Task<> uploadChangedCopy(QString path);
    // Whether the file may be opened at all: a program or a script never is, only saved.
    [[nodiscard]] bool mayOpen(const FileRecord& file);

    // What the screen is given.
    ApiService& m_api;
    std::function<void()> m_openNotifications;
    std::function<void()> m_signOut;

    // State, by the design's names.
    QList<FileRecord> _myFiles;
    QList<FileRecord> _sharedFiles;
    QJsonArray _searchResults;
    QJsonArray _folders;
    QHash<qint64, QJsonArray> _folderFiles;
    QJsonArray _breadcrumb;
    std::optional<qint64> _currentFolderId;
    bool _isLoading = true;
    bool _isSearching = false;

    // Requests overlap and are never cancelled. Of the file loads, the newest answer that arrived
    // stands (an older one arriving later does not replace it); a folder load and a search count
    // only while they are the newest.
    quint64 m_loadsStarted = 0;
    quint64 m_loadApplied = 0; // the newest load whose answer the lists hold
    int m_loadsRunning = 0;
    LatestRequest m_folderLoad;
    LatestRequest m_search;

    // Widgets, made once and refreshed from the state (the controllers by the design's names).
    TabController* _tabController;
    SearchField* _searchController;
    IconButton* m_bell = nullptr;
    QStackedWidget* m_mainView = nullptr;
    QWidget* m_tabsView = nullptr;
    QWidget* m_folderView = nullptr;
    QWidget* m_searchView = nullptr;
    FolderChipsRow* m_chips = nullptr;
    TabBar* m_tabBar = nullptr;
    QStackedWidget* m_tabArea = nullptr;
    QWidget* m_spinner = nullptr;
    SwipePages* m_pages = nullptr;
    FileList* m_mine = nullptr;
    FileList* m_shared = nullptr;
    UploadTab* m_uploadTab = nullptr;
    BreadcrumbBar* m_breadcrumb = nullptr;
    FileList* m_folderList = nullptr;
    FileList* m_results = nullptr;
    ChangedCopyBar* m_changedBar = nullptr;
    // Copies of the files that View opened, and those that Edit opened.
    OpenFilesCache m_cache;
    WorkingCopies* m_copies = nullptr;
    // Above the tabs, on the Upload tab, and in the open folder.
    UploadWidget* m_rootUpload = nullptr;
    UploadWidget* m_tabUpload = nullptr;
    UploadWidget* m_folderUpload = nullptr;
};
