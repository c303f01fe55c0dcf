// The program velto_qel_user as a user starts it: on a private X server, from the build tree, from
// an installed prefix and from copies of it with an application library of the test's choice.

#include "support/fake_portal.h"
#include "support/x11_display.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>
#include <optional>

namespace {

const QString title = QStringLiteral("velto_qel_user");

// A copy of the program in a folder of its own, its data folder holding the given application
// library (or none). A copy, not a link: the program finds its data beside its real path.
class Layout {
public:
    explicit Layout(const QString& library) {
        program_ = folder_.filePath("velto_qel_user");
        QFile::copy(PROGRAM_PATH, program_);
        QDir(folder_.path()).mkpath("data/assets");
        if (!library.isEmpty())
            QFile::link(library, folder_.filePath("data/app.so"));
    }
    [[nodiscard]] QString program() const { return program_; }

private:
    QTemporaryDir folder_;
    QString program_;
};

// One run of the program, with what it printed.
struct Run {
    QProcess process;
    QByteArray output;

    bool printed(const QByteArray& line) {
        output += process.readAllStandardOutput();
        return output.split('\n').contains(line);
    }
    // The rest of the first line printed so far that starts with `start`.
    std::optional<QByteArray> lineStartingWith(const QByteArray& start) {
        output += process.readAllStandardOutput();
        const qsizetype end = output.lastIndexOf('\n');
        for (const QByteArray& line : output.left(std::max<qsizetype>(0, end)).split('\n')) {
            if (line.startsWith(start))
                return line.mid(start.size());
        }
        return std::nullopt;
    }
};

} // namespace

class ProgramTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void window_data();
    void window();
    void windowIsNotMappedBeforeTheFirstFrame();
    void failedStart_data();
    void failedStart();
    void missingShellLibraryIsSaid();
    void argumentsReachTheEntryPoint_data();
    void argumentsReachTheEntryPoint();
    void focusGoesToTheViewWhenTheWindowIsActivated();
    void titleBarFollowsTheDesktop_data();
    void titleBarFollowsTheDesktop();

private:
    std::unique_ptr<Run> start(const QString& program, const QStringList& arguments = {},
                               const QProcessEnvironment& extra = {});
    std::optional<xcb_window_t> waitForWindow(Run& run);
    // Closes the window as the user does; the program's exit code, or -1 if it did not end well.
    int close(Run& run, xcb_window_t window);

    X11Display display_;
    QTemporaryDir scratch_;
    std::unique_ptr<Layout> withTestApp_;
    std::unique_ptr<Run> running_;
};

void ProgramTest::initTestCase() {
    QVERIFY2(display_.isRunning(), "Xvfb did not start");
    QVERIFY(scratch_.isValid());
    QDir(scratch_.path()).mkpath("runtime");
    QFile::setPermissions(scratch_.filePath("runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir(scratch_.path()).mkpath("elsewhere");
    withTestApp_ = std::make_unique<Layout>(TEST_APP_PATH);
    if (qEnvironmentVariableIsSet("PROGRAM_TEST_INSTALLED"))
        QVERIFY2(QFile::exists(INSTALLED_PROGRAM), INSTALLED_PROGRAM);
}

void ProgramTest::cleanup() {
    if (running_ && running_->process.state() != QProcess::NotRunning) {
        running_->process.kill();
        running_->process.waitForFinished(5000);
    }
    running_.reset();
    display_.setDpi(96);
}

std::unique_ptr<Run> ProgramTest::start(const QString& program, const QStringList& arguments,
                                        const QProcessEnvironment& extra) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display_.name());
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("XDG_RUNTIME_DIR", scratch_.filePath("runtime"));
    // No desktop bus unless a test brings one.
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + scratch_.filePath("no-bus"));
    // Hub discovery after the splash probes only a closed loopback port, never the network.
    environment.insert("TARNEL_HUB_CANDIDATES", "http://127.0.0.1:9");
    environment.insert(extra);
    auto run = std::make_unique<Run>();
    run->process.setProcessEnvironment(environment);
    // Never the program's own folder: it must find its data from where it is, not from here.
    run->process.setWorkingDirectory(scratch_.filePath("elsewhere"));
    display_.forgetEvents();
    run->process.start(program, arguments);
    run->process.waitForStarted(5000);
    return run;
}

std::optional<xcb_window_t> ProgramTest::waitForWindow(Run& run) {
    std::optional<xcb_window_t> window;
    (void)QTest::qWaitFor(
        [&] {
            window = display_.topLevel(title);
            return (window && display_.isViewable(*window)) ||
                   run.process.state() != QProcess::Running;
        },
        15000);
    return window && display_.isViewable(*window) ? window : std::nullopt;
}

