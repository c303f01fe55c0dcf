#include "application.h"

#include "platform.h"

#include <QApplication>
#include <memory>
#include <string>

namespace ui_engine {

namespace {

std::unique_ptr<QApplication> ownedApplication;
int users = 0;
int loopDepth = 0;

bool releasing = false;

void releaseIfUnused() {
    if (!ownedApplication || users > 0 || loopDepth > 0 || releasing)
        return;
    releasing = true;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (users == 0)
        ownedApplication.reset();
    releasing = false;
}

} // namespace

void ensureApplication() {
    if (QCoreApplication::instance())
        return;
    // Qt keeps argc and argv for the application's life. Only the program's name: the arguments
    // belong to the application library, and Qt must not take options out of them.
    static std::string programName = executablePath().toStdString();
    static int argc = 1;
    static char* argv[] = {programName.data(), nullptr};
    ownedApplication = std::make_unique<QApplication>(argc, argv);
    // The host decides when the loop ends, not the last window.
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

ApplicationUse::ApplicationUse() {
    ++users;
}

ApplicationUse::~ApplicationUse() {
    --users;
    releaseIfUnused();
}

int runLoop() {
    ensureApplication();
    ++loopDepth;
    const int exitCode = QCoreApplication::exec();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    --loopDepth;
    releaseIfUnused();
    return exitCode;
}

void quitLoop(int exitCode) {
    QCoreApplication::exit(exitCode);
}

} // namespace ui_engine
