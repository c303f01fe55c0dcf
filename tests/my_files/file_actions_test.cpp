// The file actions of the dashboard against the fake hub: the action sheet, View, Edit, Delete,
// Share, Send and Move, and the refusal of every one on a file that has no valid id.
#include "core/theme.h"
#include "core/ui/button.h"
#include "core/ui/chip.h"
#include "core/ui/dialog.h"
#include "core/ui/list_item.h"
#include "core/ui/search_field.h"
#include "core/ui/snack_bar.h"
#include "core/ui/tab_controller.h"
#include "features/my_files/dashboard_screen.h"
#include "features/my_files/file_actions_sheet.h"
#include "features/my_files/file_list.h"
#include "features/my_files/file_list_model.h"
#include "features/my_files/folder_chips_row.h"
#include "features/my_files/move_to_folder_sheet.h"
#include "support/fake_hub.h"
#include "support/files_hub.h"
#include "support/hub_fixture.h"
#include "support/screen_helpers.h"
#include "support/wait_for.h"
#include "widgets/send_by_office_id_dialog.h"
#include "widgets/share_modal.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QTest>
#include <memory>

namespace {

const QByteArray myFiles = R"({"files": [
    {"id": 1, "filename": "a.pdf", "file_size": 10},
    {"id": 2, "filename": "b.docx", "file_size": 2048}]})";
// Row 0 is shared to view and row 1 to edit. That one difference decides whether the action sheet
// offers Edit for a file of somebody else.
const QByteArray sharedFiles = R"({"files": [
    {"id": 3, "filename": "c.xlsx", "owner_name": "Ana", "permission_type": "view"},
    {"id": 4, "filename": "d.txt", "owner_name": "Ben", "permission_type": "edit"}]})";
const QByteArray tree = R"({"folders": [{"id": 7, "name": "Contracts"}]})";
// Three levels deep, with two irregular spots on purpose: the children of A1x are null, and a
// plain string stands among the folders. Listing the tree must get past both and still give A, A1,
// A1x and B.
const QByteArray nestedTree = R"({"folders": [
    {"id": 10, "name": "A", "children": [
        {"id": 11, "name": "A1", "children": [{"id": 12, "name": "A1x", "children": null}]}]},
    "not a folder",
    {"id": 20, "name": "B", "file_count": 4}]})";
const QString movePath = QStringLiteral("/api/folders/move-file");

QStringList titlesOf(const FileActionsSheet& sheet) {
    QStringList titles;
    for (const ListItem* entry : sheet.entries())
        titles.append(entry->accessibleName());
    return titles;
}

enum class Answer { Confirm, Cancel, Barrier, Escape };

} // namespace
// The macro has to stand at global scope, after the unnamed namespace has closed. It registers
// Answer as a metatype, so that it can be the type of a test data column.
Q_DECLARE_METATYPE(Answer)

class FileActionsTest : public QObject, private HubFixture {
    Q_OBJECT

private slots:
    // Runs once, before the first test, so every screen built later finds the theme already on the
    // application.
    void initTestCase() { AppTheme::install(*qApp, AppTheme::darkTheme()); }
    void init();
    void cleanup();

    void entriesFollowOwnership_data();
    void entriesFollowOwnership();
    void sheetWorksFromTheKeyboard();
    void viewNamesTheViewerOrDeclines_data();
    void viewNamesTheViewerOrDeclines();
    void editWarnsAboutALockedFile_data();
    void editWarnsAboutALockedFile();
    void deleteAsksFirst_data();
    void deleteAsksFirst();
    void failedDeleteShowsTheErrorAndReloadsNothing_data();
    void failedDeleteShowsTheErrorAndReloadsNothing();
    void shareAndSendOpenForTheFile_data();
    void shareAndSendOpenForTheFile();
    void actionsOnAFileWithoutAValidIdAreRefused_data();
    void actionsOnAFileWithoutAValidIdAreRefused();
    void moveSheetListsTheTreeDepthFirst();
    void moveSendsTheChosenTarget_data();
    void moveSendsTheChosenTarget();
    void refusedMoveShowsTheHubsTextAndReloadsNothing();

private:
    void open();
    [[nodiscard]] FileList* list(const char* name) const {
        return m_screen->findChild<FileList*>(QString::fromLatin1(name));
    }
    // Clicks the card in `row` of `fileList` and returns the action sheet that opens.
    [[nodiscard]] FileActionsSheet* openActions(FileList* fileList, int row);
    // Opens the sheet of the card and chooses the entry titled `title`.
    [[nodiscard]] bool choose(FileList* fileList, int row, const QString& title);
    [[nodiscard]] QString snackText() const;
    [[nodiscard]] QColor snackBackground() const;
    [[nodiscard]] int countOf(const QByteArray& method, const QString& path) const;
    // The paths of the requests from `first` on, sorted.
    [[nodiscard]] QStringList pathsSortedFrom(int first) const;
    // Chooses "Move to folder" on the first own file and returns the sheet that opens.
    [[nodiscard]] MoveToFolderSheet* openMoveSheet();

