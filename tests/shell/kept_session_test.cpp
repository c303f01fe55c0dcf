// "Keep me signed in": the session kept in the credential store of the tests (gnome-keyring on a
// private bus, support/test_keyring.h), the next start resuming it against the fake hub on
// 127.0.0.1, and signing out.
#include "core/ui/button.h"
#include "core/ui/dialog.h"
#include "core/ui/error_band.h"
#include "core/ui/icon_button.h"
#include "core/ui/text_field.h"
#include "features/connect/connect_screen.h"
#include "features/my_files/file_record.h"
#include "features/my_files/open_files_cache.h"
#include "features/my_files/working_copies.h"
#include "platform/keychain_session_store.h"
#include "support/fake_hub.h"
#include "support/fake_prober.h"
#include "support/keyring_test_main.h"
#include "support/screen_helpers.h"
#include "support/wait_for.h"
#include "user_shell.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <QUrl>
#include <memory>

// Lets a whole answer of the hub be a column of the test data.
Q_DECLARE_METATYPE(FakeHub::Reply)

namespace {

const QString kCode = QStringLiteral("VELTO-AB12CD");
// An unusual text on purpose: the keyring's files are searched for it, and a common word could
// turn up by chance.
const QString kToken = QStringLiteral("tok-kept-3f9a");

// A file of the hub, as View and Edit keep copies of it.
FileRecord openedFile(int id, const char* name) {
    // The size of 3 agrees with the "abc" that the tests write as the content of a copy.
    return FileRecord::of({{"id", id}, {"filename", name}, {"file_size", 3}});
}

// Creates the file if it is not there yet, so it serves both for a first content and for a later
// change.
bool append(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(bytes) > 0;
}

// A copy of `file` in the cache, as View leaves it; empty when it could not be made.
QString cachedCopy(const OpenFilesCache& cache, const FileRecord& file) {
    // The order counts: prepare names the place, the content is written there, and only then does
    // store record the copy.
    const QString path = cache.prepare(file);
    if (!append(path, "abc"))
        return {};
    cache.store(file, path);
    return path;
}

QStringList paths(const FakeHub& hub) {
    QStringList result;
    for (const FakeHub::Request& request : hub.requests())
        result.append(request.path);
    return result;
}

// Buttons that are hidden are passed over, and null comes back when none fits, so callers check
// before they click.
Button* buttonNamed(const QWidget& root, const QString& text) {
    for (Button* button : root.findChildren<Button*>())
        if (button->text() == text && button->isVisible())
            return button;
    return nullptr;
}

} // namespace

// Runs the real shell with the real keychain store, while the hub and the search for hubs are
// fakes. The tests look at the store from outside, through a store object of their own and through
// the keyring itself, so they see what a later run would find and not what the shell remembers.
// All tests use one keyring, which is why init() empties it.
class KeptSessionTest : public QObject {
    Q_OBJECT

public:
    // The keyring is only borrowed and has to outlive this object.
    explicit KeptSessionTest(TestKeyring& keyring)
        : m_keyring(keyring) {}

private Q_SLOTS:
    void init() {
        m_hub = std::make_unique<FakeHub>();
        QVERIFY(m_hub->listen());
        // A shell that resumes a session asks for this list first, so by default a kept token is
        // accepted.
        m_hub->route("GET", "/api/files/my", FakeHub::Reply::json(200, R"({"files":[]})"));
        m_prober = std::make_unique<FakeProber>();
        // Whatever the last test kept would otherwise be resumed by the next shell. The wait makes
        // sure it is gone before the test begins.
        QVERIFY(waitForTask(m_store.forget()));
    }
    void cleanup() {
        // The shell goes first, while the hub and the prober it was set up with still exist.
        m_shell.reset();
        m_prober.reset();
        m_hub.reset();
    }

