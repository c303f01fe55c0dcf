// The Windows program as a member of an office gets it: the installer of scripts/windows, run
// silently in a new Wine prefix, the installed program used by keyboard on a private X server
// against a development hub on 127.0.0.1, and the uninstaller. The cases run in order and build
// on each other: install, start, sign in, delete a file, the window's Windows settings, the
// console, uninstall.

#include "support/hub_process.h"
#include "support/wine.h"
#include "support/x11_display.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QImage>
#include <QScopeGuard>
#include <QSet>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

const QString uninstallKey =
    QStringLiteral(R"(HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarnel)");
constexpr int startTimeoutMs = 60000;
// The theme's success colour: the connect screen's mark once the hub is found, and the icon of a
// spreadsheet card in the file list. The sign-in screen has none of it.
constexpr uint32_t successColour = 0x2ecc71;

// What a program printed, read as it comes.
struct Run {
    std::unique_ptr<QProcess> process;
    QByteArray output;
    QByteArray errors;

    void read() {
        output += process->readAllStandardOutput();
        errors += process->readAllStandardError();
    }
    bool printed(const QByteArray& text) {
        read();
        return output.contains(text);
    }
    // The end of what it printed on its error stream so far, for a failure's message.
    QByteArray lastErrors() {
        read();
        return errors.right(2000);
    }
};

} // namespace

class WindowsProgramTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void installsForTheUserAlone();
    void startsPaintedAndFindsTheHub();
    void signsInByKeyboard();
    void deletesAFileByKeyboard();
    void windowKeepsTheWindowsSettings();
    void requestLinesReachTheConsole();
    // "Keep me signed in" keeps the session in the Credential Manager across a restart, and
    // signing out forgets it (so that the uninstall finds nothing of it either).
    void keepsTheSessionAcrossARestart();
    void uninstallLeavesNothingBehind();

private:
    [[nodiscard]] QString installDir() const;
    [[nodiscard]] QString startMenuEntry() const;
    // The whole of a registry root ("HKCU", "HKLM") as `reg export` writes it; empty when that
    // failed.
    [[nodiscard]] QString exportedRegistry(const QString& root) const;
    // `reg query` of the uninstall key: its values as name -> data.
    [[nodiscard]] QHash<QString, QString> uninstallValues() const;
    // Signs in as Ana by keyboard, from the connect screen with the hub found to the dashboard's
    // listings; saves the connect screen as `screenshots`-connect when that is given. A listing
    // that does not come is reported with what the program printed on its error stream.
    void signIn(Run& run, const QRect& area, const QString& screenshots = {});
    std::unique_ptr<Run> startProgram(const QProcessEnvironment& extra = {},
                                      bool fromConsole = false);
    // Closes the program's window and waits until the program has ended; false when it had to be
    // killed. What it printed goes to `output`.
    [[nodiscard]] bool stopProgram(std::unique_ptr<Run>& run, QByteArray* output = nullptr);
    // Waits for the program's window to be mapped; its screen rectangle.
    QRect waitForWindow();
    // Saves the window as a PNG beside the test's prefix; false when it is all one colour.
    bool screenshot(const QRect& area, const QString& name);
    // True once the window differs from `before` and looked the same at the last call: a page
    // that has opened and finished moving.
    [[nodiscard]] bool settledAwayFrom(const QRect& area, const QList<uint32_t>& before) {
        QList<uint32_t> now = display_.pixels(area);
        const bool settled = now != before && now == lastFrame_;
        lastFrame_ = std::move(now);
        return settled;
    }
    // The window once it has not changed for `ms` milliseconds: a page that has finished
    // painting; empty until then.
    [[nodiscard]] QList<uint32_t> stillFor(const QRect& area, int ms) {
        QList<uint32_t> now = display_.pixels(area);
        if (now != lastFrame_ || !stillSince_.isValid())
            stillSince_.start();
        lastFrame_ = std::move(now);
        return stillSince_.elapsed() >= ms ? lastFrame_ : QList<uint32_t>();
    }
    // The share of the window's pixels that differ between two frames of it.
    [[nodiscard]] static double changedShare(const QList<uint32_t>& before,
                                             const QList<uint32_t>& after) {
        if (before.size() != after.size() || before.isEmpty())
            return 1;
        qsizetype changed = 0;
        for (qsizetype i = 0; i < before.size(); ++i)
            changed += before.at(i) != after.at(i);
        return double(changed) / double(before.size());
    }
    [[nodiscard]] bool shows(const QRect& area, uint32_t colour) {
        return display_.pixels(area).contains(colour);
    }
    [[nodiscard]] bool hubLogged(const QByteArray& line) { return hub_->output().contains(line); }

    X11Display display_{QSize(1600, 1000)};
    std::unique_ptr<Wine> wine_;
    std::unique_ptr<HubProcess> hub_;
    QTemporaryDir hubData_;
    std::unique_ptr<Run> program_;
    QString user_;
    QList<uint32_t> lastFrame_;
    QElapsedTimer stillSince_;
};

