/*
 * Runs DashboardScreen against a fake HTTP hub and checks what it requests and what it shows.
 * Before every test the hub is started anew with default answers; a test may replace some, then
 * opens the screen, waits for the first load, drives the widgets and compares lists, tabs, views
 * and the hub's request log. Held answers wait until the hub releases them, which fixes the order
 * in which answers arrive. Expected request totals run on from the three of the first load, so one
 * refresh makes 6. A few tests check card formatting or single widgets without the screen.
 */
#include "core/theme.h"
#include "core/ui/chip.h"
#include "core/ui/icon_button.h"
#include "core/ui/refreshable_list.h"
#include "core/ui/search_field.h"
#include "core/ui/snack_bar.h"
#include "core/ui/tab_bar.h"
#include "core/ui/tab_controller.h"
#include "features/my_files/breadcrumb_bar.h"
#include "features/my_files/dashboard_screen.h"
#include "features/my_files/file_card.h"
#include "features/my_files/file_card_delegate.h"
#include "features/my_files/file_list.h"
#include "features/my_files/file_list_model.h"
#include "features/my_files/folder_chips_row.h"
#include "features/my_files/upload_tab.h"
#include "support/fake_hub.h"
#include "support/files_hub.h"
#include "support/hub_fixture.h"
#include "support/network_watch.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QSet>
#include <QStackedWidget>
#include <QTest>
#include <memory>

Q_DECLARE_METATYPE(FakeHub::Reply)

namespace {

// One unlocked and one locked file, in this order: the padlock test looks at rows 0 and 1.
const QByteArray myFiles = R"({"files": [
    {"id": 1, "filename": "a.pdf", "file_size": 10},
    {"id": 2, "filename": "b.docx", "file_size": 2048, "is_locked": 1}]})";
const QByteArray sharedFiles =
    R"({"files": [{"id": 3, "filename": "c.xlsx", "file_size": 5, "owner_name": "Ana"}]})";
// Photos has no file_count, which its chip has to show as 0, and a subfolder that gets no chip:
// two chips are expected from three folders.
const QByteArray tree = R"({"folders": [
    {"id": 7, "name": "Contracts", "file_count": 3},
    {"id": 8, "name": "Photos", "children": [{"id": 9, "name": "2023"}]}]})";

// Builds a list answer with one record per name, numbered from 101. Search answers carry their
// list under "results", file lists under "files"; no names give an empty array.
QByteArray filesNamed(const QStringList& names, const char* key = "files") {
    QJsonArray files;
    int id = 100;
    for (const QString& name : names)
        files.append(QJsonObject{{QStringLiteral("id"), ++id}, {QStringLiteral("filename"), name}});
    return listAnswer(files, key);
}

// Reads the model rather than the view, so it also works for a list that is hidden at the moment.
QStringList namesIn(const FileList* list) {
    QStringList names;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        names.append(list->model()->index(row).data().toString());
    return names;
}

// Whether some pixel of `area` shows `color`.
bool shows(const QImage& image, const QRect& area, const QColor& color) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            // A channel may differ by up to 11, so a blended or slightly shifted shade still
            // counts.
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - color.red()) < 12 &&
                std::abs(pixel.green() - color.green()) < 12 &&
                std::abs(pixel.blue() - color.blue()) < 12)
                return true;
        }
    return false;
}

} // namespace

// Qt Test runs the private slots in the order declared, with init() and cleanup() around each test
// and each data row, so no row sees the screen or hub of another. m_hub and m_api come from
// HubFixture.
class DashboardTest : public QObject, private HubFixture {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstDisplayShowsZeroCountsAndASpinnerWhileAllThreeLoad();
    void formatSize_data();
    void formatSize();
    void iconAndColourFollowTheExtension_data();
    void iconAndColourFollowTheExtension();
    void cardReadsRecordsDefensively_data();
    void cardReadsRecordsDefensively();
    void cardsShowThePadlockOnlyForLockedFiles();
    void screenReadersReadWhatTheCardsPaint();
    void failedLoadChangesNoList_data();
    void failedLoadChangesNoList();
    void treeWithoutFoldersHidesTheChipsRow();
    void emptyListsShowTheirMessages();
    void overlappingLoadsKeepTheOneStartedLast();

    void chipOpensTheFolderWithItsBreadcrumb();
    void failedContentsRequestSendsNoBreadcrumbRequest();
    void rootReturnsToTheSelectedTabWithoutARequest();
    void overtakenFolderLoadIsDropped_data();
    void overtakenFolderLoadIsDropped();
    void clickThatChangesItsRowKeepsTheClickedWidget_data();
    void clickThatChangesItsRowKeepsTheClickedWidget();