    // Empty until open() builds the screen, so a test can still change the hub's routes
    // beforehand. The helpers that search the screen dereference it unchecked and may be called
    // only after open().
    std::unique_ptr<DashboardScreen> m_screen;
};

// Qt Test runs this before every data row, so no row sees the requests or routes of another. A
// test that needs different answers routes the same path again, and must do so before open(),
// which loads the lists.
void FileActionsTest::init() {
    QVERIFY(startHub({.token = QStringLiteral("token")}));
    routeLists(*m_hub, myFiles, sharedFiles, tree);
    m_hub->route("GET", searchPath, ok(R"({"results": []})"));
}

// The screen goes first because it works through m_api against the hub: it is destroyed while the
// hub still exists. This also runs after a failed test, so nothing is left for the next row.
void FileActionsTest::cleanup() {
    m_screen.reset();
    m_hub.reset();
}

// Returns once the first load is over, or fails after five seconds. That load makes three
// requests, for the own files, the shared files and the folder tree, and the request counts in the
// tests below build on this number.
void FileActionsTest::open() {
    m_screen = std::make_unique<DashboardScreen>(m_api);
    QVERIFY(showActive(*m_screen));
    QVERIFY(QTest::qWaitFor([this] { return !m_screen->isLoading(); }, 5000));
}

FileActionsSheet* FileActionsTest::openActions(FileList* fileList, int row) {
    // Delivers layout requests that are still queued, so that the card's rectangle is measured at
    // its final place. Without it, the click could go to where the card was before the layout.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QListView* view = fileList->view();
    const QRect card = view->visualRect(fileList->model()->index(row));
    // A list on a hidden tab or a row that does not exist gives null instead of a click into
    // nowhere. Tests must therefore bring the right list into view first.
    if (!view->isVisible() || card.isEmpty())
        return nullptr;
    // visualRect() is given in viewport coordinates, so the click has to go to the viewport and
    // not to the view around it.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, card.center());
    // The sheet of an earlier card may still wait for its deferred delete.
    for (FileActionsSheet* sheet : m_screen->findChildren<FileActionsSheet*>())
        if (!sheet->isFinished())
            return sheet;
    return nullptr;
}

// True only if the whole path worked: the sheet opened, it has an entry with exactly this
// accessible name, and the click finished it. The sheet can still be asked right after the click
// because its deletion is deferred to the event loop.
bool FileActionsTest::choose(FileList* fileList, int row, const QString& title) {
    FileActionsSheet* sheet = openActions(fileList, row);
    if (!sheet)
        return false;
    for (ListItem* entry : sheet->entries())
        if (entry->accessibleName() == title) {
            QTest::mouseClick(entry, Qt::LeftButton);
            return sheet->isFinished();
        }
    return false;
}

// Bars that are hidden but not yet deleted are passed over. With no visible bar the result is
// empty, which the tests use as proof that no message was shown.
QString FileActionsTest::snackText() const {
    for (const SnackBar* bar : m_screen->findChildren<SnackBar*>())
        if (bar->isVisible())
            return bar->text();
    return {};
}

// With no visible bar this is an invalid colour, which equals none of the expected backgrounds, so
// a missing message cannot pass for the right colour.
QColor FileActionsTest::snackBackground() const {
    for (const SnackBar* bar : m_screen->findChildren<SnackBar*>())
        if (bar->isVisible())
            return bar->background();
    return {};
}

int FileActionsTest::countOf(const QByteArray& method, const QString& path) const {
    int n = 0;
    for (const FakeHub::Request& request : m_hub->requests())
        n += request.method == method && request.path == path ? 1 : 0;
    // The conditional binds weaker than the comparisons and the &&, so a request counts only if
    // both its method and its path match.
    return n;
}

