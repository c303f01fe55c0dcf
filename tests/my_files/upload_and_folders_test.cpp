// The upload area and the create-folder dialog, alone and where the Files screen places them.
#include "core/theme.h"
#include "core/ui/button.h"
#include "core/ui/chip.h"
#include "core/ui/search_field.h"
#include "core/ui/tab_controller.h"
#include "core/ui/text_field.h"
#include "features/my_files/dashboard_screen.h"
#include "features/my_files/folder_chips_row.h"
#include "features/my_files/upload_tab.h"
#include "support/fake_hub.h"
#include "support/files_hub.h"
#include "support/hub_fixture.h"
#include "support/screen_helpers.h"
#include "support/scripted_file_dialogs.h"
#include "support/wait_for.h"
#include "widgets/create_folder_dialog.h"
#include "widgets/upload_widget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>
#include <memory>

namespace {

const QString uploadPath = QStringLiteral("/api/files/upload");
const QString foldersPath = QStringLiteral("/api/folders");
// The lists that the Files screen loads at its root. Tests count the requests for each path: one
// after the screen has opened, two after one reload.
const QStringList listPaths = {myPath, sharedPath, treePath};
// Folder 7 is the one folder that init() puts into the tree. Opening it asks for both its contents
// and its breadcrumb.
const QString folderContents = QStringLiteral("/api/folders/7/contents");
const QString folderBreadcrumb = QStringLiteral("/api/folders/breadcrumb/7");

FakeHub::Reply answer(int status, const QByteArray& body) {
    return FakeHub::Reply::json(status, body);
}

// The request reaches the hub and is counted there, but stays without an answer, so the upload or
// create remains under way until the test ends. A Held reply differs in that release() lets it go.
FakeHub::Reply noAnswer() {
    return {.mode = FakeHub::Reply::Mode::NoAnswer};
}

// The boundary announced in the request's Content-Type header.
QByteArray boundaryOf(const FakeHub::Request& request) {
    // Cuts off the fixed beginning and keeps the rest: "multipart/form-data; boundary=abc" gives
    // "abc". This relies on the boundary being the last parameter and standing without quotes.
    return request.header("Content-Type").mid(qsizetype(strlen("multipart/form-data; boundary=")));
}

// The box takes the clicks and the keys, and its accessible name carries the caption or the
// failure text. While an upload runs it is hidden, but can still be found here.
QAbstractButton* boxOf(const UploadWidget* area) {
    return area->findChild<QAbstractButton*>(QStringLiteral("uploadBox"));
}

} // namespace

// Tests the upload area alone, then the create-folder dialog alone, and last both inside
// DashboardScreen. The system's file dialog is replaced by a scripted one: a test puts the picks
// into m_dialogs->fileAnswers before it clicks, and fileRequests keeps a record of each dialog
// asked for. With nothing queued, a pick ends like a cancelled dialog. To show that something was
// not sent, a test either makes a later request and checks that it is the first, or calls
// roundTrips() and counts.
class UploadAndFoldersTest : public QObject, private HubFixture {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // The upload area on its own.
    void cancelledDialogSendsNothing();
    void successCountsTheHubsList_data();
    void successCountsTheHubsList();
    void successStaysTwoSecondsAndRunsTheCallbackOnce();
    void areaIgnoresTapsKeysAndDropsWhileUploading();
    void ringStopsShortOfFullUntilTheHubAnswers();
    void failureShowsTheErrorThreeSeconds_data();
    void failureShowsTheErrorThreeSeconds();
    void tapDuringTheFailureStartsANewPickAtOnce();
    void folderIdTravelsFirstOnlyFromAFolder_data();
    void folderIdTravelsFirstOnlyFromAFolder();
    void droppedFilesUploadAsIfPicked();
    void droppedFoldersAreRefused();
    void keyboardPicksAndDismisses();

    // The create-folder dialog.
    void blankNameSendsNothingAndPaddingIsTrimmed();
    void refusedCreateKeepsTheDialogOpen_data();
    void refusedCreateKeepsTheDialogOpen();
    void enterWhileCreatingStartsNothing();
    void dialogIsDrivenByKeyboard();

    // On the Files screen.
    void areasFollowTheMainView();
    void rootAreasReloadTheListsAndTheFolderAreaItsFolder();
    void leavingTheFolderDropsTheUploadsOutcome();
    void onlyACreatedFolderReloads();

private:
    // Creates the file in the test's temporary directory and returns its full path, ready to be
    // queued as a pick or dropped.
    [[nodiscard]] QString write(const QString& name, const QByteArray& content = "bytes");
    // An upload area alone in the window, counting its callbacks.
    UploadWidget* openArea();
    void openDashboard();
    [[nodiscard]] CreateFolderDialog* openDialog();
    [[nodiscard]] int count(const QString& path) const;
    [[nodiscard]] QString status(const UploadWidget* area) const;
    void drop(UploadWidget* area, const QStringList& paths);
    // Two round trips to the hub after the upload's answer or a request that must not go out:
    // by their end, that answer has been handled and what it started has reached the hub.
    void roundTrips();

