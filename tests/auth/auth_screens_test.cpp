// Sign-in and first-time setup against the fake hub on 127.0.0.1, and the walk through the stages
// from the invite code to the signed-in client.
#include "core/ui/button.h"
#include "core/ui/text_field.h"
#include "features/auth/login_screen.h"
#include "features/auth/setup_screen.h"
#include "features/connect/connect_screen.h"
#include "services/api_service.h"
#include "support/fake_hub.h"
#include "support/fake_prober.h"
#include "support/hub_fixture.h"
#include "support/network_watch.h"
#include "support/screen_helpers.h"
#include "support/wait_for.h"
#include "user_shell.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTest>
#include <QUrl>
#include <memory>

namespace {

// In upper case: the shell test types the code in lower case and expects this form back.
const QString kCode = QStringLiteral("VELTO-AB12CD");

QJsonObject json(const QByteArray& bytes) {
    return QJsonDocument::fromJson(bytes).object();
}

// The whole body that both set-password and login must send. Objects are compared as a whole, so
// an extra or missing key fails too.
QJsonObject credentials(const QString& password) {
    return {{"inviteCode", kCode}, {"password", password}};
}

QStringList paths(const FakeHub& hub) {
    QStringList result;
    for (const FakeHub::Request& request : hub.requests())
        result.append(request.path);
    return result;
}

} // namespace

