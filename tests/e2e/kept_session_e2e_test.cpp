// "Keep me signed in" in the program against the development hub, across starts: the session kept
// in the tests' own keyring (gnome-keyring on the fixture's private bus, with a throwaway home that
// the program runs in), then forgotten by signing out. And a computer with no password store.
#include "platform/keychain_session_store.h"
#include "support/fake_hub.h"
#include "support/hub_process.h"
#include "support/signed_in_program.h"
#include "support/test_keyring.h"

#include <QTest>

namespace {

// The last node named `name`: of a dialog's action and the button that opened it, the dialog's.
std::optional<Node> lastNamed(AccessibilityTree& tree, const QString& name) {
    std::optional<Node> last;
    for (const Node& node : tree.nodes())
        if (node.name == name)
            last = node;
    return last;
}

} // namespace

class KeptSessionE2eTest : public EndToEndTest {
    Q_OBJECT

private Q_SLOTS:
    void keptAcrossStartsUntilSignedOut() {
        TestKeyring keyring(bus());
        QVERIFY2(keyring.isRunning(), keyring.output().constData());
        const QString service = KeychainSessionStore::kService;
        SignedInProgram ana = signedInProgram(
            display(), bus(), {.environment = keyring.environment(), .keepSignedIn = true});
        QVERIFY2(ana.failure.isEmpty(), qPrintable(ana.failure));
        const QString hubUrl = ana.hub->baseUrl();
        // The store takes the session once the dashboard is on its way; then the program closes.
        QVERIFY(pollTree([&] { return keyring.holdsEntry(service); }, 10000));
        ana.run.reset();

        {
            // The same member's dashboard, with no key typed.
            ProgramRun again(display(), bus(), hubUrl, {}, keyring.environment());
            QVERIFY(again.started());
            AccessibilityTree tree = accessibilityTree();
            const auto mine = tree.waitFor(QStringLiteral("My files"));
            QVERIFY2(mine, again.output().constData());
            QTRY_VERIFY_WITH_TIMEOUT(tree.namesUnder(*mine).contains("Quarterly Report.pdf"),
                                     10000);
            QVERIFY(!tree.find(QStringLiteral("Invite Code")));
            QVERIFY(!tree.find(QStringLiteral("Password")));

            const auto signOut = tree.find(QStringLiteral("Sign Out"));
            QVERIFY(signOut);
            QVERIFY(tree.press(*signOut));
            QVERIFY(tree.waitFor("Sign out of " + hubUrl + "?", 10000));
            const auto confirm = lastNamed(tree, QStringLiteral("Sign Out"));
            QVERIFY(confirm && confirm->path != signOut->path);
            QVERIFY(tree.press(*confirm));
            QVERIFY(tree.waitFor(QStringLiteral("Invite Code"), 10000));
            QVERIFY(tree.waitGone(QStringLiteral("My files"), 10000));
            QVERIFY(pollTree([&] { return !keyring.holdsEntry(service); }, 10000));
        }

        // Signed out: the next start looks for the hub again.
        ProgramRun third(display(), bus(), hubUrl, {}, keyring.environment());
        QVERIFY(third.started());
        AccessibilityTree tree = accessibilityTree();
        QVERIFY2(tree.waitFor("Hub found at " + hubUrl), third.output().constData());
        QVERIFY(tree.find(QStringLiteral("Invite Code")));
        QVERIFY(!tree.find(QStringLiteral("My files")));
    }

    void noPasswordStoreNoBox() {
        // Nothing on the bus answers for stored passwords.
        FakeHub hub;
        QVERIFY(hub.listen());
        hub.route("GET", "/api/health", FakeHub::Reply::json(200, R"({"hubInitialized":true})"));
        hub.route(
            "POST", "/api/auth/lookup-invite",
            FakeHub::Reply::json(200, R"({"valid":true,"displayName":"Ana","isFirstTime":false})"));
        keepSecret(QStringLiteral("VELTO-NOST0R"));
        ProgramRun run(display(), bus(), hub.baseUrl());
        QVERIFY(run.started());
        AccessibilityTree tree = accessibilityTree();
        QVERIFY2(tree.waitFor("Hub found at " + hub.baseUrl()), run.output().constData());
        const auto code = tree.find(QStringLiteral("Invite Code"));
        QVERIFY(code && tree.setText(*code, QStringLiteral("VELTO-NOST0R")));
        QVERIFY(tree.press(*tree.find(QStringLiteral("Connect"))));

        const auto box = tree.waitFor(QStringLiteral("Keep me signed in"), 10000);
        QVERIFY(box);
        QVERIFY(!tree.isEnabled(*box));
        QVERIFY(!tree.isChecked(*box));
        QVERIFY(tree.find(QStringLiteral(
            "This computer has no password store; you will be asked to sign in next time")));
    }
};

QTEST_GUILESS_MAIN(KeptSessionE2eTest)
#include "kept_session_e2e_test.moc"
