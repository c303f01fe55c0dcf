/*
 * Drives the notifications screen with clicks, keys and drags against a fake hub, and checks both
 * what the screen shows and which requests reach the hub. A test sets the hub's answers by route,
 * opens the screen, waits for the first load, notes how many requests have come so far, acts, and
 * compares the ones that came after. That a request was not sent is shown by a later reload with a
 * marked answer, by which time it would have come. Times are read from a fixed clock, and the
 * card's texts and colours are also tested without a screen. The last test puts the screen in the
 * navigation, once as a tab and once as a pushed page.
 */
#include "core/theme.h"
#include "core/ui/button.h"
#include "core/ui/card_list_view.h"
#include "core/ui/icon_button.h"
#include "core/ui/navigation_bar.h"
#include "core/ui/pushed_page.h"
#include "core/ui/refreshable_list.h"
#include "core/ui/snack_bar.h"
#include "core/ui/swipe_to_dismiss.h"
#include "dashboard_with_nav.h"
#include "features/my_files/dashboard_screen.h"
#include "features/notifications/notification_card.h"
#include "features/notifications/notification_card_delegate.h"
#include "features/notifications/notifications_screen.h"
#include "support/fake_hub.h"
#include "support/hub_fixture.h"
#include "support/network_watch.h"
#include "support/notification_answers.h"
#include "support/screen_helpers.h"

#include <QApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStackedWidget>
#include <QTest>
#include <memory>

// Lets a hub answer be a column of test data, as the failed actions need. The macro specialises a
// Qt template and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(FakeHub::Reply)

namespace {

const QString listPath = QStringLiteral("/api/notifications");

// Tuesday 12 March 2024, 12:00 UTC: the "now" of every time in these tests.
const QDateTime fixedNow(QDate(2024, 3, 12), QTime(12, 0), Qt::UTC);

// With a delay the answer stays out long enough for a test to look at the screen while the load is
// still running.
FakeHub::Reply ok(const QByteArray& body, int delayMs = 0) {
    return {.status = 200, .body = body, .delayMs = delayMs};
}

// Three entries: the middle one read.
const QJsonArray three = {notificationEntry(1, QStringLiteral("Schedule"), false),
                          notificationEntry(2, QStringLiteral("Floor plan"), true),
                          notificationEntry(3, QStringLiteral("Contract"), false)};

// The colour of the unread dot's place in a row, as painted.
bool showsDot(CardListView* view, int row) {
    // The delegate's own geometry is used, so the probe follows the card when its margins change.
    const QRect card =
        NotificationCardDelegate::cardRect(view->visualRect(view->model()->index(row, 0)));
    const QImage image = view->viewport()->grab().toImage();
    // QRect::right() is the last pixel inside, so one is added to get the edge: a card at 0 that
    // is 100 wide has right() 99 and its edge at 100. From there it goes back by the padding and
    // half a dot, to the dot's centre.
    const QPoint dot(card.right() + 1 - NotificationCard::kPadding - NotificationCard::kDotSize / 2,
                     card.center().y());
    const QColor pixel = image.pixelColor(dot);
    // Each channel may be off by up to 23, which leaves room for blending at the dot; the card's
    // background must lie further away for the test to mean anything.
    return std::abs(pixel.red() - Palette::accent.red()) < 24 &&
           std::abs(pixel.green() - Palette::accent.green()) < 24 &&
           std::abs(pixel.blue() - Palette::accent.blue()) < 24;
}

} // namespace

// init() starts a hub and sets its routes, but it builds no screen: a test can still change the
// first answer before it calls open(). What HubFixture brings, m_hub and m_api, is shared with the
// screen, so cleanup() has an order to keep.
class NotificationsTest : public QObject, private HubFixture {
    Q_OBJECT

private slots:
    // Once for the run. showsDot() compares painted pixels with the palette, so the theme must be
    // in place before a screen is painted.
    void initTestCase() { AppTheme::install(*qApp, AppTheme::darkTheme()); }
    void init();
    void cleanup();

    void firstLoadShowsTheRingThenTheList();
    void readAllFollowsTheHubsCount_data();
    void readAllFollowsTheHubsCount();
    void readStateDecidesWeightDotAndTap_data();
    void readStateDecidesWeightDotAndTap();
    void typeDecidesIconAndColour_data();
    void typeDecidesIconAndColour();
    void formatTime_data();
    void formatTime();
    void listTimesReadTheScreensClock();

    void tapOnUnreadMarksItReadThenReloads_data();
    void tapOnUnreadMarksItReadThenReloads();
    void newestReloadDecidesTheList();
    void readAllSendsNoBodyThenReloads();
    void failedActionNeitherReloadsNorShowsAnything_data();
    void failedActionNeitherReloadsNorShowsAnything();
    void swipeDecidesWhetherTheEntryGoes_data();
    void swipeDecidesWhetherTheEntryGoes();
    void failedLoadKeepsTheList();
    void emptyPageReloadsWithF5();