    void blankSearchTextSendsNothing();
    void searchSendsTheTrimmedTextOnEveryChange();
    void failedSearchShowsNoResults();
    void staleSearchAnswerIsDropped();
    void clearingTheSearchReturnsToTheOpenFolder();

private:
    void open();
    [[nodiscard]] bool loaded();
    [[nodiscard]] QStringList requested() const;
    [[nodiscard]] int count(const QString& path) const;
    [[nodiscard]] FileList* list(const char* name) const;
    [[nodiscard]] TabBar* tabBar() const { return m_screen->findChild<TabBar*>(); }
    // The name of the main view shown below the search field.
    [[nodiscard]] QString mainView() const {
        // Looks at the page the stack has now, without waiting; a test that calls it right after a
        // click expects the switch to be immediate.
        return m_screen->findChild<QStackedWidget*>(QStringLiteral("mainView"))
            ->currentWidget()
            ->objectName();
    }
    [[nodiscard]] FolderChipsRow* chips() const { return m_screen->findChild<FolderChipsRow*>(); }
    [[nodiscard]] BreadcrumbBar* breadcrumb() const {
        return m_screen->findChild<BreadcrumbBar*>();
    }
    [[nodiscard]] QLineEdit* searchEdit() const {
        return m_screen->findChild<SearchField*>()->lineEdit();
    }
    // Opens the folder of chip `index` and waits until it is shown.
    [[nodiscard]] bool openFolder(int index, qint64 id);

    std::unique_ptr<DashboardScreen> m_screen;
};

// Installed once for the run, before the first widget is made, so every test paints with the same
// theme.
void DashboardTest::initTestCase() {
    AppTheme::install(*qApp, AppTheme::darkTheme());
}

// Sets the default answers before the screen exists, since opening it starts the first load.
// Folder 7 is empty with a parent in its breadcrumb, folder 8 holds one file and has a single
// entry, so a test can tell which of them is open. Tests route a path again to replace its answer.
void DashboardTest::init() {
    QVERIFY(startHub({.token = QStringLiteral("token")}));
    routeLists(*m_hub, myFiles, sharedFiles, tree);
    m_hub->route("GET", QStringLiteral("/api/folders/7/contents"), ok(R"({"files": []})"));
    m_hub->route("GET", QStringLiteral("/api/folders/breadcrumb/7"),
                 ok(R"({"breadcrumb": [{"id": 5, "name": "Legal"},
                                       {"id": 7, "name": "Contracts"}]})"));
    m_hub->route("GET", QStringLiteral("/api/folders/8/contents"),
                 ok(filesNamed({QStringLiteral("beach.jpg")})));
    m_hub->route("GET", QStringLiteral("/api/folders/breadcrumb/8"),
                 ok(R"({"breadcrumb": [{"id": 8, "name": "Photos"}]})"));
    m_hub->route("GET", searchPath, ok(filesNamed({QStringLiteral("found.txt")}, "results")));
}

// The screen goes first: its requests go to the hub, which should still be there while it is torn
// down.
void DashboardTest::cleanup() {
    m_screen.reset();
    m_hub.reset();
}

// Tests set special answers for the first load before this call. The screen is shown because many
// checks use isVisible(), which is false for children of a hidden window.
void DashboardTest::open() {
    m_screen = std::make_unique<DashboardScreen>(m_api);
    m_screen->resize(800, 700);
    m_screen->show();
}

// Runs the event loop until loading ends, or gives false after 5 seconds. The condition is tried
// before any waiting, so after a refresh the tests first wait for its requests to reach the hub;
// otherwise a load not yet begun could pass for a finished one.
bool DashboardTest::loaded() {
    return QTest::qWaitFor([this] { return !m_screen->isLoading(); }, 5000);
}

QStringList DashboardTest::requested() const {
    QStringList paths;
    for (const FakeHub::Request& request : m_hub->requests())
        paths.append(request.query.isEmpty()
                         ? request.path
                         : request.path + QLatin1Char('?') + QString::fromUtf8(request.query));
    return paths;
}

int DashboardTest::count(const QString& path) const {
    int n = 0;
    for (const FakeHub::Request& request : m_hub->requests())
        n += request.path == path ? 1 : 0;
    return n;
}

FileList* DashboardTest::list(const char* name) const {
    return m_screen->findChild<FileList*>(QString::fromLatin1(name));
}

// With the default tree, index 0 is folder 7 and index 1 is folder 8; the id has to match the chip
// or the wait runs out after 5 seconds.
bool DashboardTest::openFolder(int index, qint64 id) {
    chips()->folderChips().at(index)->click();
    return QTest::qWaitFor([&] { return m_screen->currentFolderId() == id; }, 5000);
}

// --- Loading the lists ------------------------------------------------------------------------

