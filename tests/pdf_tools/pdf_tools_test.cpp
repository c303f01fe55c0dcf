// The PDF tools screen against the fake hub, with scripted file and folder pickers: the engine
// pill, the file lists, the two jobs and what they save.
#include "core/theme.h"
#include "core/ui/button.h"
#include "core/ui/icon_button.h"
#include "core/ui/pill.h"
#include "core/ui/progress_ring.h"
#include "core/ui/snack_bar.h"
#include "core/ui/tab_bar.h"
#include "features/pdf_tools/pdf_tools_screen.h"
#include "support/fake_hub.h"
#include "support/hub_fixture.h"
#include "support/screen_helpers.h"
#include "support/scripted_file_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <memory>

// Drives a real PdfToolsScreen through clicks and drops, while a fake hub answers its requests and
// scripted dialogs stand in for the file and folder pickers. A test first sets the hub's routes,
// then calls open(), because the screen asks for the engine status as it opens, then fills a tab
// with pick(), chooseFolder() or ready(). Jobs run asynchronously, so tests wait with the QTRY
// macros until isBusy() drops, then compare the tab's texts, the recorded requests and the files
// in the output folder. Hub, dialogs and both temporary folders are made anew for each test row,
// so nothing carries over between rows.
Q_DECLARE_METATYPE(FakeHub::Reply)
Q_DECLARE_METATYPE(PdfToolsScreen::Tool)

namespace {

using Tool = PdfToolsScreen::Tool;
// The tests also pass these values to tabText() as the tab index, so the order of the tabs in the
// bar has to agree with them.
constexpr Tool merge = PdfToolsScreen::mergeTool;
constexpr Tool gray = PdfToolsScreen::grayTool;

// Routes and checks on recorded requests share these paths. The download path keeps its trailing
// slash because a token is appended to it directly, and the grayscale test cuts the same prefix
// off to get the token back.
const QString statusPath = QStringLiteral("/api/pdf/status");
const QString mergePath = QStringLiteral("/api/pdf/merge");
const QString grayPath = QStringLiteral("/api/pdf/grayscale");
const QString downloadPath = QStringLiteral("/api/pdf/download/");

QByteArray json(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A grayscale answer with one entry per name, the tokens g1, g2, ...
QByteArray grayAnswer(const QStringList& names) {
    // Numbering starts at 1, so two names give the tokens g1 and g2. With no names the answer is
    // still an object with an empty files array, which the screen must take as a valid result and
    // not as a missing list.
    QJsonArray files;
    for (qsizetype i = 0; i < names.size(); ++i)
        files.append(QJsonObject{{"downloadToken", QStringLiteral("g%1").arg(i + 1)},
                                 {"filename", names[i]}});
    return json({{"files", files}});
}

// A file that cannot be opened yields a marker text instead of empty bytes, so a comparison tells
// a missing result from an empty one and shows the marker in the failure message.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// QColor's own comparison also looks at the colour model and at 16-bit channels, so two colours
// that look the same can differ there. Comparing rgba() limits the check to the 8-bit channels
// with alpha.
bool sameColor(const QColor& a, const QColor& b) {
    return a.rgba() == b.rgba();
}

} // namespace

// QObject stays the first base because moc requires it. The fixture is a private base that
// supplies m_hub and m_api. Qt Test runs the private slots as tests, and a slot ending in _data
// fills the table for the test of the same name.
class PdfToolsTest : public QObject, private HubFixture {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before all tests, so the theme is in place before the first screen is built.
    void initTestCase() { AppTheme::install(*qApp, AppTheme::darkTheme()); }

    // Runs before each data row too, not just once per test function.
    void init() {
        // This token must come back as the bearer token on the download request, which the merge
        // test checks.
        QVERIFY(startHub({.token = QStringLiteral("user-token")}));
        // Default answer for tests that are not about the engine. Routing the same method and path
        // again replaces it, as the engine pill test does.
        m_hub->route("GET", statusPath,
                     FakeHub::Reply::json(200, R"({"ghostscriptAvailable":true})"));
        auto dialogs = std::make_unique<ScriptedFileDialogs>();
        // The raw pointer has to be taken before the move, after which the local unique_ptr is
        // null. The tests use it to queue answers and count requests.
        m_dialogs = dialogs.get();
        FileDialogs::setInstance(std::move(dialogs));
        // Assigning new folders destroys the ones from the previous row, and QTemporaryDir deletes
        // its folder when destroyed.
        m_src = std::make_unique<QTemporaryDir>();
        m_out = std::make_unique<QTemporaryDir>();
        QVERIFY(m_src->isValid() && m_out->isValid());
    }