    // Not owned. FileDialogs holds the object, so the pointer is good until cleanup() sets the
    // instance to null.
    ScriptedFileDialogs* m_dialogs = nullptr;
    // Owns the area, the screen and the dialogs that the helpers create with plain new.
    std::unique_ptr<QWidget> m_window;
    // Set by openDashboard() and null in the tests that do without the screen; m_window owns it.
    DashboardScreen* m_screen = nullptr;
    // Replaced in init(), which deletes the directory of the test before, along with its files.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Runs of the callback given to the area from openArea(). The areas on the Files screen have
    // callbacks of their own and leave it alone.
    int m_uploaded = 0;
    // Started again by the callback, so it measures from the moment an upload is reported as
    // successful.
    QElapsedTimer m_sinceUploaded;
};

void UploadAndFoldersTest::initTestCase() {
    AppTheme::install(*qApp, AppTheme::darkTheme());
}

void UploadAndFoldersTest::init() {
    QVERIFY(startHub({.token = QStringLiteral("token")}));
    // Uploads succeed unless a test routes this path again.
    m_hub->route("POST", uploadPath, answer(201, R"({"files": [{"id": 1}]})"));
    // The single folder, "Legal" with id 7, makes the first folder chip the way into folder 7 for
    // the tests on the Files screen.
    routeLists(*m_hub, R"({"files": []})", R"({"files": []})",
               R"({"folders": [{"id": 7, "name": "Legal"}]})");
    m_hub->route("GET", folderContents, answer(200, R"({"files": []})"));
    m_hub->route("GET", folderBreadcrumb, answer(200, R"({"breadcrumb": [{"id": 7}]})"));
    // A harmless request for roundTrips(), on a path that the counts for uploads, folders and
    // lists do not include.
    m_hub->route("GET", QStringLiteral("/sentinel"), answer(200, "{}"));
    auto dialogs = std::make_unique<ScriptedFileDialogs>();
    // Has to be taken before the move, which leaves the unique_ptr empty.
    m_dialogs = dialogs.get();
    FileDialogs::setInstance(std::move(dialogs));
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_window = std::make_unique<QWidget>();
    m_window->resize(800, 700);
    // The window owns the layout, and openArea() and openDashboard() add their widgets to it.
    new QVBoxLayout(m_window.get());
    m_uploaded = 0;
    m_screen = nullptr;
}

void UploadAndFoldersTest::cleanup() {
    // The window goes before the scripted dialogs and the hub, since its widgets use both.
    m_window.reset();
    FileDialogs::setInstance(nullptr);
    m_dialogs = nullptr;
    m_hub.reset();
}

QString UploadAndFoldersTest::write(const QString& name, const QByteArray& content) {
    QFile file(m_dir->filePath(name));
    // A short write counts as a failure too. qFatal() ends the run here, because QVERIFY returns
    // without a value and so cannot be used in a function that returns one.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write the fixture %s", qPrintable(file.fileName()));
    return file.fileName();
}

UploadWidget* UploadAndFoldersTest::openArea() {
    // The callback counts and starts the clock, so that a test can check both how often it ran and
    // how long the success stayed up after it. The last argument is the caption that the idle box
    // shows.
    auto* area = new UploadWidget(
        m_api,
        [this] {
            ++m_uploaded;
            m_sinceUploaded.start();
        },
        QStringLiteral("Tap to upload files"));
    // Adding it to the layout makes the window its parent, and so its owner.
    m_window->layout()->addWidget(area);
    m_window->show();
    m_window->activateWindow();
    // Only a warning, since this function returns a value and QVERIFY would not compile here. The
    // tests that depend on the focus would then fail at their own checks.
    if (!QTest::qWaitForWindowActive(m_window.get()))
        qWarning("the window did not become active");
    return area;
}

void UploadAndFoldersTest::openDashboard() {
    m_screen = new DashboardScreen(m_api);
    m_window->layout()->addWidget(m_screen);
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    // The three lists must be in before a test starts to count: from here on the hub has seen
    // exactly one request for each.
    QTRY_VERIFY(!m_screen->isLoading());
}

// Uses open(), which gives no result. A test that wants the result calls exec() on the open dialog
// afterwards and waits for the task it returns.
CreateFolderDialog* UploadAndFoldersTest::openDialog() {
    auto* dialog = new CreateFolderDialog(m_api, m_window.get());
    dialog->open();
    return dialog;
}

int UploadAndFoldersTest::count(const QString& path) const {
    int n = 0;
    for (const FakeHub::Request& request : m_hub->requests())
        n += request.path == path ? 1 : 0;
    return n;
}

QString UploadAndFoldersTest::status(const UploadWidget* area) const {
    return area->uploadStatus().value_or(QStringLiteral("<none>"));
}

// Sends the drop whether or not the enter was accepted. Qt itself would not deliver a drop after a
// refused enter, so this also tests that the area turns a drop down by its own check.
void UploadAndFoldersTest::drop(UploadWidget* area, const QStringList& paths) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    // The data lives on this function's stack. That is enough because sendEvent() returns after
    // the event has been handled, but the area must have taken the paths by then.
    data.setUrls(urls);
    const QPoint inside = area->rect().center();
    QDragEnterEvent enter(inside, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &enter);
    QDropEvent dropped(inside, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &dropped);
}

// One request after the other, since waitForTask() returns once its request is done. Sent
// together, the two would not leave time for what the upload's answer sets off.
void UploadAndFoldersTest::roundTrips() {
    for (int i = 0; i < 2; ++i)
        waitForTask(m_api.get(QStringLiteral("/sentinel")));
}

