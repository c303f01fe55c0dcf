// Upload and download of 1 GiB between the client and the loopback server, beside curl doing the
// same against the same server: throughput, and the peak resident memory of the client above
// what it used idle. Each row is the median (throughput) or the largest (memory) of the rounds
// after one warm-up round. Temporary files are deleted as soon as a round is done with them;
// the upload's source is sparse.
//
// The client's download is saved only once its bytes are on the device, so curl's file is
// flushed to the device too before its time stops (fdatasync, as `sync --data` does). A second
// row compares the two up to the last byte written, before either flush: the transfer itself.
//
//   transfer_bench [MiB] [upload|download]

#include "bench_row.h"
#include "bench_server.h"
#include "curl.h"
#include "flush_seconds.h"
#include "process_memory.h"
#include "services/result_download.h"
#include "support/wait_for.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdio>
#include <functional>

namespace {

// The seconds of one round: in all, and up to the last byte written (a download's, before the
// flush; otherwise the same).
struct Seconds {
    double total = 0;
    double lastByte = 0;
};

struct Transfer {
    std::vector<double> programMiBs, curlMiBs;
    std::vector<double> programLastByteMiBs, curlLastByteMiBs;
    double idleMiB = 0;
    double peakMiB = 0; // the largest peak of the rounds
};

// Runs the rounds of one direction: `program` transfers with the client and returns when its
// last byte was written (seconds from its start), if it tells; `curl` transfers with curl.
std::optional<Transfer> measure(const char* name, qint64 bytes,
                                const std::function<std::optional<double>()>& program,
                                const std::function<std::optional<Seconds>()>& curl) {
    Transfer result;
    const double mib = double(bytes) / (1024 * 1024);
    const int rounds = benchRounds(5);
    for (int round = -1; round < rounds; ++round) {
        const qint64 idle = ProcessMemory::statusKiB("VmRSS:");
        if (!ProcessMemory::resetPeak()) {
            std::fprintf(stderr, "cannot reset the peak resident size\n");
            return std::nullopt;
        }
        QElapsedTimer clock;
        clock.start();
        Seconds programSeconds;
        try {
            const std::optional<double> lastByte = program();
            programSeconds.total = double(clock.nsecsElapsed()) / 1e9;
            programSeconds.lastByte = lastByte.value_or(programSeconds.total);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s failed: %s\n", name, error.what());
            return std::nullopt;
        }
        const qint64 peak = ProcessMemory::statusKiB("VmHWM:");
        const std::optional<Seconds> curlSeconds = curl();
        if (!curlSeconds)
            return std::nullopt;
        std::fprintf(stderr,
                     "%s round %d: client %.0f MiB/s (%.0f to the last byte), curl %.0f MiB/s "
                     "(%.0f), idle %.1f MiB, peak %.1f MiB\n",
                     name, round, mib / programSeconds.total, mib / programSeconds.lastByte,
                     mib / curlSeconds->total, mib / curlSeconds->lastByte, idle / 1024.0,
                     peak / 1024.0);
        if (round < 0)
            continue;
        result.programMiBs.push_back(mib / programSeconds.total);
        result.curlMiBs.push_back(mib / curlSeconds->total);
        result.programLastByteMiBs.push_back(mib / programSeconds.lastByte);
        result.curlLastByteMiBs.push_back(mib / curlSeconds->lastByte);
        if (round == 0 || double(peak - idle) / 1024 > result.peakMiB - result.idleMiB) {
            result.peakMiB = double(peak) / 1024;
            result.idleMiB = double(idle) / 1024;
        }
    }
    return result;
}

// `flushed`: the download rows, whose first is up to the file on the device, the second up to
// its last byte written.
void printRows(const QString& measure, const Transfer& transfer, double memoryAim, qint64 mib,
               bool flushed) {
    const QString rounds =
        QStringLiteral("%1 MiB, median of %2 rounds").arg(mib).arg(transfer.programMiBs.size());
    printThroughputRow(measure, transfer.programMiBs, transfer.curlMiBs,
                       flushed ? rounds + QStringLiteral(", both flushed to the device") : rounds);
    if (flushed)
        printThroughputRow(measure + QStringLiteral(", to the last byte"),
                           transfer.programLastByteMiBs, transfer.curlLastByteMiBs,
                           rounds + QStringLiteral(", before the flush"));
    printMemoryRow(measure + QStringLiteral(", memory"), transfer.peakMiB, transfer.idleMiB,
                   memoryAim,
                   QStringLiteral("peak resident vs idle, largest rise of %1 rounds")
                       .arg(transfer.programMiBs.size()));
}

std::optional<Seconds> curlSeconds(const QStringList& arguments) {
    const std::optional<CurlRun> run = runCurl(arguments + timeTotalArguments());
    const std::vector<double> seconds = run ? transferSeconds(*run) : std::vector<double>();
    if (seconds.size() != 1)
        return std::nullopt;
    return Seconds{seconds.front(), seconds.front()};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const qint64 mib = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024;
    const qint64 bytes = mib * 1024 * 1024;
    const QByteArray only = argc > 2 ? QByteArray(argv[2]) : QByteArray();

    BenchServer server;
    if (!server.isRunning()) {
        std::fprintf(stderr, "the loopback server did not start\n");
        return 1;
    }
    ApiService api;
    api.setHub(QUrl(server.baseUrl()));
    api.setToken(QStringLiteral("bench"));
    const QStringList authorization{QStringLiteral("--header"),
                                    QStringLiteral("Authorization: Bearer bench")};

    QTemporaryDir dir(QDir::temp().filePath(QStringLiteral("tarnel-bench-XXXXXX")));
    QFile big(dir.filePath(QStringLiteral("upload.bin")));
    if (!dir.isValid() || !big.open(QIODevice::WriteOnly) || !big.resize(bytes)) {
        std::fprintf(stderr, "cannot create the sparse %lld MiB file\n", mib);
        return 1;
    }
    big.close();

    const QString uploadPath = QStringLiteral("/api/files/upload");
    if (only != "download") {
        const auto upload = measure(
            "upload", bytes,
            [&]() -> std::optional<double> {
                const QJsonObject answer =
                    waitForTask(api.uploadFiles(uploadPath, {big.fileName()}));
                if (answer.value(QStringLiteral("received")).toInteger() < bytes)
                    throw std::runtime_error("the server received less than the file");
                return std::nullopt;
            },
            [&] {
                return curlSeconds(authorization + QStringList{QStringLiteral("--form"),
                                                               "files=@" + big.fileName(),
                                                               QStringLiteral("--output"),
                                                               QStringLiteral("/dev/null"),
                                                               server.baseUrl() + uploadPath});
            });
        if (!upload)
            return 1;
        printRows(QStringLiteral("upload 1 GiB"), *upload, 64, mib, false);
    }
    big.remove();

    if (only == "upload")
        return 0;
    // The PDF tools' download of a result, whose token the server reads as the size to send.
    const QString token = QString::number(bytes);
    const QString downloadPath = QStringLiteral("/api/pdf/download/") + token;
    const QString target = dir.filePath(QStringLiteral("result.pdf"));
    const auto download = measure(
        "download", bytes,
        [&] {
            QElapsedTimer clock;
            clock.start();
            double lastByte = 0;
            const QString saved = waitForTask(ResultDownload::toFolder(
                api, token, QStringLiteral("result.pdf"), dir.path(), [&](qint64 received) {
                    if (received == bytes)
                        lastByte = double(clock.nsecsElapsed()) / 1e9;
                }));
            const qint64 written = QFileInfo(saved).size();
            QFile::remove(saved);
            if (written != bytes)
                throw std::runtime_error("the file written is not the size sent");
            return lastByte;
        },
        [&]() -> std::optional<Seconds> {
            std::optional<Seconds> seconds =
                curlSeconds(authorization + QStringList{QStringLiteral("--output"), target,
                                                        server.baseUrl() + downloadPath});
            const std::optional<double> flush = flushSeconds(target);
            const qint64 written = QFileInfo(target).size();
            QFile::remove(target);
            if (!seconds || !flush || written != bytes)
                return std::nullopt;
            seconds->total += *flush;
            return seconds;
        });
    if (!download)
        return 1;
    printRows(QStringLiteral("download 1 GiB"), *download, 32, mib, true);
    return 0;
}