void DashboardTest::firstDisplayShowsZeroCountsAndASpinnerWhileAllThreeLoad() {
    // Held before open(), so the state ahead of any answer lasts long enough to look at.
    for (const QString& path : {myPath, sharedPath, treePath})
        m_hub->route("GET", path,
                     held(path == myPath       ? myFiles
                          : path == sharedPath ? sharedFiles
                                               : tree));
    open();
    // All three reach the hub while none has been answered: they are under way together.
    QVERIFY(m_hub->waitForRequests(3));
    const QStringList first = requested();
    // Compared as sets, because requests sent together may arrive in any order.
    QCOMPARE(QSet<QString>(first.begin(), first.end()),
             (QSet<QString>{myPath, sharedPath, treePath}));
    QVERIFY(m_screen->isLoading());
    QCOMPARE(tabBar()->tabText(0), QStringLiteral("📂 Mine (0)"));
    QCOMPARE(tabBar()->tabText(1), QStringLiteral("🤝 Shared (0)"));
    QCOMPARE(tabBar()->tabText(2), QStringLiteral("⬆️ Upload"));
    auto* ring = m_screen->findChild<QWidget*>(QStringLiteral("loadingRing"));
    QVERIFY(ring->isVisible());
    QVERIFY(!list("mineList")->isVisible());

    // Nothing has been answered up to here, so the zero counts above can't come from an answer.
    m_hub->release();
    QVERIFY(loaded());
    QCOMPARE(tabBar()->tabText(0), QStringLiteral("📂 Mine (2)"));
    QCOMPARE(tabBar()->tabText(1), QStringLiteral("🤝 Shared (1)"));
    QVERIFY(!ring->isVisible());
    QVERIFY(list("mineList")->isVisible());
    QCOMPARE(namesIn(list("mineList")), (QStringList{"a.pdf", "b.docx"}));
    QCOMPARE(m_hub->requests().size(), 3);
}

void DashboardTest::formatSize_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "0 B";
    QTest::newRow("negative") << qint64(-5) << "-5 B";
    QTest::newRow("just under a KB") << qint64(1023) << "1023 B";
    QTest::newRow("one KB") << qint64(1024) << "1.0 KB";
    // 1280 / 1024 = 1.25, a tie that goes up to 1.3; rounding half to even would give 1.2.
    QTest::newRow("a half rounds up") << qint64(1280) << "1.3 KB";
    QTest::newRow("one and a half KB") << qint64(1536) << "1.5 KB";
    // 1048575 / 1024 is just under 1024. The unit is chosen before rounding, so the text is 1024.0
    // KB and not 1.0 MB.
    QTest::newRow("just under a MB") << qint64(1048575) << "1024.0 KB";
    QTest::newRow("one MB") << qint64(1048576) << "1.0 MB";
    QTest::newRow("one GB") << qint64(1073741824) << "1.0 GB";
    // 5 * 2^40 bytes are 5 * 1024 = 5120 GB. The shift is done on qint64, as 1 << 40 wouldn't fit
    // an int.
    QTest::newRow("no unit above GB") << qint64(5) * (qint64(1) << 40) << "5120.0 GB";
}

void DashboardTest::formatSize() {
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(FileCard::_formatSize(bytes), text);
}

void DashboardTest::iconAndColourFollowTheExtension_data() {
    QTest::addColumn<QString>("filename");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QColor>("color");
    const QString generic = QStringLiteral("insert_drive_file_outline");
    // Only the part after the last dot counts, here XLSX, compared without regard to case.
    QTest::newRow("last dot, any case") << "Quarterly.Report.XLSX"
                                        << "table_chart" << QColor::fromRgba(0xFF2ECC71);
    QTest::newRow("no dot") << "README" << generic << QColor::fromRgba(0xFF6B7280);
    QTest::newRow("unknown") << "archive.zip" << generic << QColor::fromRgba(0xFF6B7280);
    QTest::newRow("bmp is an image") << "photo.bmp"
                                     << "image" << QColor::fromRgba(0xFF00B4D8);
    QTest::newRow("pdf") << "scan.pdf"
                         << "picture_as_pdf" << QColor::fromRgba(0xFFE74C3C);
    QTest::newRow("doc") << "letter.doc"
                         << "description" << QColor::fromRgba(0xFF2196F3);
    QTest::newRow("ppt") << "deck.PPT"
                         << "slideshow" << QColor::fromRgba(0xFFFF9800);
    QTest::newRow("dot at the end") << "odd.pdf." << generic << QColor::fromRgba(0xFF6B7280);
}

void DashboardTest::iconAndColourFollowTheExtension() {
    QFETCH(QString, filename);
    QFETCH(QString, icon);
    QFETCH(QColor, color);
    const FileCard::Content content =
        FileCard::contentOf(FileRecord::of(QJsonObject{{QStringLiteral("filename"), filename}}));
    QCOMPARE(content.icon, icon);
    QCOMPARE(content.color, color);
}

