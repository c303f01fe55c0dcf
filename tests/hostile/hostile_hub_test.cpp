// The screens against a broken or hostile hub on 127.0.0.1: for each kind of request, a table of
// answers that no sound hub sends. Every row ends with the screen's error line or its empty state,
// the window still takes a click, and nothing the user typed or picked is lost.
#include "core/theme.h"
#include "core/ui/app_bar.h"
#include "core/ui/button.h"
#include "core/ui/card_list_view.h"
#include "core/ui/chip.h"
#include "core/ui/icon_button.h"
#include "core/ui/pill.h"
#include "core/ui/tab_bar.h"
#include "core/ui/tab_controller.h"
#include "core/ui/text_field.h"
#include "features/auth/login_screen.h"
#include "features/auth/setup_screen.h"
#include "features/connect/connect_screen.h"
#include "features/my_files/dashboard_screen.h"
#include "features/my_files/file_list.h"
#include "features/my_files/file_list_model.h"
#include "features/my_files/folder_chips_row.h"
#include "features/notifications/notifications_screen.h"
#include "features/pdf_tools/pdf_tools_screen.h"
#include "features/pdf_tools/tool_tab.h"
#include "services/api_service.h"
#include "services/hub_file_download.h"
#include "support/fake_hub.h"
#include "support/fake_prober.h"
#include "support/hostile_answers.h"
#include "support/hub_fixture.h"
#include "support/screen_helpers.h"
#include "support/scripted_file_dialogs.h"
#include "support/wait_for.h"
#include "widgets/upload_widget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// Makes the type known to QVariant, which is how a data table stores its columns; addColumn and
// QFETCH need it for the `reply` column.
Q_DECLARE_METATYPE(FakeHub::Reply)

using namespace HostileAnswers;

namespace {

// A download awaited as the calls are: done, with no answer of its own.
QCoro::Task<QJsonObject> answerOf(QCoro::Task<QString> download) {
    // Gives the file download the same task type as the other calls, so the redirect test can hold
    // any of them in one variable. The task is a by-value parameter and so lives in this
    // coroutine's frame; an exception from it passes through co_await to whoever waits.
    co_await std::move(download);
    co_return QJsonObject();
}

// How long a row may take: a trickled answer, then the idle limit, with room for a slow machine.
constexpr int kRowTimeoutMs = 30000;

// The data tables walk over the keys of this record and spoil them one at a time, so a key added
// here gets its own rows. The markup in the owner's name is there to be painted as plain text.
const QByteArray fileRecord =
    R"({"id":1,"filename":"report.pdf","file_size":2048,"owner_name":"Ana <b>Lima</b>",)"
    R"("is_locked":1,"permission_type":"edit"})";
// The creation time lies thirty minutes before the clock that the notifications test sets.
const QByteArray notificationRecord =
    R"({"id":5,"type":"file_received","title":"Ben sent you <img src=x>","body":"Report.pdf",)"
    R"("created_at":"2024-03-05T10:00:00","is_read":0})";

// Text that does not parse to an object gives an empty object, so a lookup in it yields an
// undefined value and the comparison fails instead of crashing.
QJsonObject json(const QByteArray& bytes) {
    return QJsonDocument::fromJson(bytes).object();
}

// Row `row` of `view` as its delegate paints it, apart from where it sits in the list.
QImage painted(const CardListView* view, int row) {
    // Used to compare two cards pixel by pixel, so everything that depends on the row's position
    // or on the mouse has to be kept out of the image.
    const QModelIndex index = view->model()->index(row, 0);
    QStyleOptionViewItem option;
    option.initFrom(view);
    // The row's size, moved to the origin. Row 1 lies below row 0 in the list, and with its real
    // rectangle it would be painted outside an image of one row's size.
    option.rect = QRect(QPoint(0, 0), view->visualRect(index).size());
    // Replaces the state that initFrom took from the view, such as focus or the mouse being over
    // it, so both rows are painted alike as enabled and nothing more.
    option.state = QStyle::State_Enabled;
    QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels; without the fill, parts the delegate leaves unpainted
    // could differ between two equal cards.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    view->itemDelegateForIndex(index)->paint(&painter, option, index);
    return image;
}

// Reads the display text of column 0, in row order; an empty model gives an empty list, which the
// tables use to mean the empty state.
QStringList shownNames(const QAbstractItemModel* model) {
    QStringList names;
    for (int row = 0; row < model->rowCount(); ++row)
        names.append(model->index(row, 0).data().toString());
    return names;
}

// `good`'s answer with `record` in its list under `listKey`, once with `key` set to a wrong
// value and once without it: the two must look alike.
QByteArray twins(const char* listKey, const QByteArray& record, const QString& key,
                 const QByteArray& wrong) {
    // An empty value makes withKey leave the key out. For the record {} with key "x" and value 1,
    // the list holds {"x":1} in row 0 and {} in row 1.
    return "{\"" + QByteArray(listKey) + "\":[" + withKey(record, key, wrong) + ',' +
           withKey(record, key, {}) + "]}";
}

} // namespace

// Each data function starts from a sound answer and derives the bad ones from it: failures of the
// transport, then each key with values of the wrong type, then special cases. The test routes the
// row's reply on the fake hub, builds the real screen in m_window, clicks through it and waits for
// the loading to end. It then checks the outcome, the user's input and one more click. The
// fixture's m_hub and m_api are set up afresh for each row.
class HostileHubTest : public QObject, private HubFixture {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { AppTheme::install(*qApp, AppTheme::darkTheme()); }
    void init() {
        QVERIFY(startHub());
        // Rows with a silent hub end only when this limit runs out, so it must stay well below
        // kRowTimeoutMs.
        m_api.setIdleLimit(kIdleLimit);
        // Taken after the idle limit is set, so that both services have it.
        m_setupApi = m_api;
        m_window = std::make_unique<QWidget>();
        m_window->resize(900, 760);
    }
    void cleanup() {
        // The window owns the screens shown in it, so they are deleted here, before the hub they
        // talk to. Some rows have already dropped the hub to break the connection; resetting it
        // again does nothing.
        m_window.reset();
        m_hub.reset();
    }