    void signInKeepsOnlyWhenAsked_data() {
        QTest::addColumn<bool>("firstTime");
        QTest::addColumn<bool>("keep");
        QTest::newRow("sign-in, box off") << false << false;
        QTest::newRow("sign-in, box on") << false << true;
        QTest::newRow("first password, box off") << true << false;
        QTest::newRow("first password, box on") << true << true;
    }
    void signInKeepsOnlyWhenAsked() {
        QFETCH(bool, firstTime);
        QFETCH(bool, keep);
        routeMemberSignIn(*m_hub, QStringLiteral("Ana"), firstTime, kToken);
        m_prober->hubAt(m_hub->baseUrl());
        startShell({m_hub->baseUrl()});
        QTRY_COMPARE(m_shell->screen(), AppScreen::connect); // nothing kept
        // Someone signed in on this computer before; whoever signs in now takes their place.
        QVERIFY(waitForTask(m_store.keep({.hub = QStringLiteral("http://127.0.0.1:9"),
                                          .inviteCode = QStringLiteral("VELTO-BEN567"),
                                          .displayName = QStringLiteral("Ben"),
                                          .token = QStringLiteral("tok-ben")})));

        // The address is filled in by the search, which takes a moment; clicking Connect before
        // that would have no hub to go to.
        QTRY_COMPARE(qobject_cast<ConnectScreen*>(m_shell->stageScreen())->hubUrl(),
                     m_hub->baseUrl());
        part<TextField>(*m_shell->stageScreen(), "inviteField")->setText(kCode);
        QVERIFY(clickOn(part<Button>(*m_shell->stageScreen(), "connectButton")));
        QTRY_COMPARE(m_shell->screen(), firstTime ? AppScreen::setup : AppScreen::login);
        // Taken anew, since the connect screen has given way to another one.
        QWidget* stage = m_shell->stageScreen();
        auto* box = part<QCheckBox>(*stage, "keepSignedIn");
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Keep me signed in"));
        QVERIFY(box->isEnabled());
        QVERIFY(!box->isChecked()); // off unless ticked
        QVERIFY(!part<QLabel>(*stage, "noStoreLine")->isVisible());

        // The box is the next stop after the last password field, and Space ticks it.
        auto* password = part<TextField>(*stage, "passwordField");
        password->setText(QStringLiteral("secret"));
        TextField* last = password;
        if (firstTime) {
            last = part<TextField>(*stage, "confirmField");
            last->setText(QStringLiteral("secret"));
        }
        last->lineEdit()->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(last->lineEdit(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), box);
        if (keep)
            QTest::keyClick(box, Qt::Key_Space);
        QCOMPARE(box->isChecked(), keep);
        QVERIFY(clickOn(part<Button>(*stage, firstTime ? "getStartedButton" : "signInButton")));
        QTRY_COMPARE(m_shell->screen(), AppScreen::dashboard);
        // Kept (or forgotten) by the time the dashboard shows: a window closed now loses nothing.
        QCOMPARE(m_keyring.holdsEntry(KeychainSessionStore::kService), keep);

        // The store's calls run one after another: this read follows what the sign-in did.
        const SessionStore::Reading reading = waitForTask(m_store.read());
        QVERIFY(reading.available);
        if (keep) {
            QCOMPARE(reading.session, std::optional(KeptSession{.hub = m_hub->baseUrl(),
                                                                .inviteCode = kCode,
                                                                .displayName = "Ana",
                                                                .token = kToken}));
            QVERIFY(m_keyring.holdsEntry(KeychainSessionStore::kService));
        } else {
            // Neither Ana's session nor Ben's is left: signing in with the box off also clears
            // what was there.
            QCOMPARE(reading.session, std::nullopt);
            QVERIFY(!m_keyring.holdsEntry(KeychainSessionStore::kService));
        }
        // The keyring keeps it encrypted; nothing else under the home holds it either.
        QCOMPARE(m_keyring.filesHolding(kToken.toUtf8()), QStringList());
    }