QStringList FileActionsTest::pathsSortedFrom(int first) const {
    QStringList paths;
    for (int i = first; i < m_hub->requests().size(); ++i)
        paths.append(m_hub->requests().at(i).path);
    // The lists of a reload are requested side by side and may reach the hub in varying order.
    // Sorting makes the comparison independent of that; the expected list has to be written in
    // sorted order too.
    paths.sort();
    return paths;
}

// --- The action sheet -------------------------------------------------------------------------

void FileActionsTest::entriesFollowOwnership_data() {
    // The string literals streamed into the rows become QString, so a text column must be declared
    // as QString for QFETCH to find the matching type.
    QTest::addColumn<QString>("where"); // the list the card is in
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("entries");
    // What an owner gets, in the order the sheet shows it. The comparison covers order as well as
    // content, so moving an entry in the sheet means changing this list too.
    const QStringList all{"View",           "Edit",   "Send to Office ID", "Share with user",
                          "Move to folder", "Delete", "Save a copy"};
    QTest::newRow("own file") << "mineList" << 0 << "a.pdf" << all;
    QTest::newRow("own file in a folder") << "folderList" << 0 << "b.docx" << all;
    // Row 1, because the search answer set up in the test puts c.xlsx first and a.pdf second. The
    // same answer serves the shared row further down as row 0.
    QTest::newRow("own file among search results") << "searchResults" << 1 << "a.pdf" << all;
    QTest::newRow("shared to view")
        << "sharedList" << 0 << "c.xlsx" << QStringList{"View", "Send to Office ID", "Save a copy"};
    QTest::newRow("shared to edit")
        << "sharedList" << 1 << "d.txt"
        << QStringList{"View", "Edit", "Send to Office ID", "Save a copy"};
    QTest::newRow("shared to view, found by search")
        << "searchResults" << 0 << "c.xlsx"
        << QStringList{"View", "Send to Office ID", "Save a copy"};
}

void FileActionsTest::entriesFollowOwnership() {
    QFETCH(QString, where);
    QFETCH(int, row);
    QFETCH(QString, title);
    QFETCH(QStringList, entries);
    // Records of other lists carry no ownership of their own: it comes from the own files.
    m_hub->route("GET", QStringLiteral("/api/folders/7/contents"),
                 ok(listAnswer({QJsonObject{{"id", 2}, {"filename", "b.docx"}}})));
    m_hub->route("GET", QStringLiteral("/api/folders/breadcrumb/7"),
                 ok(R"({"breadcrumb": [{"id": 7, "name": "Contracts"}]})"));
    // These records have only an id and a name. Id 1 must still get the owner's entries and id 3
    // the view-only ones, so the sheet cannot rely on what the search result itself says.
    m_hub->route("GET", searchPath,
                 ok(listAnswer({QJsonObject{{"id", 3}, {"filename", "c.xlsx"}},
                                QJsonObject{{"id", 1}, {"filename", "a.pdf"}}},
                               "results")));
    open();
    // Each branch brings the list under test into view, which openActions() needs. The folder and
    // the search wait for their effect, since both depend on an answer from the hub; mineList
    // needs no step because it shows from the start.
    if (where == QStringLiteral("folderList")) {
        m_screen->findChild<FolderChipsRow*>()->folderChips().at(0)->click();
        QTRY_COMPARE(m_screen->currentFolderId(), std::optional<qint64>(7));
    } else if (where == QStringLiteral("searchResults")) {
        m_screen->findChild<SearchField*>()->lineEdit()->setText(QStringLiteral("a"));
        QTRY_COMPARE(list("searchResults")->model()->rowCount(), 2);
    } else if (where == QStringLiteral("sharedList")) {
        m_screen->tabController()->setIndex(1, false);
    }

    // The temporary from toLatin1() lives until the end of this full expression, so the pointer is
    // valid for the whole lookup. Kept in a variable for later use, it would dangle.
    FileActionsSheet* sheet = openActions(list(where.toLatin1().constData()), row);
    QVERIFY(sheet);
    QVERIFY(sheet->isVisible());
    QCOMPARE(titlesOf(*sheet), entries);
    auto* name = sheet->findChild<QLabel*>(QStringLiteral("sheetTitle"));
    QCOMPARE(name->text(), title);
    // File names come from users. As plain text, a name that contains markup is shown letter by
    // letter instead of being rendered.
    QCOMPARE(name->textFormat(), Qt::PlainText);
    QCOMPARE(sheet->panel()->accessibleName(), title);
    for (const ListItem* entry : sheet->entries()) {
        if (entry->title() == QStringLiteral("Delete"))
            QCOMPARE(entry->titleColor(), QColor::fromRgba(0xFFE74C3C));
        if (entry->title() == QStringLiteral("Send to Office ID"))
            QCOMPARE(entry->accessibleDescription(), QStringLiteral("Send file to a colleague"));
    }
    // Only the own files decide, never the list the card is in.
    const int requestsBefore = int(m_hub->requests().size());
    QTest::keyClick(sheet->entries().first(), Qt::Key_Escape);
    QVERIFY(sheet->isFinished());
    // The count is compared only after the sentinel has passed. What the sentinel exchanges with
    // the hub does not appear in requests(), or the equal sizes expected here could not hold.
    QVERIFY(m_hub->passSentinel());
    QCOMPARE(m_hub->requests().size(), requestsBefore);
    QVERIFY(snackText().isEmpty());
}