void DashboardTest::cardReadsRecordsDefensively_data() {
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("owner"); // "-" for none
    QTest::addColumn<bool>("locked");
    QTest::newRow("plain") << QByteArray(R"({"filename": "a.txt", "file_size": 2048})") << "a.txt"
                           << "2.0 KB"
                           << "-" << false;
    QTest::newRow("no size") << QByteArray(R"({"filename": "a.txt"})") << "a.txt"
                             << "0 B"
                             << "-" << false;
    QTest::newRow("owner") << QByteArray(R"({"filename": "a", "owner_name": "Ana Ruiz"})") << "a"
                           << "0 B"
                           << "Ana Ruiz" << false;
    // A JSON null reads as no owner, not as an empty name.
    QTest::newRow("null owner") << QByteArray(R"({"filename": "a", "owner_name": null})") << "a"
                                << "0 B"
                                << "-" << false;
    QTest::newRow("locked") << QByteArray(R"({"filename": "a", "is_locked": 1})") << "a"
                            << "0 B"
                            << "-" << true;
    QTest::newRow("unlocked") << QByteArray(R"({"filename": "a", "is_locked": 0})") << "a"
                              << "0 B"
                              << "-" << false;
    // Of the values tried, only the number 1 locks a file; the text "1" and, in the next row, true
    // don't.
    QTest::newRow("lock as text") << QByteArray(R"({"filename": "a", "is_locked": "1"})") << "a"
                                  << "0 B"
                                  << "-" << false;
    QTest::newRow("lock as truth") << QByteArray(R"({"filename": "a", "is_locked": true})") << "a"
                                   << "0 B"
                                   << "-" << false;
    // A name that isn't text becomes empty instead of "42", while the rest of the record is still
    // read.
    QTest::newRow("name not text") << QByteArray(R"({"filename": 42, "file_size": 1})") << ""
                                   << "1 B"
                                   << "-" << false;
    QTest::newRow("no name") << QByteArray(R"({"file_size": 1})") << ""
                             << "1 B"
                             << "-" << false;
    QTest::newRow("size as text") << QByteArray(R"({"filename": "a", "file_size": "2048"})") << "a"
                                  << "0 B"
                                  << "-" << false;
    // A fraction isn't cut down to 1 B; it counts as no size at all.
    QTest::newRow("size a fraction") << QByteArray(R"({"filename": "a", "file_size": 1.5})") << "a"
                                     << "0 B"
                                     << "-" << false;
    QTest::newRow("size null") << QByteArray(R"({"filename": "a", "file_size": null})") << "a"
                               << "0 B"
                               << "-" << false;
}

void DashboardTest::cardReadsRecordsDefensively() {
    QFETCH(QByteArray, record);
    QFETCH(QString, name);
    QFETCH(QString, size);
    QFETCH(QString, owner);
    QFETCH(bool, locked);
    // Text that isn't valid JSON parses to an empty object, so a typo in a row would show up as an
    // empty name and 0 B, not as a parse error.
    const FileCard::Content content =
        FileCard::contentOf(FileRecord::of(QJsonDocument::fromJson(record).object()));
    QCOMPARE(content.name, name);
    QCOMPARE(content.sizeText, size);
    QCOMPARE(content.owner.value_or(QStringLiteral("-")), owner);
    QCOMPARE(content.locked, locked);
}

void DashboardTest::cardsShowThePadlockOnlyForLockedFiles() {
    open();
    QVERIFY(loaded());
    QListView* view = list("mineList")->view();
    QTRY_VERIFY(view->isVisible());
    // The grab starts at the viewport's top left corner, the origin visualRect() uses too, so its
    // rectangles can be looked up in the image.
    const QImage image = view->viewport()->grab().toImage();
    const auto trailing = [&](int row) {
        // The right third of the row's card, where the padlock sits.
        const QRect card =
            FileCardDelegate::cardRect(view->visualRect(view->model()->index(row, 0)));
        return QRect(card.left() + card.width() * 2 / 3, card.top(), card.width() / 3,
                     card.height());
    };
    // The unlocked row shows that the colour isn't on every card, so finding it on row 1 means the
    // padlock.
    QVERIFY(!shows(image, trailing(0), Palette::warning)); // a.pdf
    QVERIFY(shows(image, trailing(1), Palette::warning));  // b.docx, locked
    // Each row's accessible text is its file name.
    QCOMPARE(view->model()->index(1, 0).data(Qt::AccessibleTextRole).toString(),
             QStringLiteral("b.docx"));
}