void WindowsProgramTest::initTestCase() {
    QVERIFY2(QFile::exists(INSTALLER_PATH),
             "The Windows installer is missing: bash scripts/windows makes " INSTALLER_PATH);
    QVERIFY2(display_.isRunning(), "Xvfb did not start");

    // A prefix of this run's own, so that nothing of an earlier install is found.
    const QString prefix = QStringLiteral(INSTALL_PREFIX);
    wine_ = std::make_unique<Wine>(display_.name(), prefix);
    // Not under the programs of a run that did not end well.
    if (QFileInfo::exists(prefix))
        wine_->stop();
    QVERIFY(QDir(prefix).removeRecursively());
    {
        const std::unique_ptr<QProcess> boot = wine_->start("wineboot", {"--init"});
        QVERIFY(boot->waitForFinished(180000));
        QVERIFY(wine_->waitForPrograms());
    }
    const QStringList users =
        QDir(prefix + "/drive_c/users").entryList({"*"}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& user : users) {
        if (user != u"Public")
            user_ = user;
    }
    QVERIFY2(!user_.isEmpty(), qPrintable(users.join(',')));
    QVERIFY2(wine_->startServer(), "wineserver did not start");

    QVERIFY(hubData_.isValid());
    hub_ = std::make_unique<HubProcess>(hubData_.path());
    QVERIFY2(hub_->start(), hub_->output().constData());
    QDir().mkpath(SCREENSHOT_DIR);
}

void WindowsProgramTest::cleanupTestCase() {
    (void)stopProgram(program_);
    wine_.reset();
    if (hub_)
        hub_->stop();
}

QString WindowsProgramTest::installDir() const {
    return QStringLiteral(INSTALL_PREFIX "/drive_c/users/%1/AppData/Local/Programs/Tarnel")
        .arg(user_);
}

QString WindowsProgramTest::startMenuEntry() const {
    return QStringLiteral(INSTALL_PREFIX "/drive_c/users/%1/AppData/Roaming/Microsoft/Windows/"
                                         "Start Menu/Programs/Tarnel.lnk")
        .arg(user_);
}

QHash<QString, QString> WindowsProgramTest::uninstallValues() const {
    const std::unique_ptr<QProcess> query = wine_->start("reg", {"query", uninstallKey});
    QHash<QString, QString> values;
    if (!query->waitForFinished(60000))
        return values;
    // "    Name    REG_SZ    data"
    for (const QByteArray& line : query->readAllStandardOutput().split('\n')) {
        const QStringList fields = QString::fromUtf8(line.trimmed()).split("    ");
        if (fields.size() >= 3 && fields.at(1).startsWith("REG_"))
            values.insert(fields.at(0), fields.mid(2).join("    "));
    }
    return values;
}

std::unique_ptr<Run> WindowsProgramTest::startProgram(const QProcessEnvironment& extra,
                                                      bool fromConsole) {
    QProcessEnvironment environment = extra;
    environment.insert("TARNEL_HUB_CANDIDATES", hub_->baseUrl());
    display_.forgetEvents();
    auto run = std::make_unique<Run>();
    const QString program = installDir() + "/velto_qel_user.exe";
    if (fromConsole) {
        const QString windowsProgram =
            QStringLiteral(R"(C:\users\%1\AppData\Local\Programs\Tarnel\velto_qel_user.exe)")
                .arg(user_);
        run->process = wine_->start("cmd", {"/c", windowsProgram}, environment);
    } else {
        run->process = wine_->start(program, {}, environment);
    }
    return run;
}

