/*
 * Leads the client through a fixed series of screens, against a hub whose answers the tour
 * controls, and has the driver photograph them. The chapters in run depend on their order, since
 * each starts from the page, files and session that the one before left behind. To catch a busy
 * screen, the tour holds the hub's answer, acts, waits until the hub has counted the request,
 * takes the photograph and releases the answer. Dialog answers are queued before the click that
 * asks for them. A wait or an expectation that fails throws, which ends the tour.
 */
#include "screen_tour.h"

#include "screen_driver.h"
#include "support/scripted_file_dialogs.h"
#include "tour_hub.h"
#include "user_app.h"
#include "user_shell.h"

#include <QFile>
#include <stdexcept>

namespace {

// The labels that the tour reads and clicks, as the screens show them.
const QString mineTab = QStringLiteral("📂 Mine (%1)");
// The count is part of the label: sharedTab.arg(2) finds "🤝 Shared (2)" and nothing else, so a
// click on a tab also checks its number.
const QString sharedTab = QStringLiteral("🤝 Shared (%1)");
const QString uploadTab = QStringLiteral("⬆️ Upload");
const QString myFiles = QStringLiteral("My files");
const QString sharedFiles = QStringLiteral("Shared files");
const QString notificationList = QStringLiteral("Notifications");
// The navigation's Alerts item and the app bar's bell, which say how many are unread.
const QString alertsItem = QStringLiteral("Alerts");
// These two names match only while exactly two notifications are unread, so no step before their
// last use may mark one as read.
const QString anaAlertsItem = QStringLiteral("Alerts, 2 unread");
const QString anaBell = QStringLiteral("Notifications, 2 unread");
// Two upload areas bear this name on the Upload tab; uploads() tells them apart by their order.
const QString uploadBox = QStringLiteral("Tap to upload files");
const QString inviteField = QStringLiteral("Invite Code");
const QString mergeFolder = QStringLiteral("/home/ana/Documents/Merged PDFs");
const QString keepSignedIn = QStringLiteral("Keep me signed in");
const QString signOut = QStringLiteral("Sign Out");

// A busy ring photographed half way through its second turn, where its arc is long.
constexpr int kBusyRingMs = 2000;

// The request by which the client looks for a hub.
const QString health = QStringLiteral("/api/health");

} // namespace

ScreenTour::ScreenTour(ScreenDriver& driver, TourHub& hub, ScriptedFileDialogs& dialogs,
                       const QDir& samples, std::shared_ptr<RecordingOpener::Log> opened)
    : m_driver(driver)
    , m_hub(hub)
    , m_dialogs(dialogs)
    , m_samples(samples)
    , m_opened(std::move(opened)) {}

// Defined here, where user_app.h is included, so that destroying m_app sees the whole UserApp.
ScreenTour::~ScreenTour() = default;

QString ScreenTour::sample(const QString& name) const {
    return m_samples.filePath(name);
}

void ScreenTour::run() {
    // The first start, as Ana: her invite code, her first password, then the dashboard and its
    // dialogs.
    firstVisitConnect();
    firstPassword();
    filesAndFolders();
    uploads();
    fileActions();
    openingFiles();
    formDialogs();
    notifications();
    gestures();
    pdfTools();
    // The old client must be gone before the next start: the assignment in startApplication builds
    // the new one before it would destroy the old.
    m_app.reset();

    // The second start signs in as Ben and ticks the box that keeps him signed in.
    returningVisitConnect();
    signIn();
    emptyOffice();
    m_app.reset();

    // Needs the session that signIn left behind.
    keptSessionThenSignOut();
    m_app.reset();
}

void ScreenTour::startApplication() {
    m_app = std::make_unique<UserApp>([] { return std::make_unique<UserShell>(); });
    m_driver.showWindow(m_app.get(), kWindowSize);
}

void ScreenTour::waitForSplashToHandOver() {
    // The splash hands over on a timer of its own; then the search for the hub starts.
    m_driver.waitForPresent(inviteField);
    // The invite field can be there before the request is made, so the hub's own count is asked as
    // well.
    m_driver.waitFor(QStringLiteral("the search to ask the hub"),
                     [this] { return m_hub.received("GET", health) > 0; });
}