    void signIn_data();
    void signIn();
    void inviteLookup_data();
    void inviteLookup();
    void listing_data();
    void listing();
    void upload_data();
    void upload();
    void notifications_data();
    void notifications();
    void pdfStatus_data();
    void pdfStatus();
    void pdfMerge_data();
    void pdfMerge();
    void redirectElsewhere_data();
    void redirectElsewhere();
    void markupShowsAsTyped_data();
    void markupShowsAsTyped();
    void paintedMarkupIsExposedAsTyped();

private:
    // Shows `screens` side by side in the test's window.
    bool show(const QList<QWidget*>& screens) {
        // Adding a screen to the layout makes it a child of the window, which then deletes it;
        // this is why the tests create screens with a bare new. A widget takes only one layout, so
        // show() may be called once in a row.
        auto* layout = new QHBoxLayout(m_window.get());
        for (QWidget* screen : screens)
            layout->addWidget(screen);
        m_window->show();
        return QTest::qWaitForWindowExposed(m_window.get());
    }
    // The PDF tools with two PDFs of `in` picked for a merge into `out`, and the merge started.
    PdfToolsScreen* startMerge(const QTemporaryDir& in, const QString& out, QStringList& picked) {
        // A PDF header is enough content, because the fake hub answers the merge without reading
        // the files.
        for (const char* name : {"a.pdf", "b.pdf"}) {
            QFile pdf(in.filePath(QString::fromLatin1(name)));
            // A helper that returns a value cannot use QVERIFY, so each failure comes back as null
            // and the caller checks for it.
            if (!pdf.open(QIODevice::WriteOnly) || pdf.write("%PDF-1.4") <= 0)
                return nullptr;
            // `picked` is also a result: the caller compares it with the tab's files to see
            // whether the choice was kept.
            picked << pdf.fileName();
        }
        auto dialogs = std::make_unique<ScriptedFileDialogs>();
        dialogs->fileAnswers = {picked};
        dialogs->folderAnswers = {out};
        FileDialogs::setInstance(std::move(dialogs));
        auto* screen = new PdfToolsScreen(m_api);
        ToolTab* merge = screen->toolTab(PdfToolsScreen::mergeTool);
        // The order matters: files, then folder, then run, as the last needs the other two. The &&
        // stops at the first click that does not land.
        const bool started = show({screen}) && clickLands(merge->browseArea()) &&
                             clickLands(merge->folderButton()) && clickLands(merge->runButton());
        // The script is removed whether or not the clicks landed, so it cannot answer a dialog of
        // a later row. This relies on both dialogs having been answered by the time their clicks
        // return.
        FileDialogs::setInstance(nullptr);
        return started ? screen : nullptr;
    }
    // The request count once the one the click sends has arrived; -1 when none came.
    int clickSends(QWidget* widget) {
        // Counted before the click, so earlier requests are not taken for the new one. With two
        // requests so far the result is 3, and the new request is at index 2; callers therefore
        // read at(sent - 1).
        const int before = int(m_hub->requests().size());
        if (!clickLands(widget) || !m_hub->waitForRequests(before + 1))
            return -1;
        return before + 1;
    }

    // The setup screen has a service of its own, so the token it stores can be checked apart from
    // the one the login screen stores in m_api.
    ApiService m_setupApi;
    std::unique_ptr<QWidget> m_window;
};

// --- Sign-in and first-time setup --------------------------------------------------------------

void HostileHubTest::signIn_data() {
    QTest::addColumn<FakeHub::Reply>("reply"); // to set-password and to sign-in alike
    QTest::addColumn<bool>("signedIn");
    // The setup screen's error line, or its start; "-": setup completes.
    QTest::addColumn<QString>("setupError");
    const QString noToken = QStringLiteral("The hub's sign-in answer carries no token.");
    const QByteArray good = R"({"token":"tok-1"})";
    QTest::newRow("sound answer") << FakeHub::Reply::json(200, good) << true << "-";
    // An Answer with a failure text is expected to show that text. One without it counts as
    // received, only with nothing usable in it, so the setup screen reports the missing token.
    for (const Answer& answer : transportFailures(good))
        QTest::newRow(answer.name) << answer.reply << false << answer.failure.value_or(noToken);
    // A token that is there but of the wrong type must be treated like a missing one, not
    // converted to text.
    for (const auto& [type, value] : wrongValues(QStringLiteral("tok-1")))
        QTest::newRow("token: " + type)
            << FakeHub::Reply::json(200, withKey(good, "token", value)) << false << noToken;
    QTest::newRow("no token") << FakeHub::Reply::json(200, R"({"user":"ana"})") << false << noToken;
}

// Both screens run side by side on the same reply. Login reduces any failure to one sentence,
// while setup names the cause, so only setup needs a column for its error.
void HostileHubTest::signIn() {
    QFETCH(FakeHub::Reply, reply);
    QFETCH(bool, signedIn);
    QFETCH(QString, setupError);
    m_hub->route("POST", QStringLiteral("/api/auth/login"), reply);
    m_hub->route("POST", QStringLiteral("/api/auth/set-password"), reply);
    int loggedIn = 0;
    int setUp = 0;
    auto* login = new LoginScreen(m_api, QStringLiteral("VELTO-AB12CD"), QStringLiteral("Ana"),
                                  [&](bool) { ++loggedIn; });
    auto* setup = new SetupScreen(m_setupApi, QStringLiteral("Chen"),
                                  QStringLiteral("VELTO-CH3N89"), [&](bool) { ++setUp; });
    QVERIFY(show({login, setup}));
    // The trailing space is deliberate: a screen that trims the input would fail the comparison
    // with the password in the sent body.
    const QString password = QStringLiteral("pass word ");
    part<TextField>(*login, "passwordField")->setText(password);
    const QList<TextField*> setupFields = setup->findChildren<TextField*>();
    // The fields are found by type and not by name, so the count is checked before both are
    // filled.
    QCOMPARE(setupFields.size(), 2);
    for (TextField* field : setupFields)
        field->setText(password);

    // Both buttons are clicked before any waiting, so a row with a silent hub waits out the idle
    // limit once for the two screens together.
    QVERIFY(clickLands(part<Button>(*login, "signInButton")));
    QVERIFY(clickLands(part<Button>(*setup, "getStartedButton")));
    QTRY_VERIFY_WITH_TIMEOUT(!login->isLoading() && !setup->isLoading(), kRowTimeoutMs);

    QCOMPARE(loggedIn, signedIn ? 1 : 0);
    // The service must hold a token exactly when the sign-in counted as successful; a failed
    // answer may not leave one behind.
    QCOMPARE(m_api.token().has_value(), signedIn);
    if (!signedIn)
        QCOMPARE(labelText(*login, "errorLine"), QStringLiteral("Invalid password"));
    if (setupError == QLatin1String("-")) {
        QCOMPARE(setUp, 1);
    } else {
        QCOMPARE(setUp, 0);
        QVERIFY(!m_setupApi.token());
        const QString shown = labelText(*setup, "errorLine");
        // Compared by its start, as the column may hold only that. The separate check for empty
        // text is needed because any text, even none, starts with an empty string.
        QVERIFY2(!shown.isEmpty() && shown.startsWith(setupError), qPrintable(shown));
        QCOMPARE(shown, *setup->error());
    }
    // What was typed is still there, and another click sends it again.
    QCOMPARE(part<TextField>(*login, "passwordField")->text(), password);
    for (TextField* field : setupFields)
        QCOMPARE(field->text(), password);
    // Proves that the button is enabled again after the answer. This holds for the sound row too,
    // since the callbacks here only count and do not leave the screen.
    int sent = clickSends(part<Button>(*login, "signInButton"));
    QVERIFY(sent > 0);
    QCOMPARE(m_hub->requests().at(sent - 1).path, QStringLiteral("/api/auth/login"));
    QCOMPARE(json(m_hub->requests().at(sent - 1).body).value("password").toString(), password);
    sent = clickSends(part<Button>(*setup, "getStartedButton"));
    QVERIFY(sent > 0);
    QCOMPARE(m_hub->requests().at(sent - 1).path, QStringLiteral("/api/auth/set-password"));
}