void UploadAndFoldersTest::cancelledDialogSendsNothing() {
    // No pick is queued, so the click below ends like a cancelled dialog.
    UploadWidget* area = openArea();
    QVERIFY(clickOn(boxOf(area)));
    // Several files of any type, the dialog's own title.
    QCOMPARE(m_dialogs->fileRequests.size(), 1);
    QCOMPARE(m_dialogs->fileRequests[0].extensions, QStringList());
    QCOMPARE(m_dialogs->fileRequests[0].title, QString());
    QVERIFY(!area->isUploading());
    QVERIFY(!area->uploadStatus());

    // The next pick's upload is the first request the hub sees.
    m_dialogs->fileAnswers = {{write(QStringLiteral("a.txt"))}};
    QVERIFY(clickOn(boxOf(area)));
    QVERIFY(m_hub->waitForRequests(1));
    // The callback shows that the answer has been handled; the count after it proves that the
    // cancelled pick sent nothing.
    QTRY_COMPARE(m_uploaded, 1);
    QCOMPARE(m_hub->requests().size(), 1);
}

void UploadAndFoldersTest::successCountsTheHubsList_data() {
    QTest::addColumn<int>("picked");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("line");
    // Without a usable list in the answer, the line falls back to the number of files picked.
    QTest::newRow("no list: the picked files")
        << 3 << QByteArray("{}") << "3 file(s) uploaded successfully!";
    QTest::newRow("null list") << 2 << QByteArray(R"({"files": null})")
                               << "2 file(s) uploaded successfully!";
    // The hub has the last word: three files were picked but its list has two entries, so the line
    // says 2.
    QTest::newRow("the hub's list")
        << 3 << QByteArray(R"({"files": [{}, {}]})") << "2 file(s) uploaded successfully!";
    QTest::newRow("one file") << 1 << QByteArray(R"({"files": [{"id": 4}]})")
                              << "1 file(s) uploaded successfully!";
}

void UploadAndFoldersTest::successCountsTheHubsList() {
    QFETCH(int, picked);
    QFETCH(QByteArray, body);
    QFETCH(QString, line);
    m_hub->route("POST", uploadPath, answer(201, body));
    QStringList files;
    for (int i = 0; i < picked; ++i)
        files.append(write(QStringLiteral("f%1.txt").arg(i)));
    m_dialogs->fileAnswers = {files};
    UploadWidget* area = openArea();
    QVERIFY(clickOn(boxOf(area)));
    // Read right after the click, before the answer can be handled: this line counts the files
    // picked, while the later one goes by the hub's list.
    QCOMPARE(status(area), QStringLiteral("Uploading %1 file(s)...").arg(picked));
    QVERIFY(area->isUploading());

    QTRY_COMPARE(status(area), line);
    QCOMPARE(area->progress(), 1.0);
    QCOMPARE(labelText(*area, "uploadPercent"), QStringLiteral("100%"));
    QCOMPARE(labelText(*area, "uploadStatus"), line);
    QCOMPARE(m_uploaded, 1);
    // However many files are picked, they travel in a single request.
    QCOMPARE(m_hub->requests().size(), 1);
}

void UploadAndFoldersTest::successStaysTwoSecondsAndRunsTheCallbackOnce() {
    m_dialogs->fileAnswers = {{write(QStringLiteral("a.txt"))}};
    UploadWidget* area = openArea();
    QVERIFY(clickOn(boxOf(area)));
    // Waiting for the callback and not for the status pins down the start of the two seconds,
    // which m_sinceUploaded measures.
    QTRY_COMPARE(m_uploaded, 1);
    // The callback runs at the start of the two seconds, with the outcome on screen.
    QVERIFY(area->isUploading());
    QCOMPARE(labelText(*area, "uploadPercent"), QStringLiteral("100%"));
    // QTRY gives up after five seconds by default; ten leave a slow machine room on top of the
    // two-second hold.
    QTRY_VERIFY_WITH_TIMEOUT(!area->isUploading(), 10000);
    // The 5 ms allow for a timer that fires slightly early. Without them the check could fail now
    // and then for no real reason.
    QVERIFY2(m_sinceUploaded.elapsed() >= UploadWidget::kSuccessHoldMs - 5,
             qPrintable(QString::number(m_sinceUploaded.elapsed())));
    QVERIFY(boxOf(area)->isVisible());
    QCOMPARE(boxOf(area)->accessibleName(), QStringLiteral("Tap to upload files"));
    QCOMPARE(boxOf(area)->accessibleDescription(),
             QStringLiteral("PDF, Word, Excel, Images & more"));
    // The end of the hold must not run the callback again; on the Files screen that would mean a
    // second reload.
    QCOMPARE(m_uploaded, 1);
}

