#pragma once

#include <QByteArray>
#include <QStringList>
#include <optional>
#include <vector>

struct CurlRun {
    double wallMs = 0; // from start to exit of the curl process
    QByteArray output; // what it wrote on standard output (its -w figures)
};

// Runs curl (from PATH) quietly, failing on HTTP errors, with `arguments` after its own options;
// nothing when it could not run or failed.
[[nodiscard]] std::optional<CurlRun> runCurl(const QStringList& arguments);
// The seconds of each transfer, as curl's `-w %{time_total}` reports them, from a run that ended
// its arguments with timeTotalArguments().
[[nodiscard]] std::vector<double> transferSeconds(const CurlRun& run);
[[nodiscard]] QStringList timeTotalArguments();
