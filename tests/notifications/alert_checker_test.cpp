// The check for new notifications: when it asks the hub, one check at a time, the longer waits
// after failures, and which entries it reports as arrived.
#include "features/notifications/alert_checker.h"
#include "support/fake_hub.h"
#include "support/hub_fixture.h"
#include "support/manual_check_timer.h"
#include "support/notification_answers.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>

// Drives an AlertChecker against a fake hub, with a hand-moved clock in place of real waiting. A
// test sets the hub's reply with route(), lets a check run through checkNow() or the clock, and
// then reads three things: the outcome in the checked signal, the wait armed on the clock, and the
// requests the hub recorded. The first check must come from start(); later ones follow from the
// armed wait or from activating the window. The metatype declared here lets a whole hub reply
// serve as a data column.
Q_DECLARE_METATYPE(FakeHub::Reply)

namespace {

const QString listPath = QStringLiteral("/api/notifications");
// In milliseconds, like the clock's waits and the interval given to the checker.
constexpr qint64 kMinute = 60'000;

FakeHub::Reply listing(const QJsonArray& notifications, qint64 unread) {
    return FakeHub::Reply::json(200, notificationsAnswer(notifications, unread));
}

QJsonObject unread(qint64 id) {
    return notificationEntry(id, QStringLiteral("Entry %1").arg(id), false);
}

QJsonObject read(qint64 id) {
    return notificationEntry(id, QStringLiteral("Entry %1").arg(id), true);
}

// Keeps the order of the entries, so a comparison of the result also checks the order in which
// they were reported.
QList<qint64> idsOf(const QList<QJsonObject>& entries) {
    QList<qint64> ids;
    for (const QJsonObject& entry : entries)
        ids.append(entry.value(QStringLiteral("id")).toInteger());
    return ids;
}

} // namespace

// QObject has to stay the first base, as moc requires. The fixture supplies m_hub, m_api and
// startHub().
class AlertCheckerTest : public QObject, private HubFixture {
    Q_OBJECT

private slots:
    // Qt Test runs init() and cleanup() around every data row, so each row starts with a checker
    // that has seen no answer.
    void init();
    void cleanup();

    void checksAtOnceThenAnIntervalAfterEachAnswer();
    void oneCheckAtATime();
    void failuresDoubleTheWaitUpToTenMinutes_data();
    void failuresDoubleTheWaitUpToTenMinutes();
    void activationChecksAfterAnIntervalWithoutOne_data();
    void activationChecksAfterAnIntervalWithoutOne();
    void unreadIdsNotSeenBeforeArrive_data();
    void unreadIdsNotSeenBeforeArrive();
    void intervalFromTheEnvironment_data();
    void intervalFromTheEnvironment();

private:
    // A checker of the fixture's client on a clock of the test's.
    void makeChecker();
    // Runs the check that is due now (or starts the first) and waits for its end.
    [[nodiscard]] bool checkNow();
    [[nodiscard]] int checks() const;

    std::unique_ptr<AlertChecker> m_checker;
    // Not owned: it points into the timer that m_checker holds, so it is valid only while that
    // checker lives.
    ManualCheckTimer* m_clock = nullptr;
    std::unique_ptr<QSignalSpy> m_checked;
};

void AlertCheckerTest::init() {
    QVERIFY(startHub({.token = QStringLiteral("token")}));
    // The default answer is one unread entry and a count of 1; tests that need another replace the
    // route before the check.
    m_hub->route("GET", listPath, listing({unread(1)}, 1));
    makeChecker();
}

void AlertCheckerTest::cleanup() {
    // The spy goes before the checker it listens to, and the checker before the hub it asks.
    m_checked.reset();
    m_checker.reset();
    m_hub.reset();
}

void AlertCheckerTest::makeChecker() {
    auto timer = std::make_unique<ManualCheckTimer>();
    // The pointer must be taken before the move below, which leaves the local timer empty.
    m_clock = timer.get();
    m_checker = std::make_unique<AlertChecker>(m_api, std::move(timer), kMinute);
    m_checked = std::make_unique<QSignalSpy>(m_checker.get(), &AlertChecker::checked);
}

bool AlertCheckerTest::checkNow() {
    // Comparing sizes also catches a signal emitted during start() or advance(), which the spy's
    // own wait() would miss. With no wait armed nothing is advanced, and the result is false
    // unless a running check ends within five seconds.
    const qsizetype before = m_checked->size();
    if (before == 0)
        m_checker->start();
    else if (const std::optional<qint64> wait = m_clock->armed())
        m_clock->advance(*wait);
    return QTest::qWaitFor([&] { return m_checked->size() > before; }, 5000);
}

int AlertCheckerTest::checks() const {
    int n = 0;
    // Counts by path, so requests to other paths don't change the number.
    for (const FakeHub::Request& request : m_hub->requests())
        n += request.path == listPath ? 1 : 0;
    return n;
}