// --- The invite lookup of the connect screen ---------------------------------------------------

void HostileHubTest::inviteLookup_data() {
    QTest::addColumn<FakeHub::Reply>("reply");
    // The error line, or its start; "found" or "found first time": the code was accepted.
    QTest::addColumn<QString>("outcome");
    const QByteArray good = R"({"valid":true,"displayName":"Ana <b>Lima</b>","isFirstTime":true})";
    const QString unreachable =
        QStringLiteral("Cannot reach the office hub. Check the IP address and port.");
    const QString couldNot = QStringLiteral("Could not connect: ");
    QTest::newRow("sound answer") << FakeHub::Reply::json(200, good) << "found first time";
    for (const Answer& answer : transportFailures(good)) {
        // Three cases follow. The idle limit gives the sentence about an unreachable hub, another
        // transport failure gives "Could not connect: " and its text, and an answer without a
        // failure text counts as a refused code.
        const QString failure = answer.failure.value_or(QStringLiteral("Invalid invite code"));
        QTest::newRow(answer.name) << answer.reply
                                   << (failure == kIdleText ? unreachable
                                       : answer.failure     ? couldNot + failure
                                                            : failure);
    }
    // What a wrong type costs depends on the key. A bad "valid" refuses the code and a bad
    // "displayName" is an error, but a bad "isFirstTime" only counts as false, so the code is
    // still accepted.
    const QHash<QString, QString> wrongKey = {
        {"valid", "Invalid invite code"},
        {"displayName", couldNot + "The hub's answer gives no display name."},
        {"isFirstTime", "found"}};
    // One row for each key and wrong type; the other keys keep their sound values, so the outcome
    // can be traced to the one that was changed.
    for (const QString& key : keysOf(good))
        for (const auto& [type, value] : wrongValues(json(good).value(key)))
            QTest::newRow(qPrintable(key + ": " + type))
                << FakeHub::Reply::json(200, withKey(good, key, value)) << wrongKey.value(key);
    QTest::newRow("no keys") << FakeHub::Reply::json(200, "{}") << "Invalid invite code";
}

void HostileHubTest::inviteLookup() {
    QFETCH(FakeHub::Reply, reply);
    QFETCH(QString, outcome);
    m_hub->route("POST", QStringLiteral("/api/auth/lookup-invite"), reply);
    FakeProber prober;
    prober.hubAt(m_hub->baseUrl());
    // Stays empty unless the screen accepts the code; the pair holds the display name and the
    // first-time flag given to the callback.
    std::optional<std::pair<QString, bool>> found;
    auto* screen = new ConnectScreen(
        m_api, [&](const QString& name, const QString&, bool first) { found.emplace(name, first); },
        prober.config({m_hub->baseUrl()}, false));
    QVERIFY(show({screen}));
    // The lookup needs a hub to go to, so the search has to finish before the code is entered.
    QTRY_VERIFY(screen->hubFound());
    // Typed in lower case, so the later comparison also shows that the screen does not rewrite the
    // field.
    const QString code = QStringLiteral("velto-ab12cd");
    part<TextField>(*screen, "inviteField")->setText(code);

    QVERIFY(clickLands(part<Button>(*screen, "connectButton")));
    QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoading(), kRowTimeoutMs);
    if (outcome.startsWith(QLatin1String("found"))) {
        QVERIFY(found);
        QCOMPARE(found->first, QStringLiteral("Ana <b>Lima</b>"));
        // The outcome "found" expects the flag to be false, which is the case of a first-time
        // value of the wrong type.
        QCOMPARE(found->second, outcome == QLatin1String("found first time"));
        return;
    }
    QVERIFY(!found);
    QVERIFY(screen->error());
    const QString& error = *screen->error();
    // The prefix alone would satisfy startsWith, so an error that ends in ": " fails: a cause must
    // follow it.
    QVERIFY2(error.startsWith(outcome) && !error.endsWith(QLatin1String(": ")), qPrintable(error));
    QCOMPARE(part<TextField>(*screen, "inviteField")->text(), code);
    QVERIFY(clickSends(part<Button>(*screen, "connectButton")) > 0);
}

// --- The file listing ----------------------------------------------------------------------------

void HostileHubTest::listing_data() {
    QTest::addColumn<FakeHub::Reply>("reply"); // to GET /api/files/my
    QTest::addColumn<QStringList>("names");    // the Mine tab's cards; none: its empty message
    QTest::addColumn<bool>("alike");           // the two cards look alike
    const QByteArray good = "{\"files\":[" + fileRecord + "]}";
    QTest::newRow("sound answer") << FakeHub::Reply::json(200, good) << QStringList{"report.pdf"}
                                  << false;
    for (const Answer& answer : transportFailures(good))
        QTest::newRow(answer.name) << answer.reply << QStringList() << false;
    // A bad value must not drop the record: every row expects two cards. With a wrong "file_size"
    // both are named report.pdf; with a wrong "filename" both names are empty.
    for (const QString& key : keysOf(fileRecord))
        for (const auto& [type, value] : wrongValues(json(fileRecord).value(key)))
            QTest::newRow(qPrintable(key + ": " + type))
                << FakeHub::Reply::json(200, twins("files", fileRecord, key, value))
                << (key == QLatin1String("filename") ? QStringList{"", ""}
                                                     : QStringList{"report.pdf", "report.pdf"})
                // An owner of another type is shown as the hub wrote it; only null hides it.
                << (key != QLatin1String("owner_name") || value == "null");
    // When "files" is no list at all, the screen shows its empty message, the same as for a
    // transport failure.
    for (const auto& [type, value] : wrongValues(QJsonArray()))
        QTest::newRow(qPrintable("files: " + type))
            << FakeHub::Reply::json(200, withKey(good, "files", value)) << QStringList() << false;
    // The record starts out empty, so one card comes from {"x":1} and the other from {}. An
    // unknown key must change nothing, and a file without a name still gets its card.
    QTest::newRow("record without keys")
        << FakeHub::Reply::json(200, twins("files", "{}", "x", "1")) << QStringList{"", ""} << true;
}