    // Runs after a failed test as well. The screen goes first because it was built on m_api and
    // may still have a job under way, as after the tests whose hub never finishes its answer;
    // dialogs and hub must outlive it.
    void cleanup() {
        m_screen.reset();
        FileDialogs::setInstance(nullptr);
        m_hub.reset();
    }

    void enginePillTellsWhatTheHubSaid_data() {
        // Values of this type travel through the data table as QVariant, which is why Reply and
        // Tool are declared as metatypes.
        QTest::addColumn<FakeHub::Reply>("reply"); // status 0: nothing listens
        QTest::addColumn<QString>("text");
        QTest::newRow("ready") << FakeHub::Reply::json(200, R"({"ghostscriptAvailable":true})")
                               << "GS Ready";
        QTest::newRow("offline") << FakeHub::Reply::json(200, R"({"ghostscriptAvailable":false})")
                                 << "GS Offline";
        // This row and the next hold the screen to a strict JSON boolean: the text "true" and the
        // number 1 both count as not available.
        QTest::newRow("true as text")
            << FakeHub::Reply::json(200, R"({"ghostscriptAvailable":"true"})") << "GS Offline";
        QTest::newRow("one") << FakeHub::Reply::json(200, R"({"ghostscriptAvailable":1})")
                             << "GS Offline";
        QTest::newRow("key missing") << FakeHub::Reply::json(200, "{}") << "GS Offline";
        // The body claims the engine is there, but the error status must win over it.
        QTest::newRow("error status")
            << FakeHub::Reply::json(500, R"({"ghostscriptAvailable":true})") << "GS Offline";
        QTest::newRow("not JSON") << FakeHub::Reply::json(200, "<html>") << "GS Offline";
        // No HTTP status is 0, so the value can mark the row in which the screen talks to a port
        // where nobody answers.
        QTest::newRow("refused") << FakeHub::Reply{.status = 0} << "GS Offline";
    }

    void enginePillTellsWhatTheHubSaid() {
        QFETCH(FakeHub::Reply, reply);
        QFETCH(QString, text);
        // Both branches must come before open(), or the engine check would already be on its way
        // to the default route.
        if (reply.status == 0)
            m_api.setHub(QUrl(closedLoopbackUrl()));
        else
            m_hub->route("GET", statusPath, reply);
        open();
        // The answer cannot have come yet: the spinner shows.
        QVERIFY(m_screen->checkingGs());
        QVERIFY(m_screen->engineSpinner()->isVisible());
        QVERIFY(!m_screen->enginePill()->isVisible());

        // QTRY_VERIFY runs the event loop while it waits, so this is the first point in the test
        // at which the answer can be processed.
        QTRY_VERIFY(!m_screen->checkingGs());
        QVERIFY(!m_screen->engineSpinner()->isVisible());
        Pill* pill = m_screen->enginePill();
        QVERIFY(pill->isVisible());
        QCOMPARE(pill->text(), text);
        QCOMPARE(pill->accessibleName(), text);
        QVERIFY(sameColor(pill->color(), text == "GS Ready" ? Palette::success : Palette::danger));
        // Information only: the tools stay usable either way.
        QVERIFY(tab(merge)->browseArea()->isEnabled());
    }

