// Sharing a file with a user and sending it by Office ID, against the fake hub.
#include "core/theme.h"
#include "core/ui/button.h"
#include "core/ui/icon_button.h"
#include "core/ui/search_field.h"
#include "core/ui/segmented_button.h"
#include "core/ui/snack_bar.h"
#include "core/ui/text_field.h"
#include "support/fake_hub.h"
#include "support/files_hub.h"
#include "support/hub_fixture.h"
#include "support/network_watch.h"
#include "widgets/send_by_office_id_dialog.h"
#include "widgets/share_modal.h"

#include <QApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <algorithm>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

// Drives the share sheet and the send-by-Office-ID dialog with clicks and keys, and checks both
// what they show and what reaches a fake hub. init() gives each test a new hub, with the user list
// already routed, and a new window; the test adds its own routes, opens one sheet or dialog on
// file 42, acts and waits for the result. Held replies keep a request open until release(), so
// that the time before the answer can be examined. A test that needs the dialog's final result
// passes an Outcome, which is set when the dialog's task ends.
Q_DECLARE_METATYPE(FakeHub::Reply)
Q_DECLARE_METATYPE(std::optional<bool>)

namespace {

const QString usersPath = QStringLiteral("/api/admin/users");
const QString sharePath = QStringLiteral("/api/files/share");
const QString sendPath = QStringLiteral("/api/files/send-by-office-id");

// Records 2, 4, 5 and 6 are kept by the sheet: 4 lacks a display name and 6 lacks a role. Record 1
// is an administrator, 3 has is_approved 0, 8 has true where the number 1 is wanted, and 7 has a
// string for its id. The rows keep this order, so rows().at(0) is Ana and rows().at(2) is Bo;
// adding or moving a record shifts the indexes and expected lists in the tests below.
const QByteArray users = R"({"users": [
    {"id": 1, "username": "admin", "display_name": "Office Admin", "role": "admin", "is_approved": 1},
    {"id": 2, "username": "ana", "display_name": "Ana Lima", "role": "user", "is_approved": 1},
    {"id": 3, "username": "dana", "display_name": "Dana Novak", "role": "user", "is_approved": 0},
    {"id": 4, "username": "zed", "role": "user", "is_approved": 1},
    {"id": 5, "username": "bo", "display_name": "Bo Lima Ek", "role": "user", "is_approved": 1},
    {"id": 6, "username": "chen", "display_name": "Chen Wei", "is_approved": 1},
    {"id": 8, "username": "fay", "display_name": "Fay", "role": "user", "is_approved": true},
    {"id": "7", "username": "eve", "display_name": "Eve", "role": "user", "is_approved": 1}]})";

using Outcome = std::shared_ptr<std::optional<std::optional<bool>>>;

// Hands back a cell that is filled in later, so that a test can go on clicking while the dialog is
// open. The outer optional tells whether the dialog has ended, the inner one is its result: an
// unset outer value means still open, a set outer value around an empty inner one means dismissed,
// and true or false is an answer. The lambda shares ownership of the cell, so a task that ends
// after the test function returns still has somewhere to write.
Outcome awaitOutcome(QCoro::Task<std::optional<bool>> task) {
    auto outcome = std::make_shared<std::optional<std::optional<bool>>>();
    std::move(task).then([outcome](std::optional<bool> result) { *outcome = result; });
    return outcome;
}

// Reads the labels in the sheet's row order and skips the rows that the search has hidden.
// isVisible() is also false while a parent is hidden, so the sheet must be on screen before this
// is called.
QStringList shownNames(const ShareModal& sheet) {
    QStringList names;
    for (const UserRow* row : sheet.rows())
        if (row->isVisible())
            names.append(row->findChild<QLabel*>(QStringLiteral("displayName"))->text());
    return names;
}