void FileActionsTest::sheetWorksFromTheKeyboard() {
    open();
    // Held in a QPointer because the sheet is deleted some time after it finishes; the pointer
    // then turns null instead of dangling. The entries are fetched once, before the key press that
    // closes the sheet.
    QPointer<FileActionsSheet> sheet = openActions(list("mineList"), 1);
    QVERIFY(sheet);
    const QList<ListItem*> entries = sheet->entries();
    // Focus may arrive only with later events, so this one is polled. The Tab below is handled
    // within the key click and can be checked at once.
    QTRY_VERIFY(entries.at(0)->hasFocus());
    QTest::keyClick(entries.at(0), Qt::Key_Tab);
    QVERIFY(entries.at(1)->hasFocus());
    QTest::keyClick(entries.at(1), Qt::Key_Return); // Edit
    QVERIFY(sheet->isFinished());
    QCOMPARE(snackText(), QStringLiteral("Opening b.docx for editing"));
}

// --- View and Edit ----------------------------------------------------------------------------

void FileActionsTest::viewNamesTheViewerOrDeclines_data() {
    // A JSON value and not a string, so that a row can also hold something other than text.
    QTest::addColumn<QJsonValue>("filename");
    QTest::addColumn<QString>("message");
    const QString declined = QStringLiteral("This file type cannot be previewed in-app");
    QTest::newRow("upper-case pdf") << QJsonValue("report.PDF") << "Opening PDF viewer";
    QTest::newRow("jpeg") << QJsonValue("beach.jpeg") << "Opening JPEG viewer";
    // Two dots in the name: the part after the last one decides, giving GIF and not B.
    QTest::newRow("gif") << QJsonValue("a.b.gif") << "Opening GIF viewer";
    QTest::newRow("bmp has the image icon but no viewer") << QJsonValue("photo.bmp") << declined;
    QTest::newRow("text") << QJsonValue("notes.txt") << declined;
    // A default QJsonValue is JSON null, not undefined, so this record does have a filename key,
    // with null as its value. The screen must take that as a type it cannot preview.
    QTest::newRow("no name") << QJsonValue() << declined;
}

void FileActionsTest::viewNamesTheViewerOrDeclines() {
    QFETCH(QJsonValue, filename);
    QFETCH(QString, message);
    QJsonObject record{{"id", 1}};
    if (!filename.isUndefined())
        record.insert(QStringLiteral("filename"), filename);
    m_hub->route("GET", myPath, ok(listAnswer({record})));
    open();
    const int requests = int(m_hub->requests().size());
    QVERIFY(choose(list("mineList"), 0, QStringLiteral("View")));
    QCOMPARE(snackText(), message); // at once, with no request
    QCOMPARE(m_hub->requests().size(), requests);
}

void FileActionsTest::editWarnsAboutALockedFile_data() {
    QTest::addColumn<QJsonValue>("locked");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QColor>("background");
    const QString opening = QStringLiteral("Opening notes.txt for editing");
    QTest::newRow("locked") << QJsonValue(1) << "File is currently locked by another user"
                            << QColor::fromRgba(0xFFF39C12);
    QTest::newRow("unlocked") << QJsonValue(0) << opening << SnackBar::defaultBackground();
    QTest::newRow("no lock") << QJsonValue() << opening << SnackBar::defaultBackground();
    // Only the number 1 among these rows counts as a lock. The text "1" is not converted, so the
    // file opens with the normal message and the default background.
    QTest::newRow("lock as text") << QJsonValue("1") << opening << SnackBar::defaultBackground();
}

