// What the signed-in member learns of new notifications beyond the Alerts page: the count on the
// navigation's Alerts item, on the bell and in the tray, the desktop notifications, and the
// tray's menu with the window it acts on.
#include "alert_watch.h"
#include "core/theme.h"
#include "core/ui/button.h"
#include "core/ui/card_list_view.h"
#include "core/ui/icon_button.h"
#include "core/ui/navigation_bar.h"
#include "dashboard_with_nav.h"
#include "features/my_files/dashboard_screen.h"
#include "features/notifications/alert_tray.h"
#include "features/notifications/notifications_screen.h"
#include "support/fake_hub.h"
#include "support/hub_fixture.h"
#include "support/manual_check_timer.h"
#include "support/notification_answers.h"
#include "support/recording_app_window.h"
#include "support/recording_notifier.h"
#include "support/screen_helpers.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {

// The Alerts page's load and the watch's check both ask for this path, so one route answers both,
// and routing it anew decides what the next of either brings.
const QString listPath = QStringLiteral("/api/notifications");
// In milliseconds. It is both the watch's interval and the step the manual clock takes, so one
// step makes the next check due.
constexpr qint64 kMinute = 60'000;

using Shown = QList<QPair<QString, QString>>;

// The unread count is passed apart from the entries and need not agree with them: a test can send
// two unread entries and a count of 120.
FakeHub::Reply listing(const QJsonArray& notifications, qint64 unread) {
    return FakeHub::Reply::json(200, notificationsAnswer(notifications, unread));
}

// The ids 1 to 5 are the ones init() has read and delete routes for; the last argument is the read
// state.
const QJsonObject schedule = notificationEntry(1, QStringLiteral("Schedule"), false);
const QJsonObject floorPlan = notificationEntry(2, QStringLiteral("Floor plan"), true);
const QJsonObject contract = notificationEntry(3, QStringLiteral("Contract"), false);
const QJsonObject budget = notificationEntry(4, QStringLiteral("Budget"), false);
const QJsonObject minutes = notificationEntry(5, QStringLiteral("Minutes"), false);
// The text under the title when a notification is about a single entry. For several, the newest
// entry's title stands there instead.
const QString body = QStringLiteral("You can view it");

// Three at sign-in, the middle one read.
const QJsonArray three = {schedule, floorPlan, contract};

// `list` with `newer` in front, as the hub orders them.
QJsonArray after(QJsonArray list, const QList<QJsonObject>& newer) {
    // Walks `newer` backwards, since each prepend lands in front of the one before: for {minutes,
    // budget}, budget goes in first and minutes before it, which gives the ids 5, 4, 1, 2, 3.
    for (auto entry = newer.rbegin(); entry != newer.rend(); ++entry)
        list.prepend(*entry);
    return list;
}

// Works on a copy, so the shared entry stays unread for the tests that follow. The value is the
// number 1, as the hub writes it.
QJsonObject asRead(QJsonObject entry) {
    entry[QStringLiteral("is_read")] = 1;
    return entry;
}

// The name a screen reader gets. Without an accessible interface it is empty, which fails the
// comparison instead of crashing the test.
QString spokenName(QWidget* widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

// How many pixels of `widget` are painted in the accent colour.
int accentPixels(QWidget* widget) {
    // grab() renders the widget itself, so windows that lie over it on the screen do not change
    // the count.
    const QImage image = widget->grab().toImage();
    return pixelsOf(image, image.rect(), Palette::accent);
}

} // namespace

// Each test row gets a hub, a navigation and a watch of its own. init() starts the hub and sets
// its usual answers, a test may replace the list's route, open() builds the navigation and waits
// for the first load, and cleanup() takes it down. Time passes for the watch only through m_clock,
// so no check comes unless a test asks for one.
class AlertWatchTest : public QObject, private HubFixture {
    Q_OBJECT

private slots:
    // Once for the whole run, as the theme belongs to the application. accentPixels() looks for a
    // palette colour, so the widgets must be painted with it.
    void initTestCase() { AppTheme::install(*qApp, AppTheme::darkTheme()); }
    void init();
    void cleanup();

