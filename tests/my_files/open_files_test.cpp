// Opening and saving files from the Files screen against the fake hub: View and Edit hand the
// system's opener a local copy whose bytes are the hub's, Save a copy writes where the member
// chose, and nothing half-written or unwanted is left behind. The opener and the file dialogs
// are stand-ins; nothing opens a real application.
#include "core/theme.h"
#include "core/ui/button.h"
#include "core/ui/list_item.h"
#include "core/ui/snack_bar.h"
#include "features/my_files/changed_copy_bar.h"
#include "features/my_files/dashboard_screen.h"
#include "features/my_files/file_actions_sheet.h"
#include "features/my_files/file_list.h"
#include "features/my_files/file_list_model.h"
#include "features/my_files/open_files_cache.h"
#include "features/my_files/working_copies.h"
#include "platform/file_dialogs.h"
#include "platform/url_opener.h"
#include "support/fake_hub.h"
#include "support/file_bytes.h"
#include "support/files_hub.h"
#include "support/hub_fixture.h"
#include "support/recording_url_opener.h"
#include "support/screen_helpers.h"
#include "support/scripted_file_dialogs.h"
#include "widgets/upload_widget.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// Drives the dashboard with clicks and keys against a fake hub, then checks four traces: what the
// opener was handed, what the snack bar says, which requests the hub received and which files are
// on disk. A screen test first routes its download, then calls open() to load the list and usually
// choose() to press an entry of a card's sheet; the cache test works on the cache directly. Much
// of the work ends in the event loop, so its results are awaited with the QTRY macros. init()
// gives each row a home folder, hub, opener and dialogs of its own.
Q_DECLARE_METATYPE(FakeHub::Reply)

namespace {

// Plays the part of an editor saving the file. The permissions come first, so that a read-only
// file could be opened too, and a short write counts as failure. The file is closed, and so
// flushed, when the function returns.
bool write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

QString downloadPath(int id) {
    return QStringLiteral("/api/files/%1/download").arg(id);
}

// The updatedAt text stands for the file's version on the hub: the same value means unchanged, and
// the cache test passes t2 to make a copy stale. A lock or a folder is inserted by the test that
// needs one.
QJsonObject record(int id, const QString& name, qint64 size, const QString& updatedAt = "t1") {
    return {{"id", id}, {"filename", name}, {"file_size", size}, {"updated_at", updatedAt}};
}

} // namespace

// The hub, the API object and startHub() come from HubFixture. QTest calls init() and cleanup()
// around every row of a table, not just around every function, so no row sees the files or
// requests of another.
class OpenFilesTest : public QObject, private HubFixture {
    Q_OBJECT

private slots:
    void initTestCase() { AppTheme::install(*qApp, AppTheme::darkTheme()); }
    void init();
    void cleanup();

    void viewOpensTheHubsBytesThenTheCachedCopy();
    void aFileWithoutAViewerOpensOnlyFromTheAction();
    void lockedEditSendsAndOpensNothing();
    void failedDownloadsLeaveNothingAndOpenNothing_data();
    void failedDownloadsLeaveNothingAndOpenNothing();
    void cancelStopsTheDownloadAndLeavesNothing_data();
    void cancelStopsTheDownloadAndLeavesNothing();
    void changedWorkingCopyIsOfferedForUpload();
    void saveACopyWritesWhereChosen_data();
    void saveACopyWritesWhereChosen();
    void cardKeysOpenAndSave();
    void cacheLetsTheOldestCopiesGo();

private:
    void open(const QJsonArray& mine);
    [[nodiscard]] FileList* mine() const {
        return m_screen->findChild<FileList*>(QStringLiteral("mineList"));
    }
    [[nodiscard]] bool choose(int row, const QString& title);
    [[nodiscard]] SnackBar* snack() const;
    [[nodiscard]] QString snackText() const;
    [[nodiscard]] int countOf(const QByteArray& method, const QString& path) const;
    // The files in the client's folders on this computer, their notes left out.
    [[nodiscard]] QStringList filesKept() const;