    void nextStartResumes_data() {
        QTest::addColumn<FakeHub::Reply>("answer");
        QTest::addColumn<bool>("listening");
        QTest::addColumn<AppScreen>("stage");
        QTest::addColumn<QString>("line"); // {hub}: the kept hub's address
        QTest::addColumn<bool>("tokenStaysKept");
        QTest::newRow("files listed") << FakeHub::Reply::json(200, R"({"files":[]})") << true
                                      << AppScreen::dashboard << "" << true;
        // The one answer that costs the token, because the hub itself has refused it. In the other
        // failing rows the session may still be good, so it stays whole for another try.
        QTest::newRow("token refused")
            << FakeHub::Reply::json(401, R"({"error":"Invalid token"})") << true << AppScreen::login
            << "Please sign in again" << false;
        // The connection is taken but no reply ever comes, so this row ends only when the client
        // gives up.
        QTest::newRow("no answer") << FakeHub::Reply{.mode = FakeHub::Reply::Mode::NoAnswer} << true
                                   << AppScreen::connect << "Could not reach {hub}" << true;
        QTest::newRow("nobody listens")
            << FakeHub::Reply{} << false << AppScreen::connect << "Could not reach {hub}" << true;
        QTest::newRow("hub failure")
            << FakeHub::Reply::json(500, R"({"error":"Database is locked"})") << true
            << AppScreen::connect << "Could not connect: Database is locked" << true;
        // The status says success, but the body is not JSON, and that alone must not open the
        // dashboard.
        QTest::newRow("not the hub's answer")
            << FakeHub::Reply::json(200, "<html></html>") << true << AppScreen::connect
            << "Could not connect: Invalid response from server" << true;
    }
    void nextStartResumes() {
        QFETCH(FakeHub::Reply, answer);
        QFETCH(bool, listening);
        QFETCH(AppScreen, stage);
        QFETCH(QString, line);
        QFETCH(bool, tokenStaysKept);
        m_hub->route("GET", "/api/files/my", answer);
        // In the row where nobody listens, the kept address is a closed port. The fake hub still
        // runs, but no request should come to it.
        const QString hub = listening ? m_hub->baseUrl() : closedLoopbackUrl();
        const KeptSession kept{
            .hub = hub, .inviteCode = kCode, .displayName = "Ana", .token = kToken};
        QVERIFY(waitForTask(m_store.keep(kept)));
        // QFETCH made a local copy, so filling in the address here changes nothing in the data
        // table.
        line.replace(QLatin1String("{hub}"), hub);

        // The search would find another hub at once; the kept one is asked first.
        FakeHub other;
        QVERIFY(other.listen());
        m_prober->hubAt(other.baseUrl());
        startShell({other.baseUrl()});
        // Compared without waiting: the shell has to be in this state as soon as it is shown,
        // before any reply can have come.
        QCOMPARE(m_shell->screen(), AppScreen::resuming);
        // Twice the usual 5 seconds of QTRY_COMPARE, to leave room for the row in which the hub
        // never answers.
        QTRY_COMPARE_WITH_TIMEOUT(m_shell->screen(), stage, 10000);
        QWidget* screen = m_shell->stageScreen();
        // In the other row the hub has no requests, and first() may not be called on an empty
        // list.
        if (listening) {
            const FakeHub::Request& check = m_hub->requests().first();
            QCOMPARE(check.method, QByteArray("GET"));
            QCOMPARE(check.path, QStringLiteral("/api/files/my"));
            QCOMPARE(check.header("Authorization"), "Bearer " + kToken.toUtf8());
        }
        // No invite lookup, and no sign-in, wherever it ends.
        QVERIFY(!paths(*m_hub).contains("/api/auth/lookup-invite"));
        QVERIFY(!paths(*m_hub).contains("/api/auth/login"));
        QVERIFY(other.requests().isEmpty());

        switch (stage) {
        case AppScreen::dashboard:
            QCOMPARE(m_shell->api().hub(), QUrl(hub));
            QCOMPARE(m_shell->api().token(), std::optional(kToken));
            QVERIFY(m_prober->calls.isEmpty()); // no search either
            break;
        // The hub, the code and the name are still known, so the member only has to give the
        // password again. The token is dropped from the client as well as from the store.
        case AppScreen::login: {
            QCOMPARE(m_shell->api().hub(), QUrl(hub));
            QVERIFY(!m_shell->api().token());
            QCOMPARE(labelText(*screen, "subtitle"), "Code: " + kCode);
            QCOMPARE(labelText(*screen, "title"), QStringLiteral("Welcome back, Ana!"));
            QCOMPARE(labelText(*screen, "errorLine"), line);
            // Kept before, so asked for again.
            QVERIFY(part<QCheckBox>(*screen, "keepSignedIn")->isChecked());
            break;
        }
        // The remaining rows end at the connect screen. The client is left with neither hub nor
        // token, and the reason stands in the band.
        default: {
            QVERIFY(m_shell->api().hub().isEmpty());
            QVERIFY(!m_shell->api().token());
            QCOMPARE(part<ErrorBand>(*screen, "errorBand")->message(), line);
            QVERIFY(part<ErrorBand>(*screen, "errorBand")->isVisible());
            QTRY_VERIFY(!m_prober->calls.isEmpty());
            // The kept address is tried first in the search too, and only then does the other hub
            // turn up and fill the field.
            QCOMPARE(m_prober->probedUrls().first(), hub);
            QTRY_COMPARE(qobject_cast<ConnectScreen*>(screen)->hubUrl(), other.baseUrl());
            break;
        }
        }

        // What the store should hold now is the session as it was kept, less the token if the hub
        // refused it. In that row the hub, the code and the name remain, which is what the sign-in
        // screen needs at the next start.
        KeptSession stays = kept;
        if (!tokenStaysKept)
            stays.token.reset();
        QCOMPARE(waitForTask(m_store.read()).session, std::optional(stays));
    }

