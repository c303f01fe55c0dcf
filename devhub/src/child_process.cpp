/*
 * Spawns a program, collects what it prints through a pipe and reaps it, all against one deadline.
 * The work has two phases: reading until the output ends or the time is up, then waiting for the
 * exit. Both set `timedOut` when they kill the child, and from then on the wait may block.
 */
#include "child_process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace child_process {
namespace {

constexpr qsizetype kOutputLimit = 16 * 1024;

// Closes a descriptor when it goes out of scope.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

std::optional<Result> run(const QString& program, const QStringList& arguments,
                          std::chrono::milliseconds timeout) {
    // argv points into these byte arrays, so they must stay alive and unchanged until the spawn
    // call.
    std::vector<QByteArray> storage{program.toLocal8Bit()};
    for (const QString& argument : arguments)
        storage.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int fds[2];
    // Close-on-exec keeps both pipe ends out of the child. The copies that dup2 makes below lack
    // the flag, so its output and error streams still reach the pipe.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return std::nullopt;
    Descriptor readEnd{fds[0]};
    Descriptor writeEnd{fds[1]};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.fd, STDERR_FILENO);
    // The server blocks its stop signals in every thread; the child starts with none blocked.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);

    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0)
        return std::nullopt;
    ::close(writeEnd.fd);
    // Keeps the destructor from closing the number again, when it may belong to another file. The
    // parent's write end has to be closed before the loop: while it is open, read() cannot report
    // the end of the output.
    writeEnd.fd = -1;

    Result result;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        pollfd watched{readEnd.fd, POLLIN, 0};
        const int ready = ::poll(&watched, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue; // the deadline check above ends the wait
        const ssize_t got = ::read(readEnd.fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break; // end of output: the program is closing down
        // Output past the limit is still read, then dropped, or the child would block on a full
        // pipe. With 16380 bytes kept and 4096 read, 4 more are stored.
        if (result.output.size() < kOutputLimit)
            result.output.append(buffer,
                                 std::min<qsizetype>(got, kOutputLimit - result.output.size()));
    }

    // A program may close its output and still run on: the deadline holds for its exit too.
    int status = 0;
    for (;;) {
        // After a kill the exit is certain and the call blocks; before it, polling every 10 ms
        // leaves room to check the deadline.
        const pid_t done = ::waitpid(pid, &status, result.timedOut ? 0 : WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR))
            break;
        if (done == 0 && std::chrono::steady_clock::now() >= deadline) {
            result.timedOut = true;
            ::kill(pid, SIGKILL);
        } else if (done == 0) {
            ::usleep(10'000);
        }
    }
    if (!result.timedOut && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

} // namespace child_process