    // Covers the filter, the duplicate rule and the way list, count text and tab title follow each
    // change.
    void filesAreAddedByTheirRules() {
        open();
        const QString a = local("a.pdf");
        const QString report = local("Report.PDF");
        const QString upper = local("A.pdf");
        pick(merge, {a, report, local("notes.txt"), a, upper, local("x.pdf.txt")});
        QCOMPARE(m_dialogs->fileRequests.size(), 1);
        // The picker is asked for PDFs only, yet the scripted one returns other files too, so the
        // screen has to filter the paths again itself.
        QCOMPARE(m_dialogs->fileRequests.first().extensions, QStringList{QStringLiteral("pdf")});
        // Six paths go in and three stay. The two names ending in .txt are dropped, including
        // x.pdf.txt, and the second a.pdf is a duplicate. The extension is matched without regard
        // to case, while A.pdf and a.pdf count as different paths.
        QCOMPARE(m_screen->files(merge), (QStringList{a, report, upper}));
        // Picked again: already in the list.
        pick(merge, {a});
        QCOMPARE(m_screen->files(merge), (QStringList{a, report, upper}));
        QCOMPARE(tab(merge)->shownFileNames(), (QStringList{"a.pdf", "Report.PDF", "A.pdf"}));
        QCOMPARE(tab(merge)->countText(), QStringLiteral("3 file(s) selected"));
        QCOMPARE(m_screen->tabBar()->tabText(merge), QStringLiteral("📎 Merge (3)"));
        QCOMPARE(tab(merge)->removeButton(1)->accessibleName(),
                 QStringLiteral("Remove Report.PDF"));

        // The same file may be in both lists.
        pick(gray, {a});
        QCOMPARE(m_screen->files(gray), QStringList{a});
        QCOMPARE(m_screen->tabBar()->tabText(gray), QStringLiteral("🎯 Grayscale (1)"));
        // A cancelled picker changes nothing.
        pick(gray, {});
        QCOMPARE(m_screen->files(gray), QStringList{a});

        QVERIFY(clickOn(tab(merge)->removeButton(1)));
        QCOMPARE(m_screen->files(merge), (QStringList{a, upper}));
        QCOMPARE(tab(merge)->shownFileNames(), (QStringList{"a.pdf", "A.pdf"}));
        QVERIFY(clickOn(tab(merge)->clearButton()));
        QVERIFY(m_screen->files(merge).isEmpty());
        // An empty list clears the count text altogether, whereas the tab title keeps showing a
        // zero.
        QCOMPARE(tab(merge)->countText(), QString());
        QCOMPARE(m_screen->tabBar()->tabText(merge), QStringLiteral("📎 Merge (0)"));
    }

    void droppedPdfsAreAddedAsIfPicked() {
        open();
        const QString a = local("a.pdf");
        drop(merge, {a, local("notes.txt"), a, local("B.PDF")});
        QCOMPARE(m_screen->files(merge), (QStringList{a, local("B.PDF")}));
        // The files came in without the picker being opened.
        QVERIFY(m_dialogs->fileRequests.isEmpty());
    }

    // The label follows the number of files alone, while the enabled state also needs a folder.
    // Merge needs at least two files, grayscale one.
    void runButtonNeedsEnoughFilesAndAFolder() {
        open();
        Button* mergeRun = tab(merge)->runButton();
        QCOMPARE(mergeRun->text(), QStringLiteral("Select 2+ PDFs"));
        pick(merge, {local("a.pdf")});
        QCOMPARE(mergeRun->text(), QStringLiteral("Select 2+ PDFs"));
        QVERIFY(!mergeRun->isEnabled());
        pick(merge, {local("b.pdf")});
        QCOMPARE(mergeRun->text(), QStringLiteral("Merge 2 PDFs"));
        QCOMPARE(mergeRun->accessibleName(), QStringLiteral("Merge 2 PDFs"));
        // Enough files now, but no folder yet, so the button names the job and still cannot start
        // it.
        QVERIFY(!mergeRun->isEnabled());
        QCOMPARE(tab(merge)->folderText(), QStringLiteral("No output folder selected"));
        chooseFolder(merge, m_out->path());
        QCOMPARE(tab(merge)->folderText(), m_out->path());
        QVERIFY(mergeRun->isEnabled());
        // Cancelling the folder picker keeps the folder.
        chooseFolder(merge, QString());
        QCOMPARE(m_screen->outputDir(merge), std::optional<QString>(m_out->path()));

        Button* grayRun = tab(gray)->runButton();
        QCOMPARE(grayRun->text(), QStringLiteral("Select PDFs"));
        QVERIFY(!grayRun->isEnabled());
        // Here the folder is chosen before the files, to show that the order of the two steps does
        // not matter.
        chooseFolder(gray, m_out->path());
        QVERIFY(!grayRun->isEnabled());
        pick(gray, {local("a.pdf")});
        QCOMPARE(grayRun->text(), QStringLiteral("Convert 1 PDF(s)"));
        QVERIFY(grayRun->isEnabled());
    }