void ScreenTour::firstVisitConnect() {
    // The hub's answer to the search waits, so that the search can be seen.
    m_hub.hold("GET", health);
    // Started only after the hold, or the search could be answered before photograph 03.
    startApplication();
    // Half way through its animation, the splash's credit is still sliding in; then at rest.
    m_driver.photograph(QStringLiteral("01-splash-animating"), {QStringLiteral("Tarnel")}, 2000);
    // Adds 1000 + 1200 = 2200 ms to the 2000 ms already run, so the splash is photographed 4200 ms
    // into its animations.
    m_driver.photograph(QStringLiteral("02-splash"), {QStringLiteral("Tarnel")},
                        1000 + ScreenDriver::kSettleMs);
    waitForSplashToHandOver();
    m_driver.photograph(QStringLiteral("03-connect-searching"),
                        {QStringLiteral("Searching for office hub on your network...")},
                        kBusyRingMs);

    // Lets the held answer go; the search ends with the hub found.
    m_hub.release();
    const QString found = QStringLiteral("Hub found at ") + m_hub.baseUrl();
    m_driver.waitForPresent(found);
    // The next step types without clicking first, and the driver sends keys to whatever has the
    // focus.
    m_driver.waitFor(QStringLiteral("the invite code field to take the keys"),
                     [this] { return m_driver.hasFocus(inviteField); });
    m_driver.photograph(QStringLiteral("04-connect-hub-found"), {found, QStringLiteral("Connect")});

    m_driver.type(QStringLiteral("velto-xx0000"));
    enterAndPhotograph(QStringLiteral("Invalid invite code"),
                       QStringLiteral("05-connect-invalid-invite"));

    // Replaces the refused code, for which the field must have kept the focus.
    m_driver.retype(TourHub::anaCode.toLower());
    // The answer is released only after the photograph, so the welcome page comes up in
    // firstPassword.
    photographWhileHeld("POST", QStringLiteral("/api/auth/lookup-invite"), pressEnter(),
                        QStringLiteral("06-connect-checking-invite"), {inviteField});
}

void ScreenTour::firstPassword() {
    const QString welcome = QStringLiteral("Welcome, Ana Ruiz!");
    // photograph checks its expectations once and does not wait, so whatever depends on an answer
    // of the hub is waited for first.
    m_driver.waitForPresent(welcome);
    m_driver.photograph(QStringLiteral("07-setup-password"),
                        {welcome, QStringLiteral("Get Started")});

    m_driver.type(TourHub::anaPassword);
    // Return is relied on to move from the password to its confirmation, so that the next text
    // lands in the second field and the two differ.
    m_driver.press(Qt::Key_Return);
    m_driver.type(QStringLiteral("tulip24"));
    enterAndPhotograph(QStringLiteral("Passwords do not match"),
                       QStringLiteral("08-setup-passwords-do-not-match"));

    // Only the confirmation is replaced. Now both fields hold the same password and the form is
    // sent.
    m_driver.retype(TourHub::anaPassword);
    photographWhileHeld("POST", QStringLiteral("/api/auth/set-password"), pressEnter(),
                        QStringLiteral("09-setup-busy"), {welcome});
    // Ana's account has six files of her own and two unread notifications. Later steps use the
    // same numbers in the tab and Alerts labels.
    waitForDashboard(6, anaAlertsItem);
}

void ScreenTour::waitForDashboard(int files, const QString& alerts) {
    m_driver.waitFor(QStringLiteral("the member's files"), [this, files] {
        // rows() is also empty while there is no list at all, so a count of 0 would be met at
        // once. The text of the empty page is awaited instead.
        if (files == 0)
            return m_driver.isPresent(QStringLiteral("No files yet.\nTap + or drag files here."));
        return m_driver.rows(myFiles).size() == files;
    });
    // The other two pages load at the same time, out of sight.
    m_driver.waitFor(QStringLiteral("the notifications and the PDF engine's state"), [this] {
        // The PDF page is photographed much later without a wait for its engine, so its state is
        // asked for here.
        return m_hub.received("GET", QStringLiteral("/api/notifications")) > 0 &&
               m_hub.received("GET", QStringLiteral("/api/pdf/status")) > 0;
    });
    // The unread count shows once the notifications are in.
    m_driver.waitForPresent(alerts);
}

