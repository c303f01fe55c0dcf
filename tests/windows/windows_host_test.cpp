// The Windows host, velto_qel_user.exe from the MinGW build, run under Wine on a private X server
// with the test engine in place of the engine (support/windows/test_engine says what it prints):
// its window at each DPI, shown only after the first frame and closed with exit code 0; a failed
// start; the arguments that reach the application; the title bar's colours; its resources. And
// the tests of Win32Window and of the command line, which run under the same Wine.

#include "support/wine.h"
#include "support/x11_display.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <memory>

namespace {

const QString desktopKey = QStringLiteral(R"(Control Panel\Desktop)");
const QString personalizeKey =
    QStringLiteral(R"(Software\Microsoft\Windows\CurrentVersion\Themes\Personalize)");

// One run of the program, with what it printed.
struct Run {
    std::unique_ptr<QProcess> process;
    QByteArray output;

    QList<QByteArray> lines() {
        output += process->readAllStandardOutput();
        QList<QByteArray> result = output.split('\n');
        result.removeLast(); // what follows the last line end
        return result;
    }
    bool printed(const QByteArray& line) { return lines().contains(line); }
    QList<QByteArray> linesStartingWith(const QByteArray& start) {
        QList<QByteArray> found;
        for (const QByteArray& line : lines()) {
            if (line.startsWith(start))
                found << line;
        }
        return found;
    }
    // Standard error's lines, without the carriage returns of the C runtime's text mode.
    QList<QByteArray> errorLines() {
        QList<QByteArray> result = process->readAllStandardError().split('\n');
        for (QByteArray& line : result) {
            line = line.trimmed();
        }
        return result;
    }
};

QRect outerRect(const QJsonObject& window) {
    return {window["left"].toInt(), window["top"].toInt(), window["width"].toInt(),
            window["height"].toInt()};
}

} // namespace

class WindowsHostTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void window_data();
    void window();
    void windowIsNotShownBeforeTheFirstFrame();
    void failedStart_data();
    void failedStart();
    void argumentsReachTheApplication_data();
    void argumentsReachTheApplication();
    void titleBarFollowsTheUsersChoice_data();
    void titleBarFollowsTheUsersChoice();
    void fontChangeReloadsTheEnginesFonts();
    void resources();
    void unitTests_data();
    void unitTests();

private:
    std::unique_ptr<Run> start(const QStringList& arguments = {},
                               const QProcessEnvironment& extra = {}, bool fromConsole = false);
    bool waitUntilShown(Run& run);
    // The program's window once showing it is over (it is visible and its child has the keyboard
    // focus), or as it is after a while.
    QJsonObject shownWindow();
    // Closes the window as its close button does; the program's exit code, or -1 if it did not
    // end well.
    int close(Run& run);
    void setRegistry(const QString& key, const QString& name, const QString& value);

    // Before the programs that use it start, after they ended.
    X11Display display_;
    std::unique_ptr<Wine> wine_;
    std::unique_ptr<Run> running_;
};

void WindowsHostTest::initTestCase() {
    QVERIFY2(display_.isRunning(), "Xvfb did not start");
    QVERIFY2(QFile::exists(Wine::binary("velto_qel_user.exe")), "the MinGW build is missing");
    wine_ = std::make_unique<Wine>(display_.name());
    QVERIFY2(wine_->startServer(), "wineserver did not start");
}

void WindowsHostTest::cleanup() {
    if (running_ && running_->process->state() != QProcess::NotRunning) {
        running_->process->kill();
        running_->process->waitForFinished(10000);
    }
    running_.reset();
}

// `value`: a number (a DWORD), "missing" (no value) or "text:..." (a string value). Each test sets
// the values it relies on; what a test leaves is no other test's concern.
void WindowsHostTest::setRegistry(const QString& key, const QString& name, const QString& value) {
    QStringList arguments;
    if (value == u"missing")
        arguments = {"delete-value", key, name};
    else if (value.startsWith("text:"))
        arguments = {"set-string", key, name, value.mid(5)};
    else
        arguments = {"set-dword", key, name, value};
    QCOMPARE(wine_->probe(arguments).exitCode, 0);
}