// Finds hidden buttons too, which lets a test check that "Send" is there but not shown. The text
// must equal the caption, letter case included; null if none does.
Button* buttonNamed(const QWidget& root, const QString& text) {
    for (Button* button : root.findChildren<Button*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

// A body that is no JSON object gives an empty object, which then fails the comparison with the
// expected fields. Comparing objects leaves the order of the keys out of the matter.
QJsonObject bodyOf(const FakeHub::Request& request) {
    return QJsonDocument::fromJson(request.body).object();
}

} // namespace

// QObject has to be the first base for moc; HubFixture brings startHub(), m_hub and m_api. Qt Test
// calls init() and cleanup() around each test function and each data row, so requests, routes and
// widgets do not carry over. A slot ending in _data fills the table that the slot without the
// suffix reads with QFETCH.
class SharingTest : public QObject, private HubFixture {
    Q_OBJECT

private slots:
    // Runs once before the first init(), so the windows and dialogs are built with the theme in
    // place.
    void initTestCase() { AppTheme::install(*qApp, AppTheme::darkTheme()); }
    void init();
    void cleanup();

    void keepsApprovedUsersWhoAreNoAdministrators();
    void searchMatchesNamesCaseBlind_data();
    void searchMatchesNamesCaseBlind();
    void refusedUserListShowsNoUsersFound_data();
    void refusedUserListShowsNoUsersFound();
    void shareSendsTheChosenPermission_data();
    void shareSendsTheChosenPermission();
    void refusedShareKeepsTheSheetOpen();
    void closeButtonDismissesAndALateListIsDropped();

    void sendsTheOfficeIdTrimmedInCapitals();
    void successWithoutARecipientNameNamesTheOfficeId_data();
    void successWithoutARecipientNameNamesTheOfficeId();
    void blankOfficeIdSendsNothing();
    void failedSendShowsTheErrorAndKeepsTheText_data();
    void failedSendShowsTheErrorAndKeepsTheText();
    void enterWhileSendingStartsNothing();
    void cancelAndDismissal_data();
    void cancelAndDismissal();

private:
    [[nodiscard]] ShareModal* openShare(Outcome* outcome = nullptr);
    [[nodiscard]] SendByOfficeIdDialog* openSend(Outcome* outcome = nullptr);
    [[nodiscard]] QString snackText() const;
    [[nodiscard]] int countOf(const QString& path) const;
    // Types `text` into the Office ID field and presses Enter.
    static void enterOfficeId(SendByOfficeIdDialog& dialog, const QString& text);

    // Parent of the sheets and dialogs, and the place where snackText() looks for messages.
    // Destroying it takes down whatever a test has left open.
    std::unique_ptr<QWidget> m_window;
};

void SharingTest::init() {
    // When a check in init() fails, Qt Test skips the test function, so no test runs without its
    // hub.
    QVERIFY(startHub({.token = QStringLiteral("token")}));
    // The list in its plain form. A test that wants it held or refused routes the same path again
    // before it opens the sheet.
    m_hub->route("GET", usersPath, ok(users));
    m_window = std::make_unique<QWidget>();
    // The height counts: the sheet is expected to be 630 high, which is 0.7 × 900.
    m_window->resize(800, 900);
    m_window->show();
    m_window->activateWindow();
    // The focus checks and the Tab round need an active window; without one
    // QApplication::focusWidget() has nothing to report.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

// The window goes first, and the dialogs with it, while the hub they send to still exists.
void SharingTest::cleanup() {
    m_window.reset();
    m_hub.reset();
}

// With an outcome the sheet runs through exec() and its result lands in the cell; without one it
// is just opened. The sheet deletes itself some time after it closes, so callers hold it in a
// QPointer instead of a plain pointer. The 42 is the file id that the request checks expect back
// as fileId.
ShareModal* SharingTest::openShare(Outcome* outcome) {
    auto* sheet = new ShareModal(m_window.get(), m_api, 42, QStringLiteral("report.pdf"));
    if (outcome)
        *outcome = awaitOutcome(sheet->exec());
    else
        sheet->open();
    return sheet;
}

// Opens in the same two ways as openShare(), and on the same file 42.
SendByOfficeIdDialog* SharingTest::openSend(Outcome* outcome) {
    auto* dialog =
        new SendByOfficeIdDialog(m_window.get(), m_api, 42, QStringLiteral("report.pdf"));
    if (outcome)
        *outcome = awaitOutcome(dialog->exec());
    else
        dialog->open();
    return dialog;
}

// Gives an empty text when no snack bar is visible, so isEmpty() serves as the check that no
// message came up.
QString SharingTest::snackText() const {
    for (const SnackBar* bar : m_window->findChildren<SnackBar*>())
        if (bar->isVisible())
            return bar->text();
    return {};
}

// Counts what the hub has received up to now and does not wait. To prove that nothing more was
// sent, a test first has to wait for a later request or pass the sentinel.
int SharingTest::countOf(const QString& path) const {
    int n = 0;
    for (const FakeHub::Request& request : m_hub->requests())
        n += request.path == path ? 1 : 0;
    return n;
}

// setText() replaces the old text in one go; the Enter key that follows is what submits it.
void SharingTest::enterOfficeId(SendByOfficeIdDialog& dialog, const QString& text) {
    QLineEdit* edit = dialog.recipientField()->lineEdit();
    edit->setText(text);
    QTest::keyClick(edit, Qt::Key_Return);
}

// --- The share sheet --------------------------------------------------------------------------

void SharingTest::keepsApprovedUsersWhoAreNoAdministrators() {
    // Held, so that the loading state lasts until release() and can be checked without a race.
    m_hub->route("GET", usersPath, held(users));
    QPointer<ShareModal> sheet = openShare();
    QVERIFY(m_hub->waitForRequests(1));
    QVERIFY(sheet->isLoading());
    QCOMPARE(sheet->findChild<QLabel*>(QStringLiteral("filename"))->text(),
             QStringLiteral("report.pdf"));
    QTRY_COMPARE(sheet->panel()->height(), 630); // 70 % of the window, once slid in
    m_hub->release();
    QTRY_VERIFY(!sheet->isLoading());
    // The token that init() gave to startHub() has to come back in the header of the very first
    // request.
    QCOMPARE(m_hub->requests().at(0).header("Authorization"), QByteArray("Bearer token"));

    // No administrator and nobody unapproved (approval is the number 1); a missing role is no
    // administrator's; an id that is no whole number cannot be shared with.
    QCOMPARE(shownNames(*sheet), (QStringList{"Ana Lima", "", "Bo Lima Ek", "Chen Wei"}));
    // Record 4, without a display name: the avatar falls back to "?" and the user name still tells
    // who it is.
    const UserRow* nameless = sheet->rows().at(1);
    QCOMPARE(nameless->avatarLetter(), QStringLiteral("?"));
    QCOMPARE(nameless->findChild<QLabel*>(QStringLiteral("username"))->text(),
             QStringLiteral("@zed"));
    QCOMPARE(sheet->rows().at(0)->avatarLetter(), QStringLiteral("A"));
    QCOMPARE(sheet->rows().at(0)->shareButton()->accessibleName(), QStringLiteral("Share"));
    // This emoji is several code points joined into one character. Taking the first QChar or the
    // first code point would cut it apart, so the initial has to be a whole visible character.
    QCOMPARE(UserRow::initialOf(QStringLiteral("👩‍💻 Ada")), QStringLiteral("👩‍💻"));
    // Names and user names come from the hub. A QLabel left on its automatic format would draw a
    // name with tags in it as rich text, so the labels must be set to plain text.
    for (const QLabel* label : sheet->findChildren<QLabel*>())
        if (label->pixmap().isNull()) // not an icon
            QCOMPARE(label->textFormat(), Qt::PlainText);

    // The keyboard reaches every control: close, the permission (its chosen segment; the arrows
    // change it), the search, each "Share", and last the handle.
    // The rows are laid out and shown on a later turn of the event loop: Tab skips what is hidden.
    QTRY_VERIFY(std::all_of(sheet->rows().cbegin(), sheet->rows().cend(),
                            [](const UserRow* row) { return row->shareButton()->isVisible(); }));
    QWidget* first = QApplication::focusWidget();
    QCOMPARE(first, sheet->findChild<IconButton*>(QStringLiteral("close")));
    QStringList stops;
    QWidget* at = first;
    // Tabs until the focus is back where it began. The expected round has eight stops, and the
    // limit of 20 ends the loop if the focus never returns to the first one.
    do {
        stops.append(at->accessibleName());
        QTest::keyClick(at, Qt::Key_Tab);
        at = QApplication::focusWidget();
    } while (at != first && stops.size() < 20);
    // The joined list is the failure message, so a wrong order can be read straight from the log.
    QVERIFY2(stops == (QStringList{"Close", "View Only", "Search users...", "Share", "Share",
                                   "Share", "Share", "Drag handle"}),
             qPrintable(stops.join(QStringLiteral(", "))));
}

void SharingTest::searchMatchesNamesCaseBlind_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("mixed case, display names") << "LiMa" << QStringList{"Ana Lima", "Bo Lima Ek"};
    QTest::newRow("usernames") << "ZE" << QStringList{""};
    // The blank is part of the query: "lima " is found inside "Bo Lima Ek", but "Ana Lima" ends
    // right after the a and drops out.
    QTest::newRow("a trailing blank is kept") << "lima " << QStringList{"Bo Lima Ek"};
    QTest::newRow("nothing matches") << "xyz" << QStringList{};
    QTest::newRow("cleared") << "" << QStringList{"Ana Lima", "", "Bo Lima Ek", "Chen Wei"};
}

void SharingTest::searchMatchesNamesCaseBlind() {
    QFETCH(QString, query);
    QFETCH(QStringList, shown);
    QPointer<ShareModal> sheet = openShare();
    QTRY_VERIFY(!sheet->isLoading());
    auto* search = sheet->findChild<SearchField*>();
    QCOMPARE(search->lineEdit()->accessibleName(), QStringLiteral("Search users..."));
    // "something" matches nobody. The real query after it shows that each change filters the full
    // list again; a filter working on the rows left over would stay empty.
    search->lineEdit()->setText(QStringLiteral("something"));
    search->lineEdit()->setText(query);
    // Checked at once, without QTRY: the filter has to be done by the time setText() returns.
    QCOMPARE(shownNames(*sheet), shown);
    QCOMPARE(sheet->filteredUsers().size(), shown.size());
    auto* none = sheet->findChild<QLabel*>(QStringLiteral("noUsers"));
    // The label is shown exactly when no row is left, while its text stays the same either way.
    QCOMPARE(none->isVisible(), shown.isEmpty());
    QCOMPARE(none->text(), QStringLiteral("No users found"));
}

void SharingTest::refusedUserListShowsNoUsersFound_data() {
    QTest::addColumn<FakeHub::Reply>("reply");
    QTest::newRow("refused") << FakeHub::Reply::json(403, R"({"error": "Admins only"})");
    QTest::newRow("not JSON") << FakeHub::Reply::json(200, "<html>");
    // Valid JSON of the wrong shape: an object where a list is wanted has to count as no users,
    // just like a missing key.
    QTest::newRow("users not a list") << FakeHub::Reply::json(200, R"({"users": {"id": 2}})");
    QTest::newRow("no users") << FakeHub::Reply::json(200, "{}");
}

void SharingTest::refusedUserListShowsNoUsersFound() {
    QFETCH(FakeHub::Reply, reply);
    // Replaces the list routed in init() before the sheet asks for it.
    m_hub->route("GET", usersPath, reply);
    QPointer<ShareModal> sheet = openShare();
    QTRY_VERIFY(!sheet->isLoading());
    QVERIFY(sheet->findChild<QLabel*>(QStringLiteral("noUsers"))->isVisible());
    QVERIFY(sheet->rows().isEmpty());
    // A list that fails to load is reported by the "No users found" line alone, with no snack bar,
    // and the sheet stays open.
    QVERIFY(snackText().isEmpty());
    QVERIFY(sheet->isVisible());
}

void SharingTest::shareSendsTheChosenPermission_data() {
    QTest::addColumn<QList<int>>("choices"); // segments clicked, in order
    QTest::addColumn<QString>("permission");
    // Without a click the permission is "view". Segment 0 stands for "view" and segment 1 for
    // "edit".
    QTest::newRow("no choice") << QList<int>{} << "view";
    QTest::newRow("Can Edit") << QList<int>{1} << "edit";
    // The last click wins, so going back to segment 0 has to undo the "edit".
    QTest::newRow("Can Edit, then View Only") << QList<int>{1, 0} << "view";
}

void SharingTest::shareSendsTheChosenPermission() {
    QFETCH(QList<int>, choices);
    QFETCH(QString, permission);
    m_hub->route("POST", sharePath, ok(R"({"message": "shared"})"));
    Outcome outcome;
    QPointer<ShareModal> sheet = openShare(&outcome);
    QTRY_VERIFY(!sheet->isLoading());
    auto* choice = sheet->findChild<SegmentedButton*>();
    for (const int segment : choices)
        QTest::mouseClick(choice->segments().at(segment), Qt::LeftButton);
    QCOMPARE(sheet->permission(), permission);

    QTest::mouseClick(sheet->rows().at(2)->shareButton(), Qt::LeftButton); // Bo
    QTRY_VERIFY(outcome->has_value());
    // The first star goes through the shared pointer, the second through the outer optional; what
    // is left is the dialog's own result.
    QCOMPARE(**outcome, std::optional<bool>(true));
    QCOMPARE(snackText(), QStringLiteral("File shared successfully"));
    QCOMPARE(countOf(sharePath), 1);
    // The user list was the first request, so the last one is the share, provided the sheet sends
    // nothing after it.
    const FakeHub::Request& request = m_hub->requests().last();
    QCOMPARE(request.method, QByteArray("POST"));
    // Row 2 is the third kept user. Records 1 and 3 are left out, so the rows are 2, 4, 5 and 6,
    // and the target is 5.
    QCOMPARE(bodyOf(request),
             (QJsonObject{{"fileId", 42}, {"targetUserId", 5}, {"permissionType", permission}}));
}

void SharingTest::refusedShareKeepsTheSheetOpen() {
    m_hub->route("POST", sharePath,
                 FakeHub::Reply::json(409, R"({"error": "Already shared with this user"})"));
    Outcome outcome;
    QPointer<ShareModal> sheet = openShare(&outcome);
    QTRY_VERIFY(!sheet->isLoading());
    QTest::mouseClick(sheet->rows().at(0)->shareButton(), Qt::LeftButton);
    // The message is a fixed beginning followed by the hub's own error text.
    QTRY_COMPARE(snackText(), QStringLiteral("Failed to share: Already shared with this user"));
    QVERIFY(sheet && sheet->isVisible());
    // *outcome is the outer optional: as long as it is unset, exec() has not ended.
    QVERIFY(!*outcome);
    // No busy state: each press is one more request.
    QTest::mouseClick(sheet->rows().at(0)->shareButton(), Qt::LeftButton);
    QTest::mouseClick(sheet->rows().at(1)->shareButton(), Qt::LeftButton);
    // One request for the user list and three for the presses on "Share" make four.
    QVERIFY(m_hub->waitForRequests(4));
    QCOMPARE(countOf(sharePath), 3);
}

void SharingTest::closeButtonDismissesAndALateListIsDropped() {
    NetworkWatch network;
    m_hub->route("GET", usersPath, held(users));
    Outcome outcome;
    QPointer<ShareModal> sheet = openShare(&outcome);
    QVERIFY(m_hub->waitForRequests(1));
    QTest::mouseClick(sheet->findChild<IconButton*>(QStringLiteral("close")), Qt::LeftButton);
    QTRY_VERIFY(outcome->has_value());
    // Closing is no answer: the task has ended, but its inner optional is empty.
    QCOMPARE(**outcome, std::optional<bool>());
    // The sheet is deleted a little after its result is delivered, hence the wait.
    QTRY_VERIFY(sheet.isNull());
    // The list still arrives; nobody is left to show it.
    m_hub->release();
    // Lets the late answer run its course before the last check; otherwise the test could end
    // before the list had come in.
    QVERIFY(network.waitUntilIdle());
    QVERIFY(snackText().isEmpty());
}

// --- The send dialog --------------------------------------------------------------------------

void SharingTest::sendsTheOfficeIdTrimmedInCapitals() {
    m_hub->route("POST", sendPath,
                 ok(R"({"targetUser": {"displayName": "Ben Okafor"}, "file": {"id": 9}})"));
    Outcome outcome;
    QPointer<SendByOfficeIdDialog> dialog = openSend(&outcome);
    QCOMPARE(dialog->panel()->accessibleName(), QStringLiteral("Send File"));
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("filename"))->text(),
             QStringLiteral("report.pdf"));
    TextField* field = dialog->recipientField();
    QCOMPARE(field->label(), QStringLiteral("Recipient Office ID"));
    QCOMPARE(field->hint(), QStringLiteral("OFC-XXXXXX"));
    // The font only draws capitals and leaves the text as it was typed. The capitals in the
    // request below must therefore come from the dialog itself.
    QCOMPARE(field->lineEdit()->font().capitalization(), QFont::AllUppercase);
    QVERIFY(field->lineEdit()->font().letterSpacing() > 0);
    QTRY_VERIFY(field->lineEdit()->hasFocus());

    enterOfficeId(*dialog, QStringLiteral(" \t ofc-100003  "));
    QTRY_COMPARE(dialog->success(), std::optional<QString>("File sent to Ben Okafor"));
    // " \t ofc-100003  " loses the blanks and the tab around it and is put in capitals, which
    // gives "OFC-100003". Opening the dialog sends nothing, so the send is request 0.
    QCOMPARE(bodyOf(m_hub->requests().at(0)),
             (QJsonObject{{"fileId", 42}, {"targetOfficeId", "OFC-100003"}}));
    QVERIFY(dialog->findChild<QLabel*>(QStringLiteral("success"))->isVisible());
    QVERIFY(!dialog->findChild<QLabel*>(QStringLiteral("error"))->isVisible());
    // "Done" only, after a success.
    Button* done = buttonNamed(*dialog, QStringLiteral("Done"));
    QVERIFY(done->isVisible());
    QVERIFY(!buttonNamed(*dialog, QStringLiteral("Send"))->isVisible());
    QVERIFY(!buttonNamed(*dialog, QStringLiteral("Cancel"))->isVisible());
    QTest::mouseClick(done, Qt::LeftButton);
    QTRY_VERIFY(outcome->has_value());
    QCOMPARE(**outcome, std::optional<bool>(true));
}