    void alertsPageAndPushedPageAreIndependent_data();
    void alertsPageAndPushedPageAreIndependent();

private:
    void open();
    [[nodiscard]] bool loaded() const;
    [[nodiscard]] QStringList requestsFrom(qsizetype from) const;
    // Reloads by F5 with `next` as the hub's list, and waits until it is shown: by then, every
    // answer that arrived before it has been handled.
    [[nodiscard]] bool reloadWith(const QJsonArray& next);
    void pressF5();
    [[nodiscard]] QStringList titles() const;
    [[nodiscard]] QPoint rowCentre(int row) const;

    std::unique_ptr<NotificationsScreen> m_screen;
};

void NotificationsTest::init() {
    QVERIFY(startHub({.token = QStringLiteral("token")}));
    // The count agrees with the list: entries 1 and 3 are unread.
    m_hub->route("GET", listPath, ok(notificationsAnswer(three, 2)));
    // A read and a delete route for each entry of the list, so that a tap or a swipe on any row
    // succeeds unless a test routes it otherwise.
    for (int id = 1; id <= 3; ++id) {
        m_hub->route("POST", QStringLiteral("/api/notifications/%1/read").arg(id),
                     ok(R"({"success": true})"));
        m_hub->route("DELETE", QStringLiteral("/api/notifications/%1").arg(id),
                     ok(R"({"success": true})"));
    }
    m_hub->route("POST", QStringLiteral("/api/notifications/read-all"), ok(R"({"success": true})"));
}

// The screen goes before the hub, as it may still be waiting for an answer from it.
void NotificationsTest::cleanup() {
    m_screen.reset();
    m_hub.reset();
}

// Returns while the first load is still running. A test calls loaded() next, unless it wants to
// see the state before the answer.
void NotificationsTest::open() {
    m_screen = std::make_unique<NotificationsScreen>(m_api);
    // Set before show(), so the rows are timed by the fixed clock from the start.
    m_screen->setClock([] { return fixedNow; });
    m_screen->resize(480, 640);
    m_screen->show();
}

// Waits up to five seconds for the first load. The tests watch later loads by other means: the
// shown list, the marker of reloadWith(), or the refreshing state.
bool NotificationsTest::loaded() const {
    return QTest::qWaitFor([this] { return !m_screen->isLoading(); }, 5000);
}

// Gives the requests as "METHOD path", in the order in which they came. With the hub's request
// count from before an action as `from`, the result holds just what followed that action.
QStringList NotificationsTest::requestsFrom(qsizetype from) const {
    QStringList seen;
    for (qsizetype i = from; i < m_hub->requests().size(); ++i)
        seen.append(QString::fromLatin1(m_hub->requests().at(i).method) + QLatin1Char(' ') +
                    m_hub->requests().at(i).path);
    return seen;
}

bool NotificationsTest::reloadWith(const QJsonArray& next) {
    // A count that no other answer gives tells this answer apart.
    constexpr qint64 marker = 99;
    // The route stays replaced afterwards and the screen keeps 99 as its count. A second call on
    // the same screen would find the marker at once and no longer wait, so use it once for each
    // screen.
    m_hub->route("GET", listPath, ok(notificationsAnswer(next, marker)));
    pressF5();
    // The marker is waited for first; the list is compared once the marked answer has been taken
    // over, and not while the old list may still be there.
    return QTest::qWaitFor([&] { return m_screen->unreadTotal() == marker; }, 5000) &&
           m_screen->notifications() == next;
}

void NotificationsTest::pressF5() {
    // The key goes where the focus is: in the list, or on the screen while it shows no list.
    QWidget* target = m_screen->listView()->isVisible()
                          ? static_cast<QWidget*>(m_screen->listView())
                          : m_screen.get();
    // setFocus() takes effect only in the active window, so the window is activated before the
    // focus is moved.
    QApplication::setActiveWindow(m_screen.get());
    target->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(target, Qt::Key_F5);
}

// Reads the text a screen reader gets for each row, in the order of the rows.
QStringList NotificationsTest::titles() const {
    QStringList shown;
    const QAbstractItemModel* model = m_screen->listView()->model();
    for (int row = 0; row < model->rowCount(); ++row)
        shown.append(model->index(row, 0).data(Qt::AccessibleTextRole).toString());
    return shown;
}

// In the coordinates of the list's viewport, so mouse events at this point must be sent to
// viewport() and not to the list.
QPoint NotificationsTest::rowCentre(int row) const {
    return m_screen->listView()->visualRect(m_screen->listView()->model()->index(row, 0)).center();
}

// --- What the screen shows ---------------------------------------------------------------------

void NotificationsTest::firstLoadShowsTheRingThenTheList() {
    // The 300 ms leave time to see the ring before the answer comes. The route must be replaced
    // before open(), which sends the request.
    m_hub->route("GET", listPath, ok(notificationsAnswer(three, 2), 300));
    open();
    // The child is looked up by its object name, so that name is part of what the screen has to
    // keep.
    auto* ring = m_screen->findChild<QWidget*>(QStringLiteral("loadingRing"));
    QVERIFY(ring->isVisible());
    QVERIFY(!m_screen->listView()->isVisible());
    QVERIFY(loaded());
    QVERIFY(!ring->isVisible());
    QVERIFY(m_screen->listView()->isVisible());
    QCOMPARE(titles(), (QStringList{"Schedule", "Floor plan", "Contract"}));
    // The description carries the texts painted under the title.
    QCOMPARE(m_screen->listView()->model()->index(0, 0).data(Qt::AccessibleDescriptionRole),
             QVariant(QStringLiteral("You can view it\n5m ago\nUnread")));

    // Later loads never bring the ring back, not even while they run.
    m_hub->route("GET", listPath, ok(notificationsAnswer(three, 2), 300));
    // Uses the same delay once more, so that the checks below run before the second answer is in.
    pressF5();
    // Two in total: the first load and this one. Waiting for the request proves that the load has
    // started, without which a hidden ring would prove nothing.
    QVERIFY(m_hub->waitForRequests(2));
    QVERIFY(!ring->isVisible());
    QVERIFY(m_screen->listView()->isVisible());
}