void DashboardTest::screenReadersReadWhatTheCardsPaint() {
    open();
    QVERIFY(loaded());
    QListView* view = list("sharedList")->view();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
    QVERIFY(list && list->tableInterface());
    QAccessibleInterface* card = list->tableInterface()->cellAt(0, 0);
    QVERIFY(card);
    // The name as the card's name, the detail line it paints (size, then owner) as description.
    QCOMPARE(card->text(QAccessible::Name), QStringLiteral("c.xlsx"));
    QCOMPARE(card->text(QAccessible::Description), QStringLiteral("5 B • Ana"));
    // Without an owner the detail line is the size alone, with no dangling bullet.
    const FileCard::Content mine = FileCard::contentOf(FileRecord::of(
        QJsonDocument::fromJson(R"({"filename": "b.docx", "file_size": 2048})").object()));
    QCOMPARE(FileCard::detailText(mine), QStringLiteral("2.0 KB"));
}

// Each row breaks one of the three requests: by an error status, a body that ends early, or valid
// JSON of the wrong shape. A text or number where a list belongs is a failure, unlike the absent
// and null lists in emptyListsShowTheirMessages().
void DashboardTest::failedLoadChangesNoList_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<FakeHub::Reply>("reply");
    QTest::newRow("shared-files error")
        << sharedPath << FakeHub::Reply::json(500, R"({"error": "Database down"})");
    QTest::newRow("shared-files cut off")
        << sharedPath
        << FakeHub::Reply{
               .body = sharedFiles, .mode = FakeHub::Reply::Mode::CutOff, .cutOffAfter = 9};
    QTest::newRow("own files not a list") << myPath << ok(R"({"files": "a.pdf"})");
    QTest::newRow("folders not a list") << treePath << ok(R"({"folders": 7})");
}

void DashboardTest::failedLoadChangesNoList() {
    QFETCH(QString, path);
    QFETCH(FakeHub::Reply, reply);
    open();
    QVERIFY(loaded());

    // The next load would change every list, but one of its three requests fails.
    m_hub->route("GET", myPath, ok(filesNamed({"x", "y", "z"})));
    m_hub->route("GET", sharedPath, ok(filesNamed({})));
    m_hub->route("GET", treePath, ok(R"({"folders": []})"));
    // Set last, so it replaces the good answer just given for the same path.
    m_hub->route("GET", path, reply);
    list("mineList")->refreshable()->refresh();
    // Three requests from the first load and three from the refresh; one list's refresh reloads
    // everything.
    QVERIFY(m_hub->waitForRequests(6));
    QVERIFY(loaded());
    QTRY_VERIFY(!list("mineList")->refreshable()->isRefreshing());

    // All or nothing: the two answers that did arrive well are dropped too, or the names, chips or
    // counts would have changed.
    QCOMPARE(namesIn(list("mineList")), (QStringList{"a.pdf", "b.docx"}));
    QCOMPARE(namesIn(list("sharedList")), (QStringList{"c.xlsx"}));
    QCOMPARE(chips()->folderChips().size(), 2);
    QCOMPARE(tabBar()->tabText(0), QStringLiteral("📂 Mine (2)"));
    QVERIFY(m_screen->findChildren<SnackBar*>().isEmpty());
    QVERIFY(list("mineList")->isVisible());
}

void DashboardTest::treeWithoutFoldersHidesTheChipsRow() {
    open();
    QVERIFY(loaded());
    QVERIFY(chips()->isVisible());
    QCOMPARE(chips()->folderChips().size(), 2);
    // A folder without a count shows 0.
    QCOMPARE(chips()->folderChips().at(1)->text(), QStringLiteral("Photos (0)"));

    // An answer without "folders" is a success with no folders, so the chips go and the old ones
    // aren't kept as after a failure.
    m_hub->route("GET", treePath, ok("{}"));
    list("mineList")->refreshable()->refresh();
    QVERIFY(m_hub->waitForRequests(6));
    QVERIFY(loaded());
    QVERIFY(!chips()->isVisible());
    // Folders can still be created from the Upload tab.
    QVERIFY(m_screen->findChild<UploadTab*>()->createFolderButton() != nullptr);
}

void DashboardTest::emptyListsShowTheirMessages() {
    // Absent and null lists are empty lists.
    m_hub->route("GET", myPath, ok("{}"));
    m_hub->route("GET", sharedPath, ok(R"({"files": null})"));
    open();
    QVERIFY(loaded());
    QCOMPARE(tabBar()->tabText(0), QStringLiteral("📂 Mine (0)"));
    QVERIFY(list("mineList")->showsEmptyMessage());
    QCOMPARE(list("mineList")->emptyMessage(),
             QStringLiteral("No files yet.\nTap + or drag files here."));
    QVERIFY(list("sharedList")->showsEmptyMessage());
    QCOMPARE(list("sharedList")->emptyMessage(),
             QStringLiteral("Nobody has shared files with you yet."));
}