    void busyTabLocksItsControlsAndTheOtherStaysUsable() {
        // The hub takes the upload and never replies, so the merge stays busy for the whole test
        // and the checks need no timing.
        m_hub->route("POST", mergePath, FakeHub::Reply{.mode = FakeHub::Reply::Mode::NoAnswer});
        open();
        ready(merge, {local("a.pdf"), local("b.pdf")});
        QVERIFY(clickOn(tab(merge)->runButton()));
        QVERIFY(m_screen->isBusy(merge));
        QVERIFY(tab(merge)->showsSpinner());
        QVERIFY(!tab(merge)->runButton()->isVisible());
        QCOMPARE(tab(merge)->statusText(), QStringLiteral("Uploading & merging PDFs..."));
        // clickOn() has to report failure for each locked control. The counts further down confirm
        // that no click got through.
        QVERIFY(!clickOn(tab(merge)->folderButton()));
        QVERIFY(!clickOn(tab(merge)->browseArea()));
        QVERIFY(!clickOn(tab(merge)->clearButton()));
        QVERIFY(!clickOn(tab(merge)->removeButton(0)));
        // A drop is sent to the browse area without clickOn(), so it needs its own check that a
        // busy tab turns new files away.
        drop(merge, {local("c.pdf")});
        QCOMPARE(m_screen->files(merge).size(), 2);
        // The one folder request, like the one file request below, comes from ready() before the
        // job began.
        QCOMPARE(m_dialogs->folderRequests, 1);
        QVERIFY(m_dialogs->fileRequests.size() == 1);

        // The other tab is idle and does everything.
        QVERIFY(!tab(gray)->showsSpinner());
        QCOMPARE(tab(gray)->statusText(), QString());
        ready(gray, {local("a.pdf")});
        QVERIFY(tab(gray)->runButton()->isEnabled());
        QVERIFY(clickOn(tab(gray)->removeButton(0)));
        QVERIFY(m_screen->files(gray).isEmpty());
    }

