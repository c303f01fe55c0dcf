#include "support/wine.h"

#include "support/wine_fonts.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QThread>
#include <algorithm>

const char* const Wine::dllOverrides =
    // No offers to download .NET or a browser engine, and no menu entries in the user's desktop.
    "mscoree,mshtml=;winemenubuilder.exe=d";

Wine::Wine(const QString& display, const QString& prefix)
    : display_(display)
    , prefix_(prefix) {}

Wine::~Wine() {
    if (serverStarted_)
        stop();
}

void Wine::stop() const {
    QProcess stop;
    stop.setProcessEnvironment(environment());
    stop.start(WINESERVER_PROGRAM, {"--kill"});
    stop.waitForFinished(10000);
    QProcess wait;
    wait.setProcessEnvironment(environment());
    wait.start(WINESERVER_PROGRAM, {"--wait"});
    wait.waitForFinished(10000);
}

QProcessEnvironment Wine::environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("WINEPREFIX", prefix_);
    environment.insert("WINEDEBUG", "-all");
    environment.insert("WINEDLLOVERRIDES", dllOverrides);
    // The machine's fonts but those without outlines, which Qt's font engine misreads under Wine.
    environment.insert("FONTCONFIG_FILE", WineFonts::systemConfigFile());
    environment.insert("DISPLAY", display_);
    environment.remove("WAYLAND_DISPLAY");
    // Wine converts the Linux command line by the locale's character set.
    environment.insert("LC_ALL", "C.UTF-8");
    return environment;
}

bool Wine::startServer() {
    // One left by a run that did not end well would be tied to that run's X server.
    QProcess stale;
    stale.setProcessEnvironment(environment());
    stale.start(WINESERVER_PROGRAM, {"--kill"});
    stale.waitForFinished(10000);

    QProcess server;
    server.setProcessEnvironment(environment());
    // It stays between the tests' programs, and ends by itself half a minute after the last one
    // should this test not end well.
    server.start(WINESERVER_PROGRAM, {"-p30"});
    serverStarted_ = server.waitForFinished(10000) && server.exitStatus() == QProcess::NormalExit &&
                     server.exitCode() == 0;
    return serverStarted_;
}

bool Wine::waitForClosingDesktop() const {
    static const QString desktop = QStringLiteral("explorer.exe /desktop");
    // What runs beside the desktop in a prefix with no program in it.
    static const QStringList services = {"wineserver",   "services.exe", "winedevice.exe",
                                         "plugplay.exe", "svchost.exe",  "rpcss.exe"};
    const auto closing = [this] {
        bool desktopRuns = false;
        for (const QString& process : processes()) {
            if (process.contains(desktop, Qt::CaseInsensitive))
                desktopRuns = true;
            else if (std::none_of(services.cbegin(), services.cend(), [&](const QString& service) {
                         return process.contains(service, Qt::CaseInsensitive);
                     }))
                return false; // a program uses it
        }
        return desktopRuns;
    };
    // A process's end has no signal to wait on here; its entry in /proc is looked at again.
    const QDeadlineTimer deadline(30000);
    while (closing()) {
        if (deadline.hasExpired()) {
            qWarning("The desktop of %s did not close:\n%s", qPrintable(prefix_),
                     qPrintable(processes().join('\n')));
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

std::unique_ptr<QProcess> Wine::start(const QString& program, const QStringList& arguments,
                                      const QProcessEnvironment& extra) const {
    (void)waitForClosingDesktop();
    QProcessEnvironment merged = environment();
    merged.insert(extra);
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(merged);
    process->start(WINE_PROGRAM, QStringList{program} + arguments);
    process->waitForStarted(10000);
    return process;
}

bool Wine::waitForPrograms() const {
    QProcess wait;
    wait.setProcessEnvironment(environment());
    wait.start(WINESERVER_PROGRAM, {"--wait"});
    if (wait.waitForFinished(120000) && wait.exitStatus() == QProcess::NormalExit)
        return true;
    qWarning("Still running in %s:\n%s", qPrintable(prefix_), qPrintable(processes().join('\n')));
    return false;
}

QStringList Wine::processes() const {
    // Every process started for the prefix has it in its environment.
    const QByteArray mark = "WINEPREFIX=" + prefix_.toUtf8() + '\0';
    QStringList found;
    const QStringList ids = QDir("/proc").entryList({"[0-9]*"}, QDir::Dirs);
    for (const QString& id : ids) {
        QFile environment("/proc/" + id + "/environ");
        if (!environment.open(QIODevice::ReadOnly) ||
            !('\0' + environment.readAll()).contains('\0' + mark))
            continue;
        QFile commandLine("/proc/" + id + "/cmdline");
        if (commandLine.open(QIODevice::ReadOnly))
            found << id + ' ' +
                         QString::fromUtf8(commandLine.readAll().replace('\0', ' ')).trimmed();
    }
    return found;
}

QStringList Wine::processesWith(const QString& text) const {
    QStringList found = processes();
    found.removeIf(
        [&text](const QString& process) { return !process.contains(text, Qt::CaseInsensitive); });
    return found;
}

Wine::ProbeResult Wine::probe(const QStringList& arguments) const {
    const std::unique_ptr<QProcess> process = start(binary("window_probe.exe"), arguments);
    ProbeResult result;
    if (!process->waitForFinished(20000) || process->exitStatus() != QProcess::NormalExit) {
        result.failure = process->state() == QProcess::NotRunning
                             ? QStringLiteral("crashed or never started: ") + process->errorString()
                             : QStringLiteral("still running after 20 s");
        return result;
    }
    result.exitCode = process->exitCode();
    result.failure = QString::fromLocal8Bit(process->readAllStandardError());
    result.output = QJsonDocument::fromJson(process->readAllStandardOutput()).object();
    return result;
}

bool Wine::closeWindow(const QProcess& program) const {
    const ProbeResult closed = probe({"close"});
    if (closed.exitCode == 0)
        return true;
    qWarning("window_probe close: exit code %d (%s); the program is %s", closed.exitCode,
             qPrintable(closed.failure),
             program.state() == QProcess::NotRunning ? "not running" : "running");
    return false;
}

QJsonObject Wine::window() const {
    return probe({"window"}).output;
}

QString Wine::binary(const QString& name) {
    return QDir(MINGW_BIN_DIR).filePath(name);
}

QString Wine::windowsPath(const QString& path) {
    return "Z:" + QDir::cleanPath(QDir(path).absolutePath()).replace('/', '\\');
}