void HostileHubTest::listing() {
    QFETCH(FakeHub::Reply, reply);
    QFETCH(QStringList, names);
    QFETCH(bool, alike);
    m_hub->route("GET", QStringLiteral("/api/files/my"), reply);
    // The other two lists are sound and empty, so what the screen shows depends on the reply under
    // test alone.
    m_hub->route("GET", QStringLiteral("/api/files/shared-with-me"),
                 FakeHub::Reply::json(200, R"({"files":[]})"));
    m_hub->route("GET", QStringLiteral("/api/folders/tree"),
                 FakeHub::Reply::json(200, R"({"folders":[]})"));
    m_api.setToken(QStringLiteral("tok"));
    // Answers are held back so that the tab is certain to be picked while the lists are loading; a
    // fast hub could otherwise finish first.
    m_hub->setHoldAll(true);
    auto* screen = new DashboardScreen(m_api);
    QVERIFY(show({screen}));
    // The dashboard asks for its own files, the shared files and the folder tree.
    QVERIFY(m_hub->waitForRequests(3));

    // The user picks the Shared tab while the lists load.
    auto* tabs = screen->findChild<TabBar*>();
    QVERIFY(clickLands(tabs->tab(1)));
    QCOMPARE(screen->tabController()->index(), 1);
    m_hub->setHoldAll(false);
    m_hub->release();
    QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoading(), kRowTimeoutMs);
    // An answer that arrives late must not put the user back on the first tab.
    QCOMPARE(screen->tabController()->index(), 1);

    QVERIFY(clickLands(tabs->tab(0)));
    QTRY_COMPARE(screen->tabController()->index(), 0);
    auto* mine = screen->findChild<FileList*>(QStringLiteral("mineList"));
    QCOMPARE(shownNames(mine->model()), names);
    QTRY_COMPARE(mine->showsEmptyMessage(), names.isEmpty());
    if (names.isEmpty())
        QCOMPARE(mine->emptyMessage(), QStringLiteral("No files yet.\nTap + or drag files here."));
    // Rows marked alike have two names, so both indexes exist here.
    if (alike)
        QCOMPARE(painted(mine->view(), 0), painted(mine->view(), 1));
    // The count in the tab follows the cards shown: two nameless records still give 2, and a
    // failed listing gives 0.
    QCOMPARE(tabs->tabText(0), QStringLiteral("📂 Mine (%1)").arg(names.size()));
}

// --- The upload area -----------------------------------------------------------------------------

void HostileHubTest::upload_data() {
    QTest::addColumn<FakeHub::Reply>("reply"); // to POST /api/files/upload
    QTest::addColumn<QString>("status");       // the area's status line, or its start
    const QByteArray good =
        R"({"files":[{"id":1,"filename":"a.txt"},{"id":2,"filename":"b.txt"}]})";
    const QString uploaded = QStringLiteral("2 file(s) uploaded successfully!");
    QTest::newRow("sound answer") << FakeHub::Reply::json(200, good) << uploaded;
    for (const Answer& answer : transportFailures(good)) {
        // An upload has no idle limit: a silent hub keeps it waiting until the connection
        // breaks, which the test does.
        const bool silent = answer.failure == kIdleText;
        // A named failure is expected after "Failed: ". For the silent hub only that prefix is
        // expected, since the test ends the wait by breaking the connection and the text then
        // depends on the break. Without a failure text the upload counts as done.
        QTest::newRow(answer.name)
            << answer.reply
            << (answer.failure ? "Failed: " + (silent ? QString() : *answer.failure) : uploaded);
    }
    // Only the length of the list is read; without a list, every picked file counts.
    for (const auto& [type, value] : wrongValues(QJsonArray()))
        QTest::newRow(qPrintable("files: " + type))
            << FakeHub::Reply::json(200, withKey(good, "files", value)) << uploaded;
    // Two files were picked, so an answer without a list reports 2.
    QTest::newRow("no files") << FakeHub::Reply::json(200, "{\"ok\":true}") << uploaded;
    // Here the list wins over the number of picked files: it has five entries of any type, so the
    // area reports 5 although two files were sent.
    QTest::newRow("records of any kind")
        << FakeHub::Reply::json(200, R"({"files":[7,"x",null,[],{}]})")
        << "5 file(s) uploaded successfully!";
}

void HostileHubTest::upload() {
    QFETCH(FakeHub::Reply, reply);
    QFETCH(QString, status);
    m_hub->route("POST", QStringLiteral("/api/files/upload"), reply);
    m_api.setToken(QStringLiteral("tok"));
    QTemporaryDir in;
    QStringList picked;
    for (const char* name : {"a.txt", "b.txt"}) {
        QFile file(in.filePath(QString::fromLatin1(name)));
        // Each file holds its own name, so the later check can tell from the path alone what the
        // content has to be.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(name) > 0);
        picked << file.fileName();
    }
    auto scripted = std::make_unique<ScriptedFileDialogs>();
    // Ownership moves to FileDialogs below; this pointer is kept to count the dialogs and is valid
    // until the instance is removed at the end.
    ScriptedFileDialogs* dialogs = scripted.get();
    // Two answers: one for the first upload and one for the click that closes the test.
    dialogs->fileAnswers = {picked, picked};
    FileDialogs::setInstance(std::move(scripted));
    int uploads = 0;
    auto* area = new UploadWidget(
        m_api, [&] { ++uploads; }, QStringLiteral("Tap to upload files"));
    QVERIFY(show({area}));
    auto* box = area->findChild<QAbstractButton*>(QStringLiteral("uploadBox"));
    QVERIFY(clickLands(box));
    QVERIFY(m_hub->waitForRequests(1));
    QVERIFY(area->isUploading());
    // These replies never complete, so waiting for the end would only time out. The sentinel gives
    // the hub time to have sent anything it would send; the area must still be uploading after it.
    if (reply.mode == FakeHub::Reply::Mode::NoAnswer || reply.mode == FakeHub::Reply::Mode::Stall) {
        QVERIFY(m_hub->passSentinel());
        QVERIFY(area->isUploading()); // no time limit for an upload
        m_hub.reset();                // the connection breaks
    }
    // The text alone is not enough: the area must also have reached its failure view or full
    // progress, because the checks below look at the widget that belongs to that state.
    QTRY_VERIFY_WITH_TIMEOUT(area->uploadStatus().value_or(QString()).startsWith(status) &&
                                 (area->isShowingFailure() || area->progress() == 1),
                             kRowTimeoutMs);
    // The callback announces finished uploads only, so a failure must leave it uncalled.
    QCOMPARE(uploads, status.startsWith(QLatin1String("Failed")) ? 0 : 1);
    // A failure shows in the box, a success under the ring.
    auto* line = part<QLabel>(*area, "uploadStatus");
    const QWidget* shown = area->isShowingFailure() ? static_cast<QWidget*>(box) : line;
    QVERIFY(shown->isVisible());
    QVERIFY(area->isShowingFailure() ? box->accessibleName().startsWith(status)
                                     : line->text().startsWith(status));

    // The files are as they were, and a click on the box (Escape puts a failure away first)
    // opens the dialog again.
    for (const QString& path : picked) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QFileInfo(path).fileName().toUtf8());
    }
    if (area->isShowingFailure())
        QTest::keyClick(m_window->windowHandle(), Qt::Key_Escape);
    // After a success nothing is pressed: the box has to come back by itself, which may take a
    // while.
    QTRY_VERIFY_WITH_TIMEOUT(box->isVisible(), kRowTimeoutMs);
    QVERIFY(clickLands(box));
    // The first dialog was opened by the click that started the upload, the second by the click
    // just made.
    QTRY_COMPARE(dialogs->fileRequests.size(), 2);
    FileDialogs::setInstance(nullptr);
}

