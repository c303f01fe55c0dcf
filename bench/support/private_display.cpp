/*
 * Runs the current program a second time, as a child on an X server of its own. The parent keeps
 * the server and a temporary folder in a Session and passes on the child's exit code; a marker
 * variable in the child's environment is what isCurrent looks for.
 */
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

PrivateDisplay::Session::Session()
    : m_display(std::make_unique<X11Display>())
    , m_runtime(std::make_unique<QTemporaryDir>()) {
    // A runtime folder has to be accessible to its owner alone (mode 0700).
    if (m_runtime->isValid())
        QFile::setPermissions(m_runtime->path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Defaulted here, where X11Display and QTemporaryDir are complete types, as unique_ptr needs to
// delete them.
PrivateDisplay::Session::~Session() = default;

bool PrivateDisplay::Session::isReady() const {
    if (m_display->isRunning() && m_runtime->isValid())
        return true;
    std::fprintf(stderr, "Xvfb did not start\n");
    return false;
}

QProcessEnvironment PrivateDisplay::Session::environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kOnDisplay), QStringLiteral("1"));
    environment.insert(QStringLiteral("DISPLAY"), m_display->name());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime->path());
    // Names a socket that is not created here, which keeps the child off the user's own session
    // bus.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       "unix:path=" + m_runtime->filePath(QStringLiteral("no-bus")));
    return environment;
}

int PrivateDisplay::runAgainOnOne(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Declared before the child, so the server outlives it.
    const Session session;
    if (!session.isReady())
        return 1;
    QProcess child;
    child.setProcessEnvironment(session.environment());
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), app.arguments().mid(1));
    // Waits without a time limit; a child that fails to start or crashes counts as 1.
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit)
        return 1;
    return child.exitCode();
}