    void mergeSavesTheResultAndASecondOneOverwritesIt() {
        m_hub->route(
            "POST", mergePath,
            FakeHub::Reply::json(200, R"({"downloadToken":"m-1","filename":"merged.pdf"})"));
        m_hub->route("GET", downloadPath + "m-1", FakeHub::Reply{.body = "%PDF first"});
        open();
        // The engine check first: the merge goes out on a connection of its own and could
        // overtake it.
        QVERIFY(m_hub->waitForRequests(1));
        // Distinct contents make each file recognisable inside the multipart body.
        const QString a = local("a.pdf", "AAAA");
        const QString b = local("b.pdf", "BBBB");
        // Listed in reverse alphabetical order, so that a screen which sorted the files before
        // uploading would fail the order check.
        ready(merge, {b, a});
        QVERIFY(clickOn(tab(merge)->runButton()));
        QTRY_VERIFY(!m_screen->isBusy(merge));

        const QList<FakeHub::Request> sent = m_hub->requests();
        // Engine check, upload and download, in that order. The indexes used below depend on it.
        QCOMPARE(sent.size(), 3);
        QCOMPARE(sent[1].path, mergePath);
        // The files travel in list order.
        const QByteArray body = sent[1].body;
        QVERIFY(body.indexOf("filename=\"b.pdf\"") >= 0);
        QVERIFY(body.indexOf("BBBB") < body.indexOf("AAAA"));
        QCOMPARE(sent[2].method, QByteArray("GET"));
        QCOMPARE(sent[2].path, downloadPath + "m-1");
        QCOMPARE(sent[2].header("Authorization"), QByteArray("Bearer user-token"));
        // A GET without a body has no content to describe.
        QVERIFY(!sent[2].hasHeader("Content-Type"));

        QCOMPARE(contentOf(m_out->filePath("merged.pdf")), QByteArray("%PDF first"));
        // Success empties the list but keeps the folder, which is why the second merge below needs
        // new files and no new folder.
        QVERIFY(m_screen->files(merge).isEmpty());
        QCOMPARE(m_screen->tabBar()->tabText(merge), QStringLiteral("📎 Merge (0)"));
        QCOMPARE(m_screen->outputDir(merge), std::optional<QString>(m_out->path()));
        const QString done = "✅ Merged → " + m_out->path() + "/merged.pdf";
        QCOMPARE(tab(merge)->statusText(), done);
        QCOMPARE(m_screen->status(merge)->kind, JobStatus::Kind::Succeeded);
        QVERIFY(snackSays("PDFs merged successfully"));
        QCOMPARE(tab(gray)->statusText(), QString());

        // The next merge answers a name with directory parts: it lands in the folder itself,
        // over the first result, without asking.
        m_hub->route("POST", mergePath,
                     FakeHub::Reply::json(
                         200, R"({"downloadToken":"m-2","filename":"..\\out/merged.pdf"})"));
        // JSON decoding turns the doubled backslash into one, so the hub's name is
        // ..\out/merged.pdf. Both separators must be cut at, on any platform, leaving merged.pdf.
        m_hub->route("GET", downloadPath + "m-2", FakeHub::Reply{.body = "%PDF second"});
        pick(merge, {a, b});
        QVERIFY(clickOn(tab(merge)->runButton()));
        QTRY_VERIFY(!m_screen->isBusy(merge));
        QCOMPARE(contentOf(m_out->filePath("merged.pdf")), QByteArray("%PDF second"));
        // Hidden entries and directories are listed too, so a leftover temporary file or a created
        // subfolder would show up beside the one expected name.
        QCOMPARE(
            QDir(m_out->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{"merged.pdf"});
        QCOMPARE(tab(merge)->statusText(), done);
    }

    void grayscaleSavesEachResultInOrder_data() {
        QTest::addColumn<QStringList>("names");
        QTest::newRow("three") << QStringList{"a_grayscale.pdf", "b_grayscale.pdf",
                                              "c_grayscale.pdf"};
        // An empty files array is a success with nothing to fetch: the status reads 0 file(s)
        // converted, and the list is cleared as usual.
        QTest::newRow("none") << QStringList{};
    }

    void grayscaleSavesEachResultInOrder() {
        QFETCH(QStringList, names);
        m_hub->route("POST", grayPath, FakeHub::Reply::json(200, grayAnswer(names)));
        // Each download body is the result's own name, so content saved under the wrong name would
        // be noticed.
        for (qsizetype i = 0; i < names.size(); ++i)
            m_hub->route("GET", downloadPath + QStringLiteral("g%1").arg(i + 1),
                         FakeHub::Reply{.body = names[i].toUtf8()});
        open();
        ready(gray, {local("a.pdf"), local("b.pdf"), local("c.pdf")});
        QVERIFY(clickOn(tab(gray)->runButton()));
        QTRY_VERIFY(!m_screen->isBusy(gray));

        // The hub records requests as they arrive, so filtering the downloads out of them gives
        // the order of fetching: g1, g2, g3 for three names, and nothing for none.
        QStringList fetched;
        for (const FakeHub::Request& request : m_hub->requests())
            if (request.path.startsWith(downloadPath))
                fetched.append(request.path.mid(downloadPath.size()));
        QStringList tokens;
        for (qsizetype i = 0; i < names.size(); ++i)
            tokens.append(QStringLiteral("g%1").arg(i + 1));
        QCOMPARE(fetched, tokens);
        for (const QString& name : names)
            QCOMPARE(contentOf(m_out->filePath(name)), name.toUtf8());
        QCOMPARE(
            tab(gray)->statusText(),
            QStringLiteral("✅ %1 file(s) converted → %2").arg(names.size()).arg(m_out->path()));
        QVERIFY(m_screen->files(gray).isEmpty());
        QVERIFY(snackSays("Grayscale conversion complete"));
    }

    void grayscaleStopsAtAnEntryWithoutAToken() {
        // The middle entry lacks its token while the ones around it are complete. The job has to
        // end there, after saving the first result and without going on to the third.
        const QByteArray answer = R"({"files":[{"downloadToken":"g1","filename":"a_gray.pdf"},
            {"filename":"b_gray.pdf"}, {"downloadToken":"g3","filename":"c_gray.pdf"}]})";
        m_hub->route("POST", grayPath, FakeHub::Reply::json(200, answer));
        m_hub->route("GET", downloadPath + "g1", FakeHub::Reply{.body = "first"});
        m_hub->route("GET", downloadPath + "g3", FakeHub::Reply{.body = "third"});
        open();
        const QStringList files{local("a.pdf"), local("b.pdf"), local("c.pdf")};
        ready(gray, files);
        QVERIFY(clickOn(tab(gray)->runButton()));
        QTRY_VERIFY(!m_screen->isBusy(gray));

