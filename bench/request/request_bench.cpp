// One small request: ApiService GETs of a 50-file listing from the loopback server, one after
// the other, beside curl fetching the same address as many times in one command. Each round is
// 200 requests; the row is the median of the rounds after one warm-up round.

#include "bench_row.h"
#include "bench_server.h"
#include "curl.h"
#include "services/api_service.h"
#include "support/wait_for.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QUrl>
#include <cstdio>

namespace {

constexpr int kRequests = 200;
// Both sides use this route, so ApiService and curl ask the server for the same listing.
const QString kPath = QStringLiteral("/api/files/my");

// Awaits each answer before sending the next request, so no two overlap. The size check also
// catches a bad answer: a missing "files", or one that is not an array, reads as an empty array,
// and the run ends there with false.
QCoro::Task<bool> fetchAll(ApiService& api) {
    for (int i = 0; i < kRequests; ++i) {
        const QJsonObject answer = co_await api.get(kPath);
        if (answer.value(QStringLiteral("files")).toArray().size() != 50)
            co_return false;
    }
    co_return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    BenchServer server;
    // The count must match the 50 that fetchAll checks for, or every round fails.
    if (!server.isRunning() || !server.setListedFiles(50)) {
        std::fprintf(stderr, "the loopback server did not start\n");
        return 1;
    }
    ApiService api;
    api.setHub(QUrl(server.baseUrl()));
    api.setToken(QStringLiteral("bench"));
    QStringList curlArguments{QStringLiteral("--header"),
                              QStringLiteral("Authorization: Bearer bench")};
    // curl pairs each --output with one URL, so it is repeated for every address; a single one
    // would leave the other bodies going to stdout. The header, given once, applies to them all.
    for (int i = 0; i < kRequests; ++i)
        curlArguments << QStringLiteral("--output") << QStringLiteral("/dev/null")
                      << server.baseUrl() + kPath;

    const int rounds = benchRounds(5);
    std::vector<double> programMs, curlMs;
    // Round -1 is the warm-up: it runs and is logged like the others, but its times are not kept.
    for (int round = -1; round < rounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        if (!waitForTask(fetchAll(api))) {
            std::fprintf(stderr, "a listing did not hold 50 files\n");
            return 1;
        }
        // Read before curl starts, so that curl's run is not counted in it.
        const double program = double(clock.nsecsElapsed()) / 1e6;
        const std::optional<CurlRun> curl = runCurl(curlArguments);
        if (!curl)
            return 1;
        if (round >= 0) {
            // Stored per request: a round of 300 ms becomes 300 / 200 = 1.5 ms.
            programMs.push_back(program / kRequests);
            curlMs.push_back(curl->wallMs / kRequests);
        }
        std::fprintf(stderr, "round %d: ApiService %.1f ms, curl %.1f ms for %d requests\n", round,
                     program, curl->wallMs, kRequests);
    }
    const double program = median(programMs);
    const double baseline = median(curlMs);
    printRatioRow(QStringLiteral("one small request"), program, baseline, QStringLiteral("ms"), 1.5,
                  QStringLiteral("per request, %1 in a round, median of %2 rounds")
                      .arg(kRequests)
                      .arg(rounds));
    return 0;
}