    std::unique_ptr<QTemporaryDir> m_home;
    // Shared with the opener that init() gives away, so the tests can still read what it was asked
    // to open.
    std::shared_ptr<RecordingOpener::Log> m_opened;
    // Not owned: init() moves the object into FileDialogs, so this is usable only until cleanup()
    // takes that instance away.
    ScriptedFileDialogs* m_dialogs = nullptr;
    std::unique_ptr<DashboardScreen> m_screen;
};

void OpenFilesTest::init() {
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    // Qt takes its cache and data folders from these variables on Linux. They are set before any
    // screen exists, so whatever the client keeps lands in the temporary home, where filesKept()
    // looks.
    qputenv("XDG_CACHE_HOME", m_home->filePath("cache").toUtf8());
    qputenv("XDG_DATA_HOME", m_home->filePath("data").toUtf8());
    m_opened = std::make_shared<RecordingOpener::Log>();
    UrlOpener::setInstance(std::make_unique<RecordingOpener>(m_opened));
    auto dialogs = std::make_unique<ScriptedFileDialogs>();
    // Taken before the move, which leaves the unique_ptr empty.
    m_dialogs = dialogs.get();
    FileDialogs::setInstance(std::move(dialogs));
    QVERIFY(startHub({.token = QStringLiteral("token")}));
    // Every list starts out empty; open() routes the member's own list again with the files of the
    // test.
    routeLists(*m_hub, R"({"files": []})", R"({"files": []})", R"({"folders": []})");
}

// The screen goes first, as it works with the hub, the opener and the dialogs. The home folder
// goes last, when nothing is left that writes into it.
void OpenFilesTest::cleanup() {
    m_screen.reset();
    m_hub.reset();
    UrlOpener::setInstance(nullptr);
    FileDialogs::setInstance(nullptr);
    m_home.reset();
}

// The list is routed before the screen is built, because the screen loads it by itself. A QVERIFY
// that fails in here leaves only this helper: the failure is recorded, but the calling test goes
// on.
void OpenFilesTest::open(const QJsonArray& mine) {
    m_hub->route("GET", myPath, ok(listAnswer(mine)));
    m_screen = std::make_unique<DashboardScreen>(m_api);
    QVERIFY(showActive(*m_screen));
    QVERIFY(QTest::qWaitFor([this] { return !m_screen->isLoading(); }, 5000));
}

// Presses the card, then the entry with that title on the sheet it opens. True means the entry was
// found and its click finished the sheet; a card that is not laid out or a title that is not
// offered gives false.
bool OpenFilesTest::choose(int row, const QString& title) {
    // Layout requests still queued are handled first; otherwise visualRect() could give a place
    // where the card is no longer found by the click.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QListView* view = mine()->view();
    const QRect card = view->visualRect(mine()->model()->index(row));
    if (card.isEmpty())
        return false;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, card.center());
    // Sheets from earlier choices may still be children of the screen, so the finished ones are
    // passed over.
    for (FileActionsSheet* sheet : m_screen->findChildren<FileActionsSheet*>())
        if (!sheet->isFinished())
            for (ListItem* entry : sheet->entries())
                if (entry->accessibleName() == title) {
                    // The function returns right after the click rather than going on through
                    // entries of a sheet that may be closing.
                    QTest::mouseClick(entry, Qt::LeftButton);
                    return sheet->isFinished();
                }
    return false;
}

// Bars that are no longer shown can still be children, so only a visible one counts. Null means
// that no message is on screen.
SnackBar* OpenFilesTest::snack() const {
    for (SnackBar* bar : m_screen->findChildren<SnackBar*>())
        if (bar->isVisible())
            return bar;
    return nullptr;
}

