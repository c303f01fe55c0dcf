/*
 * Tests the change-password and developer-info dialogs from the user's side: it clicks and types
 * in a real window, then compares the requests that reached a fake hub and the calls that reached
 * a recording URL opener. Each test row gets a new hub, window and opener from init(), and
 * cleanup() takes them down. Some tests open a dialog directly; others go through the dashboard's
 * buttons, which also shows what becomes of the dialog's result. Answers arrive through the event
 * loop, so checks that depend on one wait or retry.
 */
#include "core/app_info.h"
#include "core/theme.h"
#include "core/ui/button.h"
#include "core/ui/icon_button.h"
#include "core/ui/snack_bar.h"
#include "core/ui/text_field.h"
#include "features/my_files/dashboard_screen.h"
#include "platform/url_opener.h"
#include "support/fake_hub.h"
#include "support/hub_fixture.h"
#include "support/recording_url_opener.h"
#include "support/screen_helpers.h"
#include "widgets/change_password_dialog.h"
#include "widgets/social_links_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <memory>

// Lets a reply travel in a QVariant, as a data column needs; the macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(FakeHub::Reply)

namespace {

const QString changePath = QStringLiteral("/api/auth/change-password");

// Searches all descendants and returns the first match, or null. The accessible name is the key,
// so renaming a button in a dialog or on the dashboard means changing the tests too.
QAbstractButton* buttonNamed(const QWidget& root, const QString& name) {
    for (auto* button : root.findChildren<QAbstractButton*>())
        if (button->accessibleName() == name)
            return button;
    return nullptr;
}

// A click on the dimmed barrier beside the dialog's panel.
void clickBeside(Overlay* overlay) {
    // In the overlay's own coordinates, near its corner: the panel must not reach this point.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(4, 4));
}

} // namespace

// QObject comes first because moc requires it; m_hub and m_api come from HubFixture. Qt Test runs
// a test slot once for each row that the slot of the same name with _data supplies, with init()
// and cleanup() around each run.
class DialogsTest : public QObject, private HubFixture {
    Q_OBJECT

private slots:
    void initTestCase() { AppTheme::install(*qApp, AppTheme::darkTheme()); }
    void init();
    void cleanup();

    void changeChecksTheEntriesInOrder_data();
    void changeChecksTheEntriesInOrder();
    void hubRefusalShowsItsTextAndKeepsTheEntries_data();
    void hubRefusalShowsItsTextAndKeepsTheEntries();
    void enterWhileAChangeRunsStartsNothing();
    void dashboardSaysPasswordUpdatedOnlyAfterTrue_data();
    void dashboardSaysPasswordUpdatedOnlyAfterTrue();

    void everyLinkRowHandsItsTargetToTheSystem_data();
    void everyLinkRowHandsItsTargetToTheSystem();
    void linkTheSystemCannotOpenChangesNothing();
    void developerInfoClosesWithoutAResult_data();
    void developerInfoClosesWithoutAResult();

private:
    ChangePasswordDialog* openChange();
    void fill(ChangePasswordDialog* dialog, const QString& current, const QString& next,
              const QString& confirm);
    [[nodiscard]] int posts() const;
    [[nodiscard]] DashboardScreen* openDashboard();

    // Parent of the dialogs and the dashboard, so destroying it destroys those still alive.
    std::unique_ptr<QWidget> m_window;
    // Shared with the opener, which is handed over in init(): through it the tests read the calls
    // and set `canOpen`.
    std::shared_ptr<RecordingOpener::Log> m_links;
};

void DialogsTest::init() {
    QVERIFY(startHub({.token = QStringLiteral("token")}));
    // Success is the default answer; a test that needs another routes the same path again.
    m_hub->route("POST", changePath,
                 FakeHub::Reply::json(200, R"({"success": true, "message": "Password updated"})"));
    m_window = std::make_unique<QWidget>();
    m_window->resize(600, 700);
    m_links = std::make_shared<RecordingOpener::Log>();
    UrlOpener::setInstance(std::make_unique<RecordingOpener>(m_links));
}

void DialogsTest::cleanup() {
    // The widgets go first, since they send their requests to the hub.
    m_window.reset();
    m_hub.reset();
    UrlOpener::setInstance(nullptr);
}

// The window is shown first because a child of a hidden window is not visible. The dialog can
// delete itself once finished, so a test that goes on after that has to watch it with a QPointer.
ChangePasswordDialog* DialogsTest::openChange() {
    m_window->show();
    auto* dialog = new ChangePasswordDialog(m_api, m_window.get());
    dialog->open();
    return dialog;
}