void ScreenTour::filesAndFolders() {
    m_driver.photograph(
        QStringLiteral("10-dashboard-my-files"),
        {mineTab.arg(6), myFiles, QStringLiteral("Contracts (3)"), QStringLiteral("Files")});

    m_driver.click(sharedTab.arg(2));
    m_driver.photograph(QStringLiteral("11-dashboard-shared-files"), {sharedFiles});
    // Back to Ana's own files, where the folder is opened from.
    m_driver.click(mineTab.arg(6));

    m_driver.click(QStringLiteral("Contracts (3)"));
    const QString folderList = QStringLiteral("Files in the folder");
    // The three rows match the count in the folder's label, "Contracts (3)".
    m_driver.waitFor(QStringLiteral("the folder's files"),
                     [&] { return m_driver.rows(folderList).size() == 3; });
    m_driver.photograph(QStringLiteral("12-dashboard-folder-contracts"),
                        {QStringLiteral("Root"), QStringLiteral("Contracts"), folderList});
    m_driver.click(QStringLiteral("Root"));
    m_driver.waitForPresent(myFiles);

    m_driver.click(QStringLiteral("Search files..."));
    m_driver.type(QStringLiteral("contract"));
    const QString results = QStringLiteral("Search results");
    m_driver.waitFor(QStringLiteral("the results for \"contract\""), [&] {
        // The row count alone could be met by the results for a shorter beginning of the word,
        // such as "contr". The hub's last search shows that the whole word was asked for.
        return m_hub.lastSearch() == QStringLiteral("contract") &&
               m_driver.rows(results).size() == 3;
    });
    m_driver.photograph(QStringLiteral("13-dashboard-search-results"), {results});

    m_driver.retype(QStringLiteral("zzz"));
    const QString none = QStringLiteral("No results found");
    m_driver.waitFor(QStringLiteral("no results for \"zzz\""), [&] {
        // As above, the message must belong to "zzz" and not to a search on the way there.
        return m_hub.lastSearch() == QStringLiteral("zzz") && m_driver.isPresent(none);
    });
    m_driver.photograph(QStringLiteral("14-dashboard-search-no-results"), {none});
    m_driver.click(QStringLiteral("Clear search"));
    // The file list has to be back before the next chapter leaves this page.
    m_driver.waitForPresent(myFiles);
}

void ScreenTour::uploads() {
    m_driver.click(uploadTab);
    m_driver.photograph(QStringLiteral("15-dashboard-upload-tab"),
                        {QStringLiteral("Create Folder"), QStringLiteral("Supported files:")});

    // The Upload tab's own area, below the one above the tabs.
    m_dialogs.fileAnswers.append(
        {sample(QStringLiteral("Site Survey.pdf")), sample(QStringLiteral("Budget Draft.xlsx"))});
    // Held before the click, because the click opens the scripted dialog and its answer starts the
    // upload.
    m_hub.hold("POST", QStringLiteral("/api/files/upload"));
    // Ordinal 1 is the second from the top.
    m_driver.click(uploadBox, 1);
    m_driver.waitFor(QStringLiteral("the upload to reach the hub"), [this] {
        // One request is expected although two files were chosen. The percentage shows that the
        // client has caught up with what it sent and now waits for the answer.
        return m_hub.received("POST", QStringLiteral("/api/files/upload")) == 1 &&
               m_driver.isPresent(QStringLiteral("99%"));
    });
    m_driver.photograph(QStringLiteral("16-upload-in-progress"),
                        {QStringLiteral("99%"), QStringLiteral("Uploading 2 file(s)...")});

    // The hub's answer to this upload is a failure, so no file is added.
    m_hub.release();
    const QString failed = QStringLiteral("Failed: The hub's disk is full");
    m_driver.waitForPresent(failed);
    m_driver.photograph(QStringLiteral("17-upload-failed"), {failed});
    // Escape puts the failure away at once.
    m_driver.press(Qt::Key_Escape);
    // Both areas must show their normal text again, hence two.
    m_driver.waitFor(QStringLiteral("the upload area to come back"),
                     [this] { return m_driver.present(uploadBox).size() == 2; });
    // Still six files, since the upload failed.
    m_driver.click(mineTab.arg(6));
}

