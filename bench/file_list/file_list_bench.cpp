// The Files screen with a listing of many files from the loopback server:
//   - listing first frame: from the moment the list's refresh sends its request to the first
//     frame that paints the cards, beside curl's transfer of the same answer plus a plain
//     QJsonDocument::fromJson of it;
//   - scrolling: the time of each frame while paging down through the cards with the keyboard,
//     beside one frame at 60 Hz;
//   - memory of a large listing: the resident memory that the listing adds to the screen at rest
//     (signed in, its first listing shown), beside the size of the answer's body;
//   - listing at ten times: the first frame, and the peak resident memory above the screen at
//     rest, with ten times the files, beside the same with the files as given;
//   - memory at rest: the resident memory of the screen signed in, its first listing shown, 30 s
//     on, beside a bare Qt window that shows the same fonts.
// Each timed row is the median of the rounds after one warm-up round; each memory figure the
// median of runs of a process of its own, so that what one measure leaves behind is no other's.
//
//   file_list_bench [files]
//
// It runs itself again on a private X server (Xvfb), once for each measure: the offscreen
// platform paints but shows nothing.

#include "bench_row.h"
#include "bench_server.h"
#include "core/theme.h"
#include "curl.h"
#include "dashboard_with_nav.h"
#include "event_wait.h"
#include "features/my_files/dashboard_screen.h"
#include "features/my_files/file_list.h"
#include "features/my_files/file_list_model.h"
#include "private_display.h"
#include "process_memory.h"
#include "stall_watch.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QLabel>
#include <QListView>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int kPageDowns = 200;
constexpr double kFrameAt60Hz = 1000.0 / 60;

// Watches a widget's paints; `painted` turns true once a paint has run and the frame it
// belonged to has gone out (the next turn of the event loop).
class PaintWatch : public QObject {
public:
    bool armed = false;
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (armed && !painted && event->type() == QEvent::Paint)
            QTimer::singleShot(0, this, [this] { painted = true; });
        return false;
    }
};