int ProgramTest::close(Run& run, xcb_window_t window) {
    display_.requestClose(window);
    if (!run.process.waitForFinished(15000) || run.process.exitStatus() != QProcess::NormalExit)
        return -1;
    return run.process.exitCode();
}

void ProgramTest::window_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("dpi");

    QList<std::pair<const char*, QString>> programs{{"test app", withTestApp_->program()}};
    if (HAVE_APP) {
        programs.emplaceBack("build tree", PROGRAM_PATH);
        if (QFile::exists(INSTALLED_PROGRAM))
            programs.emplaceBack("installed", INSTALLED_PROGRAM);
    }
    for (const auto& [name, program] : programs) {
        for (const int dpi : {96, 120, 144}) {
            QTest::addRow("%s, %d dpi", name, dpi) << program << dpi;
        }
    }
}

void ProgramTest::window() {
    QFETCH(QString, program);
    QFETCH(int, dpi);
    display_.setDpi(dpi);

    running_ = start(program);
    const auto window = waitForWindow(*running_);
    QVERIFY2(window, qPrintable("no window titled velto_qel_user; stderr: " +
                                running_->process.readAllStandardError()));

    // 1280 x 720 logical pixels at (10, 10), scaled by DPI / 96 and cut towards zero. Qt places
    // windows in device-independent pixels, so at a fractional scale the position may be a
    // pixel off.
    const double scale = dpi / 96.0;
    const QRect geometry = display_.geometry(*window);
    QCOMPARE(geometry.size(), QSize(int(1280 * scale), int(720 * scale)));
    QVERIFY2(qAbs(geometry.x() - int(10 * scale)) <= 1 && qAbs(geometry.y() - int(10 * scale)) <= 1,
             qPrintable(QStringLiteral("at %1, %2").arg(geometry.x()).arg(geometry.y())));
    QCOMPARE(display_.mappedWindows().size(), 1);

    QCOMPARE(close(*running_, *window), 0);
}

void ProgramTest::windowIsNotMappedBeforeTheFirstFrame() {
    // The test application's first paint marks the display through the program's connection,
    // then waits until the test has looked: what the program asked the display before the paint
    // has been carried out by the time the mark is seen.
    QProcessEnvironment heldPaint;
    heldPaint.insert("ENGINE_TEST_APP_HOLD_FIRST_PAINT", "1");
    running_ = start(withTestApp_->program(), {}, heldPaint);

    QVERIFY(display_.waitForPropertyChange(display_.root(), "ENGINE_TEST_APP_FIRST_PAINT", 15000));
    QCOMPARE(display_.mappedWindows(), QList<xcb_window_t>{});
    if (const auto window = display_.topLevel(title))
        QVERIFY(!display_.isViewable(*window));
    QTRY_VERIFY_WITH_TIMEOUT(running_->printed("first-paint"), 5000);

    running_->process.write("\n");
    const auto window = waitForWindow(*running_);
    QVERIFY(window);
    QCOMPARE(close(*running_, *window), 0);
}

void ProgramTest::failedStart_data() {
    QTest::addColumn<QString>("library");
    QTest::newRow("no data/app.so") << QString();
    QTest::newRow("data/app.so is not a library") << QString(NOT_A_LIBRARY_PATH);
    QTest::newRow("data/app.so has no entry point") << QString(NO_ENTRY_POINT_LIBRARY_PATH);
}

void ProgramTest::failedStart() {
    QFETCH(QString, library);
    const Layout layout(library);

    running_ = start(layout.program());
    QVERIFY(running_->process.waitForFinished(15000));
    QCOMPARE(running_->process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(running_->process.exitCode(), 1);
    QVERIFY2(running_->process.readAllStandardError().split('\n').contains(
                 "Failed to create view controller."),
             "no error line");
    QCOMPARE(display_.mappedWindows(), QList<xcb_window_t>{});
}

void ProgramTest::missingShellLibraryIsSaid() {
    if (!HAVE_APP)
        QSKIP("no application library in this build");
    // The application library alone: its splash screen shows, then the shell's library is not
    // there.
    const Layout layout(APP_LIBRARY_PATH);
    running_ = start(layout.program());
    const auto window = waitForWindow(*running_);
    QVERIFY(window);
    const QByteArray expected =
        "Could not load " + QFileInfo(layout.program()).dir().filePath("data/shell.so").toUtf8();
    QVERIFY2(QTest::qWaitFor([&] { return running_->printed(expected); }, 15000),
             running_->output.constData());
    // The window stays, saying so, until the user closes it.
    QCOMPARE(running_->process.state(), QProcess::Running);
    QCOMPARE(close(*running_, *window), 0);
}

void ProgramTest::argumentsReachTheEntryPoint_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("a b") << QStringList{"a", "b"};
    QTest::newRow("none") << QStringList{};
    QTest::newRow("Qt's options are the application's")
        << QStringList{"-platform", "offscreen", "-style=fusion"};
    QTest::newRow("empty and non-ASCII") << QStringList{"", "grüße aus köln"};
}