void UploadAndFoldersTest::areaIgnoresTapsKeysAndDropsWhileUploading() {
    m_hub->route("POST", uploadPath, noAnswer());
    // The second pick is there as a trap: if a click or key did open another dialog, it would have
    // a file to send and the hub would count two uploads.
    m_dialogs->fileAnswers = {{write(QStringLiteral("a.txt"))}, {write(QStringLiteral("b.txt"))}};
    UploadWidget* area = openArea();
    QVERIFY(clickOn(boxOf(area)));
    QVERIFY(m_hub->waitForRequests(1));
    QVERIFY(area->isUploading());

    // Nothing on the area can start a second upload: not a click, a key or a drop.
    QTest::mouseClick(area, Qt::LeftButton);
    QTest::keyClick(area, Qt::Key_Return);
    QTest::keyClick(boxOf(area), Qt::Key_Space); // the hidden box, straight
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(write(QStringLiteral("c.txt")))});
    // Built by hand, because drop() does not tell whether its enter event was accepted.
    QDragEnterEvent enter(area->rect().center(), Qt::CopyAction, &data, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(area, &enter);
    QVERIFY(!enter.isAccepted());
    drop(area, {write(QStringLiteral("d.txt"))});

    QCOMPARE(m_dialogs->fileRequests.size(), 1);
    // A second upload would have reached the hub by the end of these, so the count that follows is
    // final.
    roundTrips();
    QCOMPARE(count(uploadPath), 1);
    QCOMPARE(status(area), QStringLiteral("Uploading 1 file(s)..."));
}

void UploadAndFoldersTest::ringStopsShortOfFullUntilTheHubAnswers() {
    m_hub->route("POST", uploadPath, noAnswer());
    // The hub need not store the two megabytes, as no check here looks at the body.
    m_hub->setKeepBodies(false);
    // 2 << 20 is 2,097,152 bytes, a body large enough for the upload to report progress on its way
    // from 0 % up.
    m_dialogs->fileAnswers = {{write(QStringLiteral("big.bin"), QByteArray(2 << 20, 'x'))}};
    UploadWidget* area = openArea();
    QVERIFY(clickOn(boxOf(area)));
    QCOMPARE(labelText(*area, "uploadPercent"), QStringLiteral("0%"));
    QVERIFY(m_hub->waitForRequests(1));
    // The whole body went out, and still no answer: the ring waits just short of full.
    QTRY_COMPARE(labelText(*area, "uploadPercent"), QStringLiteral("99%"));
    // The progress is capped at this value while the answer is outstanding, and shows as 99 %.
    // Full is kept for the hub's success, so the ring does not promise what has not been
    // confirmed.
    QCOMPARE(area->progress(), UploadWidget::kMostBeforeAnswer);
    QCOMPARE(status(area), QStringLiteral("Uploading 1 file(s)..."));
    QCOMPARE(m_uploaded, 0);
}

void UploadAndFoldersTest::failureShowsTheErrorThreeSeconds_data() {
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("shown");
    QTest::newRow("hub's error") << "hub"
                                 << "Failed: The hub's disk is full";
    QTest::newRow("no error text") << "bare"
                                   << "Failed: Upload failed";
    QTest::newRow("hub unreachable") << "network"
                                     << "Failed: Connection refused";
    // The message for this row contains the path of the temporary file, which is not known until
    // the test runs, so the test builds it.
    QTest::newRow("file gone") << "file"
                               << "";
}