void FileActionsTest::editWarnsAboutALockedFile() {
    QFETCH(QJsonValue, locked);
    QFETCH(QString, message);
    QFETCH(QColor, background);
    QJsonObject record{{"id", 1}, {"filename", "notes.txt"}};
    if (!locked.isUndefined())
        record.insert(QStringLiteral("is_locked"), locked);
    m_hub->route("GET", myPath, ok(listAnswer({record})));
    open();
    const int requests = int(m_hub->requests().size());
    QVERIFY(choose(list("mineList"), 0, QStringLiteral("Edit")));
    QCOMPARE(snackText(), message);
    QCOMPARE(snackBackground(), background);
    // The lock is judged from the record already loaded. Neither the warning nor the opening
    // message costs a request.
    QCOMPARE(m_hub->requests().size(), requests);
}

// --- Delete -----------------------------------------------------------------------------------

void FileActionsTest::deleteAsksFirst_data() {
    QTest::addColumn<Answer>("answer");
    QTest::newRow("confirmed") << Answer::Confirm;
    QTest::newRow("cancelled") << Answer::Cancel;
    QTest::newRow("dismissed by a click beside it") << Answer::Barrier;
    QTest::newRow("dismissed by Escape") << Answer::Escape;
}

void FileActionsTest::deleteAsksFirst() {
    QFETCH(Answer, answer);
    m_hub->route("DELETE", QStringLiteral("/api/files/1"), ok(R"({"message": "deleted"})"));
    open();
    QVERIFY(choose(list("mineList"), 0, QStringLiteral("Delete")));
    // The QPointer serves as the later check: it turns null when the dialog is really deleted,
    // which a plain pointer could not show.
    QPointer<Dialog> dialog;
    // The assignment is repeated at each poll until a dialog exists. The extra parentheses mark it
    // as intended and not as a mistyped comparison.
    QTRY_VERIFY((dialog = m_screen->findChild<Dialog*>()));
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->panel()->accessibleName(), QStringLiteral("Delete File"));
    const QList<QLabel*> labels = dialog->findChildren<QLabel*>();
    QVERIFY(std::any_of(labels.begin(), labels.end(), [](const QLabel* label) {
        return label->text() == QStringLiteral("Delete \"a.pdf\"? This cannot be undone.");
    }));
    Button* cancel = nullptr;
    Button* confirm = nullptr;
    for (Button* button : dialog->findChildren<Button*>()) {
        if (button->text() == QStringLiteral("Cancel"))
            cancel = button;
        if (button->text() == QStringLiteral("Delete"))
            confirm = button;
    }
    QVERIFY(cancel && confirm);
    QCOMPARE(confirm->color(), std::optional<QColor>(QColor::fromRgba(0xFFE74C3C)));

    // Taken after the first load, so for the three dismissals an unchanged number means that the
    // lists were not fetched again.
    const int loadsBefore = countOf("GET", myPath);
    switch (answer) {
    case Answer::Confirm:
        QTest::mouseClick(confirm, Qt::LeftButton);
        break;
    case Answer::Cancel:
        QTest::mouseClick(cancel, Qt::LeftButton);
        break;
    case Answer::Barrier:
        // A point near the top left corner of the dialog widget, which reaches beyond its panel.
        // The click therefore lands beside the panel, on the barrier.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(4, 4));
        break;
    case Answer::Escape:
        QTest::keyClick(cancel, Qt::Key_Escape);
        break;
    }
    QTRY_VERIFY(dialog.isNull());

    // However the question is dismissed, the outcome is the same: no DELETE, no reload and no
    // message.
    if (answer != Answer::Confirm) {
        QVERIFY(m_hub->passSentinel());
        QCOMPARE(countOf("DELETE", QStringLiteral("/api/files/1")), 0);
        QCOMPARE(countOf("GET", myPath), loadsBefore);
        QVERIFY(snackText().isEmpty());
        return;
    }
    QTRY_COMPARE(snackText(), QStringLiteral("File deleted"));
    // One DELETE, then the three lists of a reload, all after it.
    const QList<FakeHub::Request>& requests = m_hub->requests();
    // The reload starts before the message shows; its requests may still be on their way.
    QVERIFY(m_hub->waitForRequests(3 + 1 + 3));
    QVERIFY(m_hub->passSentinel());
    // Three requests from open(), one DELETE and three from the reload make seven. Indexes 0 to 2
    // are the first load, 3 is the DELETE and 4 to 6 the reload, which is why the checks below
    // read index 3 and sort from 4.
    QCOMPARE(requests.size(), 3 + 1 + 3);
    QCOMPARE(requests.at(3).method, QByteArray("DELETE"));
    QCOMPARE(requests.at(3).path, QStringLiteral("/api/files/1"));
    QCOMPARE(requests.at(3).header("Authorization"), QByteArray("Bearer token"));
    QCOMPARE(pathsSortedFrom(4), (QStringList{myPath, sharedPath, treePath}));
}