// No bar gives an empty text, so a QTRY comparison can poll this before the message appears.
QString OpenFilesTest::snackText() const {
    const SnackBar* bar = snack();
    return bar ? bar->text() : QString();
}

int OpenFilesTest::countOf(const QByteArray& method, const QString& path) const {
    int n = 0;
    for (const FakeHub::Request& request : m_hub->requests())
        n += request.method == method && request.path == path ? 1 : 0;
    return n;
}

QStringList OpenFilesTest::filesKept() const {
    QStringList files;
    // Hidden files are included, so a temporary file with a leading dot does not go unnoticed.
    QDirIterator it(m_home->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Left out by their endings alone. A test that downloads a file named .json would not see
        // it here.
        if (!path.endsWith(QLatin1String(".json")) && !path.endsWith(QLatin1String("/.member")))
            files.append(QDir(m_home->path()).relativeFilePath(path));
    }
    return files;
}

// --- View -------------------------------------------------------------------------------------

void OpenFilesTest::viewOpensTheHubsBytesThenTheCachedCopy() {
    const QByteArray body = binaryBody(200 * 1024);
    m_hub->route("GET", downloadPath(1), ok(body));
    // The ending is in capitals: the viewer is found all the same, and the local copy keeps the
    // hub's spelling.
    open({record(1, "report.PDF", body.size())});

    QVERIFY(choose(0, QStringLiteral("View")));
    QCOMPARE(snackText(), QStringLiteral("Opening PDF viewer"));
    QTRY_COMPARE(m_opened->opened.size(), 1);
    const QString path = m_opened->opened.first();
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("report.PDF"));
    QVERIFY(path.startsWith(m_home->filePath("cache")));
    QVERIFY(contentOf(path) == body);
    // What the member changes goes into a working copy.
    QVERIFY(!(QFileInfo(path).permissions() & QFile::WriteOwner));
    const FakeHub::Request& request = m_hub->requests().last();
    QCOMPARE(request.header("Authorization"), QByteArray("Bearer token"));

    // Unchanged on the hub: the same copy, with no request.
    QVERIFY(choose(0, QStringLiteral("View")));
    QTRY_COMPARE(m_opened->opened.size(), 2);
    QCOMPARE(m_opened->opened.last(), path);
    // The count comes after the sentinel, as a second download still on its way would not show in
    // it yet. Two openings must have cost one request.
    QVERIFY(m_hub->passSentinel());
    QCOMPARE(countOf("GET", downloadPath(1)), 1);
}

void OpenFilesTest::aFileWithoutAViewerOpensOnlyFromTheAction() {
    const QByteArray body = binaryBody(5000);
    m_hub->route("GET", downloadPath(2), ok(body));
    open({record(2, "photo.bmp", body.size())});

    // View alone sends nothing here. The message carries an Open action, and only pressing that
    // downloads the file and hands it to the opener.
    QVERIFY(choose(0, QStringLiteral("View")));
    SnackBar* bar = snack();
    QVERIFY(bar);
    QCOMPARE(bar->text(), QStringLiteral("This file type cannot be previewed in-app"));
    QVERIFY(m_hub->passSentinel());
    QCOMPARE(countOf("GET", downloadPath(2)), 0);
    QVERIFY(m_opened->opened.isEmpty());

    QVERIFY(bar->actionButton());
    QCOMPARE(bar->actionButton()->accessibleName(), QStringLiteral("Open"));
    QTest::mouseClick(bar->actionButton(), Qt::LeftButton);
    QTRY_COMPARE(m_opened->opened.size(), 1);
    QVERIFY(contentOf(m_opened->opened.first()) == body);
}