void DashboardTest::overlappingLoadsKeepTheOneStartedLast() {
    open();
    QVERIFY(loaded());
    // The first of the next two loads is answered last.
    int calls = 0;
    // The handler runs once per request: the first refresh gets the held "older", the second
    // "newer" at once.
    m_hub->route("GET", myPath, [&calls](const FakeHub::Request&) {
        return ++calls == 1 ? held(filesNamed({"older"})) : ok(filesNamed({"newer"}));
    });
    list("mineList")->refreshable()->refresh();
    // The first load must reach the hub before the second starts, or the handler could give
    // "older" to the second one.
    QVERIFY(m_hub->waitForRequests(6));
    list("sharedList")->refreshable()->refresh();
    QVERIFY(m_hub->waitForRequests(9));
    QTRY_COMPARE(namesIn(list("mineList")), QStringList{"newer"});
    // The older answer comes in only now, after the newer one is shown, and must not replace it.
    m_hub->release();
    QTRY_VERIFY(!list("mineList")->refreshable()->isRefreshing());
    QVERIFY(loaded());
    QCOMPARE(namesIn(list("mineList")), QStringList{"newer"});
}

// --- Folders ----------------------------------------------------------------------------------

void DashboardTest::chipOpensTheFolderWithItsBreadcrumb() {
    open();
    QVERIFY(loaded());
    QVERIFY(openFolder(0, 7));
    // mid(3) skips the first load. The order is compared as it stands, because the breadcrumb is
    // asked for only once the contents have come.
    QCOMPARE(requested().mid(3),
             (QStringList{"/api/folders/7/contents", "/api/folders/breadcrumb/7"}));
    QCOMPARE(mainView(), QStringLiteral("folderView"));
    QVERIFY(breadcrumb()->rootLink()->isVisible());
    QCOMPARE(breadcrumb()->rootLink()->accessibleName(), QStringLiteral("Root"));
    QCOMPARE(breadcrumb()->links().size(), 2);
    QCOMPARE(breadcrumb()->links().at(0)->text(), QStringLiteral("Legal"));
    QCOMPARE(breadcrumb()->links().at(1)->text(), QStringLiteral("Contracts"));
    QVERIFY(!breadcrumb()->isCurrent(0));
    QVERIFY(breadcrumb()->isCurrent(1));
    QVERIFY(list("folderList")->showsEmptyMessage());
    QCOMPARE(list("folderList")->emptyMessage(), QStringLiteral("This folder is empty"));

    // The open folder's own entry reloads it.
    breadcrumb()->links().at(1)->click();
    // 3 for the first load, 2 for the chip and 2 for this click make 7; mid(5) below leaves the
    // last 2.
    QVERIFY(m_hub->waitForRequests(7));
    QCOMPARE(requested().mid(5),
             (QStringList{"/api/folders/7/contents", "/api/folders/breadcrumb/7"}));
}

void DashboardTest::failedContentsRequestSendsNoBreadcrumbRequest() {
    m_hub->route("GET", QStringLiteral("/api/folders/7/contents"),
                 FakeHub::Reply::json(404, R"({"error": "Folder not found"})"));
    NetworkWatch network;
    open();
    QVERIFY(loaded());
    chips()->folderChips().at(0)->click();
    // The fourth request is the failing one; it has reached the hub, but its answer may still be
    // on the way.
    QVERIFY(m_hub->waitForRequests(4));
    // The failed answer has been handled: a request it led to would have reached the hub.
    QVERIFY(network.waitUntilIdle());
    QCOMPARE(count(QStringLiteral("/api/folders/breadcrumb/7")), 0);
    QCOMPARE(m_screen->currentFolderId(), std::nullopt);
    QCOMPARE(mainView(), QStringLiteral("tabsView"));
    QVERIFY(m_screen->findChildren<SnackBar*>().isEmpty());
}

void DashboardTest::rootReturnsToTheSelectedTabWithoutARequest() {
    open();
    QVERIFY(loaded());
    // Leaves the default tab, so coming back to index 1 shows that the choice was kept and not
    // reset.
    tabBar()->tab(1)->click();
    QVERIFY(openFolder(1, 8));
    QCOMPARE(namesIn(list("folderList")), QStringList{"beach.jpg"});
    const int sent = int(m_hub->requests().size());

    breadcrumb()->rootLink()->click();
    QCOMPARE(mainView(), QStringLiteral("tabsView"));
    QCOMPARE(m_screen->currentFolderId(), std::nullopt);
    QCOMPARE(m_screen->tabController()->index(), 1);
    QVERIFY(list("sharedList")->isVisible());
    // A request sent by the click would be in the log by the time the sentinel has passed. The
    // comparison relies on the sentinel itself not being logged.
    QVERIFY(m_hub->passSentinel());
    QCOMPARE(m_hub->requests().size(), sent);
}