void UploadAndFoldersTest::failureShowsTheErrorThreeSeconds() {
    QFETCH(QString, failure);
    QFETCH(QString, shown);
    QString file = write(QStringLiteral("a.txt"));
    // "network" points the client at a local address where nothing listens, so the connection is
    // refused before any hub sees it. "file" deletes the file but still queues its path, so the
    // pick names a file that can no longer be opened.
    if (failure == "hub")
        m_hub->route("POST", uploadPath, answer(507, R"({"error": "The hub's disk is full"})"));
    else if (failure == "bare")
        m_hub->route("POST", uploadPath, answer(413, "{}"));
    else if (failure == "network")
        m_api.setHub(QUrl(closedLoopbackUrl()));
    else
        QVERIFY(QFile::remove(file));
    if (shown.isEmpty())
        shown =
            QStringLiteral("Failed: Cannot open file \"%1\": No such file or directory").arg(file);
    m_dialogs->fileAnswers = {{file}};
    UploadWidget* area = openArea();

    // Started before the tap, so the time measured includes the failed upload and comes out longer
    // than the hold itself. That is why the check below needs no slack.
    QElapsedTimer sinceTap;
    sinceTap.start();
    QVERIFY(clickOn(boxOf(area)));
    QTRY_VERIFY(area->isShowingFailure());
    QCOMPARE(status(area), shown);
    // In place of the box, in red, read out as its name.
    QVERIFY(boxOf(area)->isVisible());
    QCOMPARE(boxOf(area)->accessibleName(), shown);
    // A failure does not count as uploading, so the box can be clicked while the message is still
    // up.
    QVERIFY(!area->isUploading());
    QCOMPARE(m_uploaded, 0);

    QTRY_VERIFY_WITH_TIMEOUT(!area->isShowingFailure(), 10000);
    QVERIFY2(sinceTap.elapsed() >= UploadWidget::kFailureHoldMs,
             qPrintable(QString::number(sinceTap.elapsed())));
    // Once the hold is over, the box goes back to its own caption and the status is empty again.
    QCOMPARE(boxOf(area)->accessibleName(), QStringLiteral("Tap to upload files"));
    QVERIFY(!area->uploadStatus());
}

void UploadAndFoldersTest::tapDuringTheFailureStartsANewPickAtOnce() {
    m_hub->route("POST", uploadPath, answer(500, R"({"error": "Try again"})"));
    m_dialogs->fileAnswers = {{write(QStringLiteral("a.txt"))}, {write(QStringLiteral("b.txt"))}};
    UploadWidget* area = openArea();
    QVERIFY(clickOn(boxOf(area)));
    QTRY_VERIFY(area->isShowingFailure());

    // Replaces the refusal before the second click, so the two uploads meet different answers.
    m_hub->route("POST", uploadPath, answer(201, R"({"files": [{}]})"));
    QVERIFY(clickOn(boxOf(area)));
    QCOMPARE(m_dialogs->fileRequests.size(), 2);
    // The new pick clears the failure at once, without waiting for the rest of its three seconds.
    QVERIFY(!area->isShowingFailure());
    QCOMPARE(status(area), QStringLiteral("Uploading 1 file(s)..."));
    QTRY_COMPARE(m_uploaded, 1);
    // The failure's timer does not cut the success short.
    QVERIFY(area->isUploading());
    QTRY_VERIFY_WITH_TIMEOUT(!area->isUploading(), 10000);
    QVERIFY(m_sinceUploaded.elapsed() >= UploadWidget::kSuccessHoldMs - 5);
}

void UploadAndFoldersTest::folderIdTravelsFirstOnlyFromAFolder_data() {
    QTest::addColumn<bool>("inFolder");
    QTest::newRow("open folder") << true;
    QTest::newRow("top level") << false;
}

void UploadAndFoldersTest::folderIdTravelsFirstOnlyFromAFolder() {
    QFETCH(bool, inFolder);
    m_dialogs->fileAnswers = {
        {write(QStringLiteral("a.txt"), "A"), write(QStringLiteral("b.txt"), "B")}};
    UploadWidget* area = openArea();
    // This id is larger than 32 bits can hold, so an id cut down to an int on the way would show
    // in the body.
    if (inFolder)
        area->setFolderId(1234567890123);
    QVERIFY(clickOn(boxOf(area)));
    QVERIFY(m_hub->waitForRequests(1));

    const FakeHub::Request& request = m_hub->requests().at(0);
    // The client picks the boundary, so it is taken from the request's header before the expected
    // body can be put together.
    const QByteArray boundary = boundaryOf(request);
    QByteArray expected;
    if (inFolder)
        expected = "--" + boundary +
                   "\r\nContent-Disposition: form-data; name=\"folderId\"\r\n\r\n1234567890123\r\n";
    // Each file becomes one part in the order of the picks. File a.txt holds "A" and b.txt holds
    // "B", which is why the name in capitals serves as the content.
    for (const char* name : {"a", "b"})
        expected += "--" + boundary +
                    "\r\nContent-Disposition: form-data; name=\"files\"; filename=\"" + name +
                    ".txt\"\r\nContent-Type: application/octet-stream\r\n\r\n" +
                    QByteArray(name).toUpper() + "\r\n";
    expected += "--" + boundary + "--\r\n";
    // Compares the body byte for byte, so the folderId part has to come before the files, and at
    // the top level it must be missing altogether.
    QCOMPARE(request.body, expected);
}

void UploadAndFoldersTest::droppedFilesUploadAsIfPicked() {
    UploadWidget* area = openArea();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(write(QStringLiteral("one.pdf"))),
                  QUrl::fromLocalFile(write(QStringLiteral("two.pdf")))});
    QDragEnterEvent enter(area->rect().center(), Qt::CopyAction, &data, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(area, &enter);
    QVERIFY(enter.isAccepted());
    // The box lights up while the drag is over it.
    const QImage highlighted = boxOf(area)->grab().toImage();
    QDragLeaveEvent left;
    QApplication::sendEvent(area, &left);
    // Leaving has to take the highlight away again, or the box would stay lit after a drag that
    // went elsewhere.
    QVERIFY(boxOf(area)->grab().toImage() != highlighted);
    QApplication::sendEvent(area, &enter);
    // The second enter has to give the very same picture as the first, which shows that the leave
    // reset the state completely.
    QCOMPARE(boxOf(area)->grab().toImage(), highlighted);

    QDropEvent dropped(area->rect().center(), Qt::CopyAction, &data, Qt::LeftButton,
                       Qt::NoModifier);
    QApplication::sendEvent(area, &dropped);
    QVERIFY(dropped.isAccepted());
    QCOMPARE(status(area), QStringLiteral("Uploading 2 file(s)..."));
    QVERIFY(m_hub->waitForRequests(1));
    const QByteArray body = m_hub->requests().at(0).body;
    QVERIFY(body.contains("filename=\"one.pdf\"") && body.contains("filename=\"two.pdf\""));
    QTRY_COMPARE(m_uploaded, 1);
    // A drop goes straight to the upload and does not open the file dialog.
    QVERIFY(m_dialogs->fileRequests.isEmpty());

    // Text and web links are no files of this computer.
    QMimeData link;
    link.setUrls({QUrl(QStringLiteral("https://example.org/a.pdf"))});
    QDragEnterEvent linkEnter(area->rect().center(), Qt::CopyAction, &link, Qt::LeftButton,
                              Qt::NoModifier);
    // The area refuses drags while it is busy. Without this wait the link would be turned down for
    // that reason, and the check would say nothing about links.
    QTRY_VERIFY_WITH_TIMEOUT(!area->isUploading(), 10000);
    QApplication::sendEvent(area, &linkEnter);
    QVERIFY(!linkEnter.isAccepted());
}

void UploadAndFoldersTest::droppedFoldersAreRefused() {
    UploadWidget* area = openArea();
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("scans")));
    // One good file beside a folder: the whole drop is refused, so that a part of it does not go
    // out unnoticed.
    drop(area, {write(QStringLiteral("a.txt")), m_dir->filePath(QStringLiteral("scans"))});
    // Known without asking the hub, so the failure is up as soon as the drop returns.
    QVERIFY(area->isShowingFailure());
    QCOMPARE(status(area), QStringLiteral("Folders cannot be uploaded"));
    QCOMPARE(boxOf(area)->accessibleName(), QStringLiteral("Folders cannot be uploaded"));

    // Nothing went out: the next upload is the hub's first request.
    drop(area, {write(QStringLiteral("b.txt"))});
    QVERIFY(m_hub->waitForRequests(1));
    QTRY_COMPARE(m_uploaded, 1);
    QCOMPARE(m_hub->requests().size(), 1);
    // The one request belongs to the second drop; a.txt from the refused one has not been kept and
    // sent along.
    QVERIFY(!m_hub->requests()[0].body.contains("a.txt"));
}