void SharingTest::successWithoutARecipientNameNamesTheOfficeId_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("no recipient") << QByteArray(R"({"file": {"id": 9}})");
    QTest::newRow("recipient without a name") << QByteArray(R"({"targetUser": {"id": 3}})");
    QTest::newRow("recipient not a record") << QByteArray(R"({"targetUser": "Ben"})");
    // A number is not turned into text: the line must not read "File sent to 7".
    QTest::newRow("name not text") << QByteArray(R"({"targetUser": {"displayName": 7}})");
    QTest::newRow("empty name") << QByteArray(R"({"targetUser": {"displayName": ""}})");
}

void SharingTest::successWithoutARecipientNameNamesTheOfficeId() {
    QFETCH(QByteArray, answer);
    m_hub->route("POST", sendPath, ok(answer));
    QPointer<SendByOfficeIdDialog> dialog = openSend();
    enterOfficeId(*dialog, QStringLiteral("ofc-100003"));
    // The fallback names the ID as it was sent, in capitals, and not as it was typed.
    QTRY_COMPARE(dialog->success(), std::optional<QString>("File sent to OFC-100003"));
}

void SharingTest::blankOfficeIdSendsNothing() {
    // A success is routed on purpose: a request sent for the blank ID would be answered and then
    // counted at the end.
    m_hub->route("POST", sendPath, ok(R"({"targetUser": {"displayName": "Ben"}})"));
    QPointer<SendByOfficeIdDialog> dialog = openSend();
    enterOfficeId(*dialog, QStringLiteral("   "));
    // No wait is needed, since the blank text is refused during the key press itself.
    QCOMPARE(dialog->error(), std::optional<QString>("Enter the recipient's Office ID"));
    auto* error = dialog->findChild<QLabel*>(QStringLiteral("error"));
    QVERIFY(error->isVisible());
    QCOMPARE(error->text(), QStringLiteral("Enter the recipient's Office ID"));
    QCOMPARE(error->palette().color(QPalette::WindowText), QColor::fromRgba(0xFFE74C3C));
    QVERIFY(!dialog->isSending());
    // The next send is the first request the hub sees.
    QTest::mouseClick(buttonNamed(*dialog, QStringLiteral("Send")), Qt::LeftButton);
    // The click above was a second blank attempt, this time by button. The new text makes the next
    // click the first one that may send.
    dialog->recipientField()->setText(QStringLiteral("OFC-1"));
    QTest::mouseClick(buttonNamed(*dialog, QStringLiteral("Send")), Qt::LeftButton);
    QTRY_VERIFY(dialog->success());
    QCOMPARE(m_hub->requests().size(), 1);
}