    void signOutAsksThenForgets() {
        QVERIFY(waitForTask(m_store.keep({.hub = m_hub->baseUrl(),
                                          .inviteCode = kCode,
                                          .displayName = "Ana",
                                          .token = kToken})));
        startShell();
        // The clicks below are sent to the window, so it has to be on the screen first.
        QVERIFY(QTest::qWaitForWindowExposed(m_shell.get()));
        QTRY_COMPARE(m_shell->screen(), AppScreen::dashboard);
        // What the member opened: a copy in the cache, and working copies with and without
        // changes of their own.
        const OpenFilesCache cache;
        const QString viewed = cachedCopy(cache, openedFile(5, "viewed.pdf"));
        // Makes sure the copy really was in the cache, or its absence at the end would prove
        // nothing.
        QVERIFY(cache.find(openedFile(5, "viewed.pdf")));
        WorkingCopies copies;
        const QString edited = copies.prepare(openedFile(6, "edited.txt"));
        const QString untouched = copies.prepare(openedFile(7, "untouched.txt"));
        for (const auto& [path, id] : {std::pair{edited, 6}, std::pair{untouched, 7}}) {
            QVERIFY(append(path, "abc"));
            // The copies are adopted with the content "abc", which becomes the state that later
            // changes are measured against.
            copies.adopt(openedFile(id, "copy.txt"), path, std::nullopt);
        }
        // Written after the adoption, so this copy now has 12 bytes where 3 were adopted, and
        // counts as changed. The other one stays as it was.
        QVERIFY(append(edited, " and more"));
        // The button shows only an icon, so it is found by the name given to screen readers.
        IconButton* signOut = nullptr;
        for (IconButton* button : m_shell->findChildren<IconButton*>())
            if (button->accessibleName() == QStringLiteral("Sign Out"))
                signOut = button;
        QVERIFY(signOut);
        QCOMPARE(signOut->toolTip(), QStringLiteral("Sign Out"));
        QCOMPARE(signOut->iconName(), QStringLiteral("logout"));

        // Cancel has to come first, since signing out leaves no dashboard to go back to. The same
        // steps then show that a cancelled dialog can be opened again.
        for (const char* answer : {"Cancel", "Sign Out"}) {
            QVERIFY(clickLands(signOut));
            // Becomes null by itself when the dialog is deleted. Waiting for that in each round
            // also keeps findChild from returning the old dialog in the next.
            QPointer<Dialog> dialog;
            QTRY_VERIFY((dialog = m_shell->findChild<Dialog*>()) && dialog->isVisible());
            const QList<QLabel*> labels = dialog->findChildren<QLabel*>();
            QVERIFY(std::any_of(labels.begin(), labels.end(), [&](const QLabel* label) {
                return label->text() == "Sign out of " + m_hub->baseUrl() + "?";
            }));
            Button* choice = buttonNamed(*dialog, QString::fromLatin1(answer));
            QVERIFY(choice);
            QTest::mouseClick(choice, Qt::LeftButton);
            QTRY_VERIFY(!dialog);
            if (QByteArray(answer) == "Cancel") {
                QCOMPARE(m_shell->screen(), AppScreen::dashboard);
                // Cancelling leaves the kept session in place, not only the screen.
                QVERIFY(waitForTask(m_store.read()).session.has_value());
            }
        }
        QTRY_COMPARE(m_shell->screen(), AppScreen::connect);
        // Forgotten by the time the connect screen shows.
        QVERIFY(!m_keyring.holdsEntry(KeychainSessionStore::kService));
        QVERIFY(m_shell->api().hub().isEmpty());
        QVERIFY(!m_shell->api().token());
        QVERIFY(m_shell->inviteCode().isEmpty() && m_shell->displayName().isEmpty());
        QCOMPARE(waitForTask(m_store.read()).session, std::nullopt);
        QVERIFY(!m_keyring.holdsEntry(KeychainSessionStore::kService));
        QVERIFY(!QFileInfo::exists(viewed));
        // The cache is emptied altogether: its copies can be fetched from the hub again.
        QCOMPARE(cache.bytes(), 0);
        QVERIFY(!QFileInfo::exists(untouched));
        QVERIFY(QFileInfo::exists(edited)); // its changes were never uploaded
    }

