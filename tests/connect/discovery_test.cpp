// The hub search of the connect screen, with the network replaced by a table, and the health probe
// itself against the fake hub on 127.0.0.1.
#include "core/ui/button.h"
#include "core/ui/radio_list.h"
#include "core/ui/status_badge.h"
#include "core/ui/text_field.h"
#include "features/connect/connect_screen.h"
#include "services/api_service.h"
#include "services/health_probe.h"
#include "support/fake_hub.h"
#include "support/fake_prober.h"
#include "support/screen_helpers.h"
#include "support/wait_for.h"
#include "user_shell.h"

#include <QLineEdit>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;

// Drives the connect screen's hub search against a scripted prober, then the HTTP probe against
// servers on loopback. In the search tests a prober is filled with answers and interfaces, a
// config built from it goes to a new screen, and the probe record is compared with what the screen
// shows. Held URLs pause a search halfway, so a test can act in between and then release it. The
// probe tests turn each result or exception into a plain value. The metatype declarations let the
// types travel through data tables and QFETCH.
Q_DECLARE_METATYPE(QList<NetworkInterfaceInfo>)
Q_DECLARE_METATYPE(FakeHub::Reply)
Q_DECLARE_METATYPE(std::optional<QByteArray>)
Q_DECLARE_METATYPE(NetworkError::Reason)

namespace {

// Base address given to the API before each test. A check that the API still has it proves that a
// search, even a successful one, did not aim the API at a hub.
const QString kUnusedBase = QStringLiteral("http://127.0.0.1:9");

QString scanUrl(const QString& prefix, int host) {
    return QStringLiteral("http://%1.%2:8080").arg(prefix).arg(host);
}

// Lists the URLs in the order a scan must probe them. Hosts start at 1 and end at 254 by default,
// leaving out 0 and 255; a smaller last describes a scan that stopped early.
QStringList scanRange(const QString& prefix, int last = 254) {
    QStringList urls;
    for (int host = 1; host <= last; ++host)
        urls.append(scanUrl(prefix, host));
    return urls;
}

// A listening socket whose accept queue is full, so that the kernel drops every further attempt
// to connect: a connection to it never opens.
class UnopenedPort {
public:
    // Each early return leaves m_full false, so ready() reports failure and the caller need not
    // handle socket errors itself. The port in the address stays zero, which makes the kernel
    // choose a free one.
    UnopenedPort() {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(m_fd, 0) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        // getsockname has replaced the zero port by the one the kernel chose, in network byte
        // order, hence the conversion.
        m_port = ntohs(address.sin_port);
        // Fill the queue until an attempt stays unanswered.
        for (int i = 0; i < 4 && !m_full; ++i) {
            // How many connections fit into a queue of length 0 depends on the system, so the loop
            // tries up to four times, waiting at most 200 ms each. If the first connects and the
            // second does not, m_full becomes true after two rounds.
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QHostAddress::LocalHost, m_port);
            m_full = !socket->waitForConnected(200);
            // The sockets must stay alive as long as this object: those that connected are what
            // occupies the queue, since nothing here calls accept.
            m_fillers.push_back(std::move(socket));
        }
    }
    ~UnopenedPort() {
        m_fillers.clear();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // The object owns a raw descriptor, which a copy would close a second time.
    UnopenedPort(const UnopenedPort&) = delete;
    UnopenedPort& operator=(const UnopenedPort&) = delete;

    // Must be checked before baseUrl() is used. It is false when setup failed and also when every
    // attempt connected, in which case the port would not give the timeout wanted here.
    [[nodiscard]] bool ready() const { return m_full; }
    [[nodiscard]] QString baseUrl() const {
        return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
    }

private:
    int m_fd = -1;
    quint16 m_port = 0;
    bool m_full = false;
    std::vector<std::unique_ptr<QTcpSocket>> m_fillers;
};

// Result of one probe as a value. probe() sets exactly one of the fields, so a test that finds the
// expected one also knows that the others did not happen.
struct ProbeOutcome {
    std::optional<HealthAnswer> answer;
    std::optional<NetworkError::Reason> networkError;
    bool formatError = false;
};

// Waits for the probe task to finish and maps its two expected exceptions to fields, so tests can
// use QVERIFY and QCOMPARE instead of catching. Other exceptions pass through.
ProbeOutcome probe(const QString& url, std::chrono::milliseconds limit) {
    try {
        return {.answer = waitForTask(probeHealth(url, limit))};
    } catch (const NetworkError& e) {
        return {.networkError = e.reason()};
    } catch (const FormatError&) {
        return {.formatError = true};
    }
}

} // namespace