void FileActionsTest::failedDeleteShowsTheErrorAndReloadsNothing_data() {
    QTest::addColumn<FakeHub::Reply>("reply");
    QTest::addColumn<QString>("message"); // empty: the network error's own text
    QTest::newRow("refused by the hub")
        << FakeHub::Reply::json(403, R"({"error": "Only the owner can delete this file"})")
        << "Delete failed: Only the owner can delete this file";
    // An answer without an error field still has to give the user a sentence, so a general text
    // takes the place of the hub's reason.
    QTest::newRow("refused without a reason")
        << FakeHub::Reply::json(500, "{}") << "Delete failed: Request failed";
    QTest::newRow("connection cut")
        << FakeHub::Reply{.mode = FakeHub::Reply::Mode::CutOff, .cutOffAfter = 0} << QString();
}

void FileActionsTest::failedDeleteShowsTheErrorAndReloadsNothing() {
    QFETCH(FakeHub::Reply, reply);
    QFETCH(QString, message);
    m_hub->route("DELETE", QStringLiteral("/api/files/1"), reply);
    // The wording of a network error is not fixed here, so the same request is made once directly
    // and the expected message is built from its exception. This happens before open(), so that
    // request is not part of the count taken later.
    if (message.isEmpty()) {
        // The text the sign-in screens show for the same failure, never a type's name.
        try {
            waitForTask(m_api.deleteRequest(QStringLiteral("/api/files/1")));
        } catch (const NetworkError& e) {
            message = QStringLiteral("Delete failed: ") + errorText(e);
        }
        // Guards the expectation itself. If the request did not throw, message is still empty, and
        // if the error text was empty, it is just the 15 characters of the prefix; both fail here
        // instead of weakening the comparison below.
        QVERIFY(message.size() > QStringLiteral("Delete failed: ").size());
    }
    open();
    const int requestsBefore = int(m_hub->requests().size());
    QVERIFY(choose(list("mineList"), 0, QStringLiteral("Delete")));
    Dialog* dialog = nullptr;
    QTRY_VERIFY((dialog = m_screen->findChild<Dialog*>()));
    for (Button* button : dialog->findChildren<Button*>())
        if (button->text() == QStringLiteral("Delete"))
            QTest::mouseClick(button, Qt::LeftButton);
    QTRY_COMPARE(snackText(), message);
    QVERIFY(m_hub->passSentinel());
    QCOMPARE(m_hub->requests().size(), requestsBefore + 1); // the DELETE only
}

// --- Share and send ---------------------------------------------------------------------------

void FileActionsTest::shareAndSendOpenForTheFile_data() {
    QTest::addColumn<QString>("entry");
    QTest::newRow("share") << "Share with user";
    QTest::newRow("send") << "Send to Office ID";
}

void FileActionsTest::shareAndSendOpenForTheFile() {
    QFETCH(QString, entry);
    m_hub->route("GET", myPath, ok(listAnswer({QJsonObject{{"id", 1}, {"filename", "a.pdf"}}})));
    m_hub->route("GET", QStringLiteral("/api/admin/users"), ok(R"({"users": []})"));
    open();
    QVERIFY(choose(list("mineList"), 0, entry));
    const bool share = entry == QStringLiteral("Share with user");
    // The two searches give pointers to different classes. Casting one to the common base gives
    // the conditional a single type.
    Overlay* opened = share ? static_cast<Overlay*>(m_screen->findChild<ShareModal*>())
                            : m_screen->findChild<SendByOfficeIdDialog*>();
    QVERIFY(opened && opened->isVisible());
    QCOMPARE(opened->findChild<QLabel*>(QStringLiteral("filename"))->text(),
             QStringLiteral("a.pdf"));
    // One at a time: the action sheet closed before this one opened.
    for (const Overlay* overlay : m_screen->findChildren<Overlay*>())
        QCOMPARE(overlay->isVisible(), overlay == opened);
    // The three requests of the first load plus one for the users make four. The send dialog is
    // not held to any request.
    if (share)
        QVERIFY(m_hub->waitForRequests(4)); // the user list, at once
}

// --- A file without a valid id ----------------------------------------------------------------