std::function<void()> ScreenTour::pressEnter() {
    // Returns the key press for later and does not make it now. As an argument of
    // photographWhileHeld it must not run before the hub holds its answer.
    return [this] {
        m_driver.press(Qt::Key_Return);
    };
}

void ScreenTour::enterAndPhotograph(const QString& shown, const QString& photo) {
    // For results that stay on the screen. Busy states, which would pass too soon, go through
    // photographWhileHeld.
    m_driver.press(Qt::Key_Return);
    m_driver.waitForPresent(shown);
    m_driver.photograph(photo, {shown});
}

void ScreenTour::photographWhileHeld(const QByteArray& method, const QString& path,
                                     const std::function<void()>& act, const QString& photo,
                                     const QStringList& expected) {
    // The path may have been asked for before, so the wait is for one request more than now: from
    // 0 to 1, or from 3 to 4.
    const int before = m_hub.received(method, path);
    // The hold comes before the action, or a quick answer would end the busy state before the
    // photograph.
    m_hub.hold(method, path);
    act();
    m_driver.waitFor(QStringLiteral("%1 %2 to reach the hub").arg(QLatin1String(method), path),
                     [&] { return m_hub.received(method, path) == before + 1; });
    m_driver.photograph(photo, expected, kBusyRingMs);
    // What the answer brings is not awaited here; that is left to the caller.
    m_hub.release();
}

void ScreenTour::openActions(const QString& listName, const QString& file) {
    // Needs the row in view, since clickRow does not scroll. "View" is an entry of the sheet, so
    // its presence shows that the sheet has opened.
    m_driver.clickRow(listName, file);
    m_driver.waitForPresent(QStringLiteral("View"));
}

void ScreenTour::fileActions() {
    openActions(myFiles, QStringLiteral("Q3 Budget Review.xlsx"));
    m_driver.photograph(QStringLiteral("18-file-actions-own-file"),
                        {QStringLiteral("Q3 Budget Review.xlsx"), QStringLiteral("Delete")});
    // Closes the sheet. The next click settles the animations first, so it does not hit a sheet
    // that is still leaving.
    m_driver.press(Qt::Key_Escape);

    m_driver.click(sharedTab.arg(2));
    openActions(sharedFiles, QStringLiteral("Holiday Rota.xlsx"));
    m_driver.photograph(QStringLiteral("19-file-actions-shared-file"),
                        {QStringLiteral("Edit"), QStringLiteral("Send to Office ID")});
    m_driver.press(Qt::Key_Escape);
    m_driver.click(mineTab.arg(6));

    // The cards in the first rows: the window shows three without scrolling.
    openActions(myFiles, QStringLiteral("Team Photo.jpg"));
    m_driver.click(QStringLiteral("Move to folder"));
    m_driver.photograph(QStringLiteral("20-move-to-folder"),
                        {QStringLiteral("Root (no folder)"), QStringLiteral("2024")});
    m_driver.press(Qt::Key_Escape);

    // Opened anew, because Escape has closed the folder dialog and its sheet.
    openActions(myFiles, QStringLiteral("Team Photo.jpg"));
    m_driver.click(QStringLiteral("Share with user"));
    // The members' names may come later than the dialog, so one of them is awaited before the
    // photograph.
    m_driver.waitForPresent(QStringLiteral("Dmitri Ivanov"));
    m_driver.photograph(QStringLiteral("21-share-modal"),
                        {QStringLiteral("View Only"), QStringLiteral("Chloé Martin")});
    m_driver.press(Qt::Key_Escape);

    openActions(myFiles, QStringLiteral("Office Lease 2024.pdf"));
    m_driver.click(QStringLiteral("Send to Office ID"));
    m_driver.photograph(QStringLiteral("22-send-by-office-id"),
                        {QStringLiteral("Recipient Office ID"), QStringLiteral("Send")});
    // Typed in small letters, while the message shows the ID in capitals, as OFC-000000.
    m_driver.type(QStringLiteral("ofc-000000"));
    enterAndPhotograph(QStringLiteral("No member has the Office ID OFC-000000"),
                       QStringLiteral("23-send-by-office-id-error"));
    m_driver.retype(TourHub::dmitriOfficeId.toLower());
    enterAndPhotograph(QStringLiteral("File sent to Dmitri Ivanov"),
                       QStringLiteral("24-send-by-office-id-sent"));
    // The sent message stays until it is put away, and the next row could not be clicked under it.
    m_driver.click(QStringLiteral("Done"));

    openActions(myFiles, QStringLiteral("Q3 Budget Review.xlsx"));
    m_driver.click(QStringLiteral("Delete"));
    m_driver.photograph(QStringLiteral("25-delete-confirmation"),
                        {QStringLiteral("Delete File"), QStringLiteral("Cancel")});
    // The file must survive: openingFiles and gestures use it again.
    m_driver.click(QStringLiteral("Cancel"));
}

