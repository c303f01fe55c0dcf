// Downloads a large PDF result from a loopback server, as the PDF tools save one, and prints how
// far the client's resident memory rose above its baseline and its throughput next to curl's for
// the same file from the same server. Linux only (reads /proc/self, serves with sendfile).
//
//   pdf_download_bench [MiB [FOLDER]]
//
// 1024 MiB by default, saved in a temporary folder, or in FOLDER (/dev/shm leaves the disk out).
//
// The server is this program started again with --serve, so that its memory is not the client's.
#include "features/pdf_tools/result_download.h"
#include "process_memory.h"
#include "support/wait_for.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kRounds = 5;

// Answers every GET with 200 and the whole of `big`, or of `small` for a path ending in "/small",
// one connection after the other, until it is killed.
int serve(const char* big, const char* small) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener, 4) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 1;
    std::printf("%d\n", ntohs(address.sin_port));
    std::fflush(stdout);
    for (;;) {
        const int client = ::accept(listener, nullptr, nullptr);
        if (client < 0)
            continue;
        QByteArray request;
        char buffer[4096];
        while (!request.contains("\r\n\r\n")) {
            const ssize_t n = ::read(client, buffer, sizeof buffer);
            if (n <= 0)
                break;
            request.append(buffer, n);
        }
        const QByteArray target = request.split(' ').value(1);
        const int file = ::open(target.endsWith("/small") ? small : big, O_RDONLY);
        struct stat info {};
        if (file >= 0 && ::fstat(file, &info) == 0) {
            const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\n"
                                    "Content-Length: " +
                                    QByteArray::number(qint64(info.st_size)) +
                                    "\r\nConnection: close\r\n\r\n";
            if (::write(client, head.constData(), size_t(head.size())) == head.size()) {
                off_t offset = 0;
                while (offset<info.st_size&& ::sendfile(client, file, &offset,
                                                        size_t(info.st_size - offset))> 0) {
                }
            }
        }
        if (file >= 0)
            ::close(file);
        ::shutdown(client, SHUT_WR);
        while (::read(client, buffer, sizeof buffer) > 0) {
        }
        ::close(client);
    }
}

struct Run {
    qint64 ms = 0;
    qint64 bytes = 0;
};

double mibPerSecond(const Run& run) {
    return run.ms > 0 ? run.bytes / (1024.0 * 1024.0) / (run.ms / 1000.0) : 0;
}

double median(const QList<Run>& runs) {
    QList<double> speeds;
    for (const Run& run : runs)
        speeds.append(mibPerSecond(run));
    std::sort(speeds.begin(), speeds.end());
    return speeds.isEmpty() ? 0 : speeds[speeds.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && QByteArray(argv[1]) == "--serve")
        return serve(argv[2], argv[3]);

    QCoreApplication app(argc, argv);
    const qint64 mib = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024;
    const qint64 size = mib * 1024 * 1024;
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));

    QTemporaryDir dir;
    QFile big(dir.filePath(QStringLiteral("big.pdf")));
    QFile small(dir.filePath(QStringLiteral("small.pdf")));
    if (!big.open(QIODevice::WriteOnly) || !big.resize(size) || !small.open(QIODevice::WriteOnly) ||
        small.write(QByteArray(4096, '%')) != 4096) {
        std::fprintf(stderr, "cannot create the %lld MiB file\n", mib);
        return 1;
    }
    big.close();
    small.close();
    QTemporaryDir outDir(argc > 2
                             ? QString::fromLocal8Bit(argv[2]) + QStringLiteral("/bench-XXXXXX")
                             : dir.filePath(QStringLiteral("out-XXXXXX")));
    if (!outDir.isValid()) {
        std::fprintf(stderr, "cannot make a folder to save in\n");
        return 1;
    }
    const QString out = outDir.path();

    QProcess server;
    server.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--serve"), big.fileName(), small.fileName()});
    if (!server.waitForReadyRead(10000)) {
        std::fprintf(stderr, "the loopback server did not start\n");
        return 1;
    }
    const QString base =
        QStringLiteral("http://127.0.0.1:%1").arg(server.readLine().trimmed().toInt());

    ApiService api;
    api.baseUrl = base;
    api.token = QStringLiteral("bench");
    // A small download first, so that the libraries and the network stack are loaded and counted
    // in the baseline.
    waitForTask(
        ResultDownload::toFolder(api, QStringLiteral("small"), QStringLiteral("small.pdf"), out));

    // The memory is measured over the first download; the times in turns with curl, each going
    // first in every other round, and compared by their medians.
    const qint64 baseline = ProcessMemory::statusKiB("VmRSS:");
    if (!ProcessMemory::resetPeak()) {
        std::fprintf(stderr, "cannot reset the peak resident size\n");
        return 1;
    }
    qint64 peak = 0;
    QList<Run> ours;
    QList<Run> theirs;
    const auto client = [&] {
        const QString saved = out + QStringLiteral("/result.pdf");
        QElapsedTimer timer;
        timer.start();
        waitForTask(ResultDownload::toFolder(api, QStringLiteral("big"),
                                             QStringLiteral("result.pdf"), out));
        ours.append({timer.elapsed(), QFileInfo(saved).size()});
        if (peak == 0)
            peak = ProcessMemory::statusKiB("VmHWM:");
        QFile::remove(saved);
    };
    const auto curlToo = [&] {
        const QString copy = out + QStringLiteral("/curl.pdf");
        QElapsedTimer timer;
        timer.start();
        const int code = QProcess::execute(curl, {QStringLiteral("-s"), QStringLiteral("-o"), copy,
                                                  base + QStringLiteral("/api/pdf/download/big")});
        theirs.append({timer.elapsed(), code == 0 ? QFileInfo(copy).size() : 0});
        QFile::remove(copy);
    };
    for (int round = 0; round < kRounds; ++round) {
        if (curl.isEmpty()) {
            client();
        } else if (round % 2 == 0) {
            client();
            curlToo();
        } else {
            curlToo();
            client();
        }
    }
    server.kill();
    server.waitForFinished();

    bool whole = true;
    for (const Run& run : ours + theirs)
        whole = whole && run.bytes == size;
    std::printf("client:");
    for (const Run& run : ours)
        std::printf(" %.0f", mibPerSecond(run));
    std::printf(" MiB/s, median %.0f\n", median(ours));
    if (curl.isEmpty()) {
        std::printf("curl is not installed: no comparison\n");
    } else {
        std::printf("curl -o:");
        for (const Run& run : theirs)
            std::printf(" %.0f", mibPerSecond(run));
        std::printf(" MiB/s, median %.0f\nclient/curl (medians) %.2f\n", median(theirs),
                    median(ours) / median(theirs));
    }
    std::printf("downloaded %lld MiB; baseline RSS %.1f MiB, peak RSS %.1f MiB, peak above "
                "baseline %.1f MiB\n",
                mib, baseline / 1024.0, peak / 1024.0, (peak - baseline) / 1024.0);
    if (!whole)
        std::printf("a download came out short\n");
    return whole ? 0 : 1;
}