void FileActionsTest::actionsOnAFileWithoutAValidIdAreRefused_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QJsonValue>("id"); // undefined: no id at all
    // Undefined has to be spelled out, since a default QJsonValue would be null. The test inserts
    // the id only if it is defined, so this row alone sends a record with no id key.
    QTest::newRow("view, no id") << "View" << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("edit, id null") << "Edit" << QJsonValue(QJsonValue::Null);
    QTest::newRow("send, id not a whole number") << "Send to Office ID" << QJsonValue(1.5);
    QTest::newRow("share, id as text") << "Share with user" << QJsonValue("1");
    // The largest qint64 is about 9.22e18, so 1e19 is a whole number that does not fit. Converting
    // it anyway would name some other file or none.
    QTest::newRow("move, id beyond qint64") << "Move to folder" << QJsonValue(1e19);
    QTest::newRow("delete, id as text") << "Delete" << QJsonValue("1");
    QTest::newRow("delete, id a list") << "Delete" << QJsonValue(QJsonArray{1});
}

void FileActionsTest::actionsOnAFileWithoutAValidIdAreRefused() {
    QFETCH(QString, entry);
    QFETCH(QJsonValue, id);
    QJsonObject record{{"filename", "a.pdf"}};
    if (!id.isUndefined())
        record.insert(QStringLiteral("id"), id);
    m_hub->route("GET", myPath, ok(listAnswer({record})));
    // Answers for id 1 although no DELETE may arrive. If the text "1" were taken for the number,
    // the request would succeed and show "File deleted", and the checks below would catch it.
    m_hub->route("DELETE", QStringLiteral("/api/files/1"), ok(R"({"message": "deleted"})"));
    open();
    const int requests = int(m_hub->requests().size());
    // Its own file still: the sheet offers all six.
    QVERIFY(choose(list("mineList"), 0, entry));
    QCOMPARE(snackText(), QStringLiteral("This file cannot be used: the hub gave it no valid id"));
    // Covers the action sheet as well as the dialogs: the sheet has closed, and the refusal comes
    // before a dialog, share window or folder sheet is shown.
    for (const Overlay* overlay : m_screen->findChildren<Overlay*>())
        QVERIFY(!overlay->isVisible());
    QVERIFY(m_hub->passSentinel());
    QCOMPARE(m_hub->requests().size(), requests);
}

// --- Move -------------------------------------------------------------------------------------

MoveToFolderSheet* FileActionsTest::openMoveSheet() {
    if (!choose(list("mineList"), 0, QStringLiteral("Move to folder")))
        return nullptr;
    // Looked up without waiting, so the sheet has to exist as soon as the entry is chosen. Null
    // means that either the choice or the opening failed, and callers check for it.
    return m_screen->findChild<MoveToFolderSheet*>();
}

void FileActionsTest::moveSheetListsTheTreeDepthFirst() {
    routeLists(*m_hub, myFiles, sharedFiles, nestedTree);
    open();
    MoveToFolderSheet* sheet = openMoveSheet();
    QVERIFY(sheet);
    QVERIFY(sheet->isVisible());
    QCOMPARE(sheet->panel()->accessibleName(), QStringLiteral("Move to folder"));
    QCOMPARE(sheet->rootEntry()->title(), QStringLiteral("Root (no folder)"));
    QStringList entries;
    // Title and indent are joined so that one comparison checks order and depth together. Each
    // level adds 20: A1x lies two levels below the top and gets 40, and B is back at 0.
    for (const ListItem* entry : sheet->folderEntries())
        entries.append(QStringLiteral("%1 %2").arg(entry->title()).arg(entry->indent()));
    QCOMPARE(entries, (QStringList{"A 0", "A1 20", "A1x 40", "B 0"}));
    QCOMPARE(sheet->findChild<QWidget*>(QStringLiteral("moveTargets"))->height(), 300);
    QVERIFY(!sheet->findChild<QLabel*>(QStringLiteral("noFolders")));

    // Copies with their keys and a depth; the records of the tree stay as they came.
    const QJsonArray flat = MoveToFolderSheet::flatten(
        QJsonDocument::fromJson(nestedTree).object().value("folders").toArray());
    // The string in the tree is dropped, not turned into an empty folder, so four entries remain.
    // Index 2 is A1x at depth 2 and index 3 is B at depth 0, with its file_count kept.
    QCOMPARE(flat.size(), 4);
    QCOMPARE(flat.at(2).toObject().value("depth"), QJsonValue(2));
    QCOMPARE(flat.at(3).toObject(),
             (QJsonObject{{"id", 20}, {"name", "B"}, {"file_count", 4}, {"depth", 0}}));
    QVERIFY(flat.at(0).toObject().contains("children"));

    // Dismissed: nothing is sent.
    const int requests = int(m_hub->requests().size());
    QTest::keyClick(sheet->rootEntry(), Qt::Key_Escape);
    QVERIFY(m_hub->passSentinel());
    QCOMPARE(m_hub->requests().size(), requests);
}