void UploadAndFoldersTest::keyboardPicksAndDismisses() {
    // Created and laid out ahead of the area, so that Tab from it leads into the box.
    auto* before = new QLineEdit;
    m_window->layout()->addWidget(before);
    UploadWidget* area = openArea();
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    QTRY_VERIFY(boxOf(area)->hasFocus());

    // No pick is queued, so each key ends in a cancelled dialog and leaves the box ready for the
    // next one.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        const qsizetype asked = m_dialogs->fileRequests.size();
        QTest::keyClick(boxOf(area), key);
        QCOMPARE(m_dialogs->fileRequests.size(), asked + 1);
    }

    // Escape puts a failure away at once, and the focus stays with the area.
    m_hub->route("POST", uploadPath, answer(500, "{}"));
    m_dialogs->fileAnswers = {{write(QStringLiteral("a.txt"))}};
    // This time a file is queued and the hub refuses it, which brings up the failure that Escape
    // is to put away.
    QTest::keyClick(boxOf(area), Qt::Key_Return);
    QTRY_VERIFY(area->isShowingFailure());
    QVERIFY(boxOf(area)->hasFocus());
    QTest::keyClick(boxOf(area), Qt::Key_Escape);
    QVERIFY(!area->isShowingFailure());
    QCOMPARE(boxOf(area)->accessibleName(), QStringLiteral("Tap to upload files"));
}

void UploadAndFoldersTest::blankNameSendsNothingAndPaddingIsTrimmed() {
    m_hub->route("POST", foldersPath, answer(201, R"({"folder": {"id": 3}})"));
    m_window->show();
    CreateFolderDialog* dialog = openDialog();
    dialog->nameField()->setText(QStringLiteral("  \t "));
    QVERIFY(clickOn(dialog->createButton()));
    // Refused on the spot, so the error is there when the click returns.
    QCOMPARE(dialog->error(), QStringLiteral("Enter a folder name"));
    QCOMPARE(labelText(*dialog, "errorText"), QStringLiteral("Enter a folder name"));

    // The dialog is already open; exec() gives the task for its result. It has to be taken before
    // the Enter that leads to the closing.
    auto result = dialog->exec();
    dialog->nameField()->setText(QStringLiteral("  Q3 Reports "));
    QTest::keyClick(dialog->nameField()->lineEdit(), Qt::Key_Return);
    QVERIFY(dialog->isLoading());
    QVERIFY(!dialog->createButton()->isEnabled());
    QVERIFY(dialog->createButton()->isBusy());
    QVERIFY(m_hub->waitForRequests(1));
    QCOMPARE(m_hub->requests().size(), 1); // the blank name sent nothing
    // "  Q3 Reports " arrives as "Q3 Reports": the padding is gone and the blank between the words
    // stays. The body holds the name and nothing else.
    QCOMPARE(QJsonDocument::fromJson(m_hub->requests()[0].body).object(),
             QJsonObject({{QStringLiteral("name"), QStringLiteral("Q3 Reports")}}));
    QCOMPARE(m_hub->requests()[0].method, QByteArray("POST"));
    QCOMPARE(m_hub->requests()[0].path, foldersPath);
    QTRY_VERIFY(result.isReady());
    // The task cannot be copied, so it is moved into waitForTask(); true means that a folder was
    // created.
    QCOMPARE(waitForTask(std::move(result)), std::optional<bool>(true));
}

void UploadAndFoldersTest::refusedCreateKeepsTheDialogOpen_data() {
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("shown");
    QTest::newRow("hub's error") << "hub"
                                 << "A folder named Q3 already exists";
    QTest::newRow("no error text") << "bare"
                                   << "Request failed";
    QTest::newRow("hub unreachable") << "network"
                                     << "Connection refused";
}

void UploadAndFoldersTest::refusedCreateKeepsTheDialogOpen() {
    QFETCH(QString, failure);
    QFETCH(QString, shown);
    // The last case sends the request to a local address where nothing listens, so the error comes
    // from the connection and not from a hub.
    if (failure == "hub")
        m_hub->route("POST", foldersPath,
                     answer(409, R"({"error": "A folder named Q3 already exists"})"));
    else if (failure == "bare")
        m_hub->route("POST", foldersPath, answer(500, "{}"));
    else
        m_api.setHub(QUrl(closedLoopbackUrl()));
    m_window->show();
    CreateFolderDialog* dialog = openDialog();
    // Turns null if the dialog is deleted, which makes the check further down fail if the refusal
    // has closed it.
    const QPointer<CreateFolderDialog> guard(dialog);
    dialog->nameField()->setText(QStringLiteral("Q3"));
    QVERIFY(clickOn(dialog->createButton()));
    QTRY_VERIFY(!dialog->isLoading());
    QCOMPARE(dialog->error(), shown);
    QCOMPARE(labelText(*dialog, "errorText"), shown);
    QVERIFY(part<QLabel>(*dialog, "errorText")->isVisible());
    QVERIFY(guard && !dialog->isFinished() && dialog->isVisible());
    QVERIFY(dialog->createButton()->isEnabled());
    QVERIFY(!dialog->createButton()->isBusy());
    // The name stays in the field, so the user can change it and try again.
    QCOMPARE(dialog->nameField()->text(), QStringLiteral("Q3"));
}

