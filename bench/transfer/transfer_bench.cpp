// Upload and download of 1 GiB between the client and the loopback server, beside curl doing the
// same against the same server: throughput, and the peak resident memory of the client above
// what it used idle. Each row is the median (throughput) or the largest (memory) of the rounds
// after one warm-up round. Temporary files are deleted as soon as a round is done with them;
// the upload's source is sparse.
//
//   transfer_bench [MiB] [upload|download]

#include "bench_row.h"
#include "bench_server.h"
#include "curl.h"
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

struct Transfer {
    std::vector<double> programMiBs, curlMiBs;
    double idleMiB = 0;
    double peakMiB = 0; // the largest peak of the rounds
};

// Runs the rounds of one direction: `program` transfers with the client, `curl` with curl and
// returns its transfer time in seconds.
std::optional<Transfer> measure(const char* name, qint64 bytes,
                                const std::function<void()>& program,
                                const std::function<std::optional<double>()>& curl) {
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
        try {
            program();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s failed: %s\n", name, error.what());
            return std::nullopt;
        }
        const double programSeconds = double(clock.nsecsElapsed()) / 1e9;
        const qint64 peak = ProcessMemory::statusKiB("VmHWM:");
        const std::optional<double> curlSeconds = curl();
        if (!curlSeconds)
            return std::nullopt;
        std::fprintf(stderr,
                     "%s round %d: client %.0f MiB/s, curl %.0f MiB/s, idle %.1f MiB, peak %.1f "
                     "MiB\n",
                     name, round, mib / programSeconds, mib / *curlSeconds, idle / 1024.0,
                     peak / 1024.0);
        if (round < 0)
            continue;
        result.programMiBs.push_back(mib / programSeconds);
        result.curlMiBs.push_back(mib / *curlSeconds);
        if (round == 0 || double(peak - idle) / 1024 > result.peakMiB - result.idleMiB) {
            result.peakMiB = double(peak) / 1024;
            result.idleMiB = double(idle) / 1024;
        }
    }
    return result;
}

void printRows(const QString& measure, const Transfer& transfer, double memoryAim, qint64 mib) {
    const double program = median(transfer.programMiBs);
    const double baseline = median(transfer.curlMiBs);
    const QString note =
        QStringLiteral("%1 MiB, median of %2 rounds").arg(mib).arg(transfer.programMiBs.size());
    printThroughputRow(measure, program, baseline, note);
    printMemoryRow(measure + QStringLiteral(", memory"), transfer.peakMiB, transfer.idleMiB,
                   memoryAim,
                   QStringLiteral("peak resident vs idle, largest rise of %1 rounds")
                       .arg(transfer.programMiBs.size()));
}

std::optional<double> curlSeconds(const QStringList& arguments) {
    const std::optional<CurlRun> run = runCurl(arguments + timeTotalArguments());
    const std::vector<double> seconds = run ? transferSeconds(*run) : std::vector<double>();
    if (seconds.size() != 1)
        return std::nullopt;
    return seconds.front();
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
            [&] {
                const QJsonObject answer =
                    waitForTask(api.uploadFiles(uploadPath, {big.fileName()}));
                if (answer.value(QStringLiteral("received")).toInteger() < bytes)
                    throw std::runtime_error("the server received less than the file");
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
        printRows(QStringLiteral("upload 1 GiB"), *upload, 64, mib);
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
            const QString saved = waitForTask(
                ResultDownload::toFolder(api, token, QStringLiteral("result.pdf"), dir.path()));
            const qint64 written = QFileInfo(saved).size();
            QFile::remove(saved);
            if (written != bytes)
                throw std::runtime_error("the file written is not the size sent");
        },
        [&] {
            const auto seconds =
                curlSeconds(authorization + QStringList{QStringLiteral("--output"), target,
                                                        server.baseUrl() + downloadPath});
            const qint64 written = QFileInfo(target).size();
            QFile::remove(target);
            return written == bytes ? seconds : std::nullopt;
        });
    if (!download)
        return 1;
    printRows(QStringLiteral("download 1 GiB"), *download, 32, mib);
    return 0;
}