void ProgramTest::argumentsReachTheEntryPoint() {
    QFETCH(QStringList, arguments);

    running_ = start(withTestApp_->program(), arguments);
    const auto window = waitForWindow(*running_);
    QVERIFY(window);
    // Printed at the start; read once it has come through the pipe.
    std::optional<QByteArray> received;
    QVERIFY(QTest::qWaitFor(
        [&] { return (received = running_->lineStartingWith("arguments: ")).has_value(); }, 15000));
    QCOMPARE(QJsonDocument::fromJson(*received).array().toVariantList(),
             QJsonArray::fromStringList(arguments).toVariantList());
    QCOMPARE(close(*running_, *window), 0);
}

void ProgramTest::focusGoesToTheViewWhenTheWindowIsActivated() {
    running_ = start(withTestApp_->program());
    const auto window = waitForWindow(*running_);
    QVERIFY(window);
    QVERIFY(!running_->printed("focus-in"));

    display_.focus(*window);
    // The first text field of the application, inside the view.
    QTRY_VERIFY_WITH_TIMEOUT(running_->printed("focus-in"), 5000);
    QCOMPARE(close(*running_, *window), 0);
}

void ProgramTest::titleBarFollowsTheDesktop_data() {
    QTest::addColumn<int>("preference");
    QTest::addColumn<QByteArray>("variant");
    QTest::addColumn<int>("changedTo");
    QTest::addColumn<QByteArray>("changedVariant");

    // The portal's values: 0 no preference, 1 dark, 2 light; -1: no portal on the bus until the
    // change.
    QTest::newRow("dark, then light") << 1 << QByteArray("dark") << 2 << QByteArray("light");
    QTest::newRow("light, then dark") << 2 << QByteArray("light") << 1 << QByteArray("dark");
    QTest::newRow("no preference, then dark") << 0 << QByteArray() << 1 << QByteArray("dark");
    QTest::newRow("no portal, then one that says light")
        << -1 << QByteArray() << 2 << QByteArray("light");
}

void ProgramTest::titleBarFollowsTheDesktop() {
    QFETCH(int, preference);
    QFETCH(QByteArray, variant);
    QFETCH(int, changedTo);
    QFETCH(QByteArray, changedVariant);
    const char* const hint = "_GTK_THEME_VARIANT";
    FakePortal portal;
    // Not skipped without one: scripts/deps.sh installs dbus-daemon.
    QVERIFY2(portal.isRunning(), "dbus-daemon did not start");
    if (preference >= 0)
        QVERIFY(portal.serve(uint(preference)));
    QProcessEnvironment bus;
    bus.insert("DBUS_SESSION_BUS_ADDRESS", portal.address());

    running_ = start(withTestApp_->program(), {}, bus);
    const auto window = waitForWindow(*running_);
    QVERIFY(window);
    if (!variant.isNull()) {
        QTRY_COMPARE_WITH_TIMEOUT(display_.property(*window, hint), variant, 5000);
    } else {
        // Nothing is set until the change, which is the sentinel: the program hears it after the
        // portal's answer, or after the bus said there is no portal.
        if (preference >= 0)
            QTRY_VERIFY_WITH_TIMEOUT(portal.reads() > 0, 5000);
        display_.watchProperties(*window);
        QCOMPARE(display_.property(*window, hint), QByteArray());
        if (preference < 0)
            QVERIFY(portal.serve(0));
    }
    portal.change(uint(changedTo));
    QTRY_COMPARE_WITH_TIMEOUT(display_.property(*window, hint), changedVariant, 5000);
    if (variant.isNull())
        QCOMPARE(display_.propertyChanges(*window, hint), 1);
    QCOMPARE(close(*running_, *window), 0);
}

QTEST_GUILESS_MAIN(ProgramTest)
#include "program_test.moc"