class AuthScreensTest : public QObject, private HubFixture {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        QVERIFY(startHub());
        m_done = 0;
    }
    void cleanup() {
        m_login.reset();
        m_setup.reset();
        m_hub.reset();
    }

    void signInKeepsTheTokenForEveryLaterRequest() {
        m_hub->route("POST", "/api/auth/login",
                     FakeHub::Reply::json(200, R"({"token":"tok-123"})"));
        m_hub->route("GET", "/api/files/my", FakeHub::Reply::json(200, "{}"));
        m_hub->route("POST", "/api/folders", FakeHub::Reply::json(200, "{}"));
        m_hub->route("DELETE", "/api/files/7", FakeHub::Reply::json(200, "{}"));
        startLogin();
        // The hub's name for the user is shown as written, never as markup.
        QCOMPARE(labelText(*m_login, "title"), QStringLiteral("Welcome back, Ana <b>Ruiz</b>!"));
        QCOMPARE(part<QLabel>(*m_login, "title")->textFormat(), Qt::PlainText);
        QCOMPARE(labelText(*m_login, "subtitle"), "Code: " + kCode);
        auto* field = part<TextField>(*m_login, "passwordField");
        QCOMPARE(field->lineEdit()->echoMode(), QLineEdit::Password);
        field->setText(QStringLiteral("pw x "));

        QVERIFY(clickOn(part<Button>(*m_login, "signInButton")));
        QVERIFY(part<Button>(*m_login, "signInButton")->isBusy());
        QTRY_COMPARE(m_done, 1);
        QCOMPARE(m_api.token(), std::optional<QString>("tok-123"));
        const FakeHub::Request& login = m_hub->requests().first();
        QCOMPARE(login.path, QStringLiteral("/api/auth/login"));
        QCOMPARE(json(login.body), credentials(QStringLiteral("pw x ")));
        QVERIFY(!login.hasHeader("Authorization"));

        waitForTask(m_api.get(QStringLiteral("/api/files/my")));
        waitForTask(m_api.post(QStringLiteral("/api/folders")));
        waitForTask(m_api.deleteRequest(QStringLiteral("/api/files/7")));
        QCOMPARE(m_hub->requests().size(), 4);
        for (qsizetype i = 1; i < 4; ++i)
            QCOMPARE(m_hub->requests().at(i).header("Authorization"), QByteArray("Bearer tok-123"));
    }

    void everyFailedSignInReadsInvalidPassword_data() {
        QTest::addColumn<int>("status"); // 0: nothing listens at the hub's address
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("wrong password") << 401 << QByteArray(R"({"error":"Wrong password"})");
        QTest::newRow("hub failure") << 500 << QByteArray(R"({"error":"Database is locked"})");
        QTest::newRow("no token") << 200 << QByteArray("{}");
        QTest::newRow("token not text") << 200 << QByteArray(R"({"token":42})");
        QTest::newRow("web page") << 200 << QByteArray("<html></html>");
        QTest::newRow("hub switched off") << 0 << QByteArray();
    }
    void everyFailedSignInReadsInvalidPassword() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        if (status == 0)
            m_api.setHub(QUrl(closedLoopbackUrl()));
        m_hub->route("POST", "/api/auth/login", FakeHub::Reply::json(status, body));
        startLogin();
        auto* field = part<TextField>(*m_login, "passwordField");
        field->setText(QStringLiteral("secret"));
        QVERIFY(clickOn(part<Button>(*m_login, "signInButton")));
        QTRY_VERIFY(!m_login->isLoading());
        QCOMPARE(m_login->error(), std::optional<QString>("Invalid password"));
        QCOMPARE(labelText(*m_login, "errorLine"), QStringLiteral("Invalid password"));
        QVERIFY(!m_api.token());
        QCOMPARE(m_done, 0);
        QCOMPARE(field->text(), QStringLiteral("secret"));
        QVERIFY(!part<Button>(*m_login, "signInButton")->isBusy());
    }

    void emptyPasswordIsNotSent() {
        startLogin();
        // The done key of the field signs in as the button does.
        QTest::keyClick(part<TextField>(*m_login, "passwordField")->lineEdit(), Qt::Key_Return);
        QCOMPARE(m_login->error(), std::optional<QString>("Enter your password"));
        QVERIFY(m_hub->passSentinel());
        QVERIFY(m_hub->requests().isEmpty());
    }

    void answerAfterTheScreenClosedIsDropped() {
        m_hub->route(
            "POST", "/api/auth/login",
            FakeHub::Reply{.body = R"({"token":"late"})", .mode = FakeHub::Reply::Mode::Held});
        NetworkWatch network;
        startLogin();
        part<TextField>(*m_login, "passwordField")->setText(QStringLiteral("secret"));
        QVERIFY(clickOn(part<Button>(*m_login, "signInButton")));
        QVERIFY(m_hub->waitForRequests(1));
        m_login.reset();
        m_hub->release();
        QVERIFY(network.waitUntilIdle());
        QVERIFY(!m_api.token());
        QCOMPARE(m_done, 0);
    }

    // The checks run from empty to too short to different, and only the first failure shows. ""
    // with "abcd" breaks all three rules, and "abc" with "xyz" two of them, so these rows pin the
    // order.
    void setupChecksComeInOrder_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << ""
                               << "abcd"
                               << "Enter a password";
        QTest::newRow("three letters, confirmation differs")
            << "abc"
            << "xyz"
            << "Password must be at least 4 characters";
        QTest::newRow("three letters") << "abc"
                                       << "abc"
                                       << "Password must be at least 4 characters";
        // Length is counted in UTF-16 units, as QString::size does: this character has 2 and is
        // too short, though it takes 4 bytes in UTF-8. Two such characters have 4 units and pass,
        // as a row of the next test shows.
        QTest::newRow("one character in two code units")
            << QString::fromUtf8("\xF0\x9F\x94\x91") << QString::fromUtf8("\xF0\x9F\x94\x91")
            << "Password must be at least 4 characters";
        QTest::newRow("differs") << "abcd"
                                 << "abce"
                                 << "Passwords do not match";
        QTest::newRow("case differs") << "Abcd"
                                      << "abcd"
                                      << "Passwords do not match";
        // Trimmed, the two would be equal; the passwords are compared exactly as typed.
        QTest::newRow("blank only in one") << "abcd "
                                           << "abcd"
                                           << "Passwords do not match";
    }
    void setupChecksComeInOrder() {
        QFETCH(QString, password);
        QFETCH(QString, confirmation);
        QFETCH(QString, message);
        startSetup();
        fillSetup(password, confirmation);
        QVERIFY(clickOn(part<Button>(*m_setup, "getStartedButton")));
        QCOMPARE(m_setup->error(), std::optional(message));
        QCOMPARE(labelText(*m_setup, "errorLine"), message);
        QVERIFY(m_hub->passSentinel());
        QVERIFY(m_hub->requests().isEmpty());
    }

    void setupStoresThePasswordThenSignsIn_data() {
        QTest::addColumn<QString>("password");
        QTest::newRow("exactly four") << "abcd";
        QTest::newRow("blank at the end kept") << "abc ";
        QTest::newRow("two characters in four code units")
            << QString::fromUtf8("\xF0\x9F\x94\x91\xF0\x9F\x94\x92");
    }
    void setupStoresThePasswordThenSignsIn() {
        QFETCH(QString, password);
        m_hub->route("POST", "/api/auth/set-password", FakeHub::Reply::json(200, "{}"));
        m_hub->route("POST", "/api/auth/login", FakeHub::Reply::json(200, R"({"token":"t-9"})"));
        startSetup();
        QCOMPARE(labelText(*m_setup, "title"), QStringLiteral("Welcome, Ana <b>Ruiz</b>!"));
        QCOMPARE(labelText(*m_setup, "subtitle"),
                 QStringLiteral("Set up your password to get started"));
        fillSetup(password, password);
        // The done key of the confirmation field runs the setup.
        QTest::keyClick(part<TextField>(*m_setup, "confirmField")->lineEdit(), Qt::Key_Return);
        QTRY_COMPARE(m_done, 1);
        QCOMPARE(paths(*m_hub), QStringList({"/api/auth/set-password", "/api/auth/login"}));
        for (const FakeHub::Request& request : m_hub->requests())
            QCOMPARE(json(request.body), credentials(password));
        QCOMPARE(m_api.token(), std::optional<QString>("t-9"));
    }

    void failedSignInAfterSetPasswordStaysOnSetup() {
        m_hub->route("POST", "/api/auth/set-password", FakeHub::Reply::json(200, "{}"));
        m_hub->route("POST", "/api/auth/login",
                     FakeHub::Reply::json(401, R"({"error":"Sign-in is closed"})"));
        startSetup();
        fillSetup(QStringLiteral("abcd"), QStringLiteral("abcd"));
        auto* button = part<Button>(*m_setup, "getStartedButton");
        QVERIFY(clickOn(button));
        QTRY_VERIFY(!m_setup->isLoading());
        QCOMPARE(m_setup->error(), std::optional<QString>("Sign-in is closed"));
        QVERIFY(!m_api.token());
        QCOMPARE(m_done, 0);

        // Trying again stores the password again; the hub's answer to that is what shows.
        m_hub->route("POST", "/api/auth/set-password",
                     FakeHub::Reply::json(409, R"({"error":"Password already set"})"));
        QVERIFY(clickOn(button));
        QTRY_VERIFY(!m_setup->isLoading());
        QCOMPARE(m_setup->error(), std::optional<QString>("Password already set"));
        QCOMPARE(paths(*m_hub), QStringList({"/api/auth/set-password", "/api/auth/login",
                                             "/api/auth/set-password"}));
        QVERIFY(!m_api.token());
    }

    // The text comes from "error" in the reply, less a leading "Exception: ", so "Exception:
    // Expired" shows as "Expired". A reply without that key gives "Request failed".
    void failedSetPasswordShowsTheHubsText_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("hub's text")
            << 400 << QByteArray(R"({"error":"Invite expired"})") << "Invite expired";
        QTest::newRow("prefix removed")
            << 400 << QByteArray(R"({"error":"Exception: Expired"})") << "Expired";
        QTest::newRow("no text") << 500 << QByteArray("{}") << "Request failed";
    }
    void failedSetPasswordShowsTheHubsText() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        m_hub->route("POST", "/api/auth/set-password", FakeHub::Reply::json(status, body));
        startSetup();
        fillSetup(QStringLiteral("abcd"), QStringLiteral("abcd"));
        QVERIFY(clickOn(part<Button>(*m_setup, "getStartedButton")));
        QTRY_VERIFY(!m_setup->isLoading());
        QCOMPARE(m_setup->error(), std::optional(message));
        QCOMPARE(paths(*m_hub), QStringList{"/api/auth/set-password"});
        QCOMPARE(m_done, 0);
    }

    void shellWalksFromInviteToSignedIn_data() {
        QTest::addColumn<bool>("firstTime");
        QTest::newRow("first time: setup") << true;
        QTest::newRow("returning: login") << false;
    }
    void shellWalksFromInviteToSignedIn() {
        QFETCH(bool, firstTime);
        routeMemberSignIn(*m_hub, QStringLiteral("Ana"), firstTime, QStringLiteral("t-5"));
        m_hub->route("GET", "/api/files/my", FakeHub::Reply::json(200, "{}"));
        FakeProber prober;
        prober.hubAt(m_hub->baseUrl());
        UserShell shell(prober.config({m_hub->baseUrl()}, false));
        shell.resize(480, 900);
        shell.show();
        QVERIFY(QTest::qWaitForWindowActive(&shell));
        // The search found the hub; the client is aimed at it once it accepts the code.
        QCOMPARE(qobject_cast<ConnectScreen*>(shell.stageScreen())->hubUrl(), m_hub->baseUrl());
        QVERIFY(shell.api().hub().isEmpty());

        // Each stage's first field has the keys: the user types with no click first.
        QCOMPARE(QApplication::focusWidget(),
                 part<TextField>(*shell.stageScreen(), "inviteField")->lineEdit());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("velto-ab12cd"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(shell.screen(), firstTime ? AppScreen::setup : AppScreen::login);
        QCOMPARE(shell.api().hub(), QUrl(m_hub->baseUrl()));
        QWidget* stage = shell.stageScreen();
        QCOMPARE(shell.inviteCode(), kCode);
        QCOMPARE(labelText(*stage, "title"), firstTime ? QStringLiteral("Welcome, Ana!")
                                                       : QStringLiteral("Welcome back, Ana!"));
        QTRY_COMPARE(QApplication::focusWidget(),
                     part<TextField>(*stage, "passwordField")->lineEdit());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("secret"));
        if (firstTime)
            part<TextField>(*stage, "confirmField")->setText(QStringLiteral("secret"));
        QVERIFY(clickOn(part<Button>(*stage, firstTime ? "getStartedButton" : "signInButton")));
        QTRY_COMPARE(shell.screen(), AppScreen::dashboard);
        QCOMPARE(shell.api().token(), std::optional<QString>("t-5"));
        for (const FakeHub::Request& request : m_hub->requests())
            if (request.path == QLatin1String("/api/auth/login"))
                QCOMPARE(json(request.body), credentials(QStringLiteral("secret")));

        waitForTask(shell.api().get(QStringLiteral("/api/files/my")));
        QCOMPARE(m_hub->requests().last().header("Authorization"), QByteArray("Bearer t-5"));
    }

private:
    void startLogin() {
        m_login = std::make_unique<LoginScreen>(m_api, kCode, QStringLiteral("Ana <b>Ruiz</b>"),
                                                [this](bool) { ++m_done; });
        m_login->resize(480, 800);
        m_login->show();
    }
    void startSetup() {
        m_setup = std::make_unique<SetupScreen>(m_api, QStringLiteral("Ana <b>Ruiz</b>"), kCode,
                                                [this](bool) { ++m_done; });
        m_setup->resize(480, 800);
        m_setup->show();
    }
    void fillSetup(const QString& password, const QString& confirmation) {
        part<TextField>(*m_setup, "passwordField")->setText(password);
        part<TextField>(*m_setup, "confirmField")->setText(confirmation);
    }

    std::unique_ptr<LoginScreen> m_login;
    std::unique_ptr<SetupScreen> m_setup;
    // Counts the runs of the screens' callback. As a number and not a flag, it also shows a second
    // run.
    int m_done = 0;
};

// Makes a QApplication, which the widgets need, and runs the slots above. The .moc include below
// is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(AuthScreensTest)
#include "auth_screens_test.moc"