void UploadAndFoldersTest::enterWhileCreatingStartsNothing() {
    m_hub->route("POST", foldersPath, noAnswer());
    m_window->show();
    CreateFolderDialog* dialog = openDialog();
    dialog->nameField()->setText(QStringLiteral("Q3"));
    QTest::keyClick(dialog->nameField()->lineEdit(), Qt::Key_Return);
    QVERIFY(dialog->isLoading());
    // The first Enter is still waiting for its answer. Return and the keypad's Enter are two keys,
    // and neither may start a second request.
    QTest::keyClick(dialog->nameField()->lineEdit(), Qt::Key_Return);
    QTest::keyClick(dialog->nameField()->lineEdit(), Qt::Key_Enter);
    roundTrips();
    QCOMPARE(count(foldersPath), 1);

    // "Cancel" still works while the request runs.
    auto result = dialog->exec();
    QVERIFY(clickOn(dialog->cancelButton()));
    QTRY_VERIFY(result.isReady());
    // "Cancel" ends the dialog with false although the hub has not answered.
    QCOMPARE(waitForTask(std::move(result)), std::optional<bool>(false));
}

void UploadAndFoldersTest::dialogIsDrivenByKeyboard() {
    m_window->show();
    m_window->activateWindow();
    // Without an active window the name field would not get the focus and the Tab keys would have
    // no target.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    CreateFolderDialog* dialog = openDialog();
    // The name field has the focus, and Tab goes round the field and the two buttons.
    QTRY_COMPARE(QApplication::focusWidget(), dialog->nameField()->lineEdit());
    QCOMPARE(dialog->panel()->accessibleName(), QStringLiteral("Create Folder"));
    QStringList order;
    // Three Tabs starting from the field: "Cancel", "Create" and back again. A focus widget that
    // is no button is noted as "field".
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        const auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        order.append(button ? button->text() : QStringLiteral("field"));
    }
    QCOMPARE(order, QStringList({"Cancel", "Create", "field"}));

    auto result = dialog->exec();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(result.isReady());
    // Escape gives no answer at all, unlike "Cancel", which gives false.
    QCOMPARE(waitForTask(std::move(result)), std::nullopt);
}

void UploadAndFoldersTest::areasFollowTheMainView() {
    openDashboard();
    auto* root = m_screen->findChild<UploadWidget*>(QStringLiteral("rootUpload"));
    auto* tab = m_screen->findChild<UploadWidget*>(QStringLiteral("tabUpload"));
    auto* folder = m_screen->findChild<UploadWidget*>(QStringLiteral("folderUpload"));
    // The three areas exist from the start and are told apart by object name; the screen shows and
    // hides them as the view changes.
    QVERIFY(root && tab && folder);
    // At the root: one above the tabs and one on the Upload tab, under "Create Folder".
    QVERIFY(root->isVisible() && !folder->isVisible());
    QVERIFY(m_screen->findChild<UploadTab*>()->isAncestorOf(tab));
    m_screen->tabController()->setIndex(2, false);
    QTRY_VERIFY(tab->isVisible());
    QVERIFY(boxOf(tab)->isEnabled());
    QVERIFY(m_screen->findChild<UploadTab*>()->createFolderButton()->isEnabled());

    // A search hides the one above the tabs; an open folder shows its own.
    auto* search = m_screen->findChild<SearchField*>();
    search->setText(QStringLiteral("x"));
    QVERIFY(!root->isVisible());
    // Blanks alone do not count as a search, so the area above the tabs comes back.
    search->setText(QStringLiteral("  "));
    QVERIFY(root->isVisible());
    QVERIFY(clickOn(m_screen->findChild<FolderChipsRow*>()->folderChips().first()));
    // The folder's own area takes the place of the one above the tabs, so an upload made here can
    // go into the open folder.
    QTRY_VERIFY(folder->isVisible());
    QVERIFY(!root->isVisible());
}