    void countShowsOnTheBarTheBellAndTheTray_data();
    void countShowsOnTheBarTheBellAndTheTray();
    void actionsOnTheAlertsPageUpdateTheCountAtOnce_data();
    void actionsOnTheAlertsPageUpdateTheCountAtOnce();
    void theFirstCheckComesAnIntervalAfterTheAlertsPagesLoad();
    void newEntriesRaiseOneNotification_data();
    void newEntriesRaiseOneNotification();
    void noNotificationWhileTheAlertsPageIsInView_data();
    void noNotificationWhileTheAlertsPageIsInView();
    void clicksShowTheWindow_data();
    void clicksShowTheWindow();
    void signOutAndQuitFromTheTray();
    void keepRunningDecidesWhatClosingTheWindowDoes_data();
    void keepRunningDecidesWhatClosingTheWindowDoes();

private:
    // The navigation with its watch, shown, once the first check and the Alerts page's first
    // load are done.
    [[nodiscard]] bool open();
    // The check that is due now, to its end.
    [[nodiscard]] bool checkAfterAMinute();
    [[nodiscard]] QAbstractButton* alertsItem() const {
        return m_navigation->navigationBar()->item(DashboardWithNav::alertsPage);
    }
    [[nodiscard]] IconButton* bell() const {
        return m_navigation->filesScreen()->notificationsButton();
    }
    // The tray is reached through the watch, so this must not be called once the navigation is
    // gone.
    [[nodiscard]] AlertTray& tray() const { return m_watch->tray(); }

    RecordingAppWindow m_window; // outlives the watch
    // Declared after m_window and so destroyed before it, because the watch that goes with the
    // navigation holds a pointer to that window.
    std::unique_ptr<DashboardWithNav> m_navigation;
    AlertWatch* m_watch = nullptr;
    // Points into the timer that open() hands to the watch; it is valid for as long as the watch
    // lives.
    ManualCheckTimer* m_clock = nullptr;
    // Set when the watch calls the factory it gets in open(), so it stays null until a notifier
    // has been asked for.
    RecordingNotifier* m_notifier = nullptr;
};

// Sets the routes before a screen exists, since the Alerts page loads as soon as open() shows the
// navigation.
void AlertWatchTest::init() {
    QVERIFY(startHub({.token = QStringLiteral("token")}));
    // The count agrees with the entries here: Schedule and Contract are unread, Floor plan is
    // read.
    m_hub->route("GET", listPath, listing(three, 2));
    for (int id = 1; id <= 5; ++id) {
        m_hub->route("POST", QStringLiteral("/api/notifications/%1/read").arg(id),
                     FakeHub::Reply::json(200, R"({"success": true})"));
        m_hub->route("DELETE", QStringLiteral("/api/notifications/%1").arg(id),
                     FakeHub::Reply::json(200, R"({"success": true})"));
    }
    m_hub->route("POST", QStringLiteral("/api/notifications/read-all"),
                 FakeHub::Reply::json(200, R"({"success": true})"));
    // The navigation's other pages load as well; an empty object is enough of an answer for these
    // tests.
    for (const char* path : {"/api/files/my", "/api/files/shared-with-me", "/api/folders/tree"})
        m_hub->route("GET", QString::fromLatin1(path), FakeHub::Reply::json(200, "{}"));
}

// The navigation goes first: the watch on it still uses the window and the hub. Resetting the
// window earlier would wipe the handler of a watch that is still at work.
void AlertWatchTest::cleanup() {
    m_navigation.reset();
    m_watch = nullptr;
    m_notifier = nullptr;
    // A new object puts the recorded shows and closes back to zero for the next row.
    m_window = RecordingAppWindow();
    m_hub.reset();
}