void OpenFilesTest::lockedEditSendsAndOpensNothing() {
    // The lock is the number 1, since the record reader takes neither true nor "1" for a lock.
    QJsonObject locked = record(3, "plan.docx", 10);
    locked.insert("is_locked", 1);
    // The download would succeed if it were asked for, so the empty results below show that Edit
    // stopped before the request and not that it failed.
    m_hub->route("GET", downloadPath(3), ok("0123456789"));
    open({locked});
    QVERIFY(choose(0, QStringLiteral("Edit")));
    QCOMPARE(snackText(), QStringLiteral("File is currently locked by another user"));
    QVERIFY(m_hub->passSentinel());
    QCOMPARE(countOf("GET", downloadPath(3)), 0);
    QVERIFY(m_opened->opened.isEmpty());
    QVERIFY(filesKept().isEmpty());
}

void OpenFilesTest::failedDownloadsLeaveNothingAndOpenNothing_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<FakeHub::Reply>("reply");
    // Only the beginning of the text: the two broken downloads end in a reason that is not spelled
    // out here.
    QTest::addColumn<QString>("message");
    const QByteArray body = binaryBody(300 * 1024);
    // Sent in full for the rows with refused names, so that the name is the only thing that can
    // fail there.
    const FakeHub::Reply whole = ok(body);
    QTest::newRow("a hub without downloads")
        << "a.pdf" << FakeHub::Reply{.status = 404, .body = "Not Found"}
        << "This hub does not offer file downloads";
    // The connection ends after 150 of the 300 KiB.
    QTest::newRow("cut half way") << "a.pdf"
                                  << FakeHub::Reply{.status = 200,
                                                    .body = body,
                                                    .mode = FakeHub::Reply::Mode::CutOff,
                                                    .cutOffAfter = body.size() / 2}
                                  << "Could not download a.pdf: ";
    // All 300 KiB arrive, but the header promised 600, so the end of the body must not be taken
    // for success.
    QTest::newRow("shorter than its Content-Length")
        << "a.pdf" << FakeHub::Reply{.status = 200, .body = body, .contentLength = body.size() * 2}
        << "Could not download a.pdf: ";
    const QString invalid = QStringLiteral(": Invalid file name from hub");
    // Windows reserves CON as a device whatever ending follows, and the name is refused on every
    // system this test runs on.
    QTest::newRow("device name") << "CON.pdf" << whole << "Could not open CON.pdf" + invalid;
    QTest::newRow("reserved character")
        << "what?.pdf" << whole << "Could not open what?.pdf" + invalid;
    // The escape is a tab, followed by "here.pdf". The message repeats the name with the tab in
    // it.
    QTest::newRow("control character")
        << "tab\there.pdf" << whole << "Could not open tab\there.pdf" + invalid;
    // The one row whose name does not end in .pdf, and so the one that goes through Edit.
    QTest::newRow("a program") << "setup.exe" << whole
                               << "setup.exe could run as a program, so Tarnel does not open it. "
                                  "Use Save a copy to keep it.";
}

void OpenFilesTest::failedDownloadsLeaveNothingAndOpenNothing() {
    QFETCH(QString, name);
    QFETCH(FakeHub::Reply, reply);
    QFETCH(QString, message);
    m_hub->route("GET", downloadPath(4), reply);
    open({record(4, name, 300 * 1024)});
    // Edit of a file that has no viewer goes the same way as View.
    QVERIFY(choose(0, name.endsWith(".pdf") ? QStringLiteral("View") : QStringLiteral("Edit")));
    // Polled, because a message about the running download may come first. The text goes into the
    // failure report, as a bare false would not tell which message was shown.
    QTRY_VERIFY2(snackText().startsWith(message), qPrintable(snackText()));
    QVERIFY(m_opened->opened.isEmpty());
    // Compared at once, without a retry: the partial file has to be gone by the time the message
    // is shown.
    QCOMPARE(filesKept(), QStringList());
}

void OpenFilesTest::cancelStopsTheDownloadAndLeavesNothing_data() {
    QTest::addColumn<bool>("screenGoes"); // the member signs out rather than press Cancel
    QTest::newRow("Cancel") << false;
    QTest::newRow("the screen goes") << true;
}