void DashboardTest::overtakenFolderLoadIsDropped_data() {
    QTest::addColumn<bool>("byRoot");
    QTest::newRow("by another folder") << false;
    QTest::newRow("by Root") << true;
}

void DashboardTest::overtakenFolderLoadIsDropped() {
    QFETCH(bool, byRoot);
    // Only the contents of folder 7 are held, so its load hangs at its first step while folder 8
    // loads normally.
    m_hub->route("GET", QStringLiteral("/api/folders/7/contents"), held(R"({"files": []})"));
    // Folder 7 is put above folder 8 here, so that with 8 open a breadcrumb link leads to 7.
    m_hub->route(
        "GET", QStringLiteral("/api/folders/breadcrumb/8"),
        ok(R"({"breadcrumb": [{"id": 7, "name": "Contracts"}, {"id": 8, "name": "Photos"}]})"));
    NetworkWatch network;
    open();
    QVERIFY(loaded());
    if (byRoot) {
        QVERIFY(openFolder(1, 8));
        breadcrumb()->links().at(0)->click(); // folder 7, answered late
        breadcrumb()->rootLink()->click();
    } else {
        chips()->folderChips().at(0)->click(); // folder 7, answered late
        QVERIFY(openFolder(1, 8));
    }
    // The request has to be at the hub before the release, or there would be no late answer to
    // drop.
    QTRY_COMPARE(count(QStringLiteral("/api/folders/7/contents")), 1);
    m_hub->release();
    QVERIFY(network.waitUntilIdle());
    QCOMPARE(m_screen->currentFolderId(), byRoot ? std::nullopt : std::optional<qint64>(8));
    // The overtaken load stopped after its first answer.
    QCOMPARE(count(QStringLiteral("/api/folders/7/contents")), 1);
    QCOMPARE(count(QStringLiteral("/api/folders/breadcrumb/7")), 0);
}

// --- Search -----------------------------------------------------------------------------------

// A click whose handler changes the row at once (no request in between) must not delete the
// clicked widget inside its own signal.
void DashboardTest::clickThatChangesItsRowKeepsTheClickedWidget_data() {
    QTest::addColumn<bool>("breadcrumb");
    QTest::newRow("folder chip") << false;
    QTest::newRow("breadcrumb link") << true;
}
void DashboardTest::clickThatChangesItsRowKeepsTheClickedWidget() {
    QFETCH(bool, breadcrumb);
    const QJsonArray first = QJsonDocument::fromJson(R"([{"id": 7, "name": "Contracts"}])").array();
    const QJsonArray second = QJsonDocument::fromJson(R"([{"id": 8, "name": "Photos"}])").array();
    FolderChipsRow chips;
    BreadcrumbBar path;
    QWidget* row = breadcrumb ? static_cast<QWidget*>(&path) : &chips;
    row->resize(400, 60);
    const auto show = [&](const QJsonArray& folders) {
        if (breadcrumb)
            path.setPath(folders, std::nullopt);
        else
            chips.setFolders(folders);
    };
    // value(0) gives null for an empty row instead of asserting. The return type is spelled out so
    // that both branches convert to QAbstractButton.
    const auto shown = [&]() -> QAbstractButton* {
        if (breadcrumb)
            return path.links().value(0);
        return chips.folderChips().value(0);
    };
    show(first);
    row->show();
    QVERIFY(QTest::qWaitForWindowExposed(row));
    // Turns null when the button is deleted, so it can be checked after that without touching
    // freed memory.
    QPointer<QAbstractButton> clicked = shown();
    QVERIFY(clicked);
    bool aliveInItsSignal = false;
    // Runs inside the clicked button's own signal. By the time show() returns the button must be
    // hidden but still exist: deleting it here would free an object whose click code is still on
    // the stack.
    const auto onChosen = [&] {
        show(second);
        aliveInItsSignal = !clicked.isNull() && clicked->isHidden();
    };
    connect(&chips, &FolderChipsRow::folderChosen, this, onChosen);
    connect(&path, &BreadcrumbBar::folderChosen, this, onChosen);

    QTest::mouseClick(clicked, Qt::LeftButton);
    QVERIFY(aliveInItsSignal);
    // The new folder has no count, so a chip adds (0) where a breadcrumb link shows the name
    // alone.
    QCOMPARE(shown()->text(), QString::fromLatin1(breadcrumb ? "Photos" : "Photos (0)"));
    QTRY_VERIFY(clicked.isNull()); // gone once the event loop runs
}