void ScreenTour::openingFiles() {
    openActions(myFiles, QStringLiteral("Team Photo.jpg"));
    m_driver.click(QStringLiteral("View"));
    // The whole text has to match and still be there after the photograph's settling, so the
    // download must rest at 1.6 of 3.3 MB until it is cancelled.
    const QString progress = QStringLiteral("Opening Team Photo.jpg… 1.6 of 3.3 MB");
    m_driver.waitForPresent(progress);
    m_driver.photograph(QStringLiteral("25a-open-progress"), {progress, QStringLiteral("Cancel")});
    m_driver.click(QStringLiteral("Cancel"));

    const QString budget = QStringLiteral("Q3 Budget Review.xlsx");
    openActions(myFiles, budget);
    m_driver.click(QStringLiteral("Edit"));
    // The log must be empty up to here, or the wait would end at once. The cancelled photo may
    // therefore not have reached the opener.
    m_driver.waitFor(QStringLiteral("the working copy to be opened"),
                     [&] { return !m_opened->opened.isEmpty(); });
    // The last path in the log is the working copy that "Edit" has just handed over.
    QFile copy(m_opened->opened.last());
    // A real change on the disk, which the client has to notice by itself. 7 is the length of
    // "changed", so a short write counts as a failure too.
    if (!copy.open(QIODevice::Append) || copy.write("changed") != 7)
        throw std::runtime_error("the working copy cannot be changed");
    // Closing writes out the buffered bytes; before that the client might see no change.
    copy.close();
    const QString changed = QStringLiteral("Q3 Budget Review.xlsx was changed on this computer");
    m_driver.waitForPresent(changed);
    m_driver.photograph(QStringLiteral("25b-changed-copy-bar"),
                        {changed, QStringLiteral("Upload as new file"), QStringLiteral("Dismiss")});
    // Neither uploads the copy nor changes the hub's file.
    m_driver.click(QStringLiteral("Dismiss"));

    // Queued before "Save a copy" asks where to save.
    m_dialogs.saveAnswers.append(QDir::temp().filePath(budget));
    openActions(myFiles, budget);
    m_driver.click(QStringLiteral("Save a copy"));
    const QString saved = QStringLiteral("Saved Q3 Budget Review.xlsx");
    m_driver.waitForPresent(saved);
    m_driver.photograph(QStringLiteral("25c-saved-copy"),
                        {saved, QStringLiteral("Show in folder")});
    // The folder goes to the stand-in opener, and the snack bar with it.
    m_driver.click(QStringLiteral("Show in folder"));
    // The copy was really written to the temporary folder, so it is taken away again.
    QFile::remove(QDir::temp().filePath(budget));
}

