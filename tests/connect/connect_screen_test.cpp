// The connect screen's manual address test and invite lookup, against the fake hub on 127.0.0.1.
// The search is faked: it finds the hub it is told to, or none.
#include "core/ui/button.h"
#include "core/ui/error_band.h"
#include "core/ui/text_field.h"
#include "features/connect/connect_screen.h"
#include "services/api_service.h"
#include "support/fake_hub.h"
#include "support/fake_prober.h"
#include "support/hub_fixture.h"
#include "support/screen_helpers.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTest>
#include <QUrl>
#include <memory>

namespace {

// What the screen's callback handed over. The test class keeps it in an optional, so "no callback
// yet" differs from a callback with blank values.
struct Invite {
    QString displayName;
    QString code;
    bool firstTime = false;
};

// A body that is no JSON object comes out as an empty object, so a comparison with the expected
// fields fails as an ordinary mismatch.
QJsonObject json(const QByteArray& bytes) {
    return QJsonDocument::fromJson(bytes).object();
}

} // namespace

class ConnectScreenTest : public QObject, private HubFixture {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        QVERIFY(startHub({.aimed = false}));
        m_prober = std::make_unique<FakeProber>();
        m_invite.reset();
    }
    void cleanup() {
        m_screen.reset();
        m_prober.reset();
        m_hub.reset();
    }

    void inviteCodeIsSentTrimmedInUpperCase_data() {
        QTest::addColumn<QByteArray>("isFirstTime"); // JSON text, empty for none
        QTest::addColumn<bool>("firstTime");
        QTest::newRow("first time") << QByteArray("true") << true;
        QTest::newRow("has a password") << QByteArray("false") << false;
        QTest::newRow("flag missing") << QByteArray() << false;
        QTest::newRow("flag as text") << QByteArray(R"("true")") << false;
        QTest::newRow("flag as number") << QByteArray("1") << false;
    }
    void inviteCodeIsSentTrimmedInUpperCase() {
        QFETCH(QByteArray, isFirstTime);
        QFETCH(bool, firstTime);
        QByteArray answer = R"({"valid":true,"displayName":"Ana Ruiz")";
        if (!isFirstTime.isEmpty())
            answer += R"(,"isFirstTime":)" + isFirstTime;
        m_hub->route("POST", "/api/auth/lookup-invite", FakeHub::Reply::json(200, answer + "}"));
        startWithHubAt(m_hub->baseUrl());

        typeCode(QStringLiteral("  velto-ab12cd \t"));
        QVERIFY(m_api.hub().isEmpty()); // the hub found is the screen's until it accepts the code
        QVERIFY(clickOn(part<Button>(*m_screen, "connectButton")));
        QTRY_VERIFY(m_invite);
        QCOMPARE(m_api.hub(), QUrl(m_hub->baseUrl()));
        QCOMPARE(m_invite->displayName, QStringLiteral("Ana Ruiz"));
        QCOMPARE(m_invite->code, QStringLiteral("VELTO-AB12CD"));
        QCOMPARE(m_invite->firstTime, firstTime);
        QCOMPARE(m_hub->requests().size(), 1);
        const FakeHub::Request& lookup = m_hub->requests().first();
        QCOMPARE(lookup.method, QByteArray("POST"));
        QCOMPARE(lookup.path, QStringLiteral("/api/auth/lookup-invite"));
        QCOMPARE(json(lookup.body), QJsonObject({{"inviteCode", "VELTO-AB12CD"}}));
    }

    void failedLookupShowsWhy_data() {
        QTest::addColumn<int>("status"); // 0: nothing listens at the hub's address
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("exact"); // else the message starts so
        QTest::newRow("unknown code") << 404 << QByteArray(R"({"error":"Invalid invite code"})")
                                      << "Invalid invite code" << true;
        QTest::newRow("404 with another text")
            << 404 << QByteArray(R"({"error":"Gone"})") << "Could not connect: Gone" << true;
        QTest::newRow("hub failure") << 500 << QByteArray(R"({"error":"Database is locked"})")
                                     << "Could not connect: Database is locked" << true;
        QTest::newRow("hub failure without text")
            << 500 << QByteArray("{}") << "Could not connect: Request failed" << true;
        QTest::newRow("prefix removed") << 403 << QByteArray(R"({"error":"Exception: Revoked"})")
                                        << "Could not connect: Revoked" << true;
        QTest::newRow("not valid")
            << 200 << QByteArray(R"({"valid":false})") << "Invalid invite code" << true;
        QTest::newRow("valid as text")
            << 200 << QByteArray(R"({"valid":"true","displayName":"Ana"})") << "Invalid invite code"
            << true;
        QTest::newRow("valid without a name")
            << 200 << QByteArray(R"({"valid":true})") << "Could not connect: " << false;
        QTest::newRow("name not text") << 200 << QByteArray(R"({"valid":true,"displayName":7})")
                                       << "Could not connect: " << false;
        QTest::newRow("web page") << 500 << QByteArray("<html>Server Error</html>")
                                  << "Could not connect: " << false;
        QTest::newRow("hub unreachable")
            << 0 << QByteArray() << "Cannot reach the office hub. Check the IP address and port."
            << true;
        QTest::newRow("hub down behind a proxy")
            << 502 << QByteArray("<html><body><h1>502 Bad Gateway</h1></body></html>")
            << "Cannot reach the office hub. Check the IP address and port." << true;
    }
    void failedLookupShowsWhy() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QFETCH(bool, exact);
        const QString hub = status == 0 ? closedLoopbackUrl() : m_hub->baseUrl();
        m_hub->route("POST", "/api/auth/lookup-invite", FakeHub::Reply::json(status, body));
        startWithHubAt(hub);

        typeCode(QStringLiteral("VELTO-AB12CD"));
        QVERIFY(clickOn(part<Button>(*m_screen, "connectButton")));
        QTRY_VERIFY(m_screen->error());
        QVERIFY2(exact ? *m_screen->error() == message : m_screen->error()->startsWith(message),
                 qPrintable(*m_screen->error()));
        QCOMPARE(part<ErrorBand>(*m_screen)->message(), *m_screen->error());
        QVERIFY(part<ErrorBand>(*m_screen)->isVisible());
        QVERIFY(!m_invite);
        QVERIFY(!m_screen->isLoading());
        QVERIFY(!part<Button>(*m_screen, "connectButton")->isBusy());
        QCOMPARE(m_screen->hubUrl(), hub);
        QVERIFY(m_api.hub().isEmpty());
    }

    // Before a hub is found there is none to ask: the lookup fails at once and sends nothing.
    void lookupWithoutAHubSendsNothing() {
        startWithoutHub();
        typeCode(QStringLiteral("VELTO-AB12CD"));
        QVERIFY(clickOn(part<Button>(*m_screen, "connectButton")));
        QCOMPARE(
            m_screen->error(),
            std::optional<QString>("Cannot reach the office hub. Check the IP address and port."));
        QVERIFY(!m_screen->isLoading());
        QVERIFY(!m_invite);
        QVERIFY(m_hub->passSentinel());
        QVERIFY(m_hub->requests().isEmpty());
        QVERIFY(m_api.hub().isEmpty());
    }

    void emptyCodeIsNotSent() {
        startWithHubAt(m_hub->baseUrl());
        typeCode(QStringLiteral("  "));
        QVERIFY(clickOn(part<Button>(*m_screen, "connectButton")));
        // Checked without waiting, because the blank code is turned down within the click itself.
        QCOMPARE(m_screen->error(), std::optional<QString>("Enter your invite code"));
        // Comes before the look at the request list: straight after the click, a request sent by
        // mistake might not have arrived yet.
        QVERIFY(m_hub->passSentinel());
        QVERIFY(m_hub->requests().isEmpty());
    }

    void manualTestReadsTheHealthAnswer_data() {
        QTest::addColumn<int>("status"); // 0: nothing listens there
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message"); // {url} for the tested URL; empty: success
        const QString unreachable =
            QStringLiteral("Cannot reach a hub at {url}. Check the IP and port.");
        const QString notAHub = QStringLiteral("Server not initialized or wrong address");
        QTest::newRow("hub") << 200 << QByteArray(R"({"hubInitialized":true})") << QString();
        QTest::newRow("not initialized")
            << 200 << QByteArray(R"({"hubInitialized":false})") << notAHub;
        QTest::newRow("JSON error status")
            << 404 << QByteArray(R"({"error":"No such route"})") << notAHub;
        QTest::newRow("web page") << 200 << QByteArray("<!DOCTYPE html><html><body>Router</body>")
                                  << unreachable;
        QTest::newRow("web page with error status")
            << 500 << QByteArray("<html></html>") << unreachable;
        QTest::newRow("nothing listening") << 0 << QByteArray() << unreachable;
    }
    void manualTestReadsTheHealthAnswer() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        m_hub->route("GET", "/api/health", FakeHub::Reply::json(status, body));
        const QString before = QStringLiteral("http://127.0.0.1:9");
        m_api.setHub(QUrl(before));
        startWithoutHub();
        const QString port =
            status == 0 ? closedLoopbackUrl().section(':', -1) : QString::number(m_hub->port());
        const QString url = QStringLiteral("http://127.0.0.1:") + port;
        part<TextField>(*m_screen, "ipField")->setText(QStringLiteral(" 127.0.0.1 "));
        part<TextField>(*m_screen, "portField")->setText(port + QLatin1Char(' '));

        QVERIFY(clickOn(part<Button>(*m_screen, "testButton")));
        QVERIFY(m_screen->isLoading());
        QTRY_VERIFY(!m_screen->isLoading());
        if (!message.isEmpty()) {
            QCOMPARE(m_screen->error(), std::optional(QString(message).replace("{url}", url)));
            QCOMPARE(m_api.hub(), QUrl(before));
            QVERIFY(m_screen->hubUrl().isEmpty());
            QVERIFY(!m_screen->hubFound());
            QVERIFY(part<QWidget>(*m_screen, "manualSection")->isVisible());
            return;
        }
        QVERIFY(!m_screen->error());
        QCOMPARE(m_screen->hubUrl(), url);
        QCOMPARE(m_api.hub(), QUrl(before)); // the shared client waits for an accepted code
        QVERIFY(m_screen->hubFound());
        QCOMPARE(m_screen->connectedUrl(), std::optional(url));
        QCOMPARE(m_screen->discoveredHubs(), QStringList{url});
        QCOMPARE(labelText(*m_screen, "connectedLine"), "Connected to " + url);
        QCOMPARE(labelText(*m_screen, "statusLine"), "Hub found at " + url);
        QCOMPARE(part<Button>(*m_screen, "testButton")->text(),
                 QStringLiteral("Re-test Connection"));
        QCOMPARE(m_hub->requests().size(), 1);
        QCOMPARE(m_hub->requests().first().path, QStringLiteral("/api/health"));
    }

    // Blanks count as no address. The error is there right after the click and loading stays off,
    // so no test was started.
    void manualTestWithoutAddressAsksForIt() {
        startWithoutHub();
        part<TextField>(*m_screen, "ipField")->setText(QStringLiteral("   "));
        QVERIFY(clickOn(part<Button>(*m_screen, "testButton")));
        QCOMPARE(m_screen->error(), std::optional<QString>("Enter the hub IP address"));
        QVERIFY(!m_screen->isLoading());
    }

    void connectTestsAnUntestedAddressFirst_data() {
        QTest::addColumn<int>("status"); // of the health answer; 0: nothing listens there
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message"); // empty: the lookup follows
        QTest::newRow("hub") << 200 << QByteArray(R"({"hubInitialized":true})") << QString();
        QTest::newRow("not initialized") << 200 << QByteArray(R"({"hubInitialized":false})")
                                         << "Server not initialized or wrong address";
        QTest::newRow("nothing listening")
            << 0 << QByteArray() << "Cannot reach a hub at {url}. Check the IP and port.";
    }
    void connectTestsAnUntestedAddressFirst() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        m_hub->route("GET", "/api/health", FakeHub::Reply::json(status, body));
        m_hub->route("POST", "/api/auth/lookup-invite",
                     FakeHub::Reply::json(200, R"({"valid":true,"displayName":"Ana"})"));
        // Where the client points before the test: a lookup must not go there.
        FakeHub elsewhere;
        QVERIFY(elsewhere.listen());
        m_api.setHub(QUrl(elsewhere.baseUrl()));
        startWithoutHub();
        const QString url = status == 0 ? closedLoopbackUrl() : m_hub->baseUrl();
        part<TextField>(*m_screen, "ipField")->setText(QStringLiteral("127.0.0.1"));
        part<TextField>(*m_screen, "portField")->setText(url.section(':', -1));
        typeCode(QStringLiteral("velto-ab12cd"));

        QVERIFY(clickOn(part<Button>(*m_screen, "connectButton")));
        if (message.isEmpty()) {
            QTRY_VERIFY(m_invite);
            QCOMPARE(m_hub->requests().size(), 2);
            QCOMPARE(m_hub->requests().at(0).path, QStringLiteral("/api/health"));
            QCOMPARE(m_hub->requests().at(1).path, QStringLiteral("/api/auth/lookup-invite"));
            QCOMPARE(m_api.hub(), QUrl(url));
        } else {
            QTRY_VERIFY(!m_screen->isLoading() && m_screen->error());
            QCOMPARE(*m_screen->error(), QString(message).replace("{url}", url));
            QVERIFY(m_hub->passSentinel());
            QVERIFY(!m_invite);
            for (const FakeHub::Request& request : m_hub->requests())
                QCOMPARE(request.path, QStringLiteral("/api/health"));
        }
        QVERIFY(elsewhere.requests().isEmpty());
    }

    void inviteFieldWaitsForTheSearch() {
        // The probe is held but no hubAt() is called, so release() ends the search in vain. The
        // invite field must open even then, because the user can still enter an address by hand.
        m_prober->held.insert(m_hub->baseUrl());
        start(m_prober->config({m_hub->baseUrl()}, false));
        QVERIFY(!part<TextField>(*m_screen, "inviteField")->isEnabled());
        QVERIFY(!part<Button>(*m_screen, "connectButton")->isEnabled());
        QVERIFY(part<QWidget>(*m_screen, "manualButton")->isVisible());
        m_prober->release();
        QVERIFY(part<TextField>(*m_screen, "inviteField")->isEnabled());
        QVERIFY(part<Button>(*m_screen, "connectButton")->isEnabled());
        QVERIFY(!part<QWidget>(*m_screen, "manualButton")->isVisible());
    }

    void inviteFieldTakesTheKeysAfterEverySearch_data() {
        QTest::addColumn<bool>("searchAgain");
        QTest::addColumn<bool>("hubThere");
        QTest::addColumn<QByteArray>("focused"); // the field that has the keys in the end
        QTest::newRow("first search") << false << true << QByteArray("inviteField");
        QTest::newRow("searched again") << true << true << QByteArray("inviteField");
        // The address being typed keeps the keys.
        QTest::newRow("searched again in vain") << true << false << QByteArray("ipField");
    }
    void inviteFieldTakesTheKeysAfterEverySearch() {
        QFETCH(bool, searchAgain);
        QFETCH(bool, hubThere);
        QFETCH(QByteArray, focused);
        const QString hub = m_hub->baseUrl();
        if (!searchAgain)
            m_prober->hubAt(hub);
        // Holding the probe keeps the search running until the window is active;
        // QApplication::focusWidget() reports nothing for a window without focus.
        m_prober->held.insert(hub);
        start(m_prober->config({hub}, false));
        QVERIFY(QTest::qWaitForWindowActive(m_screen.get()));
        if (searchAgain) {
            m_prober->release(); // nothing there yet
            if (hubThere)
                m_prober->hubAt(hub);
            // The hold is set again so that the second search also stops midway, leaving time to
            // move the keys to the address field before it ends.
            m_prober->held.insert(hub);
            QVERIFY(clickOn(part<Button>(*m_screen, "searchButton")));
            QVERIFY(m_screen->isDiscovering());
            part<TextField>(*m_screen, "ipField")->setFocus(Qt::MouseFocusReason);
        }
        m_prober->release();
        QVERIFY(!m_screen->isDiscovering());
        // The keyboard focus belongs to the QLineEdit inside the TextField, not to the wrapper.
        QCOMPARE(QApplication::focusWidget(),
                 part<TextField>(*m_screen, focused.constData())->lineEdit());
    }