void DialogsTest::fill(ChangePasswordDialog* dialog, const QString& current, const QString& next,
                       const QString& confirm) {
    // These object names must match the dialog's: findChild gives null for a missing one, and the
    // result is used directly.
    dialog->findChild<TextField*>(QStringLiteral("currentPassword"))->setText(current);
    dialog->findChild<TextField*>(QStringLiteral("newPassword"))->setText(next);
    dialog->findChild<TextField*>(QStringLiteral("confirmPassword"))->setText(confirm);
}

// Counts by path, so the dashboard's own requests stay out.
int DialogsTest::posts() const {
    int n = 0;
    for (const FakeHub::Request& request : m_hub->requests())
        n += request.path == changePath ? 1 : 0;
    return n;
}

DashboardScreen* DialogsTest::openDashboard() {
    // Routed before the screen exists, so that whatever it loads from these paths at once finds an
    // answer.
    for (const char* path : {"/api/files/my", "/api/files/shared-with-me", "/api/folders/tree"})
        m_hub->route("GET", QString::fromLatin1(path), FakeHub::Reply::json(200, "{}"));
    auto* dashboard = new DashboardScreen(m_api, m_window.get());
    dashboard->resize(m_window->size());
    m_window->show();
    return dashboard;
}

// --- Change password ---------------------------------------------------------------------------

void DialogsTest::changeChecksTheEntriesInOrder_data() {
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("next");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QString>("error"); // empty: the change is sent
    // Listed in the order in which they win when several apply: with all fields empty the new
    // password is too short as well, yet the first message is due.
    const QString fill = QStringLiteral("Fill all fields");
    const QString shortOne = QStringLiteral("New password must be at least 4 characters");
    const QString mismatch = QStringLiteral("New passwords do not match");
    QTest::newRow("all empty") << ""
                               << ""
                               << "" << fill;
    // Too short and different at once: the length is what must be reported.
    QTest::newRow("new of 3, confirmation differs") << "old"
                                                    << "abc"
                                                    << "xyz" << shortOne;
    // An empty confirmation counts as a mismatch, not as a field left empty.
    QTest::newRow("new of 4, confirmation empty") << "old"
                                                  << "abcd"
                                                  << "" << mismatch;
    QTest::newRow("current empty") << ""
                                   << "abcd"
                                   << "abcd" << fill;
    QTest::newRow("letter case differs") << "old"
                                         << "abcd"
                                         << "ABCD" << mismatch;
    // Each of these characters is a surrogate pair, so two of them have a QString length of 2 × 2
    // = 4, just enough for the minimum.
    QTest::newRow("3 characters of 2 code units each") << "old"
                                                       << "𝄞𝄞"
                                                       << "𝄞𝄞"
                                                       << ""; // four UTF-16 code units
    // Blanks are neither trimmed nor taken for an empty field: the request must hold them
    // unchanged.
    QTest::newRow("four blanks, sent as typed") << " old "
                                                << "    "
                                                << "    "
                                                << "";
}