// The button depends on the hub's number alone and the empty page on the list alone, so the rows
// mix the two in ways that do not agree.
void NotificationsTest::readAllFollowsTheHubsCount_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("button"); // empty for none
    QTest::addColumn<bool>("empty");
    // An object without either key is a valid answer: no entries and nothing unread.
    QTest::newRow("neither key") << QByteArray("{}") << QString() << true;
    QTest::newRow("3, whatever the list holds")
        << notificationsAnswer({notificationEntry(1, QStringLiteral("Old"), true)}, 3)
        << QStringLiteral("Read all (3)") << false;
    // Two of these entries are unread, yet a count of 0 hides the button.
    QTest::newRow("0 with unread entries") << notificationsAnswer(three, 0) << QString() << false;
    QTest::newRow("count missing") << QByteArray(R"({"notifications": []})") << QString() << true;
    // A number sent as text is not converted; it counts as none.
    QTest::newRow("count not a number")
        << QByteArray(R"({"notifications": [], "unreadCount": "3"})") << QString() << true;
    // The button and the empty page can show at the same time, when the hub gives a count but no
    // list.
    QTest::newRow("count only") << QByteArray(R"({"unreadCount": 1})")
                                << QStringLiteral("Read all (1)") << true;
}

void NotificationsTest::readAllFollowsTheHubsCount() {
    QFETCH(QByteArray, body);
    QFETCH(QString, button);
    QFETCH(bool, empty);
    m_hub->route("GET", listPath, ok(body));
    open();
    QVERIFY(loaded());
    auto* readAll = m_screen->findChild<Button*>(QStringLiteral("readAllButton"));
    // A button that is not wanted is hidden and not removed, so the lookup finds it in each row.
    QCOMPARE(readAll->isVisible(), !button.isEmpty());
    if (!button.isEmpty()) {
        QCOMPARE(readAll->text(), button);
        // The accessible name has to be updated together with the text, or a screen reader would
        // go on giving an older count.
        QCOMPARE(readAll->accessibleName(), button);
    }
    auto* emptyState = m_screen->findChild<QWidget*>(QStringLiteral("emptyState"));
    QCOMPARE(emptyState->isVisible(), empty);
    // The list and the empty page take turns: exactly one of them is visible after the load.
    QCOMPARE(m_screen->listView()->isVisible(), !empty);
    if (empty)
        QCOMPARE(labelText(*m_screen, "emptyMessage"), QStringLiteral("No notifications"));
}

// Only the number 1 means read. A missing key, the text "1" and even true leave the entry unread.
void NotificationsTest::readStateDecidesWeightDotAndTap_data() {
    QTest::addColumn<QJsonValue>("isRead"); // undefined for none
    QTest::addColumn<bool>("unread");
    QTest::newRow("1") << QJsonValue(1) << false;
    QTest::newRow("0") << QJsonValue(0) << true;
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << true;
    QTest::newRow("text 1") << QJsonValue(QStringLiteral("1")) << true;
    QTest::newRow("true") << QJsonValue(true) << true;
}

void NotificationsTest::readStateDecidesWeightDotAndTap() {
    QFETCH(QJsonValue, isRead);
    QFETCH(bool, unread);
    QJsonObject record = notificationEntry(3, QStringLiteral("Contract"), false);
    // Removed first, so that the row "missing" sends a record without the key; the other rows put
    // their own value in.
    record.remove(QStringLiteral("is_read"));
    if (!isRead.isUndefined())
        record.insert(QStringLiteral("is_read"), isRead);
    m_hub->route("GET", listPath, ok(notificationsAnswer({record}, 1)));
    open();
    QVERIFY(loaded());

    // Semi-bold and the dot while unread; normal weight and no dot once read.
    QCOMPARE(NotificationCard::contentOf(record, fixedNow).unread, unread);
    // The same verdict is checked at three places that could drift apart: the card's content, the
    // painted dot and the spoken description.
    QCOMPARE(showsDot(m_screen->listView(), 0), unread);
    QCOMPARE(m_screen->listView()
                 ->model()
                 ->index(0, 0)
                 .data(Qt::AccessibleDescriptionRole)
                 .toString()
                 .endsWith(QLatin1String("Unread")),
             unread);

    // The first load is already among the requests, so the comparison starts after it.
    const qsizetype before = m_hub->requests().size();
    QTest::mouseClick(m_screen->listView()->viewport(), Qt::LeftButton, {}, rowCentre(0));
    if (unread) {
        // Two requests follow a tap on an unread entry. Comparing before the second has come would
        // miss the reload.
        QVERIFY(m_hub->waitForRequests(int(before) + 2));
        QCOMPARE(requestsFrom(before),
                 (QStringList{"POST /api/notifications/3/read", "GET /api/notifications"}));
    } else {
        // A read entry takes no tap: the next request is the reload that follows.
        QVERIFY(reloadWith({}));
        QCOMPARE(requestsFrom(before), QStringList{"GET /api/notifications"});
    }
}