// --- The notifications ---------------------------------------------------------------------------

void HostileHubTest::notifications_data() {
    QTest::addColumn<FakeHub::Reply>("reply");
    QTest::addColumn<QStringList>("titles"); // none: the empty state
    QTest::addColumn<QString>("readAll");    // the button's text; empty: not shown
    QTest::addColumn<bool>("alike");
    const QByteArray good = "{\"notifications\":[" + notificationRecord + "],\"unreadCount\":1}";
    const QString title = QStringLiteral("Ben sent you <img src=x>");
    QTest::newRow("sound answer") << FakeHub::Reply::json(200, good) << QStringList{title}
                                  << "Read all (1)" << false;
    for (const Answer& answer : transportFailures(good))
        QTest::newRow(answer.name) << answer.reply << QStringList() << QString() << false;
    // The twins answer carries no "unreadCount", so the button for reading all is hidden in these
    // rows. As with files, a spoiled record keeps its card, with an empty title if the title was
    // the spoiled key.
    for (const QString& key : keysOf(notificationRecord))
        for (const auto& [type, value] : wrongValues(json(notificationRecord).value(key)))
            QTest::newRow(qPrintable(key + ": " + type))
                << FakeHub::Reply::json(200, twins("notifications", notificationRecord, key, value))
                << (key == QLatin1String("title") ? QStringList{"", ""} : QStringList{title, title})
                << QString() << true;
    // A null list is an empty one; the count still comes from the hub.
    for (const auto& [type, value] : wrongValues(QJsonArray()))
        QTest::newRow(qPrintable("notifications: " + type))
            << FakeHub::Reply::json(200, withKey(good, "notifications", value)) << QStringList()
            << (value == "null" ? QStringLiteral("Read all (1)") : QString()) << false;
    // A bad count costs only the button; the notification itself is still listed.
    for (const auto& [type, value] : wrongValues(1))
        QTest::newRow(qPrintable("unreadCount: " + type))
            << FakeHub::Reply::json(200, withKey(good, "unreadCount", value)) << QStringList{title}
            << QString() << false;
}

void HostileHubTest::notifications() {
    QFETCH(FakeHub::Reply, reply);
    QFETCH(QStringList, titles);
    QFETCH(QString, readAll);
    QFETCH(bool, alike);
    m_hub->route("GET", QStringLiteral("/api/notifications"), reply);
    m_api.setToken(QStringLiteral("tok"));
    auto* screen = new NotificationsScreen(m_api);
    // A fixed clock keeps the painted age of the record the same, thirty minutes for a creation
    // time of 10:00, whatever the day of the run and however long passes between painting the two
    // cards.
    screen->setClock([] { return QDateTime(QDate(2024, 3, 5), QTime(10, 30)); });
    int back = 0;
    screen->setOnBack([&] { ++back; });
    QVERIFY(show({screen}));
    QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoading(), kRowTimeoutMs);

    QCOMPARE(shownNames(screen->listView()->model()), titles);
    auto* empty = screen->findChild<QWidget*>(QStringLiteral("emptyState"));
    // Retried, since the empty state may become visible only after the loading flag has dropped.
    QTRY_COMPARE(empty->isVisible(), titles.isEmpty());
    if (titles.isEmpty())
        QCOMPARE(labelText(*screen, "emptyMessage"), QStringLiteral("No notifications"));
    auto* readAllButton = part<Button>(*screen, "readAllButton");
    QCOMPARE(readAllButton->isVisible(), !readAll.isEmpty());
    if (!readAll.isEmpty())
        QCOMPARE(readAllButton->text(), readAll);
    if (alike)
        QCOMPARE(painted(screen->listView(), 0), painted(screen->listView(), 1));
    // The back button is the closing click here: it must reach the callback once, whatever the hub
    // answered.
    QVERIFY(clickLands(part<AppBar>(*screen)->backButton()));
    QCOMPARE(back, 1);
}

// --- The PDF engine check ----------------------------------------------------------------------

void HostileHubTest::pdfStatus_data() {
    QTest::addColumn<FakeHub::Reply>("reply");
    QTest::addColumn<QString>("pill");
    const QByteArray good = R"({"ghostscriptAvailable":true})";
    QTest::newRow("sound answer") << FakeHub::Reply::json(200, good) << "GS Ready";
    for (const Answer& answer : transportFailures(good))
        QTest::newRow(answer.name) << answer.reply << "GS Offline";
    // Only a real JSON true makes the engine ready; values such as a number or a text are not read
    // as true.
    for (const auto& [type, value] : wrongValues(true))
        QTest::newRow(qPrintable("ghostscriptAvailable: " + type))
            << FakeHub::Reply::json(200, withKey(good, "ghostscriptAvailable", value))
            << "GS Offline";
}

