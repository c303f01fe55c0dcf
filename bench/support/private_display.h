#pragma once

#include <QProcessEnvironment>
#include <memory>

class QTemporaryDir;
class X11Display;

// The client benchmarks paint on a private X server (Xvfb): the offscreen platform paints but
// shows nothing. A benchmark starts one and runs itself again on it.
namespace PrivateDisplay {

// Whether this process is the run on the private display.
[[nodiscard]] bool isCurrent();

// A private X server with a runtime folder of its own, for as long as it lives.
class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Whether the server and the folder are there; says so on standard error when not.
    [[nodiscard]] bool isReady() const;
    // This process's environment, with what puts a program on the server: a run of this
    // program with it is the run on the private display.
    [[nodiscard]] QProcessEnvironment environment() const;

private:
    std::unique_ptr<X11Display> m_display;
    std::unique_ptr<QTemporaryDir> m_runtime;
};

// Starts a private X server and this program again on it, with the same arguments; returns its
// exit code.
[[nodiscard]] int runAgainOnOne(int argc, char** argv);

} // namespace PrivateDisplay
