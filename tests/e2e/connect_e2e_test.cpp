// The program as a user meets it on a first start: on a private X server, with the hub search
// pointed at the fake hub on 127.0.0.1. The test reads the screen and acts on it through the
// accessibility tree, which the program publishes on a private bus.
#include "support/accessible_program.h"
#include "support/fake_hub.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

QJsonObject json(const QByteArray& bytes) {
    return QJsonDocument::fromJson(bytes).object();
}

} // namespace

class ConnectE2eTest : public EndToEndTest {
    Q_OBJECT

private Q_SLOTS:
    void firstStartFromInviteToSignedIn() {
        FakeHub hub;
        QVERIFY(hub.listen());
        hub.route("GET", "/api/health", FakeHub::Reply::json(200, R"({"hubInitialized":true})"));
        hub.route("POST", "/api/auth/lookup-invite",
                  FakeHub::Reply::json(
                      200, R"({"valid":true,"displayName":"Ana Ruiz","isFirstTime":true})"));
        hub.route("POST", "/api/auth/set-password", FakeHub::Reply::json(200, R"({"ok":true})"));
        hub.route("POST", "/api/auth/login", FakeHub::Reply::json(200, R"({"token":"tok-e2e"})"));

        for (const char* secret : {"VELTO-E2E1", "pass 1 ", "tok-e2e"})
            keepSecret(QString::fromLatin1(secret));
        ProgramRun run(display(), bus(), hub.baseUrl());
        QVERIFY(run.started());
        QProcess& program = run.process();

        AccessibilityTree tree = accessibilityTree();
        // The window manager's part: the window gets the keyboard focus once it is on the screen.
        std::optional<xcb_window_t> window;
        QTRY_VERIFY_WITH_TIMEOUT((window = display().topLevel(QStringLiteral("velto_qel_user"))) &&
                                     display().isViewable(*window),
                                 10000);
        display().focus(*window);
        // The splash hands over after 3.5 s; the search then finds the hub at once.
        QVERIFY2(tree.waitFor("Hub found at " + hub.baseUrl()), run.output().constData());
        // The invite field has the keys from the start: typed with no click, the code arrives
        // whole, and Return sends it.
        QVERIFY(display().type(QStringLiteral(" velto-e2e1 \n")));

        const auto password = tree.waitFor(QStringLiteral("Password (min 4 chars)"));
        QVERIFY(password);
        QVERIFY(tree.find(QStringLiteral("Welcome, Ana Ruiz!")));
        QVERIFY(tree.find(QStringLiteral("Confirm Password")));
        // The first password field has the keys; Return moves on to the second, then sends.
        QVERIFY(display().type(QStringLiteral("pass 1 \npass 1 \n")));

        QTRY_VERIFY_WITH_TIMEOUT(hub.requests().size() >= 4, 10000);
        // Signed in: the setup screen is gone.
        QTRY_VERIFY_WITH_TIMEOUT(!tree.find(QStringLiteral("Get Started")), 10000);
        QCOMPARE(program.state(), QProcess::Running);

        QStringList paths;
        for (const FakeHub::Request& request : hub.requests())
            paths.append(request.path);
        QCOMPARE(paths.mid(0, 4), QStringList({"/api/health", "/api/auth/lookup-invite",
                                               "/api/auth/set-password", "/api/auth/login"}));
        const QJsonObject credentials{{"inviteCode", "VELTO-E2E1"}, {"password", "pass 1 "}};
        QCOMPARE(json(hub.requests().at(1).body), QJsonObject({{"inviteCode", "VELTO-E2E1"}}));
        QCOMPARE(json(hub.requests().at(2).body), credentials);
        QCOMPARE(json(hub.requests().at(3).body), credentials);
        for (qsizetype i = 4; i < hub.requests().size(); ++i)
            QCOMPARE(hub.requests().at(i).header("Authorization"), QByteArray("Bearer tok-e2e"));
    }

    // What the check after each case looks for in what the program and the hubs printed.
    void outputGivesNoSecretAway_data() {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<int>("found");
        const QByteArray line = "[API] POST http://127.0.0.1:41000/api/auth/login\n";
        QTest::newRow("the request lines") << line << 0;
        QTest::newRow("a kept code, other case") << line + "code velto-check7\n" << 1;
        QTest::newRow("a header") << line + "Authorization: Bearer x\n" << 1;
        QTest::newRow("a hub token") << "GET /api/files/my" + QByteArray(43, 'A') + '\n' << 1;
        QTest::newRow("a stored file's name") << "saved " + QByteArray(32, 'f') + '\n' << 0;
    }
    void outputGivesNoSecretAway() {
        QFETCH(QByteArray, output);
        QFETCH(int, found);
        keepSecret(QStringLiteral("VELTO-CHECK7"));
        QCOMPARE(secretsIn(output).size(), found);
    }
};

QTEST_GUILESS_MAIN(ConnectE2eTest)
#include "connect_e2e_test.moc"