void HostileHubTest::pdfStatus() {
    QFETCH(FakeHub::Reply, reply);
    QFETCH(QString, pill);
    m_hub->route("GET", QStringLiteral("/api/pdf/status"), reply);
    m_api.setToken(QStringLiteral("tok"));
    QTemporaryDir folder;
    // The file is never created. No job is started in this test, so only the path the dialog
    // returns matters.
    const QString pdf = folder.filePath(QStringLiteral("a.pdf"));
    auto dialogs = std::make_unique<ScriptedFileDialogs>();
    dialogs->fileAnswers = {{pdf}};
    dialogs->folderAnswers = {folder.path()};
    FileDialogs::setInstance(std::move(dialogs));
    // The answer to the check is held until the user has picked, so the picks fall inside the
    // check for certain.
    m_hub->setHoldAll(true);
    auto* screen = new PdfToolsScreen(m_api);
    QVERIFY(show({screen}));
    QVERIFY(m_hub->waitForRequests(1));

    // The user picks a file and a folder while the check runs.
    ToolTab* merge = screen->toolTab(PdfToolsScreen::mergeTool);
    QVERIFY(clickLands(merge->browseArea()));
    QVERIFY(clickLands(merge->folderButton()));
    QCOMPARE(screen->files(PdfToolsScreen::mergeTool), QStringList{pdf});
    m_hub->setHoldAll(false);
    m_hub->release();
    QTRY_VERIFY_WITH_TIMEOUT(!screen->checkingGs(), kRowTimeoutMs);
    FileDialogs::setInstance(nullptr);

    QCOMPARE(screen->enginePill()->text(), pill);
    QVERIFY(screen->enginePill()->isVisible());
    // Compared again after the answer, because updating the pill must not rebuild the tab and lose
    // the choice.
    QCOMPARE(screen->files(PdfToolsScreen::mergeTool), QStringList{pdf});
    QCOMPARE(screen->outputDir(PdfToolsScreen::mergeTool), std::optional(folder.path()));
    // The closing click: another tab must still open, also when the engine is reported offline.
    QVERIFY(clickLands(screen->tabBar()->tab(PdfToolsScreen::grayTool)));
    QTRY_COMPARE(screen->tabController()->index(), int(PdfToolsScreen::grayTool));
}

// --- A PDF job's upload and its answer --------------------------------------------------------

void HostileHubTest::pdfMerge_data() {
    QTest::addColumn<FakeHub::Reply>("reply"); // to POST /api/pdf/merge
    QTest::addColumn<QString>("outcome");      // the tab's final text, or its start
    QTest::addColumn<QString>("saved");        // the file in the output folder; empty: none
    const QByteArray good = R"({"downloadToken":"t1","filename":"merged.pdf"})";
    const QString failed = QStringLiteral("❌ Merge failed: ");
    QTest::newRow("sound answer") << FakeHub::Reply::json(200, good) << "✅ Merged → "
                                  << "merged.pdf";
    for (const Answer& answer : transportFailures(good)) {
        // An upload has no idle limit: a silent hub keeps it waiting until the connection
        // breaks, which the test does.
        const bool silent = answer.failure == kIdleText;
        // A transport failure is shown behind the "Merge failed" prefix, and for the silent hub
        // only the prefix can be foretold. An answer without a failure text gets the sentence
        // about the missing token, which has no such prefix.
        QTest::newRow(answer.name)
            << answer.reply
            << (answer.failure ? failed + (silent ? QString() : *answer.failure)
                               : "❌ Merge response missing download token")
            << QString();
    }
    // A value of the wrong type is reported with the name of its key, "downloadToken" or
    // "filename", for null as for the other types.
    for (const QString& key : keysOf(good))
        for (const auto& [type, value] : wrongValues(json(good).value(key)))
            QTest::newRow(qPrintable(key + ": " + type))
                << FakeHub::Reply::json(200, withKey(good, key, value))
                << failed + QStringLiteral("The hub's answer has no text under \"%1\".").arg(key)
                << QString();
    // A key that is absent gives another message than one with a wrong value.
    QTest::newRow("no token") << FakeHub::Reply::json(200, withKey(good, "downloadToken", {}))
                              << "❌ Merge response missing download token" << QString();
    // Only the last part of the name is used, so the file is saved as evil.pdf in the chosen
    // folder and not two levels above it.
    QTest::newRow("name with folders")
        << FakeHub::Reply::json(200, withKey(good, "filename", R"("../../x/evil.pdf")"))
        << "✅ Merged → "
        << "evil.pdf";
    // CON is a reserved device name on Windows, with or without an extension. The row expects a
    // refusal on whatever system the test runs.
    QTest::newRow("name not for Windows")
        << FakeHub::Reply::json(200, withKey(good, "filename", R"("CON.pdf")"))
        << failed + "Invalid file name from hub" << QString();
}

void HostileHubTest::pdfMerge() {
    QFETCH(FakeHub::Reply, reply);
    QFETCH(QString, outcome);
    QFETCH(QString, saved);
    m_hub->route("GET", QStringLiteral("/api/pdf/status"),
                 FakeHub::Reply::json(200, R"({"ghostscriptAvailable":true})"));
    m_hub->route("POST", QStringLiteral("/api/pdf/merge"), reply);
    // The path ends in t1, the token of the sound answer, so the screen gets this body only by
    // using the token it was given.
    m_hub->route("GET", QStringLiteral("/api/pdf/download/t1"),
                 {.body = "%PDF-1.4 merged", .headers = {{"Content-Type", "application/pdf"}}});
    m_api.setToken(QStringLiteral("tok"));
    QTemporaryDir in;
    QTemporaryDir out;
    QStringList picked;
    PdfToolsScreen* screen = startMerge(in, out.path(), picked);
    QVERIFY(screen);
    QVERIFY(m_hub->waitForRequests(2)); // the engine check and the upload
    QVERIFY(screen->isBusy(PdfToolsScreen::mergeTool));

    // While the job runs, the other tab takes clicks.
    QVERIFY(clickLands(screen->tabBar()->tab(PdfToolsScreen::grayTool)));
    QTRY_COMPARE(screen->tabController()->index(), int(PdfToolsScreen::grayTool));
    // As in the upload test, the job is shown to be still waiting after the sentinel and is then
    // ended by dropping the hub. Nothing below uses m_hub.
    if (reply.mode == FakeHub::Reply::Mode::NoAnswer || reply.mode == FakeHub::Reply::Mode::Stall) {
        QVERIFY(m_hub->passSentinel());
        QVERIFY(screen->isBusy(PdfToolsScreen::mergeTool)); // no time limit for an upload
        m_hub.reset();                                      // the connection breaks
    }
    QTRY_VERIFY_WITH_TIMEOUT(!screen->isBusy(PdfToolsScreen::mergeTool), kRowTimeoutMs);
    const std::optional<JobStatus> status = screen->status(PdfToolsScreen::mergeTool);
    QVERIFY(status);
    QVERIFY2(status->text.startsWith(outcome), qPrintable(status->text));
    // A saved result clears the picked files; after a failure they stay, so the user can run the
    // merge again. An empty `saved` marks the failed rows.
    QCOMPARE(screen->files(PdfToolsScreen::mergeTool), saved.isEmpty() ? picked : QStringList());
    // The output folder is kept in both cases.
    QCOMPARE(screen->outputDir(PdfToolsScreen::mergeTool), std::optional(out.path()));
    // Only a whole result is saved, and only in the chosen folder.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden),
             saved.isEmpty() ? QStringList() : QStringList{saved});
    QVERIFY(clickLands(screen->tabBar()->tab(PdfToolsScreen::mergeTool)));
    QTRY_COMPARE(screen->tabController()->index(), int(PdfToolsScreen::mergeTool));
}