void ScreenTour::formDialogs() {
    m_driver.click(QStringLiteral("New"));
    m_driver.photograph(QStringLiteral("26-create-folder"), {QStringLiteral("Folder name")});
    // The name is that of the folder opened earlier, which brings up the error.
    m_driver.type(QStringLiteral("Contracts"));
    enterAndPhotograph(QStringLiteral("A folder named \"Contracts\" already exists"),
                       QStringLiteral("27-create-folder-error"));
    m_driver.press(Qt::Key_Escape);

    m_driver.click(QStringLiteral("Change Password"));
    m_driver.photograph(QStringLiteral("28-change-password"), {QStringLiteral("Current Password")});
    // The fields follow each other by Tab: the current password, the new one and its confirmation.
    // The last two differ in one digit, which the client reports.
    m_driver.type(TourHub::anaPassword);
    m_driver.press(Qt::Key_Tab);
    m_driver.type(QStringLiteral("maple77"));
    m_driver.press(Qt::Key_Tab);
    m_driver.type(QStringLiteral("maple78"));
    enterAndPhotograph(QStringLiteral("New passwords do not match"),
                       QStringLiteral("29-change-password-mismatch"));

    // The focus is still in the confirmation, so this makes it equal to the new password and the
    // request can go out.
    m_driver.retype(QStringLiteral("maple77"));
    photographWhileHeld("POST", QStringLiteral("/api/auth/change-password"), pressEnter(),
                        QStringLiteral("30-change-password-busy"),
                        {QStringLiteral("Confirm New Password")});
    // Ana's own password was typed, yet the hub is expected to refuse. The dialog stays open with
    // the message until Escape closes it.
    const QString refused = QStringLiteral("Current password is incorrect");
    m_driver.waitForPresent(refused);
    m_driver.photograph(QStringLiteral("31-change-password-hub-error"), {refused});
    m_driver.press(Qt::Key_Escape);

    m_driver.click(QStringLiteral("Developer Info"));
    m_driver.photograph(QStringLiteral("32-social-links"),
                        {QStringLiteral("WhatsApp Channel"), QStringLiteral("Close")});
    m_driver.press(Qt::Key_Escape);
}

void ScreenTour::notifications() {
    // The bell in the app bar pushes a page of its own.
    m_driver.click(anaBell);
    // Four rows are read and unread ones together; the button beside them counts only the two
    // unread.
    m_driver.waitFor(QStringLiteral("the notifications page"),
                     [this] { return m_driver.rows(notificationList).size() == 4; });
    m_driver.photograph(QStringLiteral("33-notifications-page"),
                        {QStringLiteral("Back"), QStringLiteral("Read all (2)")});
    m_driver.click(QStringLiteral("Back"));

    // Found by its two unread, so looking at the bell's page must not have marked any as read. The
    // tour stays on this page, where gestures begins.
    m_driver.click(anaAlertsItem);
    m_driver.waitFor(QStringLiteral("the Alerts page"),
                     [this] { return m_driver.rows(notificationList).size() == 4; });
    m_driver.photograph(QStringLiteral("34-alerts-tab"),
                        {QStringLiteral("Read all (2)"), notificationList});
}

void ScreenTour::gestures() {
    // Each gesture stops half way for its photograph, then goes back to where it started, so
    // that the release deletes and reloads nothing.
    const QPoint row =
        m_driver.rowCentre(notificationList, QStringLiteral("Chloé Martin shared a file with you"));
    // 160 pixels to the left, which dragTo covers in 8 moves of 20.
    const QPoint swiped = row + QPoint(-160, 0);
    m_driver.pressAt(row);
    m_driver.dragTo(row, swiped, 8);
    // The button is still down while the animations settle, so the row is caught in mid-swipe.
    m_driver.photograph(QStringLiteral("35-alerts-swipe-to-dismiss"));
    m_driver.dragTo(swiped, row, 8);
    m_driver.releaseAt(row);

    m_driver.click(QStringLiteral("Files"));
    // Counted after the page change and before the pull, so that the comparison below sees only
    // what the pull causes.
    const int loads = m_hub.received("GET", QStringLiteral("/api/files/my"));
    const QPoint card = m_driver.rowCentre(myFiles, QStringLiteral("Q3 Budget Review.xlsx"));
    // 80 pixels down, in 8 moves of 10.
    const QPoint pulled = card + QPoint(0, 80);
    m_driver.pressAt(card);
    m_driver.dragTo(card, pulled, 8);
    m_driver.photograph(QStringLiteral("36-my-files-pull-to-refresh"));
    m_driver.dragTo(pulled, card, 8);
    m_driver.releaseAt(card);
    // Lets the list come to rest, so that a reload or deletion set off by the release has time to
    // show up in the counts.
    m_driver.settle();
    // The release lands where the press was, which could pass for a tap. So the request that marks
    // a notification as read is checked along with the deletion and the reload.
    if (m_hub.received("GET", QStringLiteral("/api/files/my")) != loads ||
        m_hub.received("DELETE", QStringLiteral("/api/notifications/2")) != 0 ||
        m_hub.received("POST", QStringLiteral("/api/notifications/2/read")) != 0)
        throw std::runtime_error("a gesture of the tour changed what the hub holds");
}