void OpenFilesTest::cancelStopsTheDownloadAndLeavesNothing() {
    QFETCH(bool, screenGoes);
    const QByteArray body = binaryBody(3 * 1024 * 1024);
    // The hub sends half the body and then holds the connection, so the progress stands still at a
    // known figure: 1572864 of 3145728 bytes, shown as 1.5 of 3.0 MB with 1024 * 1024 bytes to the
    // MB.
    m_hub->route("GET", downloadPath(5),
                 FakeHub::Reply{.status = 200,
                                .body = body,
                                .mode = FakeHub::Reply::Mode::Stall,
                                .cutOffAfter = body.size() / 2});
    open({record(5, "big.pdf", body.size())});
    QVERIFY(choose(0, QStringLiteral("View")));
    QTRY_COMPARE(snackText(), QStringLiteral("Opening big.pdf… 1.5 of 3.0 MB"));
    SnackBar* bar = snack();
    QCOMPARE(bar->duration(), std::chrono::milliseconds::zero());
    // Tab reaches the progress and its Cancel, which screen readers read by their names.
    QList<QWidget*> reachable;
    // The policy is tested by its Tab bit, since a widget that also takes clicks has more bits
    // set. The list follows the tree of children, so this pins which two widgets Tab can reach,
    // not the order in which it visits them.
    for (QWidget* widget : bar->findChildren<QWidget*>())
        if (widget->focusPolicy() & Qt::TabFocus)
            reachable.append(widget);
    QCOMPARE(reachable.size(), 2);
    QCOMPARE(reachable.at(0)->accessibleName(), QStringLiteral("Opening big.pdf… 1.5 of 3.0 MB"));
    QCOMPARE(reachable.at(1), bar->actionButton());
    QCOMPARE(bar->actionButton()->accessibleName(), QStringLiteral("Cancel"));
    QVERIFY(!filesKept().isEmpty()); // the temporary file, half full
    // The copies of a file have a folder of their own, named by its id, 5. It must go as well, not
    // just the half-full file in it.
    const QString folder = m_home->filePath("cache/open_files_test/open-files/5");
    QVERIFY(QFileInfo::exists(folder));

    if (screenGoes) {
        // The bar and its button die with the screen, so nothing after this branch may use them.
        m_screen.reset();
    } else {
        // Pressed by keyboard, as a member who reached it with Tab would do.
        bar->actionButton()->setFocus();
        QTest::keyClick(bar->actionButton(), Qt::Key_Space);
    }
    // Retried, since the download may take a few turns of the event loop to stop and remove its
    // file.
    QTRY_COMPARE(filesKept(), QStringList());
    QVERIFY(m_opened->opened.isEmpty());
    QTRY_VERIFY(!QFileInfo::exists(folder));
}

// --- Edit -------------------------------------------------------------------------------------

