/*
 * Checks the main window's bottom navigation against a fake hub: which screens it holds, what they
 * request at start, and that switching between them sends nothing and loses no state. init()
 * starts a hub with canned answers for each case, which then builds its own DashboardWithNav on
 * the fixture's API client. The cases judge by the hub's request list as much as by the widgets,
 * so they wait for the start requests to arrive before acting and compare counts afterwards.
 */
#include "core/theme.h"
#include "core/ui/chip.h"
#include "core/ui/navigation_bar.h"
#include "core/ui/search_field.h"
#include "core/ui/tab_bar.h"
#include "core/ui/tab_controller.h"
#include "dashboard_with_nav.h"
#include "features/my_files/dashboard_screen.h"
#include "features/my_files/folder_chips_row.h"
#include "features/notifications/notifications_screen.h"
#include "support/fake_hub.h"
#include "support/hub_fixture.h"
#include "support/screen_helpers.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QTest>
#include <memory>

class NavigationTest : public QObject, private HubFixture {
    Q_OBJECT

private slots:
    // Runs once, before any window exists, so that every case's widgets are created under the
    // app's theme; the icon check counts pixels in the palette's accent colour.
    void initTestCase() { AppTheme::install(*qApp, AppTheme::darkTheme()); }

    // Sets the routes before the case builds its window, because the screens send their requests
    // as soon as they are up. The notifications route is not among them: a case that needs a
    // proper answer there adds it first.
    void init() {
        QVERIFY(startHub({.token = QStringLiteral("token")}));
        // Forty files make the lists taller than the 700 pixel window, so that a list can really
        // be scrolled to 300. A scroll bar clamps to its range, and with a few files the value
        // would never get there.
        QJsonArray files;
        for (int i = 0; i < 40; ++i)
            files.append(
                QJsonObject{{QStringLiteral("id"), i},
                            {QStringLiteral("filename"), QStringLiteral("f%1.txt").arg(i)}});
        const QByteArray many =
            QJsonDocument(QJsonObject{{QStringLiteral("files"), files}}).toJson();
        m_hub->route("GET", QStringLiteral("/api/files/my"), FakeHub::Reply::json(200, many));
        m_hub->route("GET", QStringLiteral("/api/files/shared-with-me"),
                     FakeHub::Reply::json(200, many));
        m_hub->route("GET", QStringLiteral("/api/folders/tree"),
                     FakeHub::Reply::json(200, R"({"folders": [{"id": 4, "name": "Docs"}]})"));
        m_hub->route("GET", QStringLiteral("/api/folders/4/contents"),
                     FakeHub::Reply::json(200, many));
        m_hub->route("GET", QStringLiteral("/api/folders/breadcrumb/4"),
                     FakeHub::Reply::json(200, R"({"breadcrumb": [{"id": 4, "name": "Docs"}]})"));
        m_hub->route("GET", QStringLiteral("/api/files/search"),
                     FakeHub::Reply::json(200, R"({"results": []})"));
        m_hub->route("GET", QStringLiteral("/api/pdf/status"),
                     FakeHub::Reply::json(200, R"({"ghostscriptAvailable": true})"));
    }

    // Drops the hub after each case, once the case's local window is already destroyed. The next
    // init() starts another, which is why the request counts 5, 6 and 8 can be absolute.
    void cleanup() { m_hub.reset(); }

    void barHoldsTheThreeScreensAndFilesLoadsAtOnce() {
        DashboardWithNav nav(m_api);
        nav.resize(600, 700);
        nav.show();
        NavigationBar* bar = nav.navigationBar();
        QCOMPARE(bar->count(), 3);
        QCOMPARE(bar->item(0)->accessibleName(), QStringLiteral("Files"));
        QCOMPARE(bar->item(1)->accessibleName(), QStringLiteral("PDF Tools"));
        QCOMPARE(bar->item(2)->accessibleName(), QStringLiteral("Alerts"));
        QCOMPARE(nav.currentIndex(), 0);
        // Five requests: the user's files, the shared files, the folder tree, the PDF status and
        // the notifications. Their order is not fixed, so the paths are looked up anywhere in the
        // list.
        QVERIFY(nav.filesScreen()->isVisible());
        // Before anything is touched, the Files screen has asked for its lists, the PDF tools
        // whether the hub's PDF engine is there, and the Alerts screen for the notifications.
        QVERIFY(m_hub->waitForRequests(5));
        QStringList paths;
        for (const FakeHub::Request& request : m_hub->requests())
            paths.append(request.path);
        // On failure the message lists the paths that did arrive.
        QVERIFY2(paths.contains(QStringLiteral("/api/files/my")) &&
                     paths.contains(QStringLiteral("/api/pdf/status")) &&
                     paths.contains(QStringLiteral("/api/notifications")),
                 qPrintable(paths.join(", ")));
    }