void ScreenTour::pdfTools() {
    m_driver.click(QStringLiteral("PDF Tools"));
    m_driver.photograph(QStringLiteral("37-pdf-tools-merge"),
                        {QStringLiteral("Tap to browse PDFs"), QStringLiteral("GS Ready")});
    m_driver.click(QStringLiteral("🎯 Grayscale (0)"));
    m_driver.photograph(QStringLiteral("38-pdf-tools-grayscale"), {QStringLiteral("Select PDFs")});
    // Back to merging, because each tool keeps a count of its own and the files chosen next are
    // meant for this one.
    m_driver.click(QStringLiteral("📎 Merge (0)"));

    m_dialogs.fileAnswers.append({sample(QStringLiteral("Annual Report.pdf")),
                                  sample(QStringLiteral("Appendix A.pdf")),
                                  sample(QStringLiteral("Floor Plan.pdf"))});
    m_driver.click(QStringLiteral("Tap to browse PDFs"));
    // The button's text counts the chosen files, so its presence shows that all three have
    // arrived.
    const QString run = QStringLiteral("Merge 3 PDFs");
    m_driver.waitForPresent(run);
    // The folder is only shown: the job that would write into it fails.
    m_dialogs.folderAnswers.append(mergeFolder);
    m_driver.click(QStringLiteral("Browse"));
    m_driver.waitForPresent(mergeFolder);
    // The chosen files push the run button below the window's edge.
    m_driver.scroll(QStringLiteral("Tap to browse PDFs"), 10);
    m_driver.photograph(
        QStringLiteral("39-pdf-merge-files-chosen"),
        {run, QStringLiteral("📎 Merge (3)"), QStringLiteral("Remove Appendix A.pdf")});

    // The click itself is the action here, and the settling inside it happens after the hub holds
    // its answer.
    photographWhileHeld("POST", QStringLiteral("/api/pdf/merge"), [&] { m_driver.click(run); },
                        QStringLiteral("40-pdf-merge-running"),
                        {QStringLiteral("Uploading & merging PDFs...")});
    // Comes with the hub's answer, which was released after the last photograph.
    const QString failed =
        QStringLiteral("❌ Merge failed: Ghostscript could not read Appendix A.pdf");
    m_driver.waitForPresent(failed);
    m_driver.photograph(QStringLiteral("41-pdf-merge-failed"), {failed});
}

void ScreenTour::returningVisitConnect() {
    // The search finds no hub that is set up; the user gives the address by hand.
    m_hub.setInitialized(false);
    startApplication();
    waitForSplashToHandOver();
    const QString noHub = QStringLiteral("No hub found. Enter the server details below.");
    m_driver.waitForPresent(noHub);
    m_driver.photograph(QStringLiteral("42-connect-no-hub-found"),
                        {noHub, QStringLiteral("IP Address"), QStringLiteral("Test Connection")});

    m_driver.click(QStringLiteral("IP Address"));
    m_driver.type(QStringLiteral("127.0.0.1"));
    m_driver.click(QStringLiteral("Port"));
    // Takes what follows the last colon, so an address ending in ":8080" gives "8080". It replaces
    // whatever the field holds already.
    m_driver.retype(m_hub.baseUrl().section(QLatin1Char(':'), -1));
    m_driver.click(QStringLiteral("Test Connection"));
    // The address is right; the test fails because the hub says that it is not set up.
    const QString notSetUp = QStringLiteral("Server not initialized or wrong address");
    m_driver.waitForPresent(notSetUp);
    m_driver.photograph(QStringLiteral("43-connect-manual-test-failed"), {notSetUp});

    // Only the hub's state changes. The same address then passes the same test.
    m_hub.setInitialized(true);
    m_driver.click(QStringLiteral("Test Connection"));
    const QString found = QStringLiteral("Hub found at ") + m_hub.baseUrl();
    m_driver.waitForPresent(found);
    m_driver.photograph(QStringLiteral("44-connect-manual-connected"), {found});
}