// False when the first load has not ended within five seconds; callers wrap it in QVERIFY so that
// the test stops there.
bool AlertWatchTest::open() {
    m_navigation = std::make_unique<DashboardWithNav>(m_api);
    auto timer = std::make_unique<ManualCheckTimer>();
    // The plain pointer is taken before the move below, after which `timer` is empty.
    m_clock = timer.get();
    // What would otherwise depend on real time or on the desktop is handed in: the timer, the
    // notifier and the window. The tests can then move the clock, read what was shown and send
    // clicks.
    m_watch = new AlertWatch(*m_navigation, m_api,
                             {.timer = std::move(timer),
                              .intervalMs = kMinute,
                              .notifier =
                                  [this](QSystemTrayIcon*) {
                                      // Same pattern as the timer: the pointer is kept for the
                                      // test, and the ownership goes to the caller.
                                      auto notifier = std::make_unique<RecordingNotifier>();
                                      m_notifier = notifier.get();
                                      return notifier;
                                  },
                              .window = &m_window});
    m_navigation->resize(480, 700);
    m_navigation->show();
    // Both conditions are needed. The checker is also idle before anything has happened, while the
    // first count comes from the page's load.
    return QTest::qWaitFor(
        [this] {
            return !m_watch->checker().isChecking() && !m_navigation->alertsScreen()->isLoading();
        },
        5000);
}

bool AlertWatchTest::checkAfterAMinute() {
    // The spy is connected before the clock moves. wait() looks for a signal that comes while it
    // runs the event loop, which is where the hub's answer arrives; after its default five seconds
    // it gives up and returns false.
    QSignalSpy checked(&m_watch->checker(), &AlertChecker::checked);
    m_clock->advance(kMinute);
    return checked.wait();
}

// One count in four wordings. The badge is cut to "99+" above its limit, while the spoken names
// and the tool tip keep the full number.
void AlertWatchTest::countShowsOnTheBarTheBellAndTheTray_data() {
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<QString>("alerts");
    QTest::addColumn<QString>("notifications");
    QTest::addColumn<QString>("toolTip");
    // The qint64 casts are needed: QTest compares a value's type with its column's and does not
    // convert an int.
    QTest::newRow("none") << qint64(0) << QString() << QStringLiteral("Alerts")
                          << QStringLiteral("Notifications") << QStringLiteral("Tarnel");
    QTest::newRow("3") << qint64(3) << QStringLiteral("3") << QStringLiteral("Alerts, 3 unread")
                       << QStringLiteral("Notifications, 3 unread")
                       << QStringLiteral("Tarnel: 3 unread");
    QTest::newRow("120") << qint64(120) << QStringLiteral("99+")
                         << QStringLiteral("Alerts, 120 unread")
                         << QStringLiteral("Notifications, 120 unread")
                         << QStringLiteral("Tarnel: 120 unread");
}

void AlertWatchTest::countShowsOnTheBarTheBellAndTheTray() {
    QFETCH(qint64, count);
    QFETCH(QString, badge);
    QFETCH(QString, alerts);
    QFETCH(QString, notifications);
    QFETCH(QString, toolTip);
    // The entries stay the same in each row, two of them unread, so a badge of "3" or "99+" can
    // only come from the hub's count.
    m_hub->route("GET", listPath, listing(three, count));
    QVERIFY(open());
    QCOMPARE(m_watch->checker().unreadCount(), count);
    QCOMPARE(m_navigation->navigationBar()->badge(DashboardWithNav::alertsPage), badge);
    QCOMPARE(bell()->badge(), badge);
    QCOMPARE(spokenName(alertsItem()), alerts);
    QCOMPARE(spokenName(bell()), notifications);
    QCOMPARE(tray().toolTip(), toolTip);
    // The pill is painted in the accent colour; neither icon has it otherwise.
    QCOMPARE(accentPixels(alertsItem()) > 20, count > 0);
    // More than 20 pixels of the colour count as a pill; at a count of 0 there must be no pill.
    QCOMPARE(accentPixels(bell()) > 20, count > 0);
}