void OpenFilesTest::changedWorkingCopyIsOfferedForUpload() {
    QJsonObject notes = record(6, "notes.txt", 5);
    // The upload is expected to name this folder, so the new file lands beside the one it was made
    // from.
    notes.insert("folder_id", 7);
    m_hub->route("GET", downloadPath(6), ok("hello"));
    m_hub->route("POST", UploadWidget::uploadPath(),
                 FakeHub::Reply::json(201, R"({"files": [{}]})"));
    open({notes});

    QVERIFY(choose(0, QStringLiteral("Edit")));
    QCOMPARE(snackText(), QStringLiteral("Opening notes.txt for editing"));
    QTRY_COMPARE(m_opened->opened.size(), 1);
    const QString copy = m_opened->opened.first();
    QVERIFY(!copy.startsWith(m_home->filePath("cache"))); // not the read-only cache
    QCOMPARE(contentOf(copy), QByteArray("hello"));
    // The bar is there from the start, only hidden, so it is found before anything has changed.
    auto* bar = m_screen->findChild<ChangedCopyBar*>();
    QVERIFY(!bar->isVisible());

    const QByteArray edited("hello, edited on this computer");
    QVERIFY(write(copy, edited));
    // The write happens outside the client, which has to notice it by itself; hence the wait.
    QTRY_VERIFY(bar->isVisible());
    QCOMPARE(bar->text(), QStringLiteral("notes.txt was changed on this computer"));
    QCOMPARE(bar->uploadButton()->accessibleName(), QStringLiteral("Upload as new file"));
    QCOMPARE(bar->dismissButton()->accessibleName(), QStringLiteral("Dismiss"));

    // Changes not uploaded are never removed, and Edit opens them again.
    WorkingCopies::removeUnchanged();
    QCOMPARE(contentOf(copy), edited);
    QVERIFY(choose(0, QStringLiteral("Edit")));
    QTRY_COMPARE(m_opened->opened.size(), 2);
    QCOMPARE(m_opened->opened.last(), copy);
    // Still the one download from the first Edit: fetching the file again would have put the hub's
    // bytes over the member's changes.
    QCOMPARE(countOf("GET", downloadPath(6)), 1);

    QTest::mouseClick(bar->uploadButton(), Qt::LeftButton);
    QVERIFY(m_hub->waitForRequests(int(m_hub->requests().size()) + 1));
    QTRY_COMPARE(countOf("POST", UploadWidget::uploadPath()), 1);
    // Searched by method, so it does not matter whether other requests followed the upload. The
    // count above has shown that there is one, so the pointer is not null afterwards.
    const FakeHub::Request* upload = nullptr;
    for (const FakeHub::Request& request : m_hub->requests())
        if (request.method == "POST")
            upload = &request;
    QVERIFY(upload->body.contains(edited));
    // The blank line ends the headers of the form part, and the line break after the 7 ends its
    // value. With both in the pattern, a folder such as 70 or 17 would not match.
    QVERIFY(upload->body.contains("name=\"folderId\"\r\n\r\n7\r\n"));
    QVERIFY(upload->body.contains("filename=\"notes.txt\""));
    QTRY_COMPARE(snackText(), QStringLiteral("Uploaded notes.txt as a new file"));
    QVERIFY(!bar->isVisible());
    // Uploaded, the copy holds nothing of its own any more.
    WorkingCopies::removeUnchanged();
    QVERIFY(!QFileInfo::exists(copy));
}

// --- Save a copy ------------------------------------------------------------------------------

void OpenFilesTest::saveACopyWritesWhereChosen_data() {
    QTest::addColumn<bool>("chosen");
    QTest::newRow("a path chosen") << true;
    QTest::newRow("dialog cancelled") << false;
}