std::unique_ptr<Run> WindowsHostTest::start(const QStringList& arguments,
                                            const QProcessEnvironment& extra, bool fromConsole) {
    QProcessEnvironment environment = extra;
    // The recording dwmapi.dll beside the program in place of the system's.
    environment.insert("WINEDLLOVERRIDES", QString(Wine::dllOverrides) + ";dwmapi=n");
    display_.forgetEvents();
    auto run = std::make_unique<Run>();
    const QString program = Wine::binary("velto_qel_user.exe");
    if (fromConsole)
        run->process = wine_->start(
            "cmd.exe", QStringList{"/c", Wine::windowsPath(program)} + arguments, environment);
    else
        run->process = wine_->start(program, arguments, environment);
    return run;
}

bool WindowsHostTest::waitUntilShown(Run& run) {
    (void)QTest::qWaitFor(
        [&] { return run.printed("top-level-shown") || run.process->state() != QProcess::Running; },
        20000);
    if (run.printed("top-level-shown"))
        return true;
    qWarning("not shown; stdout: %s; stderr: %s", run.output.constData(),
             run.process->readAllStandardError().constData());
    return false;
}

QJsonObject WindowsHostTest::shownWindow() {
    QJsonObject window;
    const QDeadlineTimer deadline(10000);
    do {
        window = wine_->window();
    } while (!(window["visible"].toBool() && window["focusOnChild"].toBool()) &&
             !deadline.hasExpired());
    return window;
}

int WindowsHostTest::close(Run& run) {
    if (!wine_->closeWindow(*run.process))
        return -1;
    if (run.process->state() != QProcess::NotRunning && !run.process->waitForFinished(20000)) {
        qWarning("the program did not end within 20 s of its window's closing");
        return -1;
    }
    if (run.process->exitStatus() != QProcess::NormalExit) {
        qWarning("the program crashed; stderr: %s",
                 run.process->readAllStandardError().constData());
        return -1;
    }
    return run.process->exitCode();
}

void WindowsHostTest::window_data() {
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QRect>("outer");
    // 1280 x 720 logical pixels at (10, 10), frame included, scaled by DPI / 96 and cut towards
    // zero.
    QTest::newRow("96 dpi") << 96 << QRect(10, 10, 1280, 720);
    QTest::newRow("120 dpi") << 120 << QRect(12, 12, 1600, 900);
    QTest::newRow("144 dpi") << 144 << QRect(15, 15, 1920, 1080);
}

void WindowsHostTest::window() {
    QFETCH(int, dpi);
    QFETCH(QRect, outer);
    setRegistry(desktopKey, "LogPixels", QString::number(dpi));

    running_ = start();
    QVERIFY(waitUntilShown(*running_));
    const QJsonObject window = shownWindow();
    QVERIFY2(window["visible"].toBool(), QJsonDocument(window).toJson());
    QCOMPARE(outerRect(window), outer);

    // The view is the window's only child, made at the client area's size and filling it, with
    // the keyboard focus.
    const QSize client(window["clientWidth"].toInt(), window["clientHeight"].toInt());
    QVERIFY(client.width() > 0 && client.width() < outer.width());
    QCOMPARE(window["children"].toInt(), 1);
    QCOMPARE(window["childClass"].toString(), "TarnelTestEngineView");
    QCOMPARE(QRect(window["childLeft"].toInt(), window["childTop"].toInt(),
                   window["childWidth"].toInt(), window["childHeight"].toInt()),
             QRect(QPoint(0, 0), client));
    QVERIFY(running_->printed(QStringLiteral("view-controller: %1x%2")
                                  .arg(client.width())
                                  .arg(client.height())
                                  .toUtf8()));
    QVERIFY(window["focusOnChild"].toBool());

    // The project, relative to the program's folder, and the plug-in registered through its
    // registrar.
    QVERIFY(running_->printed(R"(project: data\assets|data\icudtl.dat|data\app.so)"));
    QVERIFY(running_->printed("plugin-registrar: UrlLauncherPlugin"));
    QVERIFY(running_->printed("messenger-callback: tarnel/url_launcher"));

    // Shown once, after a frame drawn while it was hidden.
    const QList<QByteArray> lines = running_->lines();
    QCOMPARE(lines.count("top-level-shown"), 1);
    QVERIFY(lines.contains("frame: hidden"));
    QVERIFY(lines.indexOf("frame: hidden") < lines.indexOf("top-level-shown"));
    QCOMPARE(display_.mappedWindows().size(), 1);

    QCOMPARE(close(*running_), 0);
    QVERIFY(running_->printed("view-controller-destroyed"));
}

