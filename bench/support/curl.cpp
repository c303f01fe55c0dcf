/*
 * Runs curl as a child process and turns the times it prints into numbers.
 */
#include "curl.h"

#include <QElapsedTimer>
#include <QProcess>

std::optional<CurlRun> runCurl(const QStringList& arguments) {
    QProcess curl;
    curl.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    // --fail turns an HTTP error status into a non-zero exit code, which the check below maps to
    // nullopt; --noproxy "*" keeps proxy settings of the environment out.
    curl.start(QStringLiteral("curl"),
               QStringList{QStringLiteral("--silent"), QStringLiteral("--show-error"),
                           QStringLiteral("--fail"), QStringLiteral("--noproxy"),
                           QStringLiteral("*")} +
                   arguments);
    if (!curl.waitForFinished(600'000) || curl.exitStatus() != QProcess::NormalExit ||
        curl.exitCode() != 0)
        return std::nullopt;
    return CurlRun{double(clock.nsecsElapsed()) / 1e6, curl.readAllStandardOutput()};
}

QStringList timeTotalArguments() {
    return {QStringLiteral("--write-out"), QStringLiteral("%{time_total}\\n")};
}

std::vector<double> transferSeconds(const CurlRun& run) {
    std::vector<double> seconds;
    // "0.52\n0.61\n" splits into three parts, the last one empty; skipping it leaves two figures.
    for (const QByteArray& line : run.output.split('\n'))
        if (!line.trimmed().isEmpty())
            seconds.push_back(line.trimmed().toDouble());
    return seconds;
}