void ScreenTour::signIn() {
    // The focus is still with the manual connection, so the field has to be clicked before typing.
    m_driver.click(inviteField);
    m_driver.type(TourHub::benCode.toLower());
    const QString welcome = QStringLiteral("Welcome back, Ben Okafor!");
    enterAndPhotograph(welcome, QStringLiteral("45-sign-in"));

    m_driver.type(QStringLiteral("wrong-pass"));
    enterAndPhotograph(QStringLiteral("Invalid password"),
                       QStringLiteral("46-sign-in-invalid-password"));

    // Ben stays signed in for the next start.
    m_driver.click(keepSignedIn);
    // Clicking the box may have taken the focus, and retype needs it in the password field, where
    // the wrong password still stands.
    m_driver.click(QStringLiteral("Password"));
    m_driver.retype(TourHub::benPassword);
    photographWhileHeld("POST", QStringLiteral("/api/auth/login"), pressEnter(),
                        QStringLiteral("47-sign-in-busy"), {welcome});
    // Held from before the dashboard asks for it: the answer to the sign-in is on its way, but
    // the client has not read it yet.
    const QString mine = QStringLiteral("/api/files/my");
    const int loads = m_hub.received("GET", mine);
    // Nothing between the release and this hold may run the event loop, or the client could ask
    // for the files and be answered too early. The release starts this request, not an action of
    // the tour, so photographWhileHeld does not fit.
    m_hub.hold("GET", mine);
    m_driver.waitFor(QStringLiteral("the dashboard to ask for the files"),
                     [&] { return m_hub.received("GET", mine) == loads + 1; });
    m_driver.photograph(QStringLiteral("48-dashboard-loading"), {QStringLiteral("Files")},
                        kBusyRingMs);
    m_hub.release();
    // Ben has no files and nothing unread, so the plain Alerts label is expected.
    waitForDashboard(0, alertsItem);
}

void ScreenTour::emptyOffice() {
    m_driver.photograph(
        QStringLiteral("49-dashboard-empty"),
        {QStringLiteral("No files yet.\nTap + or drag files here."), mineTab.arg(0)});
    m_driver.click(sharedTab.arg(0));
    m_driver.photograph(QStringLiteral("50-dashboard-shared-empty"),
                        {QStringLiteral("Nobody has shared files with you yet.")});

    // Found by the label without a number, as there is nothing unread.
    m_driver.click(alertsItem);
    m_driver.waitForPresent(QStringLiteral("No notifications"));
    m_driver.photograph(QStringLiteral("51-alerts-empty"), {QStringLiteral("No notifications")});

    m_driver.click(QStringLiteral("PDF Tools"));
    m_driver.photograph(QStringLiteral("52-pdf-tools-engine-offline"),
                        {QStringLiteral("GS Offline")});
}

void ScreenTour::keptSessionThenSignOut() {
    // The hub asks Ben to sign in again: his kept token no longer counts.
    m_hub.setTokensAccepted(false);
    startApplication();
    const QString again = QStringLiteral("Please sign in again");
    m_driver.waitForPresent(again);
    // Ben's name is there although he has typed nothing in this start, so it comes from the kept
    // session.
    m_driver.photograph(QStringLiteral("53-sign-in-again"),
                        {again, QStringLiteral("Welcome back, Ben Okafor!"), keepSignedIn});

    // Must come before the sign-in, so that the requests the dashboard makes after it are
    // answered.
    m_hub.setTokensAccepted(true);
    m_driver.type(TourHub::benPassword);
    m_driver.press(Qt::Key_Return);
    waitForDashboard(0, alertsItem);
    // Before the question opens only one thing of this name can be reached, so no ordinal is
    // needed.
    m_driver.click(signOut);
    const QString question = QStringLiteral("Sign out of %1?").arg(m_hub.baseUrl());
    m_driver.waitForPresent(question);
    m_driver.photograph(QStringLiteral("54-sign-out-question"), {question});

    // The dialog's own button is the lowest of the things called so.
    m_driver.click(signOut, int(m_driver.clickable(signOut).size()) - 1);
    // Signing out leads back to the search, which finds the hub again because it is still set up.
    const QString found = QStringLiteral("Hub found at ") + m_hub.baseUrl();
    m_driver.waitForPresent(found);
    m_driver.photograph(QStringLiteral("55-connect-after-sign-out"), {found, inviteField});
}