    // The copies of the files one member opened are not another's: they go when someone else
    // signs in, and stay while the same member comes back.
    void anotherMembersCopiesGoAtSignIn() {
        QVERIFY(waitForTask(m_store.keep({.hub = m_hub->baseUrl(),
                                          .inviteCode = kCode,
                                          .displayName = "Ana",
                                          .token = kToken})));
        // A second object beside the shell's own. Both work on the same files on disk, so what the
        // shell clears is gone for this one too.
        const OpenFilesCache cache;
        // Marks the cache as another member's before the shell starts, so that resuming as Ana
        // finds copies that are not hers.
        cache.setMember(QStringLiteral("someone else"));
        const QString theirs = cachedCopy(cache, openedFile(5, "theirs.pdf"));
        QVERIFY(QFileInfo::exists(theirs));
        startShell();
        QTRY_COMPARE(m_shell->screen(), AppScreen::dashboard);
        // Gone by the time the dashboard shows, and without a password being typed: resuming a
        // kept session counts as signing in.
        QVERIFY(!QFileInfo::exists(theirs));

        const QString hers = cachedCopy(cache, openedFile(6, "hers.pdf"));
        // Ends the first shell before the next is made. Assigning a new one directly would build
        // it while the old one was still alive, and two would run at once.
        m_shell.reset();
        startShell();
        QTRY_COMPARE(m_shell->screen(), AppScreen::dashboard);
        // The same path comes back, so the copy was kept and not made again.
        QCOMPARE(cache.find(openedFile(6, "hers.pdf")), std::optional(hers));
    }

    void withoutAStoreTheBoxIsOffAndSaysWhy_data() {
        QTest::addColumn<bool>("firstTime");
        QTest::newRow("first password") << true;
        QTest::newRow("sign-in") << false;
    }
    void withoutAStoreTheBoxIsOffAndSaysWhy() {
        QFETCH(bool, firstTime);
        // The shell that keeps nothing: as on a computer whose store does not answer.
        UserShell shell(m_prober->config({}, false));
        QCOMPARE(shell.screen(), AppScreen::connect); // nothing to read first
        // Called directly in place of a lookup at a hub, to get to the screen with the box.
        shell._onInviteFound(QStringLiteral("Ana"), kCode, firstTime);
        auto* box = part<QCheckBox>(*shell.stageScreen(), "keepSignedIn");
        QVERIFY(!box->isEnabled());
        QVERIFY(!box->isChecked());
        auto* line = part<QLabel>(*shell.stageScreen(), "noStoreLine");
        QCOMPARE(line->text(), QStringLiteral("This computer has no password store; you will be "
                                              "asked to sign in next time"));
        // isVisible() would be false here in any case, because the window itself is not shown.
        // isHidden() tells whether the line was hidden on its own account.
        QVERIFY(!line->isHidden());
        // Someone using a screen reader hears the reason at the box itself.
        QCOMPARE(box->accessibleDescription(), line->text());
        QTest::keyClick(box, Qt::Key_Space);
        QVERIFY(!box->isChecked());
    }

private:
    // Each call gives the shell a new store object, as a new run of the program would have, so a
    // session can reach it only through the keyring. Without candidates the shell gets no address
    // to try.
    void startShell(const QStringList& candidates = {}) {
        m_shell = std::make_unique<UserShell>(m_prober->config(candidates, false),
                                              std::make_unique<KeychainSessionStore>());
        m_shell->resize(480, 900);
        m_shell->show();
    }

    TestKeyring& m_keyring;
    KeychainSessionStore m_store; // the shell's, as the next run reads it
    // Members are destroyed from the last to the first: the shell, the prober, then the hub, the
    // same order that cleanup() follows.
    std::unique_ptr<FakeHub> m_hub;
    std::unique_ptr<FakeProber> m_prober;
    std::unique_ptr<UserShell> m_shell;
};

// QTEST_MAIN would create the test object without arguments, but this one needs the keyring handed
// to its constructor.
int main(int argc, char** argv) {
    return keyringTestMain<KeptSessionTest>(argc, argv);
}

#include "kept_session_test.moc"
