#include "private_display.h"

#include "x11_display.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

namespace {

constexpr char kOnDisplay[] = "TARNEL_BENCH_ON_PRIVATE_DISPLAY";

} // namespace

bool PrivateDisplay::isCurrent() {
    return qEnvironmentVariableIsSet(kOnDisplay);
}

int PrivateDisplay::runAgainOnOne(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    X11Display display;
    QTemporaryDir runtime;
    if (!display.isRunning() || !runtime.isValid()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kOnDisplay), QStringLiteral("1"));
    environment.insert(QStringLiteral("DISPLAY"), display.name());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       "unix:path=" + runtime.filePath(QStringLiteral("no-bus")));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), app.arguments().mid(1));
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit)
        return 1;
    return child.exitCode();
}
