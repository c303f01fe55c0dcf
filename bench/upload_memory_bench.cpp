// Uploads a large file to a loopback hub and prints how far the resident memory rose above what
// the process used before the upload. Linux only (reads /proc/self).
#include "process_memory.h"
#include "services/api_service.h"
#include "support/fake_hub.h"
#include "support/wait_for.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const qint64 mib = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024;

    QTemporaryDir dir;
    QFile big(dir.filePath(QStringLiteral("big.bin")));
    if (!big.open(QIODevice::WriteOnly) || !big.resize(mib * 1024 * 1024)) {
        std::fprintf(stderr, "cannot create the %lld MiB file\n", mib);
        return 1;
    }
    big.close();

    FakeHub hub;
    hub.setKeepBodies(false);
    if (!hub.listen())
        return 1;
    hub.route("POST", QStringLiteral("/api/files/upload"), FakeHub::Reply{});
    ApiService api;
    api.baseUrl = hub.baseUrl();
    api.token = QStringLiteral("bench");

    // A small upload first, so that the libraries and the network stack are loaded and counted
    // in the baseline.
    QFile small(dir.filePath(QStringLiteral("small.bin")));
    if (!small.open(QIODevice::WriteOnly) || small.write(QByteArray(4096, 'x')) != 4096)
        return 1;
    small.close();
    waitForTask(api.uploadFiles(QStringLiteral("/api/files/upload"), {small.fileName()}));

    const qint64 baseline = ProcessMemory::statusKiB("VmRSS:");
    if (!ProcessMemory::resetPeak()) {
        std::fprintf(stderr, "cannot reset the peak resident size\n");
        return 1;
    }
    QElapsedTimer timer;
    timer.start();
    waitForTask(api.uploadFiles(QStringLiteral("/api/files/upload"), {big.fileName()}));
    const qint64 elapsed = timer.elapsed();
    const qint64 peak = ProcessMemory::statusKiB("VmHWM:");

    const qint64 received = hub.requests().last().bodySize;
    std::printf("uploaded %lld MiB in %lld ms; hub received %lld bytes\n", mib, elapsed, received);
    std::printf("baseline RSS %.1f MiB, peak RSS %.1f MiB, peak above baseline %.1f MiB\n",
                baseline / 1024.0, peak / 1024.0, (peak - baseline) / 1024.0);
    return received > mib * 1024 * 1024 ? 0 : 1;
}