void DialogsTest::changeChecksTheEntriesInOrder() {
    QFETCH(QString, current);
    QFETCH(QString, next);
    QFETCH(QString, confirm);
    QFETCH(QString, error);
    ChangePasswordDialog* dialog = openChange();
    fill(dialog, current, next, confirm);
    QVERIFY(clickOn(dialog->changeButton()));
    if (!error.isEmpty()) {
        QCOMPARE(dialog->error(), error);
        QCOMPARE(labelText(*dialog, "errorText"), error);
        QVERIFY(dialog->findChild<QLabel*>(QStringLiteral("errorText"))->isVisible());
        QVERIFY(!dialog->isFinished());
        // Nothing was sent: the next request is the corrected one.
        fill(dialog, QStringLiteral("old"), QStringLiteral("good"), QStringLiteral("good"));
        QVERIFY(clickOn(dialog->changeButton()));
        // From here the corrected entries are the expected ones, so that the checks below serve
        // both kinds of row.
        current = QStringLiteral("old");
        next = QStringLiteral("good");
    }
    QVERIFY(m_hub->waitForRequests(1));
    // Had the refused entries been sent as well, the first request would hold them and the body
    // check would fail.
    QCOMPARE(m_hub->requests().size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(m_hub->requests().first().body).object();
    // Comparing whole objects also proves that the confirmation is not sent.
    QCOMPARE(body, (QJsonObject{{"currentPassword", current}, {"newPassword", next}}));
    QCOMPARE(m_hub->requests().first().header("Authorization"), QByteArray("Bearer token"));
}

void DialogsTest::hubRefusalShowsItsTextAndKeepsTheEntries_data() {
    QTest::addColumn<FakeHub::Reply>("reply");
    QTest::addColumn<QString>("error");
    // The leading "Exception: " must be cut from the hub's text before it is shown.
    QTest::newRow("its error text")
        << FakeHub::Reply::json(401, R"({"error": "Exception: Current password is incorrect"})")
        << "Current password is incorrect";
    QTest::newRow("no error text") << FakeHub::Reply::json(500, "{}") << "Request failed";
}

void DialogsTest::hubRefusalShowsItsTextAndKeepsTheEntries() {
    QFETCH(FakeHub::Reply, reply);
    QFETCH(QString, error);
    m_hub->route("POST", changePath, reply);
    ChangePasswordDialog* dialog = openChange();
    fill(dialog, QStringLiteral("wrong"), QStringLiteral("next1"), QStringLiteral("next1"));
    QVERIFY(clickOn(dialog->changeButton()));
    // The answer comes through the event loop, hence the retry. Once the error is set the loading
    // state must be over too, so the checks after it do not wait.
    QTRY_COMPARE(dialog->error(), error);
    QCOMPARE(labelText(*dialog, "errorText"), error);
    QVERIFY(!dialog->isLoading());
    QVERIFY(dialog->changeButton()->isEnabled());
    QVERIFY(!dialog->changeButton()->isBusy());
    QVERIFY(!dialog->isFinished());
    // The entries stay, so that the user can correct one and try again.
    QCOMPARE(dialog->findChild<TextField*>(QStringLiteral("currentPassword"))->text(),
             QStringLiteral("wrong"));
    QCOMPARE(dialog->findChild<TextField*>(QStringLiteral("confirmPassword"))->text(),
             QStringLiteral("next1"));
}

void DialogsTest::enterWhileAChangeRunsStartsNothing() {
    // The delay of 300 ms leaves the first change unanswered while the further keys are pressed.
    m_hub->route("POST", changePath,
                 FakeHub::Reply{.status = 200, .body = R"({"success": true})", .delayMs = 300});
    ChangePasswordDialog* dialog = openChange();
    // The dialog may be deleted once the change succeeds; this pointer then turns null, where
    // `dialog` would dangle.
    const QPointer<ChangePasswordDialog> alive(dialog);
    fill(dialog, QStringLiteral("old"), QStringLiteral("next1"), QStringLiteral("next1"));
    QLineEdit* confirm =
        dialog->findChild<TextField*>(QStringLiteral("confirmPassword"))->lineEdit();
    QTest::keyClick(confirm, Qt::Key_Return);
    // Checked without waiting: the key press itself must put the dialog into its loading state.
    QVERIFY(dialog->isLoading());
    QVERIFY(dialog->changeButton()->isBusy());
    QVERIFY(!dialog->changeButton()->isEnabled());
    QCOMPARE(buttonNamed(*dialog, QStringLiteral("Cancel"))->isEnabled(), true);
    QTest::keyClick(confirm, Qt::Key_Return);
    // Key_Enter is the keypad's key, with a code of its own, so both are tried.
    QTest::keyClick(confirm, Qt::Key_Enter);
    QTRY_VERIFY(!alive || alive->isFinished());
    // Any second change would have been sent with the first one still unanswered.
    QCOMPARE(posts(), 1);
}

void DialogsTest::dashboardSaysPasswordUpdatedOnlyAfterTrue_data() {
    // `ending` picks the branch by which the test leaves the dialog; `message` tells whether a
    // snack bar must follow.
    QTest::addColumn<QString>("ending");
    QTest::addColumn<bool>("message");
    QTest::newRow("changed") << "change" << true;
    QTest::newRow("Cancel") << "cancel" << false;
    QTest::newRow("a click beside it") << "beside" << false;
    QTest::newRow("Escape") << "escape" << false;
}

void DialogsTest::dashboardSaysPasswordUpdatedOnlyAfterTrue() {
    QFETCH(QString, ending);
    QFETCH(bool, message);
    DashboardScreen* dashboard = openDashboard();
    QVERIFY(clickOn(buttonNamed(*dashboard, QStringLiteral("Change Password"))));
    auto* dialog = m_window->findChild<ChangePasswordDialog*>();
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(labelText(*dialog->panel(), nullptr), QStringLiteral("🔑 Change Password"));
    const QPointer<ChangePasswordDialog> alive(dialog);
    if (ending == QLatin1String("change")) {
        fill(dialog, QStringLiteral("old"), QStringLiteral("next1"), QStringLiteral("next1"));
        QVERIFY(clickOn(dialog->changeButton()));
    } else if (ending == QLatin1String("cancel")) {
        QVERIFY(clickOn(buttonNamed(*dialog, QStringLiteral("Cancel"))));
    } else if (ending == QLatin1String("beside")) {
        clickBeside(dialog);
    } else {
        QTest::keyClick(dialog, Qt::Key_Escape);
    }
    // The opener hears the result before the dialog is deleted.
    QTRY_VERIFY(!alive);
    // One more turn of the loop, so that a snack bar still in the queue would be noticed in the
    // rows that expect none.
    QCoreApplication::processEvents();
    auto* snack = m_window->findChild<SnackBar*>();
    QCOMPARE(snack != nullptr, message);
    if (message)
        QCOMPARE(snack->text(), QStringLiteral("Password updated"));
    // The three ways of leaving without a change must send nothing.
    QCOMPARE(posts(), message ? 1 : 0);
}

// --- Developer info -----------------------------------------------------------------------------

void DialogsTest::everyLinkRowHandsItsTargetToTheSystem_data() {
    // `label` is the row's accessible name, `subtitle` its accessible description, and `target`
    // what the opener must receive. Rows with `byKey` set use Return instead of the mouse, so both
    // ways are covered without doubling the table.
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("byKey");
    QTest::newRow("WhatsApp Channel") << "WhatsApp Channel"
                                      << "Join for updates" << AppInfo::updatesChannelUrl << false;
    QTest::newRow("Telegram") << "Telegram"
                              << "@" + AppInfo::telegramHandle << AppInfo::telegramUrl << false;
    QTest::newRow("TikTok") << "TikTok"
                            << "@" + AppInfo::tiktokHandle << AppInfo::tiktokUrl << true;
    QTest::newRow("Portfolio") << "Portfolio" << AppInfo::portfolioHost << AppInfo::portfolioUrl
                               << false;
    // The address is shown bare but opened as a mailto: URL.
    QTest::newRow("Email") << "Email" << AppInfo::developerEmail
                           << "mailto:" + AppInfo::developerEmail << true;
}

void DialogsTest::everyLinkRowHandsItsTargetToTheSystem() {
    QFETCH(QString, label);
    QFETCH(QString, subtitle);
    QFETCH(QString, target);
    QFETCH(bool, byKey);
    DashboardScreen* dashboard = openDashboard();
    QVERIFY(clickOn(buttonNamed(*dashboard, QStringLiteral("Developer Info"))));
    auto* dialog = m_window->findChild<SocialLinksDialog*>();
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(dialog->panel()->accessibleName(), QStringLiteral("Developed by Tarnel Team"));

    QAbstractButton* row = buttonNamed(*dialog, label);
    QVERIFY(row);
    QCOMPARE(row->accessibleDescription(), subtitle);
    if (byKey) {
        // A widget receives the keyboard focus only while its window is the active one.
        QApplication::setActiveWindow(m_window.get());
        row->setFocus(Qt::TabFocusReason);
        QTest::keyClick(row, Qt::Key_Return);
    } else {
        QVERIFY(clickOn(row));
    }
    // The whole log is compared: the question comes before the launch, and one activation causes
    // exactly one of each.
    QTRY_COMPARE(m_links->calls, (QStringList{"can " + target, "launch " + target}));
    QVERIFY(!dialog->isFinished());
    QVERIFY(dialog->isVisible());
}

void DialogsTest::linkTheSystemCannotOpenChangesNothing() {
    // The opener is already installed, so its answer is changed through the shared log.
    m_links->canOpen = false;
    m_window->show();
    auto* dialog = new SocialLinksDialog(m_window.get());
    dialog->open();
    QVERIFY(clickOn(buttonNamed(*dialog, QStringLiteral("Email"))));
    // A later row's question shows that the first asked and opened nothing more.
    QVERIFY(clickOn(buttonNamed(*dialog, QStringLiteral("Portfolio"))));
    QTRY_COMPARE(m_links->calls.size(), 2);
    // Two questions and no launch: a launch for the first row would stand between them.
    QCOMPARE(m_links->calls, (QStringList{"can mailto:" + AppInfo::developerEmail,
                                          "can " + AppInfo::portfolioUrl}));
    QVERIFY(dialog->isVisible());
    QVERIFY(!m_window->findChild<SnackBar*>());
}

void DialogsTest::developerInfoClosesWithoutAResult_data() {
    QTest::addColumn<bool>("byClose");
    QTest::newRow("Close") << true;
    QTest::newRow("a click beside it") << false;
}

void DialogsTest::developerInfoClosesWithoutAResult() {
    QFETCH(bool, byClose);
    m_window->show();
    auto* dialog = new SocialLinksDialog(m_window.get());
    dialog->open();
    if (byClose)
        QVERIFY(clickOn(buttonNamed(*dialog, QStringLiteral("Close"))));
    else
        clickBeside(dialog);
    // Closed at once; it deletes itself later.
    QVERIFY(dialog->isFinished());
    // An empty optional: closing gives neither true nor false.
    QCOMPARE(dialog->result(), std::optional<bool>());
    QVERIFY(!dialog->isVisible());
    QVERIFY(m_links->calls.isEmpty());
}

// Supplies main() with a QApplication. The moc output is included after it because the Q_OBJECT
// class is declared in a .cpp file.
QTEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