void FileActionsTest::moveSendsTheChosenTarget_data() {
    QTest::addColumn<QByteArray>("folders");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QJsonValue>("folderId");
    QTest::addColumn<QString>("message");
    QTest::newRow("into a nested folder")
        << nestedTree << "A1x" << QJsonValue(12) << "Moved to A1x";
    QTest::newRow("to the root of a tree")
        << nestedTree << "Root (no folder)" << QJsonValue(QJsonValue::Null) << "File moved to root";
    // With no folders the root must still be offered, so a file can be moved out even when there
    // is nowhere else to put it.
    QTest::newRow("to the root, no folders at all")
        << QByteArray(R"({"folders": []})") << "Root (no folder)" << QJsonValue(QJsonValue::Null)
        << "File moved to root";
}

void FileActionsTest::moveSendsTheChosenTarget() {
    QFETCH(QByteArray, folders);
    QFETCH(QString, target);
    QFETCH(QJsonValue, folderId);
    QFETCH(QString, message);
    routeLists(*m_hub, myFiles, sharedFiles, folders);
    m_hub->route("POST", movePath, ok(R"({"message": "moved"})"));
    open();
    MoveToFolderSheet* sheet = openMoveSheet();
    QVERIFY(sheet);
    if (sheet->folderEntries().isEmpty()) {
        auto* none = sheet->findChild<QLabel*>(QStringLiteral("noFolders"));
        QVERIFY(none && none->isVisible());
        QCOMPARE(none->text(), QStringLiteral("No folders yet"));
    }
    // The root is the starting choice and a folder with the wanted title replaces it. If that
    // folder is missing, chosen stays at the root and the title check fails before anything is
    // clicked.
    ListItem* chosen = sheet->rootEntry();
    for (ListItem* entry : sheet->folderEntries())
        if (entry->title() == target)
            chosen = entry;
    QCOMPARE(chosen->title(), target);
    QTest::mouseClick(chosen, Qt::LeftButton);
    QVERIFY(sheet->isFinished()); // closed before the request goes

    QTRY_COMPARE(snackText(), message);
    const QList<FakeHub::Request>& requests = m_hub->requests();
    // The reload starts before the message shows; its requests may still be on their way.
    QVERIFY(m_hub->waitForRequests(3 + 1 + 3));
    QVERIFY(m_hub->passSentinel());
    QCOMPARE(requests.size(), 3 + 1 + 3);
    QCOMPARE(requests.at(3).method, QByteArray("POST"));
    QCOMPARE(requests.at(3).path, movePath);
    // The objects must match in full. For the root, folderId has to be present with the value
    // null; leaving the key out would not compare equal.
    QCOMPARE(QJsonDocument::fromJson(requests.at(3).body).object(),
             (QJsonObject{{"fileId", 1}, {"folderId", folderId}}));
    QCOMPARE(pathsSortedFrom(4), (QStringList{myPath, sharedPath, treePath}));
}

void FileActionsTest::refusedMoveShowsTheHubsTextAndReloadsNothing() {
    routeLists(*m_hub, myFiles, sharedFiles, nestedTree);
    m_hub->route("POST", movePath, FakeHub::Reply::json(404, R"({"error": "Folder not found"})"));
    open();
    MoveToFolderSheet* sheet = openMoveSheet();
    QVERIFY(sheet);
    const int requests = int(m_hub->requests().size());
    // The sheet lists A, A1, A1x and B, so index 3 is B. A valid entry is chosen on purpose: the
    // refusal has to come from the hub's 404 and not from the screen.
    QTest::mouseClick(sheet->folderEntries().at(3), Qt::LeftButton);
    QTRY_COMPARE(snackText(), QStringLiteral("Failed: Folder not found"));
    QVERIFY(m_hub->passSentinel());
    QCOMPARE(m_hub->requests().size(), requests + 1); // the move only
}

// Gives the test a QApplication, which widgets need. The moc file is included below because the
// class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(FileActionsTest)
#include "file_actions_test.moc"