// The rule behind the rows: exactly "file_received" gives the download icon, a type with "share"
// anywhere in it gives the share icon, and the rest, in another letter case or not text at all,
// gets the info icon.
void NotificationsTest::typeDecidesIconAndColour_data() {
    QTest::addColumn<QJsonValue>("type");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QColor>("color");
    const QString share = QStringLiteral("share"), download = QStringLiteral("file_download"),
                  info = QStringLiteral("info_outline");
    QTest::newRow("file_received") << QJsonValue("file_received") << download << Palette::accent;
    QTest::newRow("share at the start") << QJsonValue("shared_folder") << share << Palette::warning;
    QTest::newRow("share in the middle") << QJsonValue("file_shared") << share << Palette::warning;
    QTest::newRow("share at the end") << QJsonValue("reshare") << share << Palette::warning;
    // The first rule asks for the whole text and not for its beginning, so this one falls through
    // to info.
    QTest::newRow("file_received and more")
        << QJsonValue("file_received_twice") << info << Palette::muted;
    QTest::newRow("other letter case") << QJsonValue("FILE_SHARED") << info << Palette::muted;
    QTest::newRow("info") << QJsonValue("info") << info << Palette::muted;
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << info << Palette::muted;
    QTest::newRow("not text") << QJsonValue(7) << info << Palette::muted;
}

void NotificationsTest::typeDecidesIconAndColour() {
    QFETCH(QJsonValue, type);
    QFETCH(QString, icon);
    QFETCH(QColor, color);
    // Just an id and the type, so the same record also shows what the other fields look like when
    // they are missing.
    QJsonObject record{{QStringLiteral("id"), 1}};
    if (!type.isUndefined())
        record.insert(QStringLiteral("type"), type);
    const NotificationCard::Content content = NotificationCard::contentOf(record, fixedNow);
    QCOMPARE(content.icon, icon);
    QCOMPARE(content.color, color);
    // A record without a title or time shows empty texts.
    QCOMPARE(content.title, QString());
    QCOMPARE(content.time, QString());
    QVERIFY(!content.body);
}

void NotificationsTest::formatTime_data() {
    QTest::addColumn<QString>("timestamp");
    QTest::addColumn<QString>("text");
    // Writes the moment that lies `seconds` before the fixed now as UTC text; a negative number
    // gives a moment in the future.
    const auto ago = [](qint64 seconds) {
        return fixedNow.addSecs(-seconds).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
    };
    // The rows sit at the edges between the units. Each unit is cut and not rounded: 59 min 59 s
    // are 3599 s, and 3599 / 60 gives 59 minutes; one second more makes an hour.
    QTest::newRow("30 s") << ago(30) << "Just now";
    QTest::newRow("59 min 59 s") << ago(59 * 60 + 59) << "59m ago";
    QTest::newRow("60 min") << ago(60 * 60) << "1h ago";
    QTest::newRow("23 h 59 min") << ago(23 * 3600 + 59 * 60) << "23h ago";
    QTest::newRow("24 h") << ago(24 * 3600) << "1d ago";
    // 601200 s are 6.96 days, shown as 6.
    QTest::newRow("6 d 23 h") << ago(6 * 86400 + 23 * 3600) << "6d ago";
    // From seven days on the date is shown, day before month and without leading zeros: 12 March
    // less 7 days is 5 March.
    QTest::newRow("7 d") << ago(7 * 86400) << "5/3/2024";
    // A hub whose clock is a little ahead must not lead to a negative age.
    QTest::newRow("5 min in the future") << ago(-5 * 60) << "Just now";
    // The fraction counts: 11:30:00.999999 is just short of 29 min 59 s before noon, so 29 and not
    // 30 minutes.
    QTest::newRow("a blank for the T, fraction") << "2024-03-12 11:30:00.999999Z"
                                                 << "29m ago";
    // 13:50 two hours ahead of UTC is 11:50 UTC, ten minutes before the fixed now.
    QTest::newRow("zone ahead of UTC") << "2024-03-12T13:50:00+02:00"
                                       << "10m ago";
    // 08:00 three hours behind UTC is 11:00 UTC, one hour before.
    QTest::newRow("zone behind UTC, no colon") << "2024-03-12T08:00:00-0300"
                                               << "1h ago";
    // 23:30 on the 4th, 3 hours behind UTC, is the 5th in UTC: the date is read in UTC.
    QTest::newRow("date read in UTC") << "2024-03-04T23:30:00-03:00"
                                      << "5/3/2024";
    // Text without a zone is taken as the machine's local time, so the input is built from the
    // local form of the fixed now and not written out.
    QTest::newRow("local time, no zone")
        << fixedNow.toLocalTime().addSecs(-2 * 3600).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
        << "2h ago";
    QTest::newRow("empty") << ""
                           << "";
    // Text that is too short to hold a date and a time is shown as it came.
    QTest::newRow("18 characters") << "2024-03-12T11:59:5"
                                   << "2024-03-12T11:59:5";
    // Nothing here can be read as a date, but the text has 19 characters, so the part where the
    // time stands is shown: the eight characters after the first eleven.
    QTest::newRow("19 characters, no date") << "yesterday, 09:15:42"
                                            << "09:15:42";
    // The same fallback when the shape is right but the month does not exist.
    QTest::newRow("month 13") << "2024-13-05 10:20:30"
                              << "10:20:30";
    QTest::newRow("hour 25") << "2024-03-05 25:20:30"
                             << "25:20:30";
}