bool WindowsProgramTest::stopProgram(std::unique_ptr<Run>& run, QByteArray* output) {
    if (!run)
        return true;
    // Closed as by the title bar's button, the program ends; `cmd` of a console start ends with it.
    const auto programs = [this] {
        return wine_->processesWith("velto_qel_user.exe");
    };
    bool ended = true;
    if (run->process->state() != QProcess::NotRunning) {
        (void)wine_->closeWindow(*run->process); // a close not delivered shows as no end
        ended = run->process->waitForFinished(30000);
    }
    ended = ended && QTest::qWaitFor([&] { return programs().isEmpty(); }, 30000);
    if (!ended) {
        qWarning("The program did not end when its window was closed. The prefix runs: %s\n"
                 "The program's last errors: %s",
                 qPrintable(wine_->processes().join("; ")), run->lastErrors().constData());
        run->process->kill();
        run->process->waitForFinished(10000);
        for (const QString& process : programs())
            (void)QProcess::execute("kill", {"-KILL", process.section(' ', 0, 0)});
    }
    run->read();
    if (output)
        *output = run->output;
    run.reset();
    return ended;
}

QRect WindowsProgramTest::waitForWindow() {
    std::optional<xcb_window_t> window;
    if (!QTest::qWaitFor(
            [&] {
                return (window = display_.topLevel(QStringLiteral("velto_qel_user"))) &&
                       display_.isViewable(*window);
            },
            startTimeoutMs))
        return {};
    display_.focus(*window);
    return display_.geometry(*window);
}

bool WindowsProgramTest::screenshot(const QRect& area, const QString& name) {
    const QList<uint32_t> pixels = display_.pixels(area);
    if (pixels.isEmpty())
        return false;
    QImage image(area.size(), QImage::Format_RGB32);
    for (int y = 0; y < area.height(); ++y)
        std::memcpy(image.scanLine(y), pixels.constData() + qsizetype(y) * area.width(),
                    size_t(area.width()) * 4);
    image.save(QDir(SCREENSHOT_DIR).filePath(name + ".png"));
    return QSet<uint32_t>(pixels.cbegin(), pixels.cend()).size() > 1;
}

void WindowsProgramTest::installsForTheUserAlone() {
    // An earlier version first, made here from the same folder, with a file of its own: the
    // installer replaces it.
    QTemporaryDir earlier;
    QVERIFY(earlier.isValid());
    const QString earlierSetup = earlier.filePath("Tarnel-Setup-1.0.9.exe");
    QProcess makensis;
    makensis.start("makensis",
                   {"-V1", "-DVERSION=1.0.9", "-DLAYOUT=" WINDOWS_LAYOUT, "-DICON=" PROGRAM_ICON,
                    "-DOUTFILE=" + earlierSetup, INSTALLER_SCRIPT});
    QVERIFY(makensis.waitForFinished(300000));
    QVERIFY2(makensis.exitCode() == 0, makensis.readAllStandardError().constData());
    {
        const std::unique_ptr<QProcess> setup = wine_->start(earlierSetup, {"/S"});
        QVERIFY(setup->waitForFinished(180000));
        QCOMPARE(setup->exitCode(), 0);
    }
    QCOMPARE(uninstallValues().value("DisplayVersion"), QStringLiteral("1.0.9"));
    QFile earlierOnly(installDir() + "/data/assets/from-1.0.9.txt");
    QVERIFY(earlierOnly.open(QIODevice::WriteOnly));
    earlierOnly.close();

    const std::unique_ptr<QProcess> setup = wine_->start(INSTALLER_PATH, {"/S"});
    QVERIFY(setup->waitForFinished(180000));
    QCOMPARE(setup->exitCode(), 0);
    QVERIFY(wine_->waitForPrograms());
    QVERIFY(!earlierOnly.exists());

    for (const char* file :
         {"velto_qel_user.exe", "ui_engine.dll", "url_launcher_plugin.dll", "Qt6Core.dll",
          "platforms/qwindows.dll", "data/app.so", "data/shell.so", "Uninstall.exe"})
        QVERIFY2(QFile::exists(installDir() + '/' + file), file);
    QVERIFY(QFile::exists(startMenuEntry()));

    const QHash<QString, QString> values = uninstallValues();
    QCOMPARE(values.value("DisplayName"), QStringLiteral("Tarnel"));
    QCOMPARE(values.value("DisplayVersion"), QStringLiteral(TARNEL_VERSION));
    QCOMPARE(values.value("Publisher"), QStringLiteral("Tarnel"));
    QVERIFY2(values.value("UninstallString").contains(R"(Tarnel\Uninstall.exe)"),
             qPrintable(values.value("UninstallString")));
    // The size in KiB, as Windows lists it: the Qt libraries alone are several megabytes.
    bool isNumber = false;
    QVERIFY(values.value("EstimatedSize").toUInt(&isNumber, 16) > 5000 && isNumber);
}