// Curl's transfer of the listing plus the parse of what it received, in milliseconds.
std::optional<double> baselineMs(const QString& url, const QString& bodyFile, int count) {
    const std::optional<CurlRun> run =
        runCurl(QStringList{QStringLiteral("--header"), QStringLiteral("Authorization: Bearer b"),
                            QStringLiteral("--output"), bodyFile, url} +
                timeTotalArguments());
    const std::vector<double> seconds = run ? transferSeconds(*run) : std::vector<double>();
    QFile file(bodyFile);
    if (seconds.size() != 1 || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray body = file.readAll();
    QElapsedTimer clock;
    clock.start();
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const double parseMs = elapsedMs(clock);
    if (document[QStringLiteral("files")].toArray().size() != count)
        return std::nullopt;
    return seconds.front() * 1000 + parseMs;
}

// Runs of a process of its own for each memory figure.
constexpr int kMemoryRuns = 3;
// How long the screen at rest runs before its memory is read.
constexpr int kRestMs = 30'000;
// How long a screen settles after its listing's first frame before its memory is read: past the
// moment, half a second after a long listing, that the program hands back what its parse freed.
constexpr int kSettleMs = 2000;

// The figures that a measuring run prints on its standard output, one "figure NAME VALUE" a line.
using Figures = QHash<QString, double>;

void printFigure(const char* name, double value) {
    std::printf("figure %s %.6f\n", name, value);
    std::fflush(stdout);
}

double mib(double kib) {
    return kib / 1024;
}

// Runs this program again, on the private display, once for each of `runs` at the same time; the
// figures of each, or nothing when one failed.
std::optional<std::vector<Figures>> measure(const QProcessEnvironment& environment,
                                            const std::vector<QStringList>& runs) {
    std::vector<std::unique_ptr<QProcess>> children;
    for (const QStringList& arguments : runs) {
        auto child = std::make_unique<QProcess>();
        child->setProcessEnvironment(environment);
        child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child->start(QCoreApplication::applicationFilePath(), arguments);
        children.push_back(std::move(child));
    }
    std::vector<Figures> figures;
    bool failed = false;
    for (const auto& child : children) {
        if (!child->waitForFinished(-1) || child->exitStatus() != QProcess::NormalExit ||
            child->exitCode() != 0) {
            failed = true;
            continue;
        }
        Figures read;
        for (const QByteArray& line : child->readAllStandardOutput().split('\n')) {
            const QList<QByteArray> words = line.trimmed().split(' ');
            if (words.size() == 3 && words[0] == "figure")
                read.insert(QString::fromLatin1(words[1]), words[2].toDouble());
        }
        figures.push_back(read);
    }
    if (failed)
        return std::nullopt;
    return figures;
}

// The median of figure `name` over `runs`.
double medianOf(const std::vector<Figures>& runs, const char* name,
                const std::function<double(const Figures&)>& of = {}) {
    std::vector<double> values;
    for (const Figures& run : runs)
        values.push_back(of ? of(run) : run.value(QString::fromLatin1(name)));
    return median(values);
}

// Starts a private X server and this program again on it for each measure; prints the rows.
int runOnPrivateDisplay(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const PrivateDisplay::Session session;
    if (!session.isReady())
        return 1;
    const QProcessEnvironment environment = session.environment();
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 100'000;
    const QString files = QString::number(count);
    const QString tenTimes = QString::number(count * 10);
    const auto repeated = [](const QStringList& arguments, int times) {
        return std::vector<QStringList>(size_t(times), arguments);
    };
    bool complete = true;

    const int rounds = benchRounds(5);
    if (const auto frames = measure(environment, {{QStringLiteral("--frames"), files}})) {
        const Figures& figures = frames->front();
        printRatioRow(QStringLiteral("listing first frame"), figures.value("first-frame"),
                      figures.value("baseline"), QStringLiteral("ms"), 1.25,
                      QStringLiteral("%1 files, median of %2 rounds").arg(count).arg(rounds));
        const QString scrollNote =
            QStringLiteral("%1 page-downs over %2 cards, median of %3 rounds")
                .arg(kPageDowns)
                .arg(count)
                .arg(rounds);
        const auto frameRow = [&](const QString& measure, double ms, const QString& aim, bool ok) {
            printRow({.measure = measure,
                      .program = ms,
                      .baseline = kFrameAt60Hz,
                      .unit = QStringLiteral("ms"),
                      .ratio = ms / kFrameAt60Hz,
                      .aim = aim,
                      .ok = ok,
                      .note = scrollNote});
        };
        const double longest = figures.value("longest-frame");
        const double p99 = figures.value("p99-frame");
        frameRow(QStringLiteral("scrolling, longest frame"), longest, QStringLiteral("≤ 16 ms"),
                 longest <= 16);
        frameRow(QStringLiteral("scrolling, p99 frame"), p99, QStringLiteral("< 8 ms"), p99 < 8);

        // Fewer rounds of ten times the files: each takes ten times as long.
        const int tenRounds = std::max(1, (rounds + 1) / 2);
        const auto tenFrames =
            measure(environment, {{QStringLiteral("--frames"), tenTimes, QStringLiteral("--rounds"),
                                   QString::number(tenRounds)}});
        if (tenFrames) {
            printRatioRow(QStringLiteral("listing at ten times, first frame"),
                          tenFrames->front().value("first-frame"), figures.value("first-frame"),
                          QStringLiteral("ms"), 11,
                          QStringLiteral("%1 files beside %2, medians of %3 and %4 rounds")
                              .arg(count * 10)
                              .arg(count)
                              .arg(tenRounds)
                              .arg(rounds));
        } else {
            complete = false;
        }
    } else {
        complete = false;
    }

    const auto memory =
        measure(environment, repeated({QStringLiteral("--memory"), files}, kMemoryRuns));
    const auto tenMemory =
        memory ? measure(environment, repeated({QStringLiteral("--memory"), tenTimes}, kMemoryRuns))
               : std::nullopt;
    const auto risen = [](const Figures& run) {
        return mib(run.value("peak-kib") - run.value("rest-kib"));
    };
    if (memory) {
        const double added = medianOf(*memory, "", [](const Figures& run) {
            return mib(run.value("listed-kib") - run.value("rest-kib"));
        });
        const double body = medianOf(*memory, "body-bytes") / (1024 * 1024);
        printRatioRow(QStringLiteral("memory of a large listing"), added, body,
                      QStringLiteral("MiB"), 2,
                      QStringLiteral("%1 files listed, resident above the screen at rest, beside "
                                     "the answer's body; median of %2 runs")
                          .arg(count)
                          .arg(kMemoryRuns));
    } else {
        complete = false;
    }
    if (memory && tenMemory) {
        printRatioRow(QStringLiteral("listing at ten times, peak memory"),
                      medianOf(*tenMemory, "", risen), medianOf(*memory, "", risen),
                      QStringLiteral("MiB"), 11,
                      QStringLiteral("peak resident above the screen at rest, %1 files beside "
                                     "%2; median of %3 runs each")
                          .arg(count * 10)
                          .arg(count)
                          .arg(kMemoryRuns));
    } else {
        complete = false;
    }

    // The screen at rest and the bare window side by side, each in processes of its own.
    std::vector<QStringList> restRuns = repeated({QStringLiteral("--rest")}, kMemoryRuns);
    const std::vector<QStringList> bareRuns = repeated({QStringLiteral("--bare")}, kMemoryRuns);
    restRuns.insert(restRuns.end(), bareRuns.begin(), bareRuns.end());
    if (const auto rest = measure(environment, restRuns)) {
        const std::vector<Figures> program(rest->begin(), rest->begin() + kMemoryRuns);
        const std::vector<Figures> bare(rest->begin() + kMemoryRuns, rest->end());
        printMemoryRow(QStringLiteral("memory at rest"), mib(medianOf(program, "rest-kib")),
                       mib(medianOf(bare, "rest-kib")), 40,
                       QStringLiteral("resident, signed in on the Files screen %1 s on, beside a "
                                      "bare Qt window with the same fonts; median of %2 runs")
                           .arg(kRestMs / 1000)
                           .arg(kMemoryRuns));
    } else {
        complete = false;
    }
    return complete ? 0 : 1;
}

// The Files screen signed in against the loopback server, on the display, its first listing
// (the server's few files) shown.
class FilesScreen {
public:
    bool open() {
        if (!m_server.isRunning()) {
            std::fprintf(stderr, "the loopback server did not start\n");
            return false;
        }
        m_api.setHub(QUrl(m_server.baseUrl()));
        m_api.setToken(QStringLiteral("bench"));
        m_window = std::make_unique<DashboardWithNav>(m_api);
        m_window->resize(900, 760);
        m_window->show();
        if (!QTest::qWaitForWindowExposed(m_window.get()))
            return false;
        m_files = m_window->filesScreen();
        m_mine = m_files->findChild<FileList*>(QStringLiteral("mineList"));
        m_mine->view()->viewport()->installEventFilter(&m_watch);
        QObject::connect(m_mine->model(), &QAbstractItemModel::modelReset, &m_watch,
                         [this] { m_watch.armed = m_mine->model()->rowCount() > 0; });
        if (!waitUntil([this] { return !m_files->isLoading() && m_mine->model()->rowCount() > 0; },
                       10000)) {
            std::fprintf(stderr, "the first listing was never shown\n");
            return false;
        }
        (void)waitUntil([] { return false; }, 100); // its first frames go out
        return true;
    }

    // Lists `count` files (after an empty list, so that the listing replaces it as at the first
    // load) and waits for the frame that paints them; its time from the refresh, or nothing.
    std::optional<double> list(int count, const std::function<void()>& beforeRefresh = {}) {
        if (!m_server.setListedFiles(0))
            return std::nullopt;
        m_mine->refreshable()->refresh();
        if (!waitUntil([&] { return !m_files->isLoading() && m_mine->showsEmptyMessage(); },
                       10000)) {
            std::fprintf(stderr, "the empty listing was never shown\n");
            return std::nullopt;
        }
        if (!m_server.setListedFiles(count))
            return std::nullopt;
        m_watch.painted = false;
        m_watch.armed = false;
        if (beforeRefresh)
            beforeRefresh();
        QElapsedTimer clock;
        clock.start();
        m_mine->refreshable()->refresh();
        // A listing that the client refuses ends the load with the list empty.
        if (!waitUntil([&] { return m_watch.painted || !m_files->isLoading(); }, 600'000) ||
            !waitUntil([&] { return m_watch.painted || m_mine->showsEmptyMessage(); }, 10'000)) {
            std::fprintf(stderr, "the list was never painted\n");
            return std::nullopt;
        }
        if (!m_watch.painted) {
            std::fprintf(stderr,
                         "the client refused the listing of %d files (an answer read whole may "
                         "weigh 64 MiB)\n",
                         count);
            return std::nullopt;
        }
        const double firstFrame = elapsedMs(clock);
        if (m_mine->model()->rowCount() != count) {
            std::fprintf(stderr, "the list holds %d files, not %d\n", m_mine->model()->rowCount(),
                         count);
            return std::nullopt;
        }
        return firstFrame;
    }

    [[nodiscard]] BenchServer& server() { return m_server; }
    [[nodiscard]] FileList* mine() const { return m_mine; }

private:
    BenchServer m_server;
    ApiService m_api;
    std::unique_ptr<DashboardWithNav> m_window;
    DashboardScreen* m_files = nullptr;
    FileList* m_mine = nullptr;
    PaintWatch m_watch;
};

// Timed rounds of listing `count` files and paging through them.
int measureFrames(FilesScreen& screen, int count, int rounds) {
    QTemporaryDir dir;
    const QString bodyFile = dir.filePath(QStringLiteral("listing.json"));
    QListView* view = screen.mine()->view();
    std::vector<double> firstFrames, baselines, longestFrames, p99Frames;
    for (int round = -1; round < rounds; ++round) {
        StallWatch stalls; // while the listing loads
        const std::optional<double> firstFrame = screen.list(count, [&] { stalls.start(); });
        stalls.stop();
        if (!firstFrame)
            return 1;
        const std::optional<double> baseline = baselineMs(
            screen.server().baseUrl() + QStringLiteral("/api/files/my"), bodyFile, count);
        if (!baseline)
            return 1;

        // One frame per page-down: the key, the scroll, and the repaint of what it exposed.
        view->setFocus();
        view->setCurrentIndex(screen.mine()->model()->index(0, 0));
        view->verticalScrollBar()->setValue(0);
        QCoreApplication::sendPostedEvents();
        std::vector<double> frames;
        for (int i = 0; i < kPageDowns; ++i) {
            QElapsedTimer frame;
            frame.start();
            QTest::keyClick(view, Qt::Key_PageDown);
            QCoreApplication::sendPostedEvents(); // the update request: paint and flush
            frames.push_back(elapsedMs(frame));
        }
        if (view->verticalScrollBar()->value() == 0) {
            std::fprintf(stderr, "paging down did not scroll the list\n");
            return 1;
        }
        std::fprintf(stderr,
                     "%d files, round %d: first frame %.1f ms (curl + parse %.1f ms), event loop "
                     "stalled for up to %.1f ms meanwhile; page-down frames median %.2f ms, p99 "
                     "%.2f ms, longest %.2f ms\n",
                     count, round, *firstFrame, *baseline, stalls.longestMs(), median(frames),
                     percentile(frames, 0.99), maximum(frames));
        if (round < 0)
            continue;
        firstFrames.push_back(*firstFrame);
        baselines.push_back(*baseline);
        longestFrames.push_back(maximum(frames));
        p99Frames.push_back(percentile(frames, 0.99));
    }
    printFigure("first-frame", median(firstFrames));
    printFigure("baseline", median(baselines));
    printFigure("longest-frame", median(longestFrames));
    printFigure("p99-frame", median(p99Frames));
    return 0;
}

// The resident memory of the screen at rest, and with `count` files listed, once it settled.
int measureMemory(FilesScreen& screen, int count) {
    (void)waitUntil([] { return false; }, kSettleMs);
    const qint64 rest = ProcessMemory::statusKiB("VmRSS:");
    if (rest < 0 || !ProcessMemory::resetPeak()) {
        std::fprintf(stderr, "the process's memory cannot be read\n");
        return 1;
    }
    if (!screen.list(count))
        return 1;
    (void)waitUntil([] { return false; }, kSettleMs);
    const qint64 listed = ProcessMemory::statusKiB("VmRSS:");
    const qint64 peak = ProcessMemory::statusKiB("VmHWM:");
    const std::optional<CurlRun> size =
        runCurl({QStringLiteral("--header"), QStringLiteral("Authorization: Bearer b"),
                 QStringLiteral("--output"), QProcess::nullDevice(), QStringLiteral("--write-out"),
                 QStringLiteral("%{size_download}\\n"),
                 screen.server().baseUrl() + QStringLiteral("/api/files/my")});
    if (!size)
        return 1;
    std::fprintf(stderr, "%d files: at rest %.1f MiB, listed %.1f MiB, peak %.1f MiB\n", count,
                 mib(double(rest)), mib(double(listed)), mib(double(peak)));
    printFigure("rest-kib", double(rest));
    printFigure("listed-kib", double(listed));
    printFigure("peak-kib", double(peak));
    printFigure("body-bytes", size->output.trimmed().toDouble());
    return 0;
}

// The resident memory of this process once it ran for the time at rest.
int measureRest(const char* what) {
    (void)waitUntil([] { return false; }, kRestMs);
    const qint64 rest = ProcessMemory::statusKiB("VmRSS:");
    if (rest < 0)
        return 1;
    std::fprintf(stderr, "%s at rest: %.1f MiB\n", what, mib(double(rest)));
    printFigure("rest-kib", double(rest));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (!PrivateDisplay::isCurrent())
        return runOnPrivateDisplay(argc, argv);
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    const QString mode = arguments.value(0);
    if (mode == u"--bare") {
        // The texts of the Files screen's tabs: the same fonts, the emoji's among them.
        QLabel window(QStringLiteral("📂 Mine (50)   🤝 Shared (0)"));
        window.resize(900, 760);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return 1;
        return measureRest("bare window");
    }
    AppTheme::install(app, AppTheme::darkTheme());
    FilesScreen screen;
    if (!screen.open())
        return 1;
    const int count = arguments.value(1).toInt();
    if (mode == u"--frames") {
        const int rounds =
            arguments.value(2) == u"--rounds" ? arguments.value(3).toInt() : benchRounds(5);
        return measureFrames(screen, count, std::max(1, rounds));
    }
    if (mode == u"--memory")
        return measureMemory(screen, count);
    if (mode == u"--rest")
        return measureRest("Files screen");
    std::fprintf(stderr, "usage: file_list_bench [files]\n");
    return 2;
}