void NotificationsTest::formatTime() {
    QFETCH(QString, timestamp);
    QFETCH(QString, text);
    // The now is passed in, so this needs neither a screen nor the machine's clock.
    QCOMPARE(NotificationCard::formatTime(timestamp, fixedNow), text);
}

void NotificationsTest::listTimesReadTheScreensClock() {
    open();
    QVERIFY(loaded());
    // The screen's own function takes no now; it has to use the clock that open() set. From 11:55
    // to 12:00 are 5 minutes.
    QCOMPARE(m_screen->_formatTime(QStringLiteral("2024-03-12T11:55:00Z")),
             QStringLiteral("5m ago"));
    // A clock that moves on shows in the painted rows too.
    m_screen->setClock([] { return fixedNow.addSecs(3600); });
    // No reload comes in between, so the description has to be worked out when it is read: 5
    // minutes and one more hour are 65 minutes, shown as 1h.
    QVERIFY(m_screen->listView()
                ->model()
                ->index(0, 0)
                .data(Qt::AccessibleDescriptionRole)
                .toString()
                .contains(QLatin1String("1h ago")));
}

// --- Actions ------------------------------------------------------------------------------------

void NotificationsTest::tapOnUnreadMarksItReadThenReloads_data() {
    QTest::addColumn<bool>("byKey");
    QTest::newRow("click") << false;
    QTest::newRow("Enter") << true;
}

void NotificationsTest::tapOnUnreadMarksItReadThenReloads() {
    QFETCH(bool, byKey);
    open();
    QVERIFY(loaded());
    // What the hub lists once entry 1 is read. One unread entry is left, which the button's text
    // shows later.
    const QJsonArray afterwards = {notificationEntry(1, QStringLiteral("Schedule"), true),
                                   notificationEntry(2, QStringLiteral("Floor plan"), true),
                                   notificationEntry(3, QStringLiteral("Contract"), false)};
    // Routed after the first load, so this list can only appear through the reload that follows
    // the tap.
    m_hub->route("GET", listPath, ok(notificationsAnswer(afterwards, 1)));
    const qsizetype before = m_hub->requests().size();
    if (byKey) {
        // The key acts on the current row of the focused list, so both have to be set first; a
        // click brings its own position.
        m_screen->listView()->setFocus();
        m_screen->listView()->setCurrentIndex(m_screen->listView()->model()->index(0, 0));
        QTest::keyClick(m_screen->listView(), Qt::Key_Return);
    } else {
        QTest::mouseClick(m_screen->listView()->viewport(), Qt::LeftButton, {}, rowCentre(0));
    }
    // Polls until the reloaded list is in. By then both requests have reached the hub, and their
    // order can be compared.
    QTRY_COMPARE(m_screen->notifications(), afterwards);
    QCOMPARE(requestsFrom(before),
             (QStringList{"POST /api/notifications/1/read", "GET /api/notifications"}));
    // The first request after the action is the POST; it has to carry the token that init() gave
    // the fixture and no body.
    const FakeHub::Request& read = m_hub->requests().at(before);
    QCOMPARE(read.body, QByteArray());
    QCOMPARE(read.header("Authorization"), QByteArray("Bearer token"));
    QCOMPARE(m_screen->findChild<Button*>(QStringLiteral("readAllButton"))->text(),
             QStringLiteral("Read all (1)"));
    QVERIFY(!showsDot(m_screen->listView(), 0));
}