void WindowsProgramTest::startsPaintedAndFindsTheHub() {
    QVERIFY(QFile::exists(installDir() + "/velto_qel_user.exe"));
    program_ = startProgram();
    const QRect area = waitForWindow();
    QVERIFY2(area.isValid(), program_->errors.constData());
    // The splash first, then the search, which finds the hub that it was given at once.
    QTRY_VERIFY_WITH_TIMEOUT(screenshot(area, "1-splash"), startTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(hubLogged("GET /api/health 200"), startTimeoutMs);
}

void WindowsProgramTest::signIn(Run& run, const QRect& area, const QString& screenshots) {
    const auto count = [this](const char* line) {
        return hub_->output().count(line);
    };
    const qsizetype lookups = count("POST /api/auth/lookup-invite 200\n");
    const qsizetype logins = count("POST /api/auth/login 200\n");
    const char* const listings[] = {"GET /api/files/my 200\n", "GET /api/folders/tree 200\n",
                                    "GET /api/files/shared-with-me 200\n"};
    QList<qsizetype> listed;
    for (const char* listing : listings)
        listed << count(listing);

    // With the hub found, the invite field has the keys, and Return sends the code; the password
    // field of the sign-in screen has them next.
    QTRY_VERIFY_WITH_TIMEOUT(shows(area, successColour), startTimeoutMs);
    if (!screenshots.isEmpty())
        QVERIFY(screenshot(area, screenshots + "-connect"));
    QVERIFY(display_.type("velto-ana234\n"));
    QTRY_VERIFY_WITH_TIMEOUT(count("POST /api/auth/lookup-invite 200\n") > lookups, startTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(!shows(area, successColour), startTimeoutMs);
    QVERIFY(display_.type("ana-demo\n"));
    QTRY_VERIFY_WITH_TIMEOUT(count("POST /api/auth/login 200\n") > logins, startTimeoutMs);
    // The dashboard's three listings.
    for (int i = 0; i < 3; ++i) {
        if (!QTest::qWaitFor([&] { return count(listings[i]) > listed[i]; }, startTimeoutMs)) {
            QFAIL(QByteArray(
                      listings[i] + QByteArrayLiteral("never came. The hub's last lines:\n") +
                      hub_->output().right(600) + "\nThe program's errors:\n" + run.lastErrors())
                      .constData());
        }
    }
}

void WindowsProgramTest::signsInByKeyboard() {
    QVERIFY(program_);
    const QRect area = waitForWindow();
    signIn(*program_, area, "2");
    if (QTest::currentTestFailed())
        return;
    // The first card, a spreadsheet, is on the screen.
    QTRY_VERIFY_WITH_TIMEOUT(shows(area, successColour), startTimeoutMs);
    QVERIFY(screenshot(area, "3-dashboard"));
}

void WindowsProgramTest::deletesAFileByKeyboard() {
    QVERIFY(program_);
    const QRect area = waitForWindow();
    // Tab through the bar's four buttons, the search, the upload area, the chips and the three
    // tabs to the file list, whose first card Space opens; its sheet's sixth entry is Delete.
    // Each key's work is done before the next is read: the sheet and the confirmation take the
    // keys as they open.
    const QList<uint32_t> dashboard = display_.pixels(area);
    QVERIFY(display_.type(QString(12, '\t') + ' ' + QString(5, '\t')));
    QTRY_VERIFY_WITH_TIMEOUT(settledAwayFrom(area, dashboard), startTimeoutMs);
    QVERIFY(screenshot(area, "4-action-sheet"));
    // The confirmation: Cancel has the keys, Delete is next.
    QVERIFY(display_.type(" \t "));
    QTRY_VERIFY_WITH_TIMEOUT(hub_->output().contains(QByteArrayLiteral("DELETE /api/files/")),
                             startTimeoutMs);
    const QByteArray output = hub_->output();
    const qsizetype deleted = output.indexOf("DELETE /api/files/");
    QVERIFY2(output.indexOf(" 200", deleted) == output.indexOf('\n', deleted) - 4,
             output.mid(deleted, 40).constData());
    QVERIFY(stopProgram(program_));
}

void WindowsProgramTest::windowKeepsTheWindowsSettings() {
    // A recording dwmapi.dll beside the program, for this run only, says what the window asked
    // of the title bar; Windows' own is used otherwise.
    const QString recorder = installDir() + "/dwmapi.dll";
    QVERIFY(QFile::copy(Wine::binary("dwmapi.dll"), recorder));
    // Gone again whatever the outcome, so that the uninstall case finds the install as it was.
    const auto removeRecorder = qScopeGuard([&recorder] { QFile::remove(recorder); });
    QVERIFY2(wine_->probe({"set-dword",
                           R"(Software\Microsoft\Windows\CurrentVersion\Themes\Personalize)",
                           "AppsUseLightTheme", "0"})
                     .exitCode == 0,
             "the dark choice was not set");
    QProcessEnvironment environment;
    environment.insert("WINEDLLOVERRIDES", QString(Wine::dllOverrides) + ";dwmapi=n");
    auto run = startProgram(environment);
    const QRect area = waitForWindow();
    QVERIFY(area.isValid());
    const QJsonObject window = wine_->window();
    QVERIFY(window["visible"].toBool());
    // Shown with the engine's view in it, filling the client area.
    QCOMPARE(window["childClass"].toString(), QStringLiteral("UiEngineView"));
    QVERIFY(window["childVisible"].toBool());
    QCOMPARE(window["childWidth"].toInt(), window["clientWidth"].toInt());
    QCOMPARE(window["childHeight"].toInt(), window["clientHeight"].toInt());
    // Per-monitor DPI aware, as the program's manifest asks: version 2 of it where the system
    // tells the versions apart (Wine 8 reports version 2 as per-monitor awareness).
    QCOMPARE(window["dpiAwareness"].toInt(), 2);
    const QJsonObject resources =
        wine_->probe({"resources", Wine::windowsPath(installDir() + "/velto_qel_user.exe")}).output;
    QVERIFY(resources["manifest"].toString().contains(
        "<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">"
        "PerMonitorV2</dpiAwareness>"));
    // Attribute 20 is the dark title bar.
    QTRY_VERIFY_WITH_TIMEOUT(run->printed("dwm-attribute: 20 1 (4 bytes)"), startTimeoutMs);

    // Signed in again, the PDF tools page: the navigation bar's second item, after the list and
    // the bar's first item.
    signIn(*run, area);
    if (QTest::currentTestFailed())
        return;
    // The dashboard, painted and still, before the keys; after them, another page, which changes
    // most of the window (a focus frame that moves changes a sliver of it).
    QList<uint32_t> dashboard;
    QVERIFY(QTest::qWaitFor([&] { return !(dashboard = stillFor(area, 1000)).isEmpty(); },
                            startTimeoutMs));
    QVERIFY(display_.type(QString(18, '\t') + ' '));
    const auto otherPage = [&] {
        const QList<uint32_t> now = stillFor(area, 500);
        return !now.isEmpty() && changedShare(dashboard, now) > 0.3;
    };
    if (!QTest::qWaitFor(otherPage, startTimeoutMs)) {
        (void)screenshot(area, "5-pdf-tools-not-shown");
        QFAIL(QByteArray("No other page showed after the keys; the program's errors:\n" +
                         run->lastErrors())
                  .constData());
    }
    QVERIFY(screenshot(area, "5-pdf-tools"));
    QVERIFY(stopProgram(run));
}

void WindowsProgramTest::requestLinesReachTheConsole() {
    auto run = startProgram({}, true);
    const QRect area = waitForWindow();
    QVERIFY(area.isValid());
    QTRY_VERIFY_WITH_TIMEOUT(shows(area, successColour), startTimeoutMs);
    QVERIFY(display_.type("velto-ben567\n"));
    QTRY_VERIFY2_WITH_TIMEOUT(
        run->printed("[API] POST " + hub_->baseUrl().toUtf8() + "/api/auth/lookup-invite"),
        run->output.constData(), startTimeoutMs);
    QVERIFY(stopProgram(run));
}

void WindowsProgramTest::keepsTheSessionAcrossARestart() {
    const auto count = [this](const char* line) {
        return hub_->output().count(line);
    };
    auto run = startProgram();
    QRect area = waitForWindow();
    QVERIFY(area.isValid());
    // Signed in with "Keep me signed in" ticked: the box follows the password field, and the
    // sign-in button follows the box.
    const qsizetype lookups = count("POST /api/auth/lookup-invite 200\n");
    const qsizetype logins = count("POST /api/auth/login 200\n");
    const qsizetype listedAtSignIn = count("GET /api/files/my 200\n");
    QTRY_VERIFY_WITH_TIMEOUT(shows(area, successColour), startTimeoutMs);
    QVERIFY(display_.type("velto-ana234\n"));
    QTRY_VERIFY_WITH_TIMEOUT(count("POST /api/auth/lookup-invite 200\n") > lookups, startTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(!shows(area, successColour), startTimeoutMs);
    QVERIFY(display_.type("ana-demo\t \t "));
    QTRY_VERIFY_WITH_TIMEOUT(count("POST /api/auth/login 200\n") > logins, startTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(count("GET /api/files/my 200\n") > listedAtSignIn, startTimeoutMs);
    QByteArray signedIn;
    QVERIFY(stopProgram(run, &signedIn));
    QVERIFY2(signedIn.contains("[Store] keep: done"), signedIn.constData());

    // Started again: the kept token is checked with a listing, and the dashboard lists her files,
    // with no invite code and no password asked.
    const qsizetype listed = count("GET /api/files/my 200\n");
    const qsizetype lookupsBefore = count("POST /api/auth/lookup-invite 200\n");
    run = startProgram();
    area = waitForWindow();
    QVERIFY(area.isValid());
    QVERIFY2(QTest::qWaitFor([&] { return count("GET /api/files/my 200\n") >= listed + 2; },
                             startTimeoutMs),
             (hub_->output().right(600) + "\nStarted again:\n" + (run->read(), run->output))
                 .constData());
    QCOMPARE(count("POST /api/auth/lookup-invite 200\n"), lookupsBefore);

    // Signed out by keyboard (the bar's fourth button, then Sign Out in the question): the kept
    // session is forgotten and the search starts again.
    const qsizetype probes = count("GET /api/health 200\n");
    QVERIFY(display_.type("\t\t\t\t \t "));
    QTRY_VERIFY_WITH_TIMEOUT(count("GET /api/health 200\n") > probes, startTimeoutMs);
    QVERIFY(stopProgram(run));
}

void WindowsProgramTest::uninstallLeavesNothingBehind() {
    QVERIFY(QFile::exists(installDir() + "/Uninstall.exe"));
    const std::unique_ptr<QProcess> uninstall =
        wine_->start(installDir() + "/Uninstall.exe", {"/S"});
    QVERIFY(uninstall->waitForFinished(120000));
    // The uninstaller runs from a copy of itself in the temporary folder, told the install folder
    // by "_?=", and ends after this.
    const auto copies = [this] {
        return wine_->processesWith("_?=");
    };
    QVERIFY2(QTest::qWaitFor([&] { return copies().isEmpty(); }, 120000),
             qPrintable(copies().join("; ")));

    QVERIFY(!QFileInfo::exists(installDir()));
    QVERIFY(!QFileInfo::exists(startMenuEntry()));
    QVERIFY(uninstallValues().isEmpty());
    // Nothing of the program in the prefix's files or registry.
    QDirIterator files(INSTALL_PREFIX, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QVERIFY2(!QFileInfo(path).fileName().contains("tarnel", Qt::CaseInsensitive) &&
                     !QFileInfo(path).fileName().contains("velto", Qt::CaseInsensitive),
                 qPrintable(path));
    }
    // The registry as the prefix's server holds it now: its files are written when it ends.
    for (const char* root : {"HKCU", "HKLM"}) {
        const QString text = exportedRegistry(root);
        QVERIFY2(!text.isEmpty(), root);
        QVERIFY2(!text.contains(u"Tarnel") && !text.contains(u"velto_qel_user"), root);
    }
}

QString WindowsProgramTest::exportedRegistry(const QString& root) const {
    QTemporaryDir dir;
    const QString path = dir.filePath("exported.reg");
    const std::unique_ptr<QProcess> exporter =
        wine_->start("reg", {"export", root, Wine::windowsPath(path), "/y"});
    QFile file(path);
    if (!exporter->waitForFinished(60000) || exporter->exitCode() != 0 ||
        !file.open(QIODevice::ReadOnly))
        return {};
    // UTF-16 with its byte order mark.
    QStringDecoder decode(QStringDecoder::Utf16);
    return decode(file.readAll());
}

QTEST_GUILESS_MAIN(WindowsProgramTest)
#include "windows_program_test.moc"