// `afterwards` is the hub's list once the action is done, and `count` agrees with it: of two
// unread entries, reading or deleting Schedule leaves 1 and reading all leaves 0.
void AlertWatchTest::actionsOnTheAlertsPageUpdateTheCountAtOnce_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QJsonArray>("afterwards");
    QTest::addColumn<qint64>("count");
    QTest::newRow("mark read") << "tap" << QJsonArray{asRead(schedule), floorPlan, contract}
                               << qint64(1);
    QTest::newRow("read all") << "read all"
                              << QJsonArray{asRead(schedule), floorPlan, asRead(contract)}
                              << qint64(0);
    QTest::newRow("delete") << "swipe" << QJsonArray{floorPlan, contract} << qint64(1);
}

void AlertWatchTest::actionsOnTheAlertsPageUpdateTheCountAtOnce() {
    QFETCH(QString, action);
    QFETCH(QJsonArray, afterwards);
    QFETCH(qint64, count);
    QVERIFY(open());
    QCOMPARE(bell()->badge(), QStringLiteral("2"));
    // The list has to be in view before its rows have a place to click on.
    m_navigation->showPage(DashboardWithNav::alertsPage);
    NotificationsScreen* page = m_navigation->alertsScreen();
    CardListView* list = page->listView();
    QTRY_VERIFY(list->isVisible());
    // Replaced after the first load and before the action, so the new count can only come with the
    // reload that the action starts.
    m_hub->route("GET", listPath, listing(afterwards, count));

    // Row 0 is Schedule, which is unread, so a tap on it does something. The swipe starts a
    // quarter of the width right of the centre to have room to the left.
    const QPoint first = list->visualRect(list->model()->index(0, 0)).center();
    if (action == QLatin1String("tap"))
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first);
    else if (action == QLatin1String("read all"))
        QVERIFY(clickOn(page->findChild<Button*>(QStringLiteral("readAllButton"))));
    else
        drag(list->viewport(), first + QPoint(list->viewport()->width() / 4, 0),
             QPoint(-int(list->viewport()->width() * 0.45), 6), 12);

    // The page's own reload brings the count, with no check in between.
    QTRY_COMPARE(m_watch->checker().unreadCount(), count);
    QCOMPARE(m_navigation->navigationBar()->badge(DashboardWithNav::alertsPage),
             count > 0 ? QString::number(count) : QString());
    QCOMPARE(spokenName(bell()), count > 0 ? QStringLiteral("Notifications, %1 unread").arg(count)
                                           : QStringLiteral("Notifications"));
    // The next check is still a whole interval away, and the test never moved the clock, so no
    // check can have brought the count.
    QCOMPARE(m_clock->armed(), kMinute);
}

// `answers` holds the hub's list at one check after another, `shown` the title and text of what
// was raised over all of them, in order.
void AlertWatchTest::newEntriesRaiseOneNotification_data() {
    QTest::addColumn<QList<QJsonArray>>("answers");
    QTest::addColumn<Shown>("shown");
    QTest::newRow("one new") << QList<QJsonArray>{after(three, {budget})}
                             << Shown{{QStringLiteral("Budget"), body}};
    QTest::newRow("two new: the count and the newest")
        << QList<QJsonArray>{after(three, {minutes, budget})}
        << Shown{{QStringLiteral("2 new notifications"), QStringLiteral("Minutes")}};
    // Neither the same list again nor one that lost an entry has anything new in it.
    QTest::newRow("none new") << QList<QJsonArray>{three, {floorPlan, contract}} << Shown{};
    // Schedule comes back unread at the second check. It was known from sign-in, so it is not
    // announced as new.
    QTest::newRow("one seen unread before")
        << QList<QJsonArray>{{asRead(schedule), floorPlan, contract}, three} << Shown{};
    // The second answer still lists Budget as unread, yet the notice is about Minutes alone: an
    // entry is announced once.
    QTest::newRow("a new one at each check")
        << QList<QJsonArray>{after(three, {budget}), after(three, {minutes, budget})}
        << Shown{{QStringLiteral("Budget"), body}, {QStringLiteral("Minutes"), body}};
}