// Qt Test runs init() and cleanup() around each test and each data row, so no row sees the prober,
// API state or screen of another. A slot ending in _data fills the table for the slot of the same
// name without the suffix.
class DiscoveryTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        m_prober = std::make_unique<FakeProber>();
        m_api = ApiService{};
        m_api.setHub(QUrl(kUnusedBase));
    }
    // The screen goes first, because its config came from the prober and a held search may still
    // be pending when a check fails early.
    void cleanup() {
        m_screen.reset();
        m_prober.reset();
    }

    void namedCandidateWinsWithoutAScan() {
        DiscoveryConfig config = DiscoveryConfig::production();
        QCOMPARE(config.candidates,
                 QStringList({"http://tarnel-hub:8080", "http://tarnel-hub.local:8080",
                              "http://192.168.1.100:8080", "http://192.168.0.100:8080",
                              "http://10.0.0.100:8080", "http://localhost:8080"}));
        QVERIFY(config.scanSubnets);
        // Only the two functions are taken from the fake config. The candidate list and the scan
        // flag stay those of production, so the test covers the real defaults without touching the
        // network.
        const DiscoveryConfig fake = m_prober->config(config.candidates, true);
        config.probe = fake.probe;
        config.listInterfaces = fake.listInterfaces;
        // The third candidate answers but does not count as a hub, so the search has to go on to
        // the fourth. Answering alone must not end it.
        m_prober->hubAt(QStringLiteral("http://192.168.1.100:8080"), false);
        m_prober->hubAt(QStringLiteral("http://192.168.0.100:8080"));
        m_prober->hubAt(QStringLiteral("http://10.0.0.100:8080")); // never reached

        start(config);
        // The winner is the fourth entry, so exactly four probes are expected, in list order and
        // one limit of 2000 ms each. Zero listings then show that a named hub spares the search
        // even asking for the network interfaces.
        QCOMPARE(m_prober->probedUrls(), config.candidates.mid(0, 4));
        for (const FakeProber::Call& call : m_prober->calls)
            QCOMPARE(call.limit, 2000ms);
        QCOMPARE(m_prober->listings, 0);
        QCOMPARE(m_screen->hubUrl(), QStringLiteral("http://192.168.0.100:8080"));
        QCOMPARE(m_api.hub(), QUrl(kUnusedBase)); // aimed only once the hub accepts a code
        QVERIFY(!m_screen->isDiscovering());
        QVERIFY(m_screen->hubFound());
        QCOMPARE(m_screen->discoveredHubs(), QStringList{"http://192.168.0.100:8080"});
        QCOMPARE(labelText(*m_screen, "statusLine"),
                 QStringLiteral("Hub found at http://192.168.0.100:8080"));
        QCOMPARE(part<StatusBadge>(*m_screen)->iconName(), QStringLiteral("check_circle"));
        QVERIFY(!part<QWidget>(*m_screen, "manualSection")->isVisible());
        QVERIFY(!part<QWidget>(*m_screen, "hubChoice")->isVisible());
        QVERIFY(part<TextField>(*m_screen, "inviteField")->isEnabled());
    }

    // Each row is an answer that arrives properly yet fails one condition: the status must be a
    // success, the body a JSON object, and hubInitialized the boolean true. The text "true" and
    // the number 1 do not count.
    void answerThatIsNotAHubIsNeverListed_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("not initialized") << 200 << QByteArray(R"({"hubInitialized":false})");
        QTest::newRow("flag as text") << 200 << QByteArray(R"({"hubInitialized":"true"})");
        QTest::newRow("flag as number") << 200 << QByteArray(R"({"hubInitialized":1})");
        QTest::newRow("no flag") << 200 << QByteArray("{}");
        QTest::newRow("error status") << 500 << QByteArray(R"({"hubInitialized":true})");
        QTest::newRow("web page") << 200 << QByteArray("<!DOCTYPE html><html></html>");
        QTest::newRow("list") << 200 << QByteArray("[true]");
    }
    void answerThatIsNotAHubIsNeverListed() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        const QString candidate = QStringLiteral("http://127.0.0.1:7");
        // The same answer is given to a named candidate and to a scanned address, so both ways of
        // finding a hub are held to the same rule.
        m_prober->answers.insert(candidate, {status, body});
        m_prober->answers.insert(scanUrl("10.0.0", 4), {status, body});
        m_prober->interfaces = {networkInterface("eth0", {"10.0.0.9"})};

        start(m_prober->config({candidate}, true));
        // One candidate plus the 254 hosts of 10.0.0: a rejected answer neither ends the search
        // nor shortens the scan.
        QCOMPARE(m_prober->calls.size(), 1 + 254);
        QVERIFY(!m_screen->isDiscovering());
        QVERIFY(m_screen->discoveredHubs().isEmpty());
        QVERIFY(!m_screen->hubFound());
        QVERIFY(m_screen->showManual());
        QVERIFY(m_screen->hubUrl().isEmpty());
        QCOMPARE(m_api.hub(), QUrl(kUnusedBase));
        QCOMPARE(labelText(*m_screen, "statusLine"),
                 QStringLiteral("No hub found. Enter the server details below."));
        QCOMPARE(part<StatusBadge>(*m_screen)->iconName(), QStringLiteral("wifi_tethering"));
        QVERIFY(part<QWidget>(*m_screen, "manualSection")->isVisible());
        QVERIFY(part<QWidget>(*m_screen, "searchButton")->isVisible());
    }

    void scanFindsTwoHubsAndTheUserPicksTheSecond() {
        const QString first = scanUrl("192.168.5", 7);
        const QString second = scanUrl("192.168.5", 30);
        m_prober->interfaces = {networkInterface("eth0", {"192.168.5.20"})};
        m_prober->hubAt(first);
        m_prober->hubAt(second);
        // Host 8 comes right after the first hub at 7. Holding it freezes the scan at the moment
        // when one hub is known and the second, at 30, is not.
        m_prober->held.insert(scanUrl("192.168.5", 8));

        start(m_prober->config({}, true));
        // Just after the first find: it is the hub already, while the scan goes on.
        QCOMPARE(m_prober->waiting, scanUrl("192.168.5", 8));
        QCOMPARE(m_screen->hubUrl(), first);
        QVERIFY(m_screen->hubFound());
        QVERIFY(m_screen->isDiscovering());
        QCOMPARE(part<Button>(*m_screen, "testButton")->text(),
                 QStringLiteral("Re-test Connection"));
        QCOMPARE(labelText(*m_screen, "statusLine"),
                 QStringLiteral("Searching for office hub on your network..."));
        QVERIFY(part<StatusBadge>(*m_screen)->isShowingProgress());

        m_prober->release();
        // Two finds do not end the scan, so all 254 hosts are probed. Scanned addresses get 300 ms
        // each, against 2000 ms for named candidates.
        QCOMPARE(m_prober->calls.size(), 254);
        for (const FakeProber::Call& call : m_prober->calls)
            QCOMPARE(call.limit, 300ms);
        QCOMPARE(m_screen->discoveredHubs(), QStringList({first, second}));
        auto* choice = part<RadioList>(*m_screen);
        QVERIFY(part<QWidget>(*m_screen, "hubChoice")->isVisible());
        QCOMPARE(choice->rows().size(), 2);
        // The first hub found stays selected; the second is only offered, and the status line
        // keeps naming the first.
        QVERIFY(choice->rows().at(0)->isChecked() && !choice->rows().at(1)->isChecked());
        QCOMPARE(labelText(*m_screen, "statusLine"), QStringLiteral("Hub found at ") + first);

        QVERIFY(clickOn(choice->rows().at(1)));
        QCOMPARE(m_screen->hubUrl(), second);
        // Picking a hub settles the choice: the other one is dropped from the list, so the choice
        // section has nothing left to offer and disappears.
        QCOMPARE(m_screen->discoveredHubs(), QStringList{second});
        QVERIFY(!part<QWidget>(*m_screen, "hubChoice")->isVisible());
        QCOMPARE(labelText(*m_screen, "statusLine"), QStringLiteral("Hub found at ") + second);
    }

    void scanStopsAtTheThirdHub() {
        m_prober->interfaces = {networkInterface("eth0", {"10.1.1.5"}),
                                networkInterface("eth1", {"10.2.2.5"})};
        // Three hubs on the first subnet reach the limit at host 100. The one on the second subnet
        // would be the very next probe but one hundred fifty-four further on, so any probe beyond
        // 100 shows up in the record.
        for (const int host : {3, 9, 100})
            m_prober->hubAt(scanUrl("10.1.1", host));
        m_prober->hubAt(scanUrl("10.2.2", 1));

        start(m_prober->config({}, true));
        QCOMPARE(m_prober->probedUrls(), scanRange("10.1.1", 100));
        QCOMPARE(m_screen->discoveredHubs(),
                 QStringList({scanUrl("10.1.1", 3), scanUrl("10.1.1", 9), scanUrl("10.1.1", 100)}));
        QCOMPARE(m_screen->hubUrl(), scanUrl("10.1.1", 3));
    }

    void scanProbesEachIPv4AddressInOrder_data() {
        QTest::addColumn<QList<NetworkInterfaceInfo>>("interfaces");
        QTest::addColumn<bool>("listingFails");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("loopback and IPv6 skipped")
            << QList<NetworkInterfaceInfo>{networkInterface("lo", {"127.0.0.1", "::1"}),
                                           networkInterface("eth0", {"2001:db8::5", "10.9.8.7"}),
                                           networkInterface("wlan0", {"192.168.50.2"})}
            << false << scanRange("10.9.8") + scanRange("192.168.50");
        QTest::newRow("two addresses on one interface")
            << QList<NetworkInterfaceInfo>{networkInterface("eth0", {"172.16.4.1", "10.0.3.3"})}
            << false << scanRange("172.16.4") + scanRange("10.0.3");
        // A failing interface list must end the search like an empty one: no probes, and the
        // manual form is shown.
        QTest::newRow("listing fails") << QList<NetworkInterfaceInfo>{} << true << QStringList{};
    }
    void scanProbesEachIPv4AddressInOrder() {
        QFETCH(QList<NetworkInterfaceInfo>, interfaces);
        QFETCH(bool, listingFails);
        QFETCH(QStringList, expected);
        m_prober->interfaces = interfaces;
        m_prober->listingFails = listingFails;

        start(m_prober->config({}, true));
        QCOMPARE(m_prober->listings, 1);
        QCOMPARE(m_prober->probedUrls(), expected);
        QVERIFY(!m_screen->isDiscovering());
        QVERIFY(m_screen->showManual());
    }

    // Late results: the search never overrides what the user settled on.
    void testedHubEndsTheSearch() {
        FakeHub hub;
        QVERIFY(hub.listen());
        hub.route("GET", "/api/health", FakeHub::Reply::json(200, R"({"hubInitialized":true})"));
        m_prober->interfaces = {networkInterface("eth0", {"10.0.0.9"})};
        m_prober->held.insert(scanUrl("10.0.0", 2));
        // A hub that the scan would find at host 5 if it went on after the release. Without it, a
        // search that wrongly continued could not change what the screen shows.
        m_prober->hubAt(scanUrl("10.0.0", 5));

        start(m_prober->config({}, true));
        QVERIFY(m_prober->waiting);
        part<TextField>(*m_screen, "ipField")->setText(QStringLiteral("127.0.0.1"));
        part<TextField>(*m_screen, "portField")->setText(QString::number(hub.port()));
        QVERIFY(clickOn(part<Button>(*m_screen, "testButton")));
        // The test button uses real HTTP, so its result needs the event loop and is awaited. The
        // checks on the fake prober can follow directly.
        QTRY_COMPARE(m_screen->connectedUrl(), std::optional<QString>(hub.baseUrl()));
        QVERIFY(!m_screen->isDiscovering());

        const qsizetype probes = m_prober->calls.size();
        m_prober->release();
        QCOMPARE(m_prober->calls.size(), probes); // stopped
        QCOMPARE(m_screen->hubUrl(), hub.baseUrl());
        QCOMPARE(m_screen->discoveredHubs(), QStringList{hub.baseUrl()});
        QCOMPARE(labelText(*m_screen, "statusLine"), "Hub found at " + hub.baseUrl());
    }

    void leavingTheScreenStopsTheSearch() {
        m_prober->interfaces = {networkInterface("eth0", {"10.0.0.9"})};
        m_prober->held.insert(scanUrl("10.0.0", 2));
        m_prober->hubAt(scanUrl("10.0.0", 3));
        start(m_prober->config({}, true));
        QVERIFY(m_prober->waiting);

        // Destroys the screen while its search is suspended in a probe. The release below then
        // resumes a search whose screen is gone, which must neither probe host 3 nor touch the
        // API.
        m_screen.reset();
        const qsizetype probes = m_prober->calls.size();
        m_prober->release();
        QCOMPARE(m_prober->calls.size(), probes);
        QCOMPARE(m_api.hub(), QUrl(kUnusedBase));
    }

    // The hub that accepts the code is the one signed in to, whatever the screen shows meanwhile.
    void signedInClientStaysWithTheHubThatAcceptedTheCode() {
        FakeHub hub, other;
        QVERIFY(hub.listen());
        QVERIFY(other.listen());
        for (FakeHub* each : {&hub, &other})
            each->route("GET", "/api/health",
                        FakeHub::Reply::json(200, R"({"hubInitialized":true})"));
        // Holding the lookup reply keeps the sign-in open between sending the code and having it
        // accepted, which is the time in which the user switches to the other hub.
        hub.route(
            "POST", "/api/auth/lookup-invite",
            FakeHub::Reply{.status = 200,
                           .body = R"({"valid":true,"displayName":"Ana","isFirstTime":false})",
                           .mode = FakeHub::Reply::Mode::Held});
        hub.route("POST", "/api/auth/login", FakeHub::Reply::json(200, R"({"token":"t-1"})"));

        // The shell has its own API service, so this test reads shell.api() and not m_api. With no
        // candidates and no scan, the search cannot interfere with the typed address.
        UserShell shell(m_prober->config({}, false));
        shell.resize(480, 1000);
        shell.show();
        auto* connect = qobject_cast<ConnectScreen*>(shell.stageScreen());
        QVERIFY(connect);
        auto* port = part<TextField>(*connect, "portField");
        part<TextField>(*connect, "ipField")->setText(QStringLiteral("127.0.0.1"));
        port->setText(QString::number(hub.port()));
        part<TextField>(*connect, "inviteField")->setText(QStringLiteral("velto-ab12cd"));
        QVERIFY(clickOn(part<Button>(*connect, "connectButton")));
        QVERIFY(hub.waitForRequests(2)); // the test of the address, then the lookup
        // While the lookup runs, the user tests another hub, which the screen shows from then on.
        port->setText(QString::number(other.port()));
        QTest::keyClick(port->lineEdit(), Qt::Key_Return);
        QTRY_COMPARE(connect->hubUrl(), other.baseUrl());
        // Neither address is in the API yet: testing a hub changes only the screen, and the lookup
        // has not been answered.
        QVERIFY(shell.api().hub().isEmpty());
        hub.release();

        QTRY_COMPARE(shell.screen(), AppScreen::login);
        QCOMPARE(shell.api().hub(), QUrl(hub.baseUrl()));
        QWidget* login = shell.stageScreen();
        part<TextField>(*login, "passwordField")->setText(QStringLiteral("secret"));
        QVERIFY(clickOn(part<Button>(*login, "signInButton")));
        QTRY_COMPARE(shell.screen(), AppScreen::dashboard);
        // Requests 0 and 1 were the address test and the lookup, so the login is at index 2. Those
        // from index 3 on belong to the signed-in screens and must carry the token from the login
        // reply.
        QCOMPARE(hub.requests().at(2).path, QStringLiteral("/api/auth/login"));
        // The signed-in screens' first requests reach the same hub, with the token.
        QVERIFY(hub.waitForRequests(6));
        for (qsizetype i = 3; i < hub.requests().size(); ++i)
            QCOMPARE(hub.requests().at(i).header("Authorization"), QByteArray("Bearer t-1"));
        QVERIFY(other.passSentinel());
        QCOMPARE(other.requests().size(), 1); // its test only
    }

    void searchGoesOnAfterTheUserAsksForManualEntry() {
        m_prober->interfaces = {networkInterface("eth0", {"10.0.0.9"})};
        m_prober->held.insert(scanUrl("10.0.0", 2));
        m_prober->hubAt(scanUrl("10.0.0", 5));
        start(m_prober->config({}, true));

        QVERIFY(clickOn(part<Button>(*m_screen, "manualButton")));
        // The screen stops showing a search, although the scan is still suspended in the
        // background at host 2.
        QVERIFY(!m_screen->isDiscovering());
        QVERIFY(m_screen->showManual());
        QCOMPARE(labelText(*m_screen, "statusLine"),
                 QStringLiteral("No hub found. Enter the server details below."));

        m_prober->release();
        // The scan covers all 254 hosts. Its late find is accepted here because the user only
        // opened the form and has not settled on a hub, unlike in testedHubEndsTheSearch.
        QCOMPARE(m_prober->calls.size(), 254);
        QCOMPARE(m_screen->discoveredHubs(), QStringList{scanUrl("10.0.0", 5)});
        QVERIFY(m_screen->hubFound());
        QCOMPARE(labelText(*m_screen, "statusLine"), "Hub found at " + scanUrl("10.0.0", 5));
    }

    void searchAgainStartsAFreshSearch() {
        const QString candidate = QStringLiteral("http://127.0.0.1:7");
        start(m_prober->config({candidate}, false));
        QVERIFY(m_screen->showManual());
        auto* search = part<Button>(*m_screen, "searchButton");

        // The candidate becomes a hub only after the first search has failed. Finding it proves
        // that the second search probes again and does not reuse the earlier result, hence the
        // same URL twice in the record.
        m_prober->hubAt(candidate);
        QVERIFY(clickOn(search));
        QCOMPARE(m_prober->probedUrls(), QStringList({candidate, candidate}));
        QVERIFY(m_screen->hubFound());
        QCOMPARE(m_screen->hubUrl(), candidate);
        QVERIFY(!search->isVisible());
    }

    // Unset and empty differ: unset gives the production list with a scan, while an empty value
    // gives no candidates and no scan. In the two-URL row, blanks, the slash at the end and the
    // empty entry after the last comma are all removed.
    void candidatesFromTheEnvironment_data() {
        QTest::addColumn<std::optional<QByteArray>>("variable");
        QTest::addColumn<QStringList>("candidates");
        QTest::addColumn<bool>("scan");
        QTest::newRow("unset") << std::optional<QByteArray>()
                               << DiscoveryConfig::productionCandidates() << true;
        QTest::newRow("two URLs") << std::optional<QByteArray>(
                                         " http://127.0.0.1:4100, http://127.0.0.1:4101/ ,")
                                  << QStringList({"http://127.0.0.1:4100", "http://127.0.0.1:4101"})
                                  << false;
        QTest::newRow("set but empty") << std::optional<QByteArray>("") << QStringList{} << false;
    }
    void candidatesFromTheEnvironment() {
        QFETCH(std::optional<QByteArray>, variable);
        QFETCH(QStringList, candidates);
        QFETCH(bool, scan);
        const char* name = DiscoveryConfig::kCandidatesVariable;
        if (variable)
            qputenv(name, *variable);
        else
            qunsetenv(name);
        const DiscoveryConfig config = DiscoveryConfig::standard();
        // Cleared before the comparisons, because a failing QCOMPARE returns from the function at
        // once and would leave the variable set for later tests.
        qunsetenv(name);
        QCOMPARE(config.candidates, candidates);
        QCOMPARE(config.scanSubnets, scan);
        QVERIFY(config.probe && config.listInterfaces);
    }

    // The probe itself, over HTTP on loopback.
    void probeReadsWhatTheHubAnswered_data() {
        QTest::addColumn<FakeHub::Reply>("reply");
        QTest::addColumn<int>("limitMs"); // for opening the connection
        QTest::addColumn<int>("status");  // 0: fails
        // A limit that no loopback connection reaches, however busy the machine.
        constexpr int ample = 20'000;
        QTest::newRow("health answer")
            << FakeHub::Reply::json(200, R"({"hubInitialized":true})") << ample << 200;
        QTest::newRow("error status is still an answer")
            << FakeHub::Reply::json(404, R"({"error":"No"})") << ample << 404;
        // The answer comes long after the limit: it stopped counting once the request was out.
        QTest::newRow("slow answer on an open connection")
            << FakeHub::Reply{.body = R"({"hubInitialized":true})", .delayMs = 1500} << 500 << 200;
        QTest::newRow("cut off") << FakeHub::Reply{.body = R"({"hubInitialized":true})",
                                                   .mode = FakeHub::Reply::Mode::CutOff,
                                                   .cutOffAfter = 5}
                                 << ample << 0;
    }
    void probeReadsWhatTheHubAnswered() {
        QFETCH(FakeHub::Reply, reply);
        QFETCH(int, limitMs);
        QFETCH(int, status);
        FakeHub hub;
        QVERIFY(hub.listen());
        hub.route("GET", "/api/health", reply);
        const ProbeOutcome outcome = probe(hub.baseUrl(), std::chrono::milliseconds(limitMs));
        if (status == 0) {
            // A body that breaks off must be reported as a network error, not handed over as a
            // short answer.
            QVERIFY(outcome.networkError);
            return;
        }
        // The probe passes on status and body unjudged, so a 404 is an answer here as well.
        // Deciding whether it comes from a hub is left to the search.
        QVERIFY(outcome.answer);
        QCOMPARE(outcome.answer->status, status);
        QCOMPARE(outcome.answer->body, reply.body);

        QCOMPARE(hub.requests().size(), 1);
        const FakeHub::Request& request = hub.requests().first();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.path, QStringLiteral("/api/health"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        // The probe must not send a token, since it contacts addresses not yet known to be a hub.
        QVERIFY(!request.hasHeader("Authorization"));
    }

    // The probe goes through the same transport as the hub calls: a redirect to another server
    // is not followed, one on the same hub is.
    void probeFollowsRedirectsOnlyOnTheHub() {
        FakeHub hub, elsewhere;
        QVERIFY(hub.listen());
        QVERIFY(elsewhere.listen());
        // The other server would give a perfect hub answer, so a probe that followed the redirect
        // would succeed visibly instead of failing for some other reason.
        elsewhere.route("GET", "/api/health",
                        FakeHub::Reply::json(200, R"({"hubInitialized":true})"));
        hub.route("GET", "/api/health",
                  {.status = 302,
                   .headers = {{"Location", elsewhere.baseUrl().toUtf8() + "/api/health"}}});
        QCOMPARE(probe(hub.baseUrl(), 300ms).networkError,
                 std::optional(NetworkError::Reason::RedirectRefused));
        QVERIFY(elsewhere.requests().isEmpty());

        // Replaces the first redirect for the same path. A location without a host is resolved
        // against the hub itself, so this one stays on the same server.
        hub.route("GET", "/api/health", {.status = 302, .headers = {{"Location", "/health"}}});
        hub.route("GET", "/health", FakeHub::Reply::json(200, R"({"hubInitialized":true})"));
        const ProbeOutcome same = probe(hub.baseUrl(), 300ms);
        QVERIFY(same.answer);
        QCOMPARE(same.answer->status, 200);
    }

    void probeFailsWithoutAConnection_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<NetworkError::Reason>("reason");
        QTest::newRow("nothing listening") << "closed" << NetworkError::Reason::Refused;
        QTest::newRow("connection never opens") << "unopened" << NetworkError::Reason::Timeout;
    }
    // The rows carry only a kind, because the URLs depend on ports that are chosen when the test
    // runs.
    void probeFailsWithoutAConnection() {
        QFETCH(QString, kind);
        QFETCH(NetworkError::Reason, reason);
        UnopenedPort unopened;
        QString url = closedLoopbackUrl();
        // The refusal comes within any limit; the connection that never opens runs into it.
        std::chrono::milliseconds limit = 20s;
        if (kind == QLatin1String("unopened")) {
            // Without a port that leaves attempts unanswered, a timeout cannot be provoked, so the
            // row is skipped rather than failed.
            if (!unopened.ready())
                QSKIP("this system completes every loopback connection");
            url = unopened.baseUrl();
            limit = 300ms;
        }
        const ProbeOutcome outcome = probe(url, limit);
        QCOMPARE(outcome.networkError, std::optional(reason));
    }

    void probeRefusesWhatIsNoHubAddress_data() {
        QTest::addColumn<QString>("url");
        QTest::newRow("blank in the host") << "http://127.0.0 .1:8080";
        QTest::newRow("not a port") << "http://127.0.0.1:80a";
        QTest::newRow("no http") << "file:///etc";
    }
    // A malformed address must end in FormatError. A probe that tried to connect and failed would
    // set networkError instead and leave formatError false.
    void probeRefusesWhatIsNoHubAddress() {
        QFETCH(QString, url);
        QVERIFY(probe(url, 300ms).formatError);
    }

private:
    // Showing the screen sets off the search. The fake prober answers without real waiting, so on
    // return the search is finished or stopped at a held URL; answers, interfaces and held URLs
    // must therefore be set up before this call.
    void start(const DiscoveryConfig& config) {
        m_screen = std::make_unique<ConnectScreen>(m_api, nullptr, config);
        m_screen->resize(480, 900);
        m_screen->show();
    }

    // Members are destroyed in reverse order, so the screen goes before the API service it was
    // built with and before the prober.
    std::unique_ptr<FakeProber> m_prober;
    ApiService m_api;
    std::unique_ptr<ConnectScreen> m_screen;
};

QTEST_MAIN(DiscoveryTest)
#include "discovery_test.moc"