    void screenReaderPressesSwitchLikeTapsAndReloadNothing() {
        m_hub->route("GET", QStringLiteral("/api/notifications"),
                     FakeHub::Reply::json(200, R"({"notifications": [], "unreadCount": 0})"));
        DashboardWithNav nav(m_api);
        nav.resize(600, 700);
        nav.show();
        // Right away, all the screens ask for what they show.
        QVERIFY(m_hub->waitForRequests(5));
        // Lets the first load finish, so that the presses meet a screen with its answer and the
        // later F5 is a load of its own.
        QTRY_VERIFY(!nav.alertsScreen()->isLoading());
        // A screen reader toggles the checkable item rather than clicking it.
        const auto press = [&](int index) {
            QAccessibleInterface* item =
                QAccessible::queryAccessibleInterface(nav.navigationBar()->item(index));
            // A failed check leaves only this lambda, which is enough to keep the next line from
            // using a null interface; the case itself runs on.
            QVERIFY(item && item->actionInterface());
            item->actionInterface()->doAction(item->actionInterface()->actionNames().first());
        };
        press(DashboardWithNav::alertsPage);
        QCOMPARE(nav.currentIndex(), int(DashboardWithNav::alertsPage));
        QVERIFY(nav.alertsScreen()->isVisible());
        QVERIFY(nav.navigationBar()->item(DashboardWithNav::alertsPage)->isChecked());
        QVERIFY(!nav.navigationBar()->item(DashboardWithNav::filesPage)->isChecked());
        // A second press on the selected item must leave it checked, although toggling a lone
        // checkable button would uncheck it.
        press(DashboardWithNav::alertsPage);
        QCOMPARE(nav.currentIndex(), int(DashboardWithNav::alertsPage));
        QVERIFY(nav.navigationBar()->item(DashboardWithNav::alertsPage)->isChecked());
        // Neither press reloaded the Alerts screen: the next request is the sentinel's.
        nav.alertsScreen()->setFocus();
        // The window is made active before the key is sent, since Qt matches window shortcuts only
        // in the active window.
        QApplication::setActiveWindow(&nav);
        QTest::keyClick(nav.alertsScreen(), Qt::Key_F5);
        QVERIFY(m_hub->waitForRequests(6));
        // Five requests from the start and one from F5 make six; a reload caused by a press would
        // add to that.
        QCOMPARE(m_hub->requests().size(), 6);
        QCOMPARE(m_hub->requests().last().path, QStringLiteral("/api/notifications"));
    }

    void switchingScreensSendsNothingAndKeepsTheFilesState() {
        DashboardWithNav nav(m_api);
        nav.resize(600, 700);
        nav.show();
        // Waits for the window to be on screen, as the case goes on to click with the mouse and to
        // grab the bar's picture.
        QVERIFY(QTest::qWaitForWindowExposed(&nav));
        DashboardScreen* files = nav.filesScreen();
        QTRY_VERIFY(!files->isLoading());

        // Shared tab, scrolled down; then a folder, then a search over it.
        files->findChild<TabBar*>()->tab(1)->click();
        // The tab change takes time to settle; scrolling starts only when the controller has
        // stopped moving.
        QTRY_VERIFY(!files->tabController()->isMoving());
        QScrollBar* sharedScroll = files->findChild<QWidget*>(QStringLiteral("sharedList"))
                                       ->findChild<QListView*>()
                                       ->verticalScrollBar();
        sharedScroll->setValue(300);
        files->findChild<FolderChipsRow*>()->folderChips().at(0)->click();
        // The folder must be open before the search text is set, so that the state to preserve has
        // both layers: folder 4 and a search over it.
        QTRY_COMPARE(files->currentFolderId(), std::optional<qint64>(4));
        QLineEdit* search = files->findChild<SearchField*>()->lineEdit();
        search->setText(QStringLiteral("report"));
        // The three lists, the Alerts screen's notifications, the PDF tools' engine check, the
        // folder's two and the search.
        QVERIFY(m_hub->waitForRequests(8));
        // Taken only after all eight requests are in: five at start, two for the folder, one for
        // the search. A late one would otherwise be blamed on the switching below.
        const auto sent = m_hub->requests().size();

        NavigationBar* bar = nav.navigationBar();
        // Counts accent-coloured pixels within one item's area of a fresh grab of the bar. The
        // selected item must have some and an unselected one none, so the check covers what is
        // painted, not just the checked flag.
        const auto itemIcons = [&](int item) {
            const QImage image = bar->grab().toImage();
            return pixelsOf(image, bar->item(item)->geometry(), Palette::accent);
        };
        QVERIFY(itemIcons(0) > 0);
        QCOMPARE(itemIcons(1), 0);

        QTest::mouseClick(bar->item(1), Qt::LeftButton);
        QCOMPARE(nav.currentIndex(), 1);
        QVERIFY(!files->isVisible());
        QVERIFY(nav.page(1)->isVisible());
        QCOMPARE(itemIcons(0), 0);
        QVERIFY(itemIcons(1) > 0);
        QTest::mouseClick(bar->item(1), Qt::LeftButton); // the selected one again
        QTest::mouseClick(bar->item(0), Qt::LeftButton);
        QCOMPARE(nav.currentIndex(), 0);
        QVERIFY(files->isVisible());

        // The request count is compared only after the sentinel has passed, and must equal the one
        // taken before the clicks.
        QVERIFY(m_hub->passSentinel());
        QCOMPARE(m_hub->requests().size(), sent);
        QCOMPARE(search->text(), QStringLiteral("report"));
        QVERIFY(files->isSearching());
        QCOMPARE(files->currentFolderId(), std::optional<qint64>(4));
        QCOMPARE(files->tabController()->index(), 1);
        // The scroll position was set before the folder and the search were opened, so it has to
        // outlast both of them as well as the switch of screens.
        QCOMPARE(sharedScroll->value(), 300);
    }
};

QTEST_MAIN(NavigationTest)
#include "navigation_test.moc"