void AlertWatchTest::newEntriesRaiseOneNotification() {
    QFETCH(QList<QJsonArray>, answers);
    QFETCH(Shown, shown);
    QVERIFY(open());
    // What was unread at sign-in raises none.
    QVERIFY(m_notifier && m_notifier->shown.isEmpty());
    for (const QJsonArray& answer : answers) {
        // The count of 4 is the same for each answer, also where nothing is new, so notices must
        // follow the entries and not the number.
        m_hub->route("GET", listPath, listing(answer, 4));
        QVERIFY(checkAfterAMinute());
    }
    QCOMPARE(m_notifier->shown, shown);
}

void AlertWatchTest::theFirstCheckComesAnIntervalAfterTheAlertsPagesLoad() {
    // Counts the GETs of the list alone; the Files page's requests go to the same hub and would
    // blur the number.
    const auto listRequests = [this] {
        return std::count_if(m_hub->requests().cbegin(), m_hub->requests().cend(),
                             [](const FakeHub::Request& request) {
                                 return request.method == "GET" && request.path == listPath;
                             });
    };
    QVERIFY(open());
    QCOMPARE(m_watch->checker().unreadCount(), 2); // from the page's load
    // Had the watch made a check of its own at the start, the total below would be 3.
    QVERIFY(checkAfterAMinute());
    QCOMPARE(listRequests(), 2); // the page's load, then the check a minute later
}

// In view takes both: the Alerts page is the current one and its window is active. The second and
// third row each lack one of the two.
void AlertWatchTest::noNotificationWhileTheAlertsPageIsInView_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("notifies");
    QTest::newRow("Alerts, active window") << int(DashboardWithNav::alertsPage) << true << false;
    QTest::newRow("Alerts, another window active")
        << int(DashboardWithNav::alertsPage) << false << true;
    QTest::newRow("Files, active window") << int(DashboardWithNav::filesPage) << true << true;
}

void AlertWatchTest::noNotificationWhileTheAlertsPageIsInView() {
    QFETCH(int, page);
    QFETCH(bool, active);
    QFETCH(bool, notifies);
    QVERIFY(open());
    m_navigation->showPage(page);
    // A second top-level window, which takes the activation away from the navigation when it is
    // shown.
    QWidget other;
    QWidget* focused = active ? static_cast<QWidget*>(m_navigation.get()) : &other;
    focused->show();
    QApplication::setActiveWindow(focused);
    // The window system hands over the activation in its own time, and checking before that would
    // see the old state.
    QVERIFY(QTest::qWaitForWindowActive(focused));
    QCOMPARE(m_watch->alertsPageInView(), !notifies);

    // Budget is the new entry; with it three are unread.
    m_hub->route("GET", listPath, listing(after(three, {budget}), 3));
    QVERIFY(checkAfterAMinute());
    QCOMPARE(m_notifier->shown.size(), notifies ? 1 : 0);
    // The count follows in any case; the page's list is the page's own.
    QCOMPARE(bell()->badge(), QStringLiteral("3"));
    QCOMPARE(m_navigation->alertsScreen()->notifications(), three);

    // Seen while in view: it raises none later either.
    m_navigation->showPage(DashboardWithNav::filesPage);
    // Adds Minutes in front of Budget. With Budget announced earlier this makes 1 + 1 = 2 notices,
    // and with Budget seen in view 0 + 1 = 1.
    m_hub->route("GET", listPath, listing(after(three, {minutes, budget}), 4));
    QVERIFY(checkAfterAMinute());
    QCOMPARE(m_notifier->shown.size(), notifies ? 2 : 1);
    QCOMPARE(m_notifier->shown.last(), (QPair{QStringLiteral("Minutes"), body}));
}