void WindowsHostTest::windowIsNotShownBeforeTheFirstFrame() {
    // The first frame waits until the test has looked at the window from outside.
    QTemporaryDir scratch;
    const QString gate = scratch.filePath("draw");
    QProcessEnvironment heldFrame;
    heldFrame.insert("TEST_ENGINE_FIRST_FRAME_GATE", Wine::windowsPath(gate));
    running_ = start({}, heldFrame);

    QTRY_VERIFY_WITH_TIMEOUT(running_->printed("frame: waiting"), 20000);
    const QJsonObject during = wine_->window();
    QVERIFY2(during["found"].toBool(), "the window is made before the first frame");
    QVERIFY(!during["visible"].toBool());
    QCOMPARE(display_.mappedWindows(), QList<xcb_window_t>{});
    QVERIFY(!running_->printed("top-level-shown"));

    QFile(gate).open(QIODevice::WriteOnly);
    QVERIFY(waitUntilShown(*running_));
    QVERIFY(shownWindow()["visible"].toBool());
    QCOMPARE(display_.mappedWindows().size(), 1);
    QCOMPARE(close(*running_), 0);
}

void WindowsHostTest::failedStart_data() {
    QTest::addColumn<QString>("failingStep");
    QTest::newRow("no engine") << "engine";
    QTest::newRow("no view controller") << "view_controller";
}

void WindowsHostTest::failedStart() {
    QFETCH(QString, failingStep);
    QProcessEnvironment failing;
    failing.insert("TEST_ENGINE_FAIL", failingStep);

    running_ = start({}, failing);
    QVERIFY(running_->process->waitForFinished(20000));
    QCOMPARE(running_->process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(running_->process->exitCode(), 1);
    QVERIFY2(running_->errorLines().contains("Failed to create view controller."),
             running_->output.constData());
    QVERIFY(!running_->printed("top-level-shown"));
    QCOMPARE(display_.mappedWindows(), QList<xcb_window_t>{});
}

void WindowsHostTest::argumentsReachTheApplication_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("fromConsole");
    QTest::newRow("a b, from a console") << QStringList{"a", "b"} << true;
    QTest::newRow("none") << QStringList{} << false;
    QTest::newRow("spaces, non-ASCII and empty")
        << QStringList{"two words", "grüße aus köln", "", "📂"} << false;
}

void WindowsHostTest::argumentsReachTheApplication() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, fromConsole);

    running_ = start(arguments, {}, fromConsole);
    QVERIFY(waitUntilShown(*running_));
    const QList<QByteArray> received = running_->linesStartingWith("arguments: ");
    QCOMPARE(received.size(), 1);
    QCOMPARE(QJsonDocument::fromJson(received[0].mid(11)).array().toVariantList(),
             QJsonArray::fromStringList(arguments).toVariantList());
    QCOMPARE(close(*running_), 0);
}

void WindowsHostTest::titleBarFollowsTheUsersChoice_data() {
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QByteArrayList>("atStart");
    QTest::addColumn<QString>("changedTo");
    QTest::addColumn<QByteArrayList>("afterChange");

    // AppsUseLightTheme: 0 dark applications, 1 light ones. Attribute 20 is the dark title bar.
    const QByteArray dark = "dwm-attribute: 20 1 (4 bytes)";
    const QByteArray light = "dwm-attribute: 20 0 (4 bytes)";
    QTest::newRow("dark, then light")
        << "0" << QByteArrayList{dark} << "1" << QByteArrayList{light};
    QTest::newRow("light, then dark")
        << "1" << QByteArrayList{light} << "0" << QByteArrayList{dark};
    QTest::newRow("no choice, then dark")
        << "missing" << QByteArrayList{} << "0" << QByteArrayList{dark};
    QTest::newRow("not a number, then light")
        << "text:0" << QByteArrayList{} << "1" << QByteArrayList{light};
}