void SharingTest::failedSendShowsTheErrorAndKeepsTheText_data() {
    QTest::addColumn<FakeHub::Reply>("reply");
    QTest::addColumn<QString>("error");
    QTest::newRow("unknown Office ID")
        << FakeHub::Reply::json(404, R"({"error": "No one has the Office ID OFC-999999"})")
        << "No one has the Office ID OFC-999999";
    // An answer without an "error" field gives the fixed text "Request failed".
    QTest::newRow("no reason given") << FakeHub::Reply::json(500, "{}") << "Request failed";
    // The leading "Exception: " is cut off, so "Exception: nope" is shown as "nope".
    QTest::newRow("a wrapped error")
        << FakeHub::Reply::json(400, R"({"error": "Exception: nope"})") << "nope";
}

void SharingTest::failedSendShowsTheErrorAndKeepsTheText() {
    QFETCH(FakeHub::Reply, reply);
    QFETCH(QString, error);
    m_hub->route("POST", sendPath, reply);
    QPointer<SendByOfficeIdDialog> dialog = openSend();
    enterOfficeId(*dialog, QStringLiteral("ofc-999999"));
    QTRY_COMPARE(dialog->error(), std::optional<QString>(error));
    QVERIFY(!dialog->isSending());
    QVERIFY(!dialog->success());
    // The field keeps what was typed, small letters included, so that the user can correct it; the
    // capitals are made for the request alone.
    QCOMPARE(dialog->recipientField()->text(), QStringLiteral("ofc-999999"));
    Button* send = buttonNamed(*dialog, QStringLiteral("Send"));
    // After a failure the button has to be fully back, visible, enabled and no longer busy, or the
    // user could not try again.
    QVERIFY(send->isVisible() && send->isEnabled() && !send->isBusy());
    QVERIFY(buttonNamed(*dialog, QStringLiteral("Cancel"))->isVisible());
}