// Two quick taps start two reloads; the answer to the older one, arriving last, is dropped.
void NotificationsTest::newestReloadDecidesTheList() {
    open();
    QVERIFY(loaded());
    const QJsonArray older = {notificationEntry(1, QStringLiteral("Schedule"), true)};
    const QJsonArray newer = {notificationEntry(3, QStringLiteral("Contract"), true)};
    int lists = 0;
    // Tells the two reloads apart by counting: the first answer is held back until release(), the
    // second goes out at once. Their counts, 50 and 0, show later which one was used.
    m_hub->route("GET", listPath, [&](const FakeHub::Request&) {
        FakeHub::Reply reply =
            ok(++lists == 1 ? notificationsAnswer(older, 50) : notificationsAnswer(newer, 0));
        if (lists == 1)
            reply.mode = FakeHub::Reply::Mode::Held;
        return reply;
    });
    // Created before the first tap, so that it sees the requests of both taps.
    NetworkWatch network;
    const qsizetype before = m_hub->requests().size();
    QTest::mouseClick(m_screen->listView()->viewport(), Qt::LeftButton, {}, rowCentre(0));
    // The second tap must wait for this. If the first reload had not reached the hub yet, the
    // later one could be counted first and held in its place.
    QVERIFY(m_hub->waitForRequests(int(before) + 2)); // the read, then the reload that waits
    // The older answer is still held, so the list shows its first state and row 2 is the unread
    // Contract.
    QTest::mouseClick(m_screen->listView()->viewport(), Qt::LeftButton, {}, rowCentre(2));
    QTRY_COMPARE(m_screen->notifications(), newer);

    // Only now does the older answer go out, after the newer one has been shown; without the wait
    // below the test could end before it arrives.
    m_hub->release();
    QVERIFY(network.waitUntilIdle()); // the older answer has arrived and been handled
    // Exactly two reloads ran, so the list cannot have been put right by a third.
    QCOMPARE(lists, 2);
    QCOMPARE(m_screen->notifications(), newer);
    QCOMPARE(m_screen->unreadTotal(), 0);
}

void NotificationsTest::readAllSendsNoBodyThenReloads() {
    open();
    QVERIFY(loaded());
    // Set before the click, as the reload follows as soon as the hub has accepted the POST.
    m_hub->route("GET", listPath, ok(R"({"notifications": [], "unreadCount": 0})"));
    const qsizetype before = m_hub->requests().size();
    auto* readAll = m_screen->findChild<Button*>(QStringLiteral("readAllButton"));
    // The label shows that the count of the first load is in place before the action.
    QCOMPARE(readAll->text(), QStringLiteral("Read all (2)"));
    QVERIFY(clickOn(readAll));
    // The empty page appears once the reload has been handled, so the requests compared below are
    // complete.
    QTRY_VERIFY(m_screen->findChild<QWidget*>(QStringLiteral("emptyState"))->isVisible());
    QVERIFY(!readAll->isVisible());
    QCOMPARE(requestsFrom(before),
             (QStringList{"POST /api/notifications/read-all", "GET /api/notifications"}));
    QCOMPARE(m_hub->requests().at(before).body, QByteArray());
}

// An error status and a success status with a body that is not JSON both count as failed.
void NotificationsTest::failedActionNeitherReloadsNorShowsAnything_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<FakeHub::Reply>("reply");
    const FakeHub::Reply refused = FakeHub::Reply::json(500, R"({"error": "Database is locked"})");
    const FakeHub::Reply notJson = {.status = 200, .body = "<html>"};
    const QString read = QStringLiteral("/api/notifications/3/read");
    const QString all = QStringLiteral("/api/notifications/read-all");
    const QString del = QStringLiteral("/api/notifications/3");
    QTest::newRow("tap, refused") << "tap" << QByteArray("POST") << read << refused;
    QTest::newRow("tap, not JSON") << "tap" << QByteArray("POST") << read << notJson;
    QTest::newRow("read all, refused") << "read all" << QByteArray("POST") << all << refused;
    QTest::newRow("delete, refused") << "delete" << QByteArray("DELETE") << del << refused;
}

void NotificationsTest::failedActionNeitherReloadsNorShowsAnything() {
    QFETCH(QString, action);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(FakeHub::Reply, reply);
    // Replaces one of the good answers from init(); the first load still succeeds.
    m_hub->route(method, path, reply);
    open();
    QVERIFY(loaded());
    const qsizetype before = m_hub->requests().size();
    // Row 2 is Contract, id 3, as in the paths of the data. It is unread; a tap on a read entry
    // would send nothing to be refused.
    if (action == QLatin1String("tap"))
        QTest::mouseClick(m_screen->listView()->viewport(), Qt::LeftButton, {}, rowCentre(2));
    else if (action == QLatin1String("read all"))
        QVERIFY(clickOn(m_screen->findChild<Button*>(QStringLiteral("readAllButton"))));
    else
        drag(m_screen->listView()->viewport(), rowCentre(2), QPoint(-300, 0), 10);
    // The failed request has to reach the hub before the sentinel's reload starts, or the order
    // compared below would not be settled.
    QVERIFY(m_hub->waitForRequests(int(before) + 1));
    QCOMPARE(requestsFrom(before), QStringList{QString::fromLatin1(method) + ' ' + path});

    // Only the sentinel's reload follows: the failure started none.
    QVERIFY(reloadWith(three));
    QCOMPARE(requestsFrom(before),
             (QStringList{QString::fromLatin1(method) + ' ' + path, "GET /api/notifications"}));
    // The failure is silent: no message bar was created on the screen.
    QVERIFY(!m_screen->findChild<SnackBar*>());
}

// Only a drag to the left that goes far enough, or the Delete key, removes an entry; the other
// gestures must leave it where it is.
void NotificationsTest::swipeDecidesWhetherTheEntryGoes_data() {
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<bool>("goes");
    QTest::newRow("to the left, past the threshold") << "left" << true;
    QTest::newRow("to the left, short of it") << "short" << false;
    QTest::newRow("to the right") << "right" << false;
    QTest::newRow("up and down") << "vertical" << false;
    QTest::newRow("Delete key") << "key" << true;
}