// `click` is either the word for the notification itself or the text of an entry in the tray's
// menu.
void AlertWatchTest::clicksShowTheWindow_data() {
    QTest::addColumn<QString>("click");
    QTest::addColumn<int>("page");
    QTest::newRow("a notification") << "notification" << int(DashboardWithNav::alertsPage);
    QTest::newRow("Alerts in the tray's menu") << "Alerts" << int(DashboardWithNav::alertsPage);
    QTest::newRow("Open Tarnel in the tray's menu")
        << "Open Tarnel" << int(DashboardWithNav::filesPage);
}

void AlertWatchTest::clicksShowTheWindow() {
    QFETCH(QString, click);
    QFETCH(int, page);
    QVERIFY(open());
    if (click == QLatin1String("notification")) {
        emit m_notifier->clicked();
    } else {
        // Looked up by its visible text, so renaming an entry in the menu breaks this test.
        QAction* entry = tray().action(click);
        QVERIFY(entry && entry->isVisible());
        entry->trigger();
    }
    QCOMPARE(m_window.shows, 1);
    // The navigation starts on Files and the test does not change the page, so "Open Tarnel" is
    // expected to leave it where it is.
    QCOMPARE(m_navigation->currentIndex(), page);
    QCOMPARE(m_window.closes, 0);
}

void AlertWatchTest::signOutAndQuitFromTheTray() {
    QVERIFY(open());
    QAction* signOut = tray().action(QStringLiteral("Sign out"));
    QVERIFY(signOut);
    QVERIFY(!signOut->isVisible()); // until the shell gives it something to do

    int signedOut = 0;
    // A QCOMPARE that fails in here leaves the lambda only. `signedOut` then stays 0, so the
    // comparison after the trigger fails as well.
    m_watch->setOnSignOut([&] {
        QCOMPARE(m_window.shows, 1); // the window first, for the screen that follows
        ++signedOut;
    });
    QVERIFY(signOut->isVisible());
    signOut->trigger();
    QCOMPARE(signedOut, 1);
    // Taking the callback away hides the entry again.
    m_watch->setOnSignOut(nullptr);
    QVERIFY(!signOut->isVisible());

    tray().action(QStringLiteral("Quit"))->trigger();
    QCOMPARE(m_window.closes, 1);
}

void AlertWatchTest::keepRunningDecidesWhatClosingTheWindowDoes_data() {
    QTest::addColumn<bool>("keep");
    QTest::newRow("as by default: the program ends") << false;
    QTest::newRow("kept in the tray") << true;
}

void AlertWatchTest::keepRunningDecidesWhatClosingTheWindowDoes() {
    QFETCH(bool, keep);
    QVERIFY(open());
    QAction* keepRunning = tray().action(QStringLiteral("Keep running in the tray"));
    QVERIFY(keepRunning && keepRunning->isCheckable());
    // The option starts unchecked, so without the user's choice closing ends the program.
    QVERIFY(!keepRunning->isChecked());
    keepRunning->setChecked(keep);
    // userCloses() plays the user closing the window and tells whether the window was kept; with
    // `keep` it is now hidden in the tray.
    QCOMPARE(m_window.userCloses(), keep);

    // Signed out, or the navigation gone: closing ends the program again, and a window that
    // was hidden in the tray comes back, as no tray icon is left to bring it.
    m_navigation.reset();
    // The handler has to go with the watch, or a later close would call into a destroyed object.
    QVERIFY(!m_window.closeHandler);
    QCOMPARE(m_window.shows, keep ? 1 : 0);
}

// Creates a QApplication, which the widgets and the tray need.
QTEST_MAIN(AlertWatchTest)
#include "alert_watch_test.moc"