void SharingTest::enterWhileSendingStartsNothing() {
    m_hub->route("POST", sendPath, held(R"({"targetUser": {"displayName": "Ben Okafor"}})"));
    QPointer<SendByOfficeIdDialog> dialog = openSend();
    enterOfficeId(*dialog, QStringLiteral("ofc-100003"));
    // The dialog is sending as soon as the key press returns, which is what locks out a second
    // Enter.
    QVERIFY(dialog->isSending());
    Button* send = buttonNamed(*dialog, QStringLiteral("Send"));
    QVERIFY(send->isBusy() && !send->isEnabled());
    // The first send has reached the hub before the keys, so the sentinel below comes after it.
    QTRY_COMPARE(countOf(sendPath), 1);
    // Return and the keypad's Enter are different keys in Qt, so both are tried.
    QTest::keyClick(dialog->recipientField()->lineEdit(), Qt::Key_Return);
    QTest::keyClick(dialog->recipientField()->lineEdit(), Qt::Key_Enter);
    // A request started by the two keys would have reached the hub before the sentinel, so the
    // count that follows is final.
    QVERIFY(m_hub->passSentinel());
    QCOMPARE(countOf(sendPath), 1);
    m_hub->release();
    QTRY_VERIFY(dialog->success());

    // Enter after a success sends again, clearing the success line first.
    QTest::keyClick(dialog->recipientField()->lineEdit(), Qt::Key_Return);
    QVERIFY(!dialog->success());
    QVERIFY(dialog->isSending());
    QVERIFY(m_hub->waitForRequests(2));
    // The route still holds its replies, so the second send needs a release of its own.
    m_hub->release();
    QTRY_VERIFY(dialog->success());
    QCOMPARE(countOf(sendPath), 2);
}

