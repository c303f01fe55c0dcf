// The Alerts tab and the change of password, in the program against the development hub: a
// tarnel-devhub on 127.0.0.1 with a free port and a fresh data folder, so with the seeded demo
// office. The program is read through its accessibility tree and clicked and swiped with a real
// pointer on its private X server.
#include "support/hub_process.h"
#include "support/signed_in_program.h"

#include <QTest>

namespace {

const QString floorPlan = QStringLiteral(R"(Ben Okafor shared "Floor Plan.pdf" with you)");
const QString schedule = QStringLiteral(R"(Ben Okafor sent you "Schedule.xlsx")");
const QString welcome = QStringLiteral("Welcome to the office hub");
const QString policies = QStringLiteral(R"(Office Admin shared "Office Policies.pdf" with you)");

bool isUnread(AccessibilityTree& tree, const QString& title) {
    const auto entry = tree.find(title);
    return entry && tree.description(*entry).endsWith(QLatin1String("Unread"));
}

// The navigation's Alerts tab, once the dashboard has it with the name that tells its unread
// count.
bool openAlerts(AccessibilityTree& tree, const QString& name) {
    const auto alerts = tree.waitFor(name);
    return alerts && tree.press(*alerts);
}

} // namespace

class AlertsE2eTest : public EndToEndTest {
    Q_OBJECT

private Q_SLOTS:
    void alertsThenANewPassword() {
        const QString newPassword = QStringLiteral("ana-new-pass");
        keepSecret(newPassword);
        SignedInProgram ana = signedInProgram(display(), bus());
        QVERIFY2(ana.failure.isEmpty(), qPrintable(ana.failure));
        {
            AccessibilityTree& tree = ana.tree;

            // The Alerts tab: the seeded notifications, the two newest unread.
            QVERIFY(openAlerts(tree, QStringLiteral("Alerts, 2 unread")));
            QVERIFY(tree.waitFor(QStringLiteral("Read all (2)"), 10000));
            QVERIFY(tree.waitFor(welcome, 10000));
            QVERIFY(isUnread(tree, schedule));
            QVERIFY(isUnread(tree, floorPlan));
            QVERIFY(!isUnread(tree, policies));
            QVERIFY(!isUnread(tree, welcome));
            QTRY_VERIFY_WITH_TIMEOUT(tree.isShowing(*tree.find(floorPlan)), 5000);

            // A click on an unread one marks it read; the hub's count follows.
            const std::optional<QRect> plan = tree.extents(*tree.find(floorPlan));
            QVERIFY(plan && !plan->isEmpty());
            display().click(plan->center());
            QVERIFY(tree.waitFor(QStringLiteral("Read all (1)"), 10000));
            QTRY_VERIFY_WITH_TIMEOUT(!isUnread(tree, floorPlan), 10000);
            QVERIFY(isUnread(tree, schedule));

            // "Read all" marks the rest read, and goes.
            QVERIFY(tree.press(*tree.find(QStringLiteral("Read all (1)"))));
            QVERIFY(tree.waitGone(QStringLiteral("Read all (1)"), 10000));
            QTRY_VERIFY_WITH_TIMEOUT(!isUnread(tree, schedule), 10000);

            // A swipe to the left deletes the welcome note.
            const std::optional<QRect> note = tree.extents(*tree.find(welcome));
            QVERIFY(note && !note->isEmpty());
            const QPoint from(note->right() - note->width() / 5, note->center().y());
            display().drag(from, from - QPoint(note->width() * 3 / 5, 0), 12);
            QVERIFY(tree.waitGone(welcome, 10000));
            QVERIFY(tree.find(policies));

            // A new password, from the Files tab's title bar.
            QVERIFY(tree.press(*tree.find(QStringLiteral("Files"))));
            const auto change = tree.find(QStringLiteral("Change Password"));
            QVERIFY(change);
            QVERIFY(tree.press(*change));
            const auto dialog = tree.waitFor(QStringLiteral("🔑 Change Password"), 10000);
            QVERIFY(dialog);
            for (const auto& [label, text] :
                 {std::pair{QStringLiteral("Current Password"), kAna.password},
                  std::pair{QStringLiteral("New Password (min 4 chars)"), newPassword},
                  std::pair{QStringLiteral("Confirm New Password"), newPassword}}) {
                const auto field = tree.find(label, *dialog);
                QVERIFY2(field, qPrintable(label));
                QVERIFY(tree.setText(*field, text));
            }
            const auto confirm = tree.find(QStringLiteral("Change Password"), *dialog);
            QVERIFY(confirm);
            QVERIFY(tree.press(*confirm));
            QVERIFY(tree.waitFor(QStringLiteral("Password updated"), 10000));
            QVERIFY(tree.waitGone(QStringLiteral("🔑 Change Password"), 10000));
            QCOMPARE(ana.run->process().state(), QProcess::Running);
        }
        ana.run.reset();

        // A fresh start signs in with the new password; what was deleted and read stays so.
        SignedInProgram again = signedInProgram(
            display(), bus(),
            {.member = {kAna.inviteCode, newPassword}, .hubUrl = ana.hub->baseUrl()});
        QVERIFY2(again.failure.isEmpty(), qPrintable(again.failure));
        AccessibilityTree& tree = again.tree;
        QVERIFY(openAlerts(tree, QStringLiteral("Alerts")));
        QVERIFY(tree.waitFor(policies, 10000));
        QVERIFY(tree.find(floorPlan) && tree.find(schedule));
        QVERIFY(!tree.find(welcome));
        QVERIFY(!isUnread(tree, schedule));
        QVERIFY(!tree.find(QStringLiteral("Read all (2)")));
    }
};

QTEST_GUILESS_MAIN(AlertsE2eTest)
#include "alerts_e2e_test.moc"