void UploadAndFoldersTest::rootAreasReloadTheListsAndTheFolderAreaItsFolder() {
    openDashboard();
    auto* root = m_screen->findChild<UploadWidget*>(QStringLiteral("rootUpload"));
    // Counting from here keeps the test independent of how many requests opening the screen has
    // made.
    const int requestsAtStart = int(m_hub->requests().size());
    m_dialogs->fileAnswers = {{write(QStringLiteral("a.txt"))}, {write(QStringLiteral("b.txt"))}};
    QVERIFY(clickOn(boxOf(root)));
    // Four more requests: the upload and one for each of the three lists.
    QVERIFY(m_hub->waitForRequests(requestsAtStart + 4));
    QVERIFY(!m_hub->requests()[requestsAtStart].body.contains("folderId"));
    // Once when the screen opened and once after the upload.
    for (const QString& path : listPaths)
        QCOMPARE(count(path), 2);

    QVERIFY(clickOn(m_screen->findChild<FolderChipsRow*>()->folderChips().first()));
    QTRY_COMPARE(m_screen->currentFolderId(), std::optional<qint64>(7));
    auto* folder = m_screen->findChild<UploadWidget*>(QStringLiteral("folderUpload"));
    const int beforeFolderUpload = int(m_hub->requests().size());
    QVERIFY(clickOn(boxOf(folder)));
    // Three more requests: the upload, then the folder's contents and its breadcrumb, in this
    // order.
    QVERIFY(m_hub->waitForRequests(beforeFolderUpload + 3));
    const QList<FakeHub::Request> after = m_hub->requests().mid(beforeFolderUpload);
    QCOMPARE(after[0].path, uploadPath);
    QVERIFY(after[0].body.startsWith(
        "--" + boundaryOf(after[0]) +
        "\r\nContent-Disposition: form-data; name=\"folderId\"\r\n\r\n7\r\n"));
    QCOMPARE(after[1].path, folderContents);
    QCOMPARE(after[2].path, folderBreadcrumb);
    // Still two each: an upload into a folder reloads that folder and leaves the root's lists
    // alone.
    for (const QString& path : listPaths)
        QCOMPARE(count(path), 2);
}

void UploadAndFoldersTest::leavingTheFolderDropsTheUploadsOutcome() {
    openDashboard();
    QVERIFY(clickOn(m_screen->findChild<FolderChipsRow*>()->folderChips().first()));
    QTRY_COMPARE(m_screen->currentFolderId(), std::optional<qint64>(7));
    auto* folder = m_screen->findChild<UploadWidget*>(QStringLiteral("folderUpload"));
    m_dialogs->fileAnswers = {{write(QStringLiteral("a.txt"))}};
    // Held, so that the folder can be left while its upload is still waiting for the answer.
    m_hub->route("POST", uploadPath,
                 {.status = 201, .body = R"({"files": [{}]})", .mode = FakeHub::Reply::Mode::Held});
    const int before = int(m_hub->requests().size());
    QVERIFY(clickOn(boxOf(folder)));
    QVERIFY(m_hub->waitForRequests(before + 1));
    // Back at the root before the hub answers: the folder is not loaded again.
    QMetaObject::invokeMethod(m_screen->findChild<QObject*>(QStringLiteral("breadcrumb")),
                              "rootChosen");
    QVERIFY(!m_screen->currentFolderId());
    // Leaving the folder resets its area at once, before the hub has answered.
    QVERIFY(!folder->isUploading());

    m_hub->release();
    roundTrips();
    // The one request is from opening the folder. If the late answer still counted, the reload
    // would make it two.
    QCOMPARE(count(folderContents), 1);
    QVERIFY(!folder->isUploading() && !folder->uploadStatus());
    QCOMPARE(m_screen->currentFolderId(), std::nullopt);
}

void UploadAndFoldersTest::onlyACreatedFolderReloads() {
    m_hub->route("POST", foldersPath, answer(201, R"({"folder": {"id": 3}})"));
    openDashboard();
    // Looks the dialog up anew on each call, because a closed dialog is deleted. Null therefore
    // means that it is really gone.
    const auto dialog = [this] {
        return m_window->findChild<CreateFolderDialog*>();
    };

    // "Create Folder" on the Upload tab, then Cancel: false, no request.
    m_screen->tabController()->setIndex(2, false);
    QVERIFY(clickOn(m_screen->findChild<UploadTab*>()->createFolderButton()));
    QVERIFY(dialog());
    QVERIFY(clickOn(dialog()->cancelButton()));
    // The dialog may be finished and waiting to be deleted, or deleted already. The wait for null
    // further down keeps the next lookup from finding this old one.
    QTRY_VERIFY(!dialog() || dialog()->isFinished());
    // The "New" chip, then a click on the barrier: no result, no request.
    QTRY_VERIFY(!dialog());
    QVERIFY(clickOn(m_screen->findChild<FolderChipsRow*>()->newChip()));
    QVERIFY(dialog());
    // Close to the corner, in the dialog's own coordinates, so the click lands on the barrier and
    // not on the panel.
    QTest::mouseClick(dialog(), Qt::LeftButton, {}, QPoint(3, 3));
    QTRY_VERIFY(!dialog() || dialog()->isFinished());

    // A created folder reloads the three lists, once.
    QTRY_VERIFY(!dialog());
    QVERIFY(clickOn(m_screen->findChild<FolderChipsRow*>()->newChip()));
    dialog()->nameField()->setText(QStringLiteral("Q3"));
    QVERIFY(clickOn(dialog()->createButton()));
    // Three lists on opening, one request to create the folder and three lists again: seven in
    // all.
    QVERIFY(m_hub->waitForRequests(3 + 1 + 3));
    QCOMPARE(count(foldersPath), 1);
    for (const QString& path : listPaths)
        QCOMPARE(count(path), 2);
    // Index 3 comes right after the three lists of the opening, so neither "Cancel" nor the click
    // on the barrier has sent anything.
    QCOMPARE(m_hub->requests()[3].path, foldersPath);
}

QTEST_MAIN(UploadAndFoldersTest)
#include "upload_and_folders_test.moc"