        QCOMPARE(contentOf(m_out->filePath("a_gray.pdf")), QByteArray("first"));
        QVERIFY(!QFileInfo::exists(m_out->filePath("c_gray.pdf")));
        // g3 has a working route, so its absence from the requests shows that the screen stopped
        // by itself.
        QCOMPARE(m_hub->requests().last().path, downloadPath + "g1");
        QVERIFY2(tab(gray)->statusText().startsWith("❌ Conversion failed: "),
                 qPrintable(tab(gray)->statusText()));
        QCOMPARE(m_screen->status(gray)->kind, JobStatus::Kind::Failed);
        // All three sources stay listed, including a.pdf, whose result has already been saved.
        QCOMPARE(m_screen->files(gray), files);
        QVERIFY(!snack());
    }

    void failedJobKeepsListAndFolder_data() {
        QTest::addColumn<Tool>("tool");
        QTest::addColumn<FakeHub::Reply>("upload");
        QTest::addColumn<FakeHub::Reply>("download");
        QTest::addColumn<QString>("text"); // ends in "*": the start of the text
        const auto token = FakeHub::Reply::json(200, R"({"downloadToken":"t","filename":"m.pdf"})");
        // The helper numbers its token g1. Replacing it with t lets both tools use the same
        // download route, and the file name a_gray.pdf does not contain g1, so it is left alone.
        const QByteArray oneFile = grayAnswer({"a_gray.pdf"}).replace("g1", "t");
        const auto files = FakeHub::Reply::json(200, oneFile);
        // A download that would succeed. Rows that use it must therefore fail because of the
        // upload's answer.
        const auto pdf = FakeHub::Reply{.body = "%PDF"};
        QTest::newRow("merge download 404")
            << merge << token << FakeHub::Reply::json(404, R"({"error":"gone"})")
            << "❌ Merge failed: Download failed (404)";
        // A 201 is refused like an error, so a success status other than 200 does not by itself
        // make a download good.
        QTest::newRow("merge download 201") << merge << token << FakeHub::Reply{.status = 201}
                                            << "❌ Merge failed: Download failed (201)";
        QTest::newRow("grayscale download 404") << gray << files << FakeHub::Reply::json(404, "{}")
                                                << "❌ Conversion failed: Download failed (404)";
        QTest::newRow("grayscale download 201") << gray << files << FakeHub::Reply{.status = 201}
                                                << "❌ Conversion failed: Download failed (201)";
        // The hub's own error text is shown when the answer has one. The next row has none and
        // falls back to a general text.
        QTest::newRow("merge upload refused")
            << merge << FakeHub::Reply::json(500, R"({"error":"Ghostscript crashed"})") << pdf
            << "❌ Merge failed: Ghostscript crashed";
        QTest::newRow("grayscale upload too large") << gray << FakeHub::Reply::json(413, "{}")
                                                    << pdf << "❌ Conversion failed: Upload failed";
        // A missing token has a message of its own, while a token of the wrong type, in the next
        // row, is reported through the general failure prefix.
        QTest::newRow("merge answer without token")
            << merge << FakeHub::Reply::json(200, R"({"filename":"m.pdf"})") << pdf
            << "❌ Merge response missing download token";
        QTest::newRow("merge token not text")
            << merge << FakeHub::Reply::json(200, R"({"downloadToken":7,"filename":"m.pdf"})")
            << pdf << "❌ Merge failed: *";
        QTest::newRow("merge without filename")
            << merge << FakeHub::Reply::json(200, R"({"downloadToken":"t"})") << pdf
            << "❌ Merge failed: *";
        // After the directory part is cut off, the name left is "..", which cannot be a file and
        // is refused instead of being repaired.
        QTest::newRow("merge name refused")
            << merge
            << FakeHub::Reply::json(200, R"({"downloadToken":"t","filename":"results/.."})") << pdf
            << "❌ Merge failed: Invalid file name from hub";
        QTest::newRow("grayscale answer without files")
            << gray << FakeHub::Reply::json(200, R"({"converted":1})") << pdf
            << "❌ Response missing files list";
        QTest::newRow("grayscale files not a list")
            << gray << FakeHub::Reply::json(200, R"({"files":{"a":1}})") << pdf
            << "❌ Conversion failed: *";
    }

    void failedJobKeepsListAndFolder() {
        QFETCH(Tool, tool);
        QFETCH(FakeHub::Reply, upload);
        QFETCH(FakeHub::Reply, download);
        QFETCH(QString, text);
        m_hub->route("POST", tool == merge ? mergePath : grayPath, upload);
        m_hub->route("GET", downloadPath + "t", download);
        open();
        // Two files meet the minimum of both tools, so one list serves all rows.
        const QStringList files{local("a.pdf"), local("b.pdf")};
        ready(tool, files);
        QVERIFY(clickOn(tab(tool)->runButton()));
        QTRY_VERIFY(!m_screen->isBusy(tool));

        const QString shown = tab(tool)->statusText();
        // For texts that are not fixed, only the start is compared, and some reason must follow.
        // With "❌ Merge failed: *" the pattern has 17 characters and the prefix 16, so the shown
        // text needs at least 18.
        if (text.endsWith('*'))
            QVERIFY2(shown.startsWith(text.chopped(1)) && shown.size() > text.size(),
                     qPrintable(shown));
        else
            QCOMPARE(shown, text);
        QCOMPARE(m_screen->status(tool)->kind, JobStatus::Kind::Failed);
        QCOMPARE(m_screen->files(tool), files);
        QCOMPARE(m_screen->outputDir(tool), std::optional<QString>(m_out->path()));
        // List and folder are still there, so the user can try again at once.
        QVERIFY(tab(tool)->runButton()->isEnabled());
        QVERIFY(!snack());
        // Not even a hidden partial file may remain after a failure.
        QVERIFY(
            QDir(m_out->path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));

        // The text stays until the list changes.
        chooseFolder(tool, m_out->path());
        QCOMPARE(tab(tool)->statusText(), shown);
        // c.pdf is not in the list yet, so this pick really changes it and thereby clears the old
        // message. Choosing a folder above did not.
        pick(tool, {local("c.pdf")});
        QCOMPARE(tab(tool)->statusText(), QString());
    }

    void bothJobsRunAtOnceEachWithItsOwnText() {
        // The merge's answer comes late, so the conversion ends while the merge still runs.
        m_hub->route("POST", mergePath,
                     FakeHub::Reply{.body = R"({"downloadToken":"m","filename":"merged.pdf"})",
                                    .delayMs = 1500});
        m_hub->route("GET", downloadPath + "m", FakeHub::Reply{.body = "%PDF merged"});
        m_hub->route("POST", grayPath, FakeHub::Reply::json(200, grayAnswer({"a_gray.pdf"})));
        m_hub->route("GET", downloadPath + "g1", FakeHub::Reply{.body = "%PDF gray"});
        open();
        ready(merge, {local("a.pdf"), local("b.pdf")});
        // The same source path is used by both jobs, and both save into the same folder.
        ready(gray, {local("a.pdf")});
        QVERIFY(clickOn(tab(merge)->runButton()));
        QVERIFY(clickOn(tab(gray)->runButton()));
        QCOMPARE(tab(merge)->statusText(), QStringLiteral("Uploading & merging PDFs..."));
        QCOMPARE(tab(gray)->statusText(), QStringLiteral("Uploading & converting to grayscale..."));

        QTRY_VERIFY(!m_screen->isBusy(gray));
        const QString grayDone = "✅ 1 file(s) converted → " + m_out->path();
        QCOMPARE(tab(gray)->statusText(), grayDone);
        // On a slow machine the merge may have ended by now, so its running text is checked only
        // while it is still busy.
        if (m_screen->isBusy(merge))
            QCOMPARE(tab(merge)->statusText(), QStringLiteral("Uploading & merging PDFs..."));
        // The delayed answer uses up part of the default five seconds, so this wait gets a longer
        // limit.
        QTRY_VERIFY_WITH_TIMEOUT(!m_screen->isBusy(merge), 10000);
        QCOMPARE(tab(merge)->statusText(), "✅ Merged → " + m_out->path() + "/merged.pdf");
        QCOMPARE(tab(gray)->statusText(), grayDone);
        QCOMPARE(contentOf(m_out->filePath("merged.pdf")), QByteArray("%PDF merged"));
        QCOMPARE(contentOf(m_out->filePath("a_gray.pdf")), QByteArray("%PDF gray"));
    }

    void downloadShowsTheBytesReceived() {
        // Three MiB in total, of which the route below sends 3 × 512 × 1024 = 1,572,864 bytes and
        // then stalls. That is 1.5 MB in units of 1024 × 1024, the figure the status must stop at.
        const QByteArray body(3 * 1024 * 1024, 'x');
        m_hub->route("POST", mergePath,
                     FakeHub::Reply::json(200, R"({"downloadToken":"m","filename":"big.pdf"})"));
        m_hub->route("GET", downloadPath + "m",
                     FakeHub::Reply{.body = body,
                                    .mode = FakeHub::Reply::Mode::Stall,
                                    .cutOffAfter = 3 * 512 * 1024});
        open();
        ready(merge, {local("a.pdf"), local("b.pdf")});
        QVERIFY(clickOn(tab(merge)->runButton()));
        // The text can pass through smaller figures first, so the comparison is repeated until it
        // matches. The stall then holds it there for the checks that follow.
        QTRY_COMPARE(tab(merge)->statusText(), QStringLiteral("Downloading big.pdf… 1.5 MB"));
        QVERIFY(m_screen->isBusy(merge));
        QCOMPARE(tab(gray)->statusText(), QString());
        // Nothing under the result's name while the body is still coming.
        QVERIFY(!QFileInfo::exists(m_out->filePath("big.pdf")));
    }