private:
    void start(const DiscoveryConfig& config) {
        m_screen = std::make_unique<ConnectScreen>(
            m_api,
            [this](const QString& displayName, const QString& code, bool firstTime) {
                m_invite = Invite{displayName, code, firstTime};
            },
            config);
        m_screen->resize(480, 1000);
        // Needed for the visibility checks: isVisible() is false for children of a window that was
        // not shown.
        m_screen->show();
    }
    // One candidate and no subnet scan (the false). The faked probe answers during construction,
    // so hubFound() holds without waiting.
    void startWithHubAt(const QString& url) {
        m_prober->hubAt(url);
        start(m_prober->config({url}, false));
        QVERIFY(m_screen->hubFound());
    }
    // With no candidates and no scan the search ends at once, leaving the screen at manual entry.
    void startWithoutHub() {
        start(m_prober->config({}, false));
        QVERIFY(!m_screen->hubFound());
    }
    void typeCode(const QString& code) { part<TextField>(*m_screen, "inviteField")->setText(code); }

    std::unique_ptr<FakeProber> m_prober;
    // Declared after the service and the prober, so it is also destroyed before them.
    std::unique_ptr<ConnectScreen> m_screen;
    std::optional<Invite> m_invite;
};

// Supplies main() with a QApplication. The .moc include is needed because a Q_OBJECT class is
// defined in this .cpp.
QTEST_MAIN(ConnectScreenTest)
#include "connect_screen_test.moc"