void DashboardTest::blankSearchTextSendsNothing() {
    open();
    QVERIFY(loaded());
    QTest::keyClicks(searchEdit(), QStringLiteral("   "));
    QVERIFY(m_hub->passSentinel());
    QCOMPARE(count(searchPath), 0);
    QVERIFY(!m_screen->isSearching());
    QCOMPARE(mainView(), QStringLiteral("tabsView"));
}

void DashboardTest::searchSendsTheTrimmedTextOnEveryChange() {
    open();
    QVERIFY(loaded());
    // Nine keys: two spaces send nothing, six letters send one search each, and the last space
    // sends "report" again, although the trimmed text is the same as before. 0 + 6 + 1 = 7.
    QTest::keyClicks(searchEdit(), QStringLiteral("  report "));
    QVERIFY(m_hub->waitForRequests(3 + 7));
    QStringList sent;
    for (const FakeHub::Request& request : m_hub->requests())
        if (request.path == searchPath)
            sent.append(QString::fromUtf8(request.query));
    // They travel at once on connections of their own, so they may arrive in any order.
    sent.sort();
    QCOMPARE(sent,
             (QStringList{"q=r", "q=re", "q=rep", "q=repo", "q=repor", "q=report", "q=report"}));
    QTRY_COMPARE(namesIn(list("searchResults")), QStringList{"found.txt"});
    QCOMPARE(mainView(), QStringLiteral("searchResults"));
}

void DashboardTest::failedSearchShowsNoResults() {
    open();
    QVERIFY(loaded());
    // setText() changes the text once, so it causes one search where typing would cause five.
    searchEdit()->setText(QStringLiteral("found"));
    QTRY_COMPARE(namesIn(list("searchResults")), QStringList{"found.txt"});

    m_hub->route("GET", searchPath, FakeHub::Reply::json(500, R"({"error": "Index broken"})"));
    // found.txt was showing, so the empty list proves that a failed search clears the old results.
    searchEdit()->setText(QStringLiteral("foundx"));
    QTRY_VERIFY(list("searchResults")->showsEmptyMessage());
    QCOMPARE(list("searchResults")->emptyMessage(), QStringLiteral("No results found"));
    QVERIFY(m_screen->isSearching());
    QCOMPARE(mainView(), QStringLiteral("searchResults"));
    QVERIFY(m_screen->findChildren<SnackBar*>().isEmpty());
}

void DashboardTest::staleSearchAnswerIsDropped() {
    // Answers by query: only "rep" is held, so the later search is answered first.
    m_hub->route("GET", searchPath, [](const FakeHub::Request& request) {
        return request.query == "q=rep" ? held(filesNamed({"stale.txt"}, "results"))
                                        : ok(filesNamed({"fresh.txt"}, "results"));
    });
    NetworkWatch network;
    open();
    QVERIFY(loaded());
    searchEdit()->setText(QStringLiteral("rep"));
    searchEdit()->setText(QStringLiteral("repo"));
    QTRY_COMPARE(namesIn(list("searchResults")), QStringList{"fresh.txt"});
    // 3 + 2 searches. The fresh answer alone doesn't prove that the "rep" request has arrived, as
    // it may travel on another connection.
    QVERIFY(m_hub->waitForRequests(5));
    m_hub->release();
    QVERIFY(network.waitUntilIdle()); // the older answer has been handled
    QCOMPARE(namesIn(list("searchResults")), QStringList{"fresh.txt"});
}

void DashboardTest::clearingTheSearchReturnsToTheOpenFolder() {
    open();
    QVERIFY(loaded());
    QVERIFY(openFolder(1, 8));
    searchEdit()->setText(QStringLiteral("beach"));
    QCOMPARE(mainView(), QStringLiteral("searchResults"));
    // 3 for the first load, 2 for the folder, 1 for the search. Waiting for them keeps the count
    // taken below from growing later by a request already sent.
    QVERIFY(m_hub->waitForRequests(6));
    auto* clear = m_screen->findChild<SearchField*>()->clearButton();
    QVERIFY(clear->isVisible());
    const int sent = int(m_hub->requests().size());

    clear->click();
    QCOMPARE(searchEdit()->text(), QString());
    QVERIFY(!clear->isVisible());
    QCOMPARE(mainView(), QStringLiteral("folderView"));
    QCOMPARE(m_screen->currentFolderId(), std::optional<qint64>(8));
    // The folder's list was kept behind the search, so it is back without a new request.
    QCOMPARE(namesIn(list("folderList")), QStringList{"beach.jpg"});
    QVERIFY(m_hub->passSentinel());
    QCOMPARE(m_hub->requests().size(), sent);
}

QTEST_MAIN(DashboardTest)
#include "dashboard_test.moc"