// --- Redirects -----------------------------------------------------------------------------------

void HostileHubTest::redirectElsewhere_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("target"); // {port}: the other server's
    // Every kind of request meets every status and every target: 4 x 5 x 4 gives 80 rows. By HTTP,
    // 307 and 308 ask for the same method and body again, while 301, 302 and 303 may turn a POST
    // into a GET, so each is tried.
    for (const char* kind : {"sign-in", "listing", "upload", "file download"})
        for (const int status : {301, 302, 303, 307, 308})
            for (const auto& [name, target] :
                 {std::pair{"another port", "http://127.0.0.1:{port}/api/x"},
                  std::pair{"another host", "http://localhost:{port}/api/x"},
                  std::pair{"another scheme", "https://127.0.0.1:{port}/api/x"},
                  std::pair{"no scheme, another port", "//127.0.0.1:{port}/api/x"}})
                QTest::newRow(
                    qPrintable(QStringLiteral("%1, %2, %3").arg(kind).arg(status).arg(name)))
                    << QString::fromLatin1(kind) << status << QString::fromLatin1(target);
}

// The rule under test is that a redirect to another origin ends the call with an error, whether
// the port, the host name or the scheme differs. The row's second server is real, so a client that
// did follow would be seen there.
void HostileHubTest::redirectElsewhere() {
    QFETCH(QString, kind);
    QFETCH(int, status);
    QFETCH(QString, target);
    FakeHub elsewhere; // records whatever reaches it
    QVERIFY(elsewhere.listen());
    const QByteArray location =
        QString(target)
            .replace(QLatin1String("{port}"), QString::number(elsewhere.port()))
            .toUtf8();
    const FakeHub::Reply away{.status = status, .headers = {{"Location", location}}};
    // All four routes redirect, and the row's kind decides which one is used.
    m_hub->route("POST", QStringLiteral("/api/auth/login"), away);
    m_hub->route("GET", QStringLiteral("/api/files/my"), away);
    m_hub->route("POST", QStringLiteral("/api/files/upload"), away);
    m_hub->route("GET", QStringLiteral("/api/files/1/download"), away);
    // Token, password and file content give each kind of call something that must not reach the
    // second server.
    m_api.setToken(QStringLiteral("secret-token"));
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("a.pdf")));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("%PDF-1.4 secret content") > 0);
    file.close();

    QCoro::Task<QJsonObject> call =
        kind == QLatin1String("sign-in")
            ? m_api.post(QStringLiteral("/api/auth/login"),
                         QJsonObject{{"inviteCode", "VELTO-AB12CD"}, {"password", "secret-pass"}})
        : kind == QLatin1String("listing") ? m_api.get(QStringLiteral("/api/files/my"))
        : kind == QLatin1String("upload")
            ? m_api.uploadFiles(QStringLiteral("/api/files/upload"), {file.fileName()})
            : answerOf(HubFileDownload::toFile(m_api, 1, folder.filePath("opened.pdf")));
    // Stays empty if the call returns normally, so a redirect that was followed or ignored fails
    // the comparison below.
    QString failure;
    try {
        waitForTask(std::move(call));
    } catch (const NetworkError& error) {
        failure = errorText(error);
    }
    QCOMPARE(failure, QStringLiteral("The hub redirected the request to another server, which "
                                     "was not followed."));
    // One request in all: the call was neither repeated nor sent again to the same hub.
    QCOMPARE(m_hub->requests().size(), 1);
    // Anything sent there before the call ended has arrived by the time the sentinel has.
    QVERIFY(elsewhere.passSentinel());
    QVERIFY(elsewhere.requests().isEmpty());
    // Checked besides the requests because an https attempt would open a connection to this plain
    // HTTP server without ever becoming a request.
    QCOMPARE(elsewhere.connectionCount(), 0);
    // Hidden files are listed too, so a partial download under a dot name would be found. The
    // uploaded file is the only one that may be there.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.pdf"});
}

// --- Text from the hub is text ------------------------------------------------------------------