void NotificationsTest::swipeDecidesWhetherTheEntryGoes() {
    QFETCH(QString, gesture);
    QFETCH(bool, goes);
    // The hub never answers the delete: the entry leaves without waiting for it.
    m_hub->route("DELETE", QStringLiteral("/api/notifications/2"),
                 FakeHub::Reply{.mode = FakeHub::Reply::Mode::NoAnswer});
    // Opened after the delete route was replaced, so that the route from init() cannot answer.
    open();
    QVERIFY(loaded());
    QWidget* viewport = m_screen->listView()->viewport();
    const int width = viewport->width();
    // Starts right of the centre so that there is room to the left. In a viewport 480 wide this is
    // x = 360; 45 % of the width goes 216 to the left and is past the threshold, 30 % goes 144 and
    // is short of it. The threshold therefore has to lie between the two.
    const QPoint from = rowCentre(1) + QPoint(width / 4, 0);
    const qsizetype before = m_hub->requests().size();
    if (gesture == QLatin1String("left"))
        drag(viewport, from, QPoint(-int(width * 0.45), 6), 12);
    else if (gesture == QLatin1String("short"))
        drag(viewport, from, QPoint(-int(width * 0.3), 0), 12);
    else if (gesture == QLatin1String("right"))
        drag(viewport, rowCentre(1) - QPoint(width / 4, 0), QPoint(int(width * 0.45), 0), 12);
    else if (gesture == QLatin1String("vertical"))
        drag(viewport, from, QPoint(-10, 60), 12);
    else {
        m_screen->listView()->setFocus();
        // Row 1 is Floor plan, the entry that the drags start on as well.
        m_screen->listView()->setCurrentIndex(m_screen->listView()->model()->index(1, 0));
        QTest::keyClick(m_screen->listView(), Qt::Key_Delete);
    }

    if (goes) {
        // The row goes while the delete is still unanswered, so the screen takes it out by itself
        // and does not wait for a reload.
        QTRY_COMPARE(titles(), (QStringList{"Schedule", "Contract"}));
        QVERIFY(m_hub->waitForRequests(int(before) + 1));
        QCOMPARE(requestsFrom(before), QStringList{"DELETE /api/notifications/2"});
        // The swipe must be at rest once its row is gone, or it would go on moving a card that is
        // no longer there.
        QVERIFY(!m_screen->swipe()->isMoving());
        // The hub still lists it: the next load brings it back.
        QVERIFY(reloadWith(three));
        QCOMPARE(titles(), (QStringList{"Schedule", "Floor plan", "Contract"}));
    } else {
        // A card that was let go early slides back; the reload waits until it has come to rest.
        QTRY_VERIFY(!m_screen->swipe()->isMoving());
        QVERIFY(reloadWith(three));
        // No delete, and no tap either: the gesture was no click on the read entry's neighbour.
        QCOMPARE(requestsFrom(before), QStringList{"GET /api/notifications"});
        // The entry is still at its old place, between the two others.
        QCOMPARE(titles(), (QStringList{"Schedule", "Floor plan", "Contract"}));
    }
}

void NotificationsTest::failedLoadKeepsTheList() {
    open();
    QVERIFY(loaded());
    // Three kinds of bad answer: an error status, an array where an object is expected, and an
    // object where the list is expected. They come one after the other on the same screen, so each
    // has to leave the list and the count intact for the next.
    for (const FakeHub::Reply& reply :
         {FakeHub::Reply::json(500, R"({"error": "No"})"), FakeHub::Reply{.body = "[]"},
          FakeHub::Reply{.body = R"({"notifications": {"id": 1}})"}}) {
        m_hub->route("GET", listPath, reply);
        const qsizetype before = m_hub->requests().size();
        m_screen->refreshable()->refresh();
        // First the request, then the end of the refresh: an indicator that is off proves little
        // until the load is known to have started.
        QVERIFY(m_hub->waitForRequests(int(before) + 1));
        QTRY_VERIFY(!m_screen->refreshable()->isRefreshing());
        QCOMPARE(titles(), (QStringList{"Schedule", "Floor plan", "Contract"}));
        // The count is kept together with the list, so the button goes on matching what is shown.
        QCOMPARE(m_screen->unreadTotal(), 2);
    }
}

void NotificationsTest::emptyPageReloadsWithF5() {
    // An object without a list gives the empty page, where the list is hidden and cannot take the
    // key.
    m_hub->route("GET", listPath, ok("{}"));
    open();
    QVERIFY(loaded());
    auto* emptyState = m_screen->findChild<QWidget*>(QStringLiteral("emptyState"));
    QVERIFY(emptyState->isVisible());
    // A click on the empty page gives the screen the focus; F5 there loads again.
    QApplication::setActiveWindow(m_screen.get());
    QTest::mouseClick(emptyState, Qt::LeftButton);
    QTRY_VERIFY(m_screen->hasFocus());
    // pressF5() finds the list hidden and sends the key to the screen itself.
    QVERIFY(reloadWith(three));
    QVERIFY(m_screen->listView()->isVisible());
    // The first load and the one from F5: the key must not start two loads.
    QCOMPARE(m_hub->requests().size(), 2);
}

