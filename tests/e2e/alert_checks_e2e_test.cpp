// The regular check for new notifications, in the program against the development hub: another
// member shares a file with the signed-in one through the hub, and within one check the counts
// on the navigation and the bell say so, and the desktop's notification service (a stand-in on
// the test's private bus) shows one notification that names the file. A click on it brings the
// Alerts page.
#include "support/fake_notification_service.h"
#include "support/hub_calls.h"
#include "support/hub_process.h"
#include "support/signed_in_program.h"

#include <QTest>

namespace {

const QString welcome = QStringLiteral("Welcome to the office hub");

} // namespace

class AlertChecksE2eTest : public EndToEndTest {
    Q_OBJECT

private Q_SLOTS:
    void aShareShowsWithinOneCheck() {
        FakeNotificationService service(bus().connection());
        QVERIFY(service.serve());
        // A check every 2 seconds rather than every minute.
        SignedInProgram ana = signedInProgram(
            display(), bus(),
            {.settings = {{QStringLiteral("TARNEL_ALERT_CHECK_SECONDS"), QStringLiteral("2")}}});
        QVERIFY2(ana.failure.isEmpty(), qPrintable(ana.failure));
        AccessibilityTree& tree = ana.tree;

        // The demo office's two unread notifications, counted on the bar and on the bell.
        const auto alerts = tree.waitFor(QStringLiteral("Alerts, 2 unread"), 10000);
        QVERIFY(alerts);
        QVERIFY(tree.find(QStringLiteral("Notifications, 2 unread")));
        // "Read all" on the Alerts page takes the counts away at once.
        QVERIFY(tree.press(*alerts));
        const auto readAll = tree.waitFor(QStringLiteral("Read all (2)"), 10000);
        QVERIFY(readAll && tree.press(*readAll));
        QVERIFY(tree.waitGone(QStringLiteral("Notifications, 2 unread"), 10000));
        QVERIFY(tree.find(QStringLiteral("Alerts")));
        QVERIFY(tree.press(*tree.find(QStringLiteral("Files"))));
        const auto filesList = tree.find(QStringLiteral("My files"));
        QVERIFY(filesList);
        QTRY_VERIFY_WITH_TIMEOUT(tree.isShowing(*filesList), 10000);

        // Ben shares his schedule with Ana through the hub.
        keepSecret(kBen.inviteCode);
        keepSecret(kBen.password);
        ApiService ben = signedIn(ana.hub->baseUrl(), kBen);
        const QJsonArray users =
            call(ben.get(QStringLiteral("/api/admin/users")))[QStringLiteral("users")].toArray();
        const QJsonValue anaId =
            named(users, QStringLiteral("ana"), QStringLiteral("username"))[QStringLiteral("id")];
        const QJsonValue fileId =
            named(myFiles(ben), QStringLiteral("Schedule.xlsx"))[QStringLiteral("id")];
        QVERIFY(anaId.isDouble() && fileId.isDouble());
        call(ben.post(QStringLiteral("/api/files/share"),
                      QJsonObject{{QStringLiteral("fileId"), fileId},
                                  {QStringLiteral("targetUserId"), anaId},
                                  {QStringLiteral("permissionType"), QStringLiteral("view")}}));

        // Within one check: the counts, and one notification (none for those that were unread
        // at sign-in) that names the file.
        QVERIFY(tree.waitFor(QStringLiteral("Alerts, 1 unread"), 10000));
        QVERIFY(tree.find(QStringLiteral("Notifications, 1 unread")));
        QTRY_COMPARE_WITH_TIMEOUT(service.shown().size(), 1, 10000);
        const FakeNotificationService::Shown shown = service.shown().first();
        QCOMPARE(shown.appName, QStringLiteral("Tarnel"));
        QVERIFY2(shown.summary.contains(QStringLiteral("Schedule.xlsx")),
                 qPrintable(shown.summary));

        // A click on it shows the Alerts page.
        service.invoke(shown.id);
        QTRY_VERIFY_WITH_TIMEOUT(!tree.isShowing(*filesList), 10000);
        QVERIFY(tree.isShowing(*tree.find(welcome)));
        QCOMPARE(service.shown().size(), 1);
        QCOMPARE(ana.run->process().state(), QProcess::Running);
    }
};

QTEST_GUILESS_MAIN(AlertChecksE2eTest)
#include "alert_checks_e2e_test.moc"