void WindowsHostTest::titleBarFollowsTheUsersChoice() {
    QFETCH(QString, choice);
    QFETCH(QByteArrayList, atStart);
    QFETCH(QString, changedTo);
    QFETCH(QByteArrayList, afterChange);
    setRegistry(personalizeKey, "AppsUseLightTheme", choice);

    running_ = start();
    QVERIFY(waitUntilShown(*running_));
    QCOMPARE(running_->linesStartingWith("dwm-attribute: "), atStart);

    setRegistry(personalizeKey, "AppsUseLightTheme", changedTo);
    QCOMPARE(wine_->probe({"send", "colorization-changed"}).exitCode, 0);
    QTRY_COMPARE_WITH_TIMEOUT(running_->linesStartingWith("dwm-attribute: "), atStart + afterChange,
                              5000);
    QCOMPARE(close(*running_), 0);
}

void WindowsHostTest::fontChangeReloadsTheEnginesFonts() {
    running_ = start();
    QVERIFY(waitUntilShown(*running_));
    QVERIFY(!running_->printed("fonts-reloaded"));
    QCOMPARE(wine_->probe({"send", "font-change"}).exitCode, 0);
    QTRY_VERIFY_WITH_TIMEOUT(running_->printed("fonts-reloaded"), 5000);
    QCOMPARE(close(*running_), 0);
}

void WindowsHostTest::resources() {
    const Wine::ProbeResult result =
        wine_->probe({"resources", Wine::windowsPath(Wine::binary("velto_qel_user.exe"))});
    QCOMPARE(result.exitCode, 0);
    const QJsonObject& found = result.output;
    QCOMPARE(found["fileVersionNumbers"].toString(), "1.1.0.1");
    QCOMPARE(found["productVersionNumbers"].toString(), "1.1.0.1");
    QCOMPARE(found["FileVersion"].toString(), "1.1.0+1");
    QCOMPARE(found["ProductVersion"].toString(), "1.1.0+1");
    QCOMPARE(found["InternalName"].toString(), "velto_qel_user");
    QCOMPARE(found["OriginalFilename"].toString(), "velto_qel_user.exe");
    QVERIFY(found["icon101"].toBool());

    // What the manifest declares, wherever it says it.
    QString dpiAwareness;
    QString executionLevel;
    QStringList supportedSystems;
    QXmlStreamReader manifest(found["manifest"].toString());
    while (!manifest.atEnd()) {
        if (manifest.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (manifest.name() == u"dpiAwareness" &&
            manifest.namespaceUri() == u"http://schemas.microsoft.com/SMI/2016/WindowsSettings")
            dpiAwareness = manifest.readElementText();
        else if (manifest.name() == u"requestedExecutionLevel")
            executionLevel = manifest.attributes().value("level").toString();
        else if (manifest.name() == u"supportedOS")
            supportedSystems << manifest.attributes().value("Id").toString();
    }
    QVERIFY2(!manifest.hasError(), qPrintable(manifest.errorString()));
    QCOMPARE(dpiAwareness, "PerMonitorV2");
    QCOMPARE(executionLevel, "asInvoker");
    // Windows 10 (and 11).
    QVERIFY(supportedSystems.contains("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"));
}

void WindowsHostTest::unitTests_data() {
    QTest::addColumn<QString>("program");
    QTest::newRow("Win32Window") << "win32_window_test.exe";
    QTest::newRow("command line") << "command_line_test.exe";
}

void WindowsHostTest::unitTests() {
    QFETCH(QString, program);
    const std::unique_ptr<QProcess> test = wine_->start(Wine::binary(program));
    QVERIFY(test->waitForFinished(60000));
    const QByteArray output = test->readAllStandardOutput();
    QVERIFY2(test->exitStatus() == QProcess::NormalExit && test->exitCode() == 0,
             QByteArray(output).replace('\r', "").constData());
}

QTEST_GUILESS_MAIN(WindowsHostTest)
#include "windows_host_test.moc"
