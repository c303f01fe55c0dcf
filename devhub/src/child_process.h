#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

// Runs another program to its end, without a shell: the arguments go to it as they are.
namespace child_process {

struct Result {
    int exitCode = -1; // -1 when it did not exit by itself (killed, or timed out)
    QByteArray output; // standard output and error together, cut at a few kilobytes
    bool timedOut = false;
};

// nullopt when the program could not be started at all (not installed).
[[nodiscard]] std::optional<Result> run(const QString& program, const QStringList& arguments,
                                        std::chrono::milliseconds timeout);

} // namespace child_process
