// Desktop notifications through the freedesktop notification service, against a stand-in for
// the service on a private bus: what it is asked to show, and the click that comes back.
#include "features/notifications/alert_notice.h"
#include "platform/freedesktop_notifier.h"
#include "support/fake_notification_service.h"
#include "support/notification_answers.h"
#include "support/private_bus.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {

QJsonObject titled(qint64 id, const QString& title, const QString& body) {
    QJsonObject entry = notificationEntry(id, title, false);
    entry[QStringLiteral("body")] = body;
    return entry;
}

} // namespace

class FreedesktopNotifierTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void textsArriveAsPlainText_data();
    void textsArriveAsPlainText();
    void onlyAClickOnOneOfOursIsReported();

private:
    std::unique_ptr<PrivateBus> m_bus;
    std::unique_ptr<FakeNotificationService> m_service;
    std::unique_ptr<FreedesktopNotifier> m_notifier;
};

void FreedesktopNotifierTest::initTestCase() {
    m_bus = std::make_unique<PrivateBus>();
    QVERIFY2(m_bus->isRunning(), "dbus-daemon did not start");
}

void FreedesktopNotifierTest::init() {
    m_service = std::make_unique<FakeNotificationService>(m_bus->connection());
    QVERIFY(m_service->serve());
    // The program's own connection to the bus, as a program of its own would have.
    m_notifier = std::make_unique<FreedesktopNotifier>(
        QDBusConnection::connectToBus(m_bus->address(), QStringLiteral("notifier")));
}

void FreedesktopNotifierTest::cleanup() {
    m_notifier.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("notifier"));
    m_service.reset();
}

void FreedesktopNotifierTest::textsArriveAsPlainText_data() {
    QTest::addColumn<QList<QJsonObject>>("entries");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("body");
    // The summary is plain text to the service; the body may be read as markup, so its markup
    // characters come escaped.
    QTest::newRow("one: its title and message")
        << QList<QJsonObject>{titled(7, QStringLiteral("Q&A <b>today</b>"),
                                     QStringLiteral("Tom & Jerry <3 >_<"))}
        << QStringLiteral("Q&A <b>today</b>") << QStringLiteral("Tom &amp; Jerry &lt;3 &gt;_&lt;");
    QTest::newRow("several: the count and the newest title")
        << QList<QJsonObject>{titled(9, QStringLiteral("<i>Plan</i> & more"), QString()),
                              titled(8, QStringLiteral("Older"), QString())}
        << QStringLiteral("2 new notifications")
        << QStringLiteral("&lt;i&gt;Plan&lt;/i&gt; &amp; more");
    QTest::newRow("one without a message")
        << QList<QJsonObject>{{{QStringLiteral("id"), 3},
                               {QStringLiteral("title"), QStringLiteral("Contract")}}}
        << QStringLiteral("Contract") << QString();
}

void FreedesktopNotifierTest::textsArriveAsPlainText() {
    QFETCH(QList<QJsonObject>, entries);
    QFETCH(QString, summary);
    QFETCH(QString, body);
    const AlertNotice notice = AlertNotice::of(entries);
    m_notifier->notify(notice.title, notice.message);
    QTRY_COMPARE(m_service->shown().size(), 1);
    const FakeNotificationService::Shown& shown = m_service->shown().first();
    QCOMPARE(shown.appName, QStringLiteral("Tarnel"));
    QCOMPARE(shown.summary, summary);
    QCOMPARE(shown.body, body);
    QVERIFY(shown.actions.contains(QStringLiteral("default")));
}

void FreedesktopNotifierTest::onlyAClickOnOneOfOursIsReported() {
    QSignalSpy clicked(m_notifier.get(), &DesktopNotifier::clicked);
    m_notifier->notify(QStringLiteral("Budget"), QStringLiteral("You can view it"));
    QTRY_COMPARE(m_service->shown().size(), 1);
    const uint ours = m_service->shown().first().id;
    // The service answered with the id before it sends the click: the bus keeps the order.
    m_service->invoke(ours);
    QVERIFY(clicked.wait());
    QCOMPARE(clicked.size(), 1);

    // Another program's notification, and another action of ours: neither is a click. Once the
    // later click has come, they would have come too.
    m_service->invoke(ours + 100);
    m_service->invoke(ours, QStringLiteral("dismiss"));
    m_service->invoke(ours);
    QVERIFY(clicked.wait());
    QCOMPARE(clicked.size(), 2);
}

QTEST_GUILESS_MAIN(FreedesktopNotifierTest)
#include "freedesktop_notifier_test.moc"