void AlertCheckerTest::checksAtOnceThenAnIntervalAfterEachAnswer() {
    QVERIFY(checkNow());
    QCOMPARE(checks(), 1);
    QCOMPARE(m_checked->last().first().toBool(), true);
    QCOMPARE(m_clock->armed(), kMinute);

    // A moment before the interval is up, nothing goes out; at its end the next check does.
    m_clock->advance(kMinute - 1);
    // Requests travel asynchronously, so the count is read only after the sentinel; read at once,
    // it could miss a check just sent.
    QVERIFY(m_hub->passSentinel());
    QCOMPARE(checks(), 1);
    m_clock->advance(1);
    QVERIFY(m_checked->wait());
    QCOMPARE(checks(), 2);
    QCOMPARE(m_clock->armed(), kMinute);
}

void AlertCheckerTest::oneCheckAtATime() {
    // The held reply keeps the check running until release(), which gives the steps between a
    // fixed state to act in.
    m_hub->route("GET", listPath, FakeHub::Reply{.mode = FakeHub::Reply::Mode::Held});
    m_checker->start();
    QVERIFY(m_hub->waitForRequests(1));
    QVERIFY(m_checker->isChecking());
    // While it runs, no alarm is set, and neither a new start nor the window's activation after
    // a long time sends a second one.
    QCOMPARE(m_clock->armed(), std::nullopt);
    m_checker->start();
    m_clock->advance(10 * kMinute);
    m_checker->windowActivated();
    QVERIFY(m_hub->passSentinel());
    QCOMPARE(checks(), 1);

    m_hub->release();
    QVERIFY(m_checked->wait());
    QVERIFY(!m_checker->isChecking());
    QCOMPARE(m_clock->armed(), kMinute);
}

void AlertCheckerTest::failuresDoubleTheWaitUpToTenMinutes_data() {
    QTest::addColumn<FakeHub::Reply>("failure");
    QTest::newRow("hub error") << FakeHub::Reply::json(500, R"({"error": "Down"})");
    QTest::newRow("not JSON") << FakeHub::Reply{.body = "<html>"};
    // The status is 200 and the count of 4 is well formed, but the list is an object. The whole
    // answer must count as a failure, so the unread count stays at 1 instead of becoming 4.
    QTest::newRow("list of the wrong type")
        << FakeHub::Reply::json(200, R"({"notifications": {"id": 1}, "unreadCount": 4})");
    QTest::newRow("cut off") << FakeHub::Reply{.mode = FakeHub::Reply::Mode::CutOff};
}

void AlertCheckerTest::failuresDoubleTheWaitUpToTenMinutes() {
    QFETCH(FakeHub::Reply, failure);
    QVERIFY(checkNow()); // one count first, which failures leave as it is
    QCOMPARE(m_checker->unreadCount(), 1);
    m_hub->route("GET", listPath, failure);
    // Each pass advances by the wait armed before it: one minute leads to a failure and a wait of
    // 2, then 4, then 8. Doubling again would give 16, so the limit of 10 applies and then holds.
    for (const qint64 wait : {2 * kMinute, 4 * kMinute, 8 * kMinute, 10 * kMinute, 10 * kMinute}) {
        QVERIFY(checkNow());
        QCOMPARE(m_checked->last().first().toBool(), false);
        QCOMPARE(m_clock->armed(), wait);
    }
    QCOMPARE(m_checker->unreadCount(), 1);

    // An answer brings the interval back.
    m_hub->route("GET", listPath, listing({}, 0));
    QVERIFY(checkNow());
    QCOMPARE(m_clock->armed(), kMinute);
    QCOMPARE(m_checker->unreadCount(), 0);
    // One answer at first, five failures and the final answer make seven.
    QCOMPARE(checks(), 7);
}