void SharingTest::cancelAndDismissal_data() {
    // The gesture is a plain word that picks the branch in the test below; a word without a branch
    // of its own ends up at the Escape key.
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<std::optional<bool>>("expected");
    // "Cancel" is an answer, false. Escape and a click on the barrier are none, so their result is
    // empty; callers can tell the two apart.
    QTest::newRow("Cancel") << "cancel" << std::optional<bool>(false);
    QTest::newRow("Escape") << "escape" << std::optional<bool>();
    QTest::newRow("a click beside it") << "barrier" << std::optional<bool>();
    QTest::newRow("Escape while sending") << "escape while sending" << std::optional<bool>();
}

void SharingTest::cancelAndDismissal() {
    QFETCH(QString, gesture);
    QFETCH(std::optional<bool>, expected);
    NetworkWatch network;
    m_hub->route("POST", sendPath, held(R"({"targetUser": {"displayName": "Ben"}})"));
    Outcome outcome;
    QPointer<SendByOfficeIdDialog> dialog = openSend(&outcome);
    QLineEdit* edit = dialog->recipientField()->lineEdit();
    if (gesture == QStringLiteral("cancel")) {
        QTest::mouseClick(buttonNamed(*dialog, QStringLiteral("Cancel")), Qt::LeftButton);
    } else if (gesture == QStringLiteral("barrier")) {
        // The point is in the dialog's own coordinates, close to its top left corner and so beside
        // the panel.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(4, 4));
    } else {
        if (gesture == QStringLiteral("escape while sending")) {
            enterOfficeId(*dialog, QStringLiteral("ofc-1"));
            // Escape must fall in the time when the request is at the hub and its answer is still
            // held.
            QVERIFY(m_hub->waitForRequests(1));
        }
        QTest::keyClick(edit, Qt::Key_Escape);
    }
    QTRY_VERIFY(outcome->has_value());
    QCOMPARE(**outcome, expected);
    QTRY_VERIFY(dialog.isNull());
    // An answer that arrives after the dialog closed is dropped.
    QVERIFY(m_hub->passSentinel());
    // Just the row that pressed Enter has sent something; the sentinel before this makes sure that
    // no request is still on its way.
    QCOMPARE(countOf(sendPath), gesture == QStringLiteral("escape while sending") ? 1 : 0);
    m_hub->release();
    QVERIFY(network.waitUntilIdle());
}

// Creates main() with an application object. The .moc file has to be included after the class
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(SharingTest)
#include "sharing_test.moc"
