// Opening a 1 GiB file from the Files screen, as a member does with Ctrl+O on its card: from the
// key to the downloaded copy being handed to the system's opener (a stand-in that records it),
// beside curl -o of the same route of the same loopback server, curl's file flushed to the device
// as the client's is before it is handed over. Throughput, and the peak resident
// memory of the client above what it used idle with the screen up. Each row is the median
// (throughput) or the largest (memory) of the rounds after one warm-up round; the cache is
// emptied before each round, so that every round downloads.
//
//   open_file_bench [MiB]

#include "bench_row.h"
#include "bench_server.h"
#include "core/theme.h"
#include "curl.h"
#include "features/my_files/dashboard_screen.h"
#include "features/my_files/file_list.h"
#include "features/my_files/file_list_model.h"
#include "features/my_files/open_files_cache.h"
#include "flush_seconds.h"
#include "platform/url_opener.h"
#include "process_memory.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <memory>

namespace {

// Stands in for the system's opener: notes when and what it was handed.
class TimingOpener final : public UrlOpener {
public:
    std::function<void(const QString&)> onOpen;

    QCoro::Task<bool> canLaunch(QUrl) override { co_return false; }
    QCoro::Task<bool> launch(QUrl) override { co_return false; }
    QCoro::Task<bool> openFile(QString path) override {
        if (onOpen)
            onOpen(path);
        co_return true;
    }
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir(QDir::temp().filePath(QStringLiteral("tarnel-bench-XXXXXX")));
    if (!dir.isValid())
        return 1;
    // The cache goes in the benchmark's own folder.
    qputenv("XDG_CACHE_HOME", dir.filePath(QStringLiteral("cache")).toUtf8());
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
    QApplication app(argc, argv);
    AppTheme::install(app, AppTheme::darkTheme());
    const qint64 mib = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024;
    const qint64 bytes = mib * 1024 * 1024;

    BenchServer server;
    if (!server.isRunning() || !server.setOpenedFile(bytes)) {
        std::fprintf(stderr, "the loopback server did not start\n");
        return 1;
    }
    auto opener = std::make_unique<TimingOpener>();
    TimingOpener* timing = opener.get();
    UrlOpener::setInstance(std::move(opener));

    ApiService api;
    api.setHub(QUrl(server.baseUrl()));
    api.setToken(QStringLiteral("bench"));
    DashboardScreen screen(api);
    screen.resize(800, 800);
    screen.show();
    screen.activateWindow();
    if (!QTest::qWaitForWindowActive(&screen) ||
        !QTest::qWaitFor([&] { return !screen.isLoading(); }, 30000)) {
        std::fprintf(stderr, "the Files screen did not load\n");
        return 1;
    }
    auto* list = screen.findChild<FileList*>(QStringLiteral("mineList"));
    if (!list || list->model()->rowCount() != 1) {
        std::fprintf(stderr, "the Files screen does not list the file to open\n");
        return 1;
    }
    QListView* view = list->view();
    view->setFocus();
    view->setCurrentIndex(list->model()->index(0));

    const OpenFilesCache cache;
    const QString route = server.baseUrl() + QStringLiteral("/api/files/1/download");
    const QString curlTarget = dir.filePath(QStringLiteral("curl.pdf"));
    const double sizeMiB = double(bytes) / (1024 * 1024);
    std::vector<double> programMiBs, curlMiBs;
    double idleMiB = 0, peakMiB = 0;
    const int rounds = benchRounds(5);
    for (int round = -1; round < rounds; ++round) {
        cache.empty();
        const qint64 idle = ProcessMemory::statusKiB("VmRSS:");
        if (!ProcessMemory::resetPeak()) {
            std::fprintf(stderr, "cannot reset the peak resident size\n");
            return 1;
        }
        QEventLoop loop;
        QString opened;
        timing->onOpen = [&](const QString& path) {
            opened = path;
            loop.quit();
        };
        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(view, Qt::Key_O, Qt::ControlModifier);
        if (opened.isEmpty())
            loop.exec();
        const double programSeconds = double(clock.nsecsElapsed()) / 1e9;
        const qint64 peak = ProcessMemory::statusKiB("VmHWM:");
        if (QFileInfo(opened).size() != bytes) {
            std::fprintf(stderr, "the copy handed to the opener is not the file's size\n");
            return 1;
        }
        cache.empty();

        const std::optional<CurlRun> run = runCurl(
            QStringList{QStringLiteral("--header"), QStringLiteral("Authorization: Bearer bench"),
                        QStringLiteral("--output"), curlTarget, route} +
            timeTotalArguments());
        const std::vector<double> seconds = run ? transferSeconds(*run) : std::vector<double>();
        const std::optional<double> flush = flushSeconds(curlTarget);
        const qint64 written = QFileInfo(curlTarget).size();
        QFile::remove(curlTarget);
        if (seconds.size() != 1 || !flush || written != bytes) {
            std::fprintf(stderr, "curl did not fetch the file\n");
            return 1;
        }
        const double curlSeconds = seconds.front() + *flush;
        std::fprintf(stderr,
                     "open round %d: client %.0f MiB/s, curl %.0f MiB/s, idle %.1f MiB, peak "
                     "%.1f MiB\n",
                     round, sizeMiB / programSeconds, sizeMiB / curlSeconds, idle / 1024.0,
                     peak / 1024.0);
        if (round < 0)
            continue;
        programMiBs.push_back(sizeMiB / programSeconds);
        curlMiBs.push_back(sizeMiB / curlSeconds);
        if (round == 0 || double(peak - idle) / 1024 > peakMiB - idleMiB) {
            peakMiB = double(peak) / 1024;
            idleMiB = double(idle) / 1024;
        }
    }

    const QString measure = QStringLiteral("open a 1 GiB file");
    printThroughputRow(measure, programMiBs, curlMiBs,
                       QStringLiteral("%1 MiB, Ctrl+O to the opener, median of %2 rounds, both "
                                      "flushed to the device")
                           .arg(mib)
                           .arg(programMiBs.size()));
    printMemoryRow(
        measure + QStringLiteral(", memory"), peakMiB, idleMiB, 32,
        QStringLiteral("peak resident vs idle, largest rise of %1 rounds").arg(programMiBs.size()));
    return 0;
}