// --- The Alerts page and the pushed page ---------------------------------------------------------

void NotificationsTest::alertsPageAndPushedPageAreIndependent_data() {
    QTest::addColumn<QString>("closeBy");
    QTest::newRow("back arrow") << "arrow";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("Alt+Left") << "alt-left";
}

void NotificationsTest::alertsPageAndPushedPageAreIndependent() {
    QFETCH(QString, closeBy);
    // The navigation also holds the Files page, which asks for these; an empty answer keeps it
    // quiet.
    for (const char* path : {"/api/files/my", "/api/files/shared-with-me", "/api/folders/tree"})
        m_hub->route("GET", QString::fromLatin1(path), ok("{}"));
    // A local object, so it is destroyed before cleanup() stops the hub.
    DashboardWithNav nav(m_api);
    nav.resize(480, 700);
    nav.show();
    NotificationsScreen* alerts = nav.alertsScreen();
    QVERIFY(QTest::qWaitFor([&] { return !alerts->isLoading(); }, 5000));
    // The tab and alertsScreen() are the same object, so what is checked on `alerts` below is what
    // the tab shows.
    QCOMPARE(nav.page(DashboardWithNav::alertsPage), alerts);

    IconButton* bell = nullptr;
    // Found by its accessible name. That works because no AlertWatch is attached here; with one,
    // the name would carry the unread count.
    for (auto* button : nav.filesScreen()->findChildren<IconButton*>())
        if (button->accessibleName() == QLatin1String("Notifications"))
            bell = button;
    // Clicks the bell and returns the pushed page once its own load has reached the hub, or null
    // when either is missing. findChild() takes whichever pushed page it meets, so an earlier one
    // must be gone before the next push.
    const auto push = [&] {
        const qsizetype before = m_hub->requests().size();
        bell->click();
        auto* page = nav.findChild<PushedPage*>();
        return page && m_hub->waitForRequests(int(before) + 1) ? page : nullptr;
    };
    PushedPage* page = push();
    QVERIFY(page);
    auto* pushed = qobject_cast<NotificationsScreen*>(page->content());
    // Another object than the tab's screen, which is what makes the rest of the test meaningful.
    QVERIFY(pushed && pushed != alerts);
    QVERIFY(QTest::qWaitFor([&] { return !pushed->isLoading(); }, 5000));
    QVERIFY(pushed->findChild<IconButton*>()->isVisible()); // its back arrow
    QVERIFY(!alerts->findChild<IconButton*>()->isVisible());
    // Over the whole navigation, which stays on its tab.
    QTRY_COMPARE(page->panel()->geometry(), nav.rect());
    QCOMPARE(nav.currentIndex(), int(DashboardWithNav::filesPage));

    // Reading one in the pushed page reloads that page only.
    m_hub->route(
        "GET", listPath,
        ok(notificationsAnswer({notificationEntry(1, QStringLiteral("Schedule"), true)}, 0)));
    // Taken after both screens have loaded, so that only the tap's requests and any reload by the
    // other screen are counted.
    const qsizetype before = m_hub->requests().size();
    QTest::mouseClick(
        pushed->listView()->viewport(), Qt::LeftButton, {},
        pushed->listView()->visualRect(pushed->listView()->model()->index(0, 0)).center());
    // The pushed screen starts at 2 unread, so 0 can only come from its own reload.
    QTRY_COMPARE(pushed->unreadTotal(), 0);
    QCOMPARE(requestsFrom(before),
             (QStringList{"POST /api/notifications/1/read", "GET /api/notifications"}));
    // The tab keeps the state of its first load although the hub already answers differently, so
    // it neither reloaded nor shared the pushed page's data.
    QCOMPARE(alerts->unreadTotal(), 2);
    QCOMPARE(alerts->notifications(), three);

    // A QPointer turns null when its object is deleted, so the wait below is for the page to be
    // destroyed and not merely hidden. `page` and `pushed` must not be used through their pointers
    // after that.
    const QPointer<PushedPage> closing(page);
    if (closeBy == QLatin1String("arrow"))
        QVERIFY(clickOn(pushed->findChild<IconButton*>()));
    else if (closeBy == QLatin1String("escape"))
        QTest::keyClick(pushed->listView(), Qt::Key_Escape);
    else
        QTest::keyClick(pushed->listView(), Qt::Key_Left, Qt::AltModifier);
    QTRY_VERIFY(!closing);
    QCOMPARE(nav.currentIndex(), int(DashboardWithNav::filesPage));
    // `before` was taken ahead of the tap, so the 2 are the read and its reload.
    QCOMPARE(m_hub->requests().size(), before + 2); // closing reloads nothing

    // Each push makes a fresh screen, which loads for itself.
    PushedPage* again = push();
    // The first page is deleted by now, so the one that push() finds is new, and its request shows
    // that it loads again.
    QVERIFY(again);
    QVERIFY(again->content() != pushed);
}

// Creates a QApplication, which the screens need in order to be painted and to take keys and
// clicks.
QTEST_MAIN(NotificationsTest)
#include "notifications_test.moc"