private:
    // Must come after the routes are set. It does not wait for the engine check, so that answer
    // may still be outstanding when it returns.
    void open() {
        m_screen = std::make_unique<PdfToolsScreen>(m_api);
        m_screen->resize(480, 900);
        m_screen->show();
    }

    [[nodiscard]] ToolTab* tab(Tool tool) const { return m_screen->toolTab(tool); }

    // A local file in the source folder (its content is its name unless given).
    QString local(const QString& name, const QByteArray& content = {}) {
        // The same name gives the same path on every call within a test and rewrites the file, so
        // tests can call this again to name an earlier file.
        const QString path = m_src->filePath(name);
        QFile file(path);
        // QVERIFY returns without a value and cannot be used in a function that returns one, so a
        // failed write ends the whole run with qFatal. Empty content counts as not given, so this
        // helper cannot make an empty file.
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(content.isEmpty() ? name.toUtf8() : content) < 0)
            qFatal("cannot write the fixture %s", qPrintable(path));
        return path;
    }

    void pick(Tool tool, const QStringList& paths) {
        // The answer is queued before the click because the click opens the picker that takes it.
        // An empty list plays a cancelled picker.
        m_dialogs->fileAnswers.append(paths);
        // A failure here leaves this helper only. The calling test is marked as failed but runs
        // on.
        QVERIFY(clickOn(tab(tool)->browseArea()));
    }

    void chooseFolder(Tool tool, const QString& folder) {
        // Queued before the click, as in pick(). A null string plays the cancelled folder picker.
        m_dialogs->folderAnswers.append(folder);
        QVERIFY(clickOn(tab(tool)->folderButton()));
    }

    // Files in the list and the output folder chosen: the run button is enabled.
    void ready(Tool tool, const QStringList& paths) {
        // Leaves one file request and one folder request on record, which tests that count
        // requests have to allow for.
        pick(tool, paths);
        chooseFolder(tool, m_out->path());
    }

    void drop(Tool tool, const QStringList& paths) {
        QWidget* area = tab(tool)->browseArea();
        // The events keep a pointer to this object without owning it. sendEvent() returns after
        // delivery, so a local is enough.
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls.append(QUrl::fromLocalFile(path));
        data.setUrls(urls);
        const QPoint centre = area->rect().center();
        // Qt passes a drop on to the widget that accepted the drag before it, so the enter event
        // has to be sent first.
        QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(area, &enter);
        QDropEvent dropped(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(area, &dropped);
    }

    // Null when the screen has no snack bar, which the failure tests use to show that no success
    // message appeared.
    [[nodiscard]] SnackBar* snack() const { return m_screen->findChild<SnackBar*>(); }

    [[nodiscard]] bool snackSays(const QString& text) const {
        const SnackBar* bar = snack();
        // The pointer is tested first, so a missing bar gives false instead of a crash. The colour
        // counts as well as the text.
        return bar && bar->text() == text && sameColor(bar->background(), Palette::success);
    }

    // Not owned: it points into the object handed to FileDialogs in init() and must not be used
    // after cleanup().
    ScriptedFileDialogs* m_dialogs = nullptr;
    std::unique_ptr<QTemporaryDir> m_src;
    std::unique_ptr<QTemporaryDir> m_out;
    std::unique_ptr<PdfToolsScreen> m_screen;
};

// Creates the QApplication that widgets need and runs the tests. Since the class with Q_OBJECT
// lives in a .cpp file, its moc output has to be included after it.
QTEST_MAIN(PdfToolsTest)
#include "pdf_tools_test.moc"
