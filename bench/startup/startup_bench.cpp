// Start-up benchmark: the time from starting velto_qel_user to its window's first frame on the
// screen, beside the same for a bare Qt Widgets window, measured in turns in the same run on a
// private X server: once on the machine as it is, and once more with half of its cores kept
// busy by stress-ng, which the benchmark starts and stops.
//
//   startup_bench [runs] [program]
//   startup_bench --wine PREFIX PROGRAM_EXE BARE_WINDOW_EXE [runs]
//
// With --wine, the Windows program (installed in the Wine prefix PREFIX) and a bare Qt window
// built with the same Windows SDK, both under Wine, with the prefix's server kept running.
//
// "First frame" is the moment the screen under the window changes: the benchmark reads a few
// pixels of the window's area until one of them differs from what was there before the start.

#include "bench_row.h"
#include "x11_display.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <array>
#include <cstdio>
#include <numeric>
#include <optional>
#include <vector>

namespace {

// Inside the 1280 x 720 window at (10, 10), away from its centre, where logos sit.
constexpr std::array<QPoint, 3> probes{QPoint(110, 110), QPoint(1190, 630), QPoint(650, 600)};

struct Screen {
    X11Display& display;

    std::array<uint32_t, probes.size()> read() {
        std::array<uint32_t, probes.size()> values{};
        for (size_t i = 0; i < probes.size(); ++i) {
            values[i] = display.pixel(probes[i]);
        }
        return values;
    }
};

// Milliseconds from the start of `program` to its first frame; nothing if none came in 20 s.
std::optional<double> timeToFirstFrame(X11Display& display, const QString& program,
                                       const QStringList& arguments,
                                       const QProcessEnvironment& environment) {
    Screen screen{display};
    const auto before = screen.read();
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    std::optional<double> elapsed;
    while (clock.elapsed() < 20000 && process.state() != QProcess::NotRunning) {
        if (screen.read() != before) {
            elapsed = double(clock.nsecsElapsed()) / 1e6;
            break;
        }
    }
    process.kill();
    process.waitForFinished(5000);
    // The window is gone before the next start.
    QElapsedTimer settle;
    settle.start();
    while (screen.read() != before && settle.elapsed() < 5000) {
    }
    return elapsed;
}

void print(const char* name, const std::vector<double>& times) {
    const double mean = std::accumulate(times.begin(), times.end(), 0.0) / double(times.size());
    std::fprintf(stderr, "%-16s median %7.1f ms   min %7.1f ms   max %7.1f ms   mean %7.1f ms\n",
                 name, median(times), *std::min_element(times.begin(), times.end()),
                 *std::max_element(times.begin(), times.end()), mean);
}

} // namespace

// How a program of the row is started: the command and its arguments.
struct Start {
    QString name;
    QString program;
    QStringList arguments;
};

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QStringList arguments = application.arguments().mid(1);
    QString winePrefix;
    if (arguments.value(0) == u"--wine") {
        if (arguments.size() < 4) {
            std::fprintf(stderr,
                         "usage: startup_bench --wine PREFIX PROGRAM_EXE BARE_EXE [runs]\n");
            return 2;
        }
        winePrefix = arguments.value(1);
    }
    const QString runsArgument = winePrefix.isEmpty() ? arguments.value(0) : arguments.value(4);
    const int rounds = runsArgument.isEmpty() ? benchRounds(10) : std::max(1, runsArgument.toInt());

    X11Display display;
    if (!display.isRunning()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display.name());
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + runtime.filePath("no-bus"));
    // Hub discovery after the splash probes only a closed loopback port, never the network.
    environment.insert("TARNEL_HUB_CANDIDATES", "http://127.0.0.1:9");

    Start program{"velto_qel_user", arguments.value(1, QStringLiteral(PROGRAM_PATH)), {}};
    Start bare{"bare Qt window", QStringLiteral(BARE_WINDOW_PATH), {}};
    QString measure = QStringLiteral("start-up");
    QString where = QStringLiteral("Xvfb");
    QProcess server;
    if (!winePrefix.isEmpty()) {
        environment.insert("WINEPREFIX", winePrefix);
        environment.insert("WINEDEBUG", "-all");
        environment.insert("WINEDLLOVERRIDES", "mscoree,mshtml=;winemenubuilder.exe=d");
        environment.remove("QT_QPA_PLATFORM");
        program = {"velto_qel_user.exe", "wine", {arguments.value(2)}};
        bare = {"bare_window.exe", "wine", {arguments.value(3)}};
        measure = QStringLiteral("start-up, Windows");
        where = QStringLiteral("Wine on Xvfb");
        // The prefix's server stays between the runs, as a desktop's session does.
        server.setProcessEnvironment(environment);
        server.start("wineserver", {"-p"});
        server.waitForFinished(30000);
    }

    std::fprintf(
        stderr, "%s\n%d runs each, in turns, after one unmeasured run each\n",
        qPrintable((program.arguments.isEmpty() ? program.program : program.arguments.value(0))),
        rounds);
    const auto measureTurns = [&](const char* machine, const QString& rowName, double aim,
                                  const QString& how) {
        std::vector<double> programTimes;
        std::vector<double> bareTimes;
        for (int run = -1; run < rounds; ++run) {
            const auto programTime =
                timeToFirstFrame(display, program.program, program.arguments, environment);
            const auto bareTime =
                timeToFirstFrame(display, bare.program, bare.arguments, environment);
            if (!programTime || !bareTime) {
                std::fprintf(stderr, "no first frame from %s\n",
                             qPrintable(programTime ? bare.name : program.name));
                return false;
            }
            if (run >= 0) {
                programTimes.push_back(*programTime);
                bareTimes.push_back(*bareTime);
            }
        }
        std::fprintf(stderr, "%s:\n", machine);
        print(qPrintable(program.name), programTimes);
        print(qPrintable(bare.name), bareTimes);
        printRatioRow(rowName, median(programTimes), median(bareTimes), QStringLiteral("ms"), aim,
                      QStringLiteral("to the first frame under %1, %2median of %3 runs")
                          .arg(where, how)
                          .arg(rounds));
        return true;
    };
    bool measured =
        measureTurns("the machine as it is", measure, winePrefix.isEmpty() ? 1.15 : 1.3, QString());
    if (measured && winePrefix.isEmpty()) {
        // Half of the cores busy, as when other builds run beside the program.
        const int busy = std::max(1, QThread::idealThreadCount() / 2);
        QProcess stress;
        stress.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        stress.setStandardOutputFile(QProcess::nullDevice());
        stress.start(QStringLiteral("stress-ng"),
                     {QStringLiteral("--cpu"), QString::number(busy), QStringLiteral("--quiet")});
        if (!stress.waitForStarted(10000)) {
            std::fprintf(stderr, "stress-ng did not start\n");
            return 1;
        }
        // Its workers are under way before the first start is timed.
        QThread::sleep(1);
        measured =
            measureTurns("half of the cores busy", measure + QStringLiteral(", busy machine"), 1.3,
                         QStringLiteral("%1 of %2 cores busy (stress-ng), ")
                             .arg(busy)
                             .arg(QThread::idealThreadCount()));
        stress.terminate();
        if (!stress.waitForFinished(10000)) {
            stress.kill();
            stress.waitForFinished(5000);
        }
    }
    if (!winePrefix.isEmpty()) {
        QProcess stop;
        stop.setProcessEnvironment(environment);
        stop.start("wineserver", {"-k"});
        stop.waitForFinished(30000);
    }
    return measured ? 0 : 1;
}
