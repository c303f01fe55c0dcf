#include "alert_watch.h"
#include "dashboard_with_nav.h"
#include "user_shell.h"

#include <QPointer>
#include <QTest>

namespace {
// No candidates and no scan: the search ends at once without a probe.
DiscoveryConfig offline() {
    return {.candidates = {}, .scanSubnets = false};
}
} // namespace

class UserShellTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startsAtConnectWithAFreshHubClient() {
        UserShell shell(offline());
        QCOMPARE(shell.screen(), AppScreen::connect);
        QVERIFY(shell.api().hub().isEmpty()); // none until the connect screen's hub accepts a code
        QVERIFY(!shell.api().token());
        QVERIFY(shell.inviteCode().isEmpty() && shell.displayName().isEmpty());
    }

    void inviteLeadsToSetupOrLogin_data() {
        QTest::addColumn<bool>("firstTime");
        QTest::addColumn<AppScreen>("stage");
        QTest::newRow("first time") << true << AppScreen::setup;
        QTest::newRow("returning") << false << AppScreen::login;
    }
    void inviteLeadsToSetupOrLogin() {
        QFETCH(bool, firstTime);
        QFETCH(AppScreen, stage);
        UserShell shell(offline());
        ApiService* api = &shell.api();
        QPointer<QWidget> connect = shell.stageScreen();
        shell._onInviteFound(QStringLiteral("Ana Ruiz"), QStringLiteral("VELTO-AB12CD"), firstTime);
        QCOMPARE(shell.screen(), stage);
        QCOMPARE(shell.displayName(), QStringLiteral("Ana Ruiz"));
        QCOMPARE(shell.inviteCode(), QStringLiteral("VELTO-AB12CD"));
        QVERIFY(shell.stageScreen() != connect);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!connect); // the old stage and its state are gone

        if (firstTime)
            shell._onSetupComplete(false);
        else
            shell._onLoginSuccess(false);
        QCOMPARE(shell.screen(), AppScreen::dashboard);
        QVERIFY(qobject_cast<DashboardWithNav*>(shell.stageScreen()));
        // Signed in, the member's alerts are watched, for as long as the dashboard lives.
        QVERIFY(shell.stageScreen()->findChild<AlertWatch*>());
        QCOMPARE(&shell.api(), api); // the same hub client throughout
    }
};

QTEST_MAIN(UserShellTest)
#include "user_shell_test.moc"