void AlertCheckerTest::activationChecksAfterAnIntervalWithoutOne_data() {
    QTest::addColumn<qint64>("quiet");
    QTest::addColumn<bool>("checks");
    QTest::newRow("30 s") << qint64(30'000) << false;
    QTest::newRow("a moment short of a minute") << kMinute - 1 << false;
    QTest::newRow("a minute") << kMinute << true;
    QTest::newRow("90 s") << qint64(90'000) << true;
}

void AlertCheckerTest::activationChecksAfterAnIntervalWithoutOne() {
    QFETCH(qint64, quiet);
    QFETCH(bool, checks);
    // After a failure the next check is two minutes away, so only the activation can bring one
    // sooner.
    m_hub->route("GET", listPath, FakeHub::Reply::json(503, "{}"));
    QVERIFY(checkNow());
    m_hub->route("GET", listPath, listing({}, 0));
    m_clock->advance(quiet);
    m_checker->windowActivated();
    if (checks)
        QVERIFY(m_checked->wait());
    QVERIFY(m_hub->passSentinel());
    // The column named checks hides the method, hence this->.
    QCOMPARE(this->checks(), checks ? 2 : 1);
    // Without a check the armed value is still the full two minutes, although the clock has moved:
    // armed() gives the wait as it was set, not what remains of it.
    QCOMPARE(m_clock->armed(), checks ? kMinute : 2 * kMinute);
}

void AlertCheckerTest::unreadIdsNotSeenBeforeArrive_data() {
    QTest::addColumn<QList<QJsonArray>>("answers");
    // A list that the Alerts page loaded, taken before the last answer.
    QTest::addColumn<QJsonArray>("taken");
    QTest::addColumn<QList<qint64>>("arrived");
    QTest::newRow("the first answer only records")
        << QList<QJsonArray>{{unread(2), unread(1)}} << QJsonArray() << QList<qint64>();
    QTest::newRow("one new") << QList<QJsonArray>{{unread(2), unread(1)},
                                                  {unread(3), unread(2), unread(1)}}
                             << QJsonArray() << QList<qint64>{3};
    QTest::newRow("two new, newest first")
        << QList<QJsonArray>{{unread(1)}, {unread(5), unread(4), unread(1)}} << QJsonArray()
        << QList<qint64>{5, 4};
    QTest::newRow("a new one that is read already")
        << QList<QJsonArray>{{unread(1)}, {read(2), unread(1)}} << QJsonArray() << QList<qint64>();
    // An id once seen unread stays known while it is read, so its return is no arrival.
    QTest::newRow("seen unread, read, then unread again")
        << QList<QJsonArray>{{unread(1)}, {read(1)}, {unread(1)}} << QJsonArray()
        << QList<qint64>();
    // Being listed as read doesn't make an id known; only being seen unread does.
    QTest::newRow("a read one turns unread")
        << QList<QJsonArray>{{read(1)}, {unread(1)}} << QJsonArray() << QList<qint64>{1};
    QTest::newRow("the page showed it first")
        << QList<QJsonArray>{{unread(1)}, {unread(2), unread(1)}} << QJsonArray{unread(2)}
        << QList<qint64>();
    // The page's list makes 2 known, so of the last answer's 3, 2 and 1 only 3 arrives.
    QTest::newRow("the page's list, then another")
        << QList<QJsonArray>{{unread(1)}, {unread(3), unread(2), unread(1)}}
        << QJsonArray{unread(2), unread(1)} << QList<qint64>{3};
}

void AlertCheckerTest::unreadIdsNotSeenBeforeArrive() {
    QFETCH(QList<QJsonArray>, answers);
    QFETCH(QJsonArray, taken);
    QFETCH(QList<qint64>, arrived);
    QSignalSpy arrivals(m_checker.get(), &AlertChecker::arrived);
    for (qsizetype i = 0; i < answers.size(); ++i) {
        const bool last = i + 1 == answers.size();
        if (last && !taken.isEmpty())
            m_checker->take(taken, 7);
        // Each answer with a count of its own, which the checker keeps.
        m_hub->route("GET", listPath, listing(answers[i], 10 + i));
        QVERIFY(checkNow());
        QCOMPARE(m_checker->unreadCount(), 10 + i);
        if (!last)
            QVERIFY2(arrivals.isEmpty(), "an answer before the last reported entries");
    }
    if (arrived.isEmpty()) {
        QVERIFY(arrivals.isEmpty());
        return;
    }
    // Several new entries share one signal: 5 and 4 arrive as a single list.
    QCOMPARE(arrivals.size(), 1);
    QCOMPARE(idsOf(arrivals.first().first().value<QList<QJsonObject>>()), arrived);
}

void AlertCheckerTest::intervalFromTheEnvironment_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<qint64>("interval");
    QTest::newRow("unset") << QByteArray() << kMinute;
    // The variable is in seconds and the result in milliseconds. Zero, negative numbers and text
    // fall back to one minute.
    QTest::newRow("2 s") << QByteArray("2") << qint64(2000);
    QTest::newRow("0") << QByteArray("0") << kMinute;
    QTest::newRow("negative") << QByteArray("-5") << kMinute;
    QTest::newRow("not a number") << QByteArray("soon") << kMinute;
}

void AlertCheckerTest::intervalFromTheEnvironment() {
    QFETCH(QByteArray, value);
    QFETCH(qint64, interval);
    // A null value stands for an unset variable, which is different from one set to an empty text.
    if (value.isNull())
        qunsetenv(AlertChecker::kIntervalVariable);
    else
        qputenv(AlertChecker::kIntervalVariable, value);
    QCOMPARE(AlertChecker::intervalFromEnvironment(), interval);
    qunsetenv(AlertChecker::kIntervalVariable);
}

// The tests need an event loop for signals and network traffic but no windows. The moc file is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(AlertCheckerTest)
#include "alert_checker_test.moc"