void HostileHubTest::markupShowsAsTyped_data() {
    QTest::addColumn<QString>("screen");
    // Each text mixes tags with plain words; a widget that rendered it or stripped the tags would
    // not show this exact string.
    QTest::addColumn<QStringList>("shown"); // texts that must show exactly so
    QTest::newRow("login") << "login" << QStringList{"Welcome back, <i>Ana</i>!"};
    QTest::newRow("setup") << "setup"
                           << QStringList{"Welcome, <b>Chen</b>!", R"(<img src="x.png"> refused)"};
    QTest::newRow("connect")
        << "connect"
        << QStringList{R"(Could not connect: <b>down</b> <a href="https://example.org">here</a>)"};
    QTest::newRow("pdf job") << "pdf job" << QStringList{"❌ Merge failed: <b>busy</b>&amp;"};
    QTest::newRow("file actions") << "file actions" << QStringList{"<b>Plan</b> <img src=x>.pdf"};
    QTest::newRow("upload") << "upload" << QStringList{"Failed: <i>quota</i> <br>full"};
}

void HostileHubTest::markupShowsAsTyped() {
    QFETCH(QString, screen);
    QFETCH(QStringList, shown);
    // QJsonDocument escapes the quotes inside texts such as src="x.png", so the screen gets them
    // back unchanged from the "error" key.
    const auto error = [](const char* text) {
        return FakeHub::Reply::json(500, QJsonDocument(QJsonObject{{"error", text}}).toJson());
    };
    // All error routes are set for every row; the screen that the row builds uses only its own.
    m_hub->route("POST", QStringLiteral("/api/auth/set-password"),
                 error(R"(<img src="x.png"> refused)"));
    m_hub->route("POST", QStringLiteral("/api/auth/lookup-invite"),
                 error(R"(<b>down</b> <a href="https://example.org">here</a>)"));
    m_hub->route("POST", QStringLiteral("/api/pdf/merge"), error("<b>busy</b>&amp;"));
    m_hub->route("POST", QStringLiteral("/api/files/upload"), error("<i>quota</i> <br>full"));
    m_api.setToken(QStringLiteral("tok"));
    FakeProber prober;
    prober.hubAt(m_hub->baseUrl());
    QTemporaryDir folder;
    if (screen == QLatin1String("login")) {
        // The name is given to the screen directly, so this row needs no request and no click.
        QVERIFY(show({new LoginScreen(m_api, "VELTO-AB12CD", "<i>Ana</i>", [](bool) {})}));
    } else if (screen == QLatin1String("setup")) {
        auto* setup = new SetupScreen(m_api, "<b>Chen</b>", "VELTO-CH3N89", [](bool) {});
        QVERIFY(show({setup}));
        for (TextField* field : setup->findChildren<TextField*>())
            field->setText(QStringLiteral("pass"));
        QVERIFY(clickLands(part<Button>(*setup, "getStartedButton")));
    } else if (screen == QLatin1String("connect")) {
        auto* connect = new ConnectScreen(
            m_api, [](const QString&, const QString&, bool) {},
            prober.config({m_hub->baseUrl()}, false));
        QVERIFY(show({connect}));
        QTRY_VERIFY(connect->hubFound());
        part<TextField>(*connect, "inviteField")->setText(QStringLiteral("VELTO-AB12CD"));
        QVERIFY(clickLands(part<Button>(*connect, "connectButton")));
    } else if (screen == QLatin1String("upload")) {
        QFile file(folder.filePath(QStringLiteral("a.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("a") > 0);
        // Closed before the upload, so the buffered content is on disk when the widget reads the
        // file.
        file.close();
        auto dialogs = std::make_unique<ScriptedFileDialogs>();
        dialogs->fileAnswers = {{file.fileName()}};
        FileDialogs::setInstance(std::move(dialogs));
        auto* area = new UploadWidget(
            m_api, [] {}, QStringLiteral("Tap to upload files"));
        QVERIFY(show({area}));
        QVERIFY(clickLands(area->findChild<QAbstractButton*>(QStringLiteral("uploadBox"))));
        // Can be removed at once because the click has already taken the dialog's answer; the
        // upload itself goes on.
        FileDialogs::setInstance(nullptr);
    } else if (screen == QLatin1String("file actions")) {
        m_hub->route("GET", QStringLiteral("/api/files/my"),
                     FakeHub::Reply::json(200, R"({"files":[{"id":1,"filename":)"
                                               R"("<b>Plan</b> <img src=x>.pdf"}]})"));
        m_hub->route("GET", QStringLiteral("/api/files/shared-with-me"), FakeHub::Reply{});
        m_hub->route("GET", QStringLiteral("/api/folders/tree"), FakeHub::Reply{});
        auto* files = new DashboardScreen(m_api);
        QVERIFY(show({files}));
        QTRY_VERIFY(!files->isLoading());
        CardListView* list = files->findChild<FileList*>(QStringLiteral("mineList"))->view();
        QTRY_VERIFY(list->isVisible());
        const QRect card = list->visualRect(list->model()->index(0, 0));
        // Cards are painted by a delegate and are no widgets of their own, so the click goes to a
        // position. visualRect is in viewport coordinates and has to be mapped to the window
        // first.
        QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          list->viewport()->mapTo(m_window.get(), card.center()));
    } else {
        QStringList picked;
        // The remaining row is "pdf job". Input and output share one folder, which does no harm
        // since the hub refuses the merge and nothing is saved.
        QVERIFY(startMerge(folder, folder.path(), picked));
    }

    // A label shows it, or a painted widget gives it to screen readers as its name.
    const auto shows = [this](const QString& text) {
        // text() returns the raw string even from a label that renders it as rich text. A match
        // here is thus not enough, and the loop at the end of the test checks the format of the
        // labels as well.
        for (const QLabel* label : m_window->findChildren<QLabel*>())
            if (label->isVisible() && label->text() == text)
                return true;
        for (const QWidget* widget : m_window->findChildren<QWidget*>())
            if (widget->isVisible() && widget->accessibleName() == text)
                return true;
        return false;
    };
    // Retried, because most of these texts appear only after the hub's answer has arrived. For the
    // end check, a label passes if it is set to plain text or if Qt would not guess its text to be
    // rich, which is how automatic format decides.
    for (const QString& text : shown)
        QTRY_VERIFY2(shows(text), qPrintable(text));
    // No label in the window takes anything for markup.
    for (const QLabel* label : m_window->findChildren<QLabel*>())
        QVERIFY2(label->textFormat() == Qt::PlainText || !Qt::mightBeRichText(label->text()),
                 qPrintable(label->text()));
}

// Cards are painted; what they show is also what screen readers read, as written.
void HostileHubTest::paintedMarkupIsExposedAsTyped() {
    // The bare ampersand matters as much as the tags: text escaped for HTML would read &amp;amp;
    // here and fail the comparison.
    const QString name = QStringLiteral("<b>Plan</b> & <img src=x>.pdf");
    const QString folderName = QStringLiteral("<i>Legal</i>");
    const QString title = QStringLiteral("<a href=\"x\">Ben</a> shared a file");
    const QString body = QStringLiteral("<h1>Big</h1>");
    // Serialises the object, so quotes in the title are escaped properly; an empty object gives
    // the answer {}, which has no list in it.
    const auto answer = [](const QJsonObject& object) {
        return FakeHub::Reply::json(200, QJsonDocument(object).toJson());
    };
    m_hub->route("GET", QStringLiteral("/api/files/my"),
                 answer({{"files", QJsonArray{QJsonObject{{"id", 1}, {"filename", name}}}}}));
    m_hub->route("GET", QStringLiteral("/api/files/shared-with-me"), answer({}));
    m_hub->route("GET", QStringLiteral("/api/folders/tree"),
                 answer({{"folders", QJsonArray{QJsonObject{{"id", 2}, {"name", folderName}}}}}));
    m_hub->route("GET", QStringLiteral("/api/notifications"),
                 answer({{"notifications",
                          QJsonArray{QJsonObject{{"id", 3}, {"title", title}, {"body", body}}}}}));
    m_api.setToken(QStringLiteral("tok"));
    auto* files = new DashboardScreen(m_api);
    auto* notifications = new NotificationsScreen(m_api);
    QVERIFY(show({files, notifications}));
    // The two screens load on their own, so both must have finished before either model is read.
    QTRY_VERIFY(!files->isLoading() && !notifications->isLoading());

    const QModelIndex file =
        files->findChild<FileList*>(QStringLiteral("mineList"))->model()->index(0, 0);
    QCOMPARE(file.data(Qt::AccessibleTextRole).toString(), name);
    const QList<Chip*> chips = files->findChild<FolderChipsRow*>()->folderChips();
    // Checked before first() is called, which needs a list that is not empty.
    QCOMPARE(chips.size(), 1);
    // Only the start is compared, so the chip may add to its name; the tags of the folder name
    // must be there unchanged.
    QVERIFY2(chips.first()->accessibleName().startsWith(folderName),
             qPrintable(chips.first()->accessibleName()));
    const QModelIndex note = notifications->listView()->model()->index(0, 0);
    QCOMPARE(note.data(Qt::AccessibleTextRole).toString(), title);
    // The description goes on after the body. Including the line break in the comparison shows
    // that the body ends where the hub's text ends.
    QVERIFY(note.data(Qt::AccessibleDescriptionRole).toString().startsWith(body + '\n'));
}

QTEST_MAIN(HostileHubTest)
#include "hostile_hub_test.moc"