void OpenFilesTest::saveACopyWritesWhereChosen() {
    QFETCH(bool, chosen);
    // 2097155 bytes, three more than 2 MiB, so the last block is a short one and losing it would
    // show in the comparison.
    const QByteArray body = binaryBody(2 * 1024 * 1024 + 3);
    m_hub->route("GET", downloadPath(8), ok(body));
    open({record(8, "report.PDF", body.size())});
    // Differs from the hub's name in its words and in the case of its ending, so the message below
    // can only have taken its name from the chosen path.
    const QString target = m_home->filePath("Documents/my report.pdf");
    QVERIFY(QDir().mkpath(QFileInfo(target).path()));
    // With no answer queued, the dialog acts as cancelled.
    if (chosen)
        m_dialogs->saveAnswers.append(target);

    QVERIFY(choose(0, QStringLiteral("Save a copy")));
    // Checked without waiting: the member is asked for the place before the download starts, and
    // the suggestion is the hub's name as it is.
    QCOMPARE(m_dialogs->saveSuggestions, QStringList{"report.PDF"});
    if (!chosen) {
        QVERIFY(m_hub->passSentinel());
        QCOMPARE(countOf("GET", downloadPath(8)), 0);
        QVERIFY(snackText().isEmpty());
        QCOMPARE(filesKept(), QStringList());
        return;
    }
    QTRY_COMPARE(snackText(), QStringLiteral("Saved my report.pdf"));
    QVERIFY(contentOf(target) == body);
    // Hidden files are listed too, so a temporary file left beside the saved one would fail this.
    QCOMPARE(QDir(QFileInfo(target).path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{"my report.pdf"});
    SnackBar* bar = snack();
    QCOMPARE(bar->actionButton()->accessibleName(), QStringLiteral("Show in folder"));
    QTest::mouseClick(bar->actionButton(), Qt::LeftButton);
    // The folder goes through the same opener as files do. It is the only entry, so saving the
    // copy opened nothing by itself.
    QTRY_COMPARE(m_opened->opened, QStringList{QFileInfo(target).absolutePath()});
}

void OpenFilesTest::cardKeysOpenAndSave() {
    const QByteArray body = binaryBody(1000);
    m_hub->route("GET", downloadPath(9), ok(body));
    open({record(9, "sheet.xlsx", body.size())});
    QListView* view = mine()->view();
    // The shortcuts act on the current card of the focused list, so both are set before the keys
    // are sent.
    view->setFocus();
    view->setCurrentIndex(mine()->model()->index(0));
    QTest::keyClick(view, Qt::Key_O, Qt::ControlModifier);
    QTRY_COMPARE(m_opened->opened.size(), 1);
    QVERIFY(contentOf(m_opened->opened.first()) == body);
    // No answer is queued, so this ends as a cancelled dialog. That it was asked, with the right
    // name, is what counts.
    QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(m_dialogs->saveSuggestions, QStringList{"sheet.xlsx"});
}

// --- The cache --------------------------------------------------------------------------------

// Sparse files stand for large ones: the cache counts their sizes, never reads them.
void OpenFilesTest::cacheLetsTheOldestCopiesGo() {
    const OpenFilesCache cache(m_home->filePath("cache/open-files"));
    // Two copies make 1800 MiB and must fit, three make 2700 MiB and must not. If kMaxBytes moves
    // out of that range, this size has to move with it.
    constexpr qint64 size = qint64(900) << 20;
    // Follows the order the cache expects: prepare() gives the path, the caller fills the file,
    // store() enters it. The copy is closed before store(), and resize() gives it its length
    // without writing the bytes.
    const auto add = [&](int id) {
        const FileRecord file = FileRecord::of(record(id, QStringLiteral("f%1.bin").arg(id), size));
        const QString path = cache.prepare(file);
        QFile copy(path);
        if (!copy.open(QIODevice::WriteOnly) || !copy.resize(size))
            return false;
        copy.close();
        cache.store(file, path);
        return true;
    };
    // Asks with the same record that add() stored. Asking is not neutral: find() counts as a use,
    // so the order of these calls decides which copy is the oldest.
    const auto cached = [&](int id) {
        return cache.find(FileRecord::of(record(id, QStringLiteral("f%1.bin").arg(id), size)))
            .has_value();
    };
    QVERIFY(add(1));
    QVERIFY(add(2));
    QVERIFY(cached(1)); // now used after 2
    QVERIFY(add(3));    // 2.7 GB would not fit: 2, used longest ago, goes
    QVERIFY(cached(1));
    QVERIFY(!cached(2));
    QVERIFY(cached(3));
    // Going by the sizes above, 1 and 3 remain, 1800 MiB together.
    QVERIFY(cache.bytes() <= OpenFilesCache::kMaxBytes);
    // Changed on the hub: no longer the cached copy.
    QVERIFY(!cache.find(FileRecord::of(record(1, "f1.bin", size, "t2"))));
    cache.empty();
    QCOMPARE(cache.bytes(), 0);
}

// Unlike a guiless main, this one creates the QApplication that the screen's widgets and the theme
// need.
QTEST_MAIN(OpenFilesTest)
#include "open_files_test.moc"
