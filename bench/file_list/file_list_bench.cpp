// The Files screen with a listing of many files from the loopback server:
//   - listing first frame: from the moment the list's refresh sends its request to the first
//     frame that paints the cards, beside curl's transfer of the same answer plus a plain
//     QJsonDocument::fromJson of it;
//   - scrolling: the time of each frame while paging down through the cards with the keyboard,
//     beside one frame at 60 Hz.
// Each row is the median of the rounds after one warm-up round.
//
//   file_list_bench [files]
//
// It runs itself again on a private X server (Xvfb): the offscreen platform paints but shows
// nothing.

#include "bench_row.h"
#include "bench_server.h"
#include "core/theme.h"
#include "curl.h"
#include "dashboard_with_nav.h"
#include "event_wait.h"
#include "features/my_files/dashboard_screen.h"
#include "features/my_files/file_list.h"
#include "features/my_files/file_list_model.h"
#include "x11_display.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QListView>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cstdio>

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

double elapsedMs(const QElapsedTimer& clock) {
    return double(clock.nsecsElapsed()) / 1e6;
}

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

constexpr char kOnDisplay[] = "TARNEL_BENCH_ON_PRIVATE_DISPLAY";

// Starts a private X server and this program again on it; returns its exit code.
int runOnPrivateDisplay(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    X11Display display;
    QTemporaryDir runtime;
    if (!display.isRunning() || !runtime.isValid()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kOnDisplay), QStringLiteral("1"));
    environment.insert(QStringLiteral("DISPLAY"), display.name());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       "unix:path=" + runtime.filePath(QStringLiteral("no-bus")));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), app.arguments().mid(1));
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit)
        return 1;
    return child.exitCode();
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet(kOnDisplay))
        return runOnPrivateDisplay(argc, argv);
    QApplication app(argc, argv);
    AppTheme::install(app, AppTheme::darkTheme());
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 100'000;

    BenchServer server;
    if (!server.isRunning() || !server.setListedFiles(0)) {
        std::fprintf(stderr, "the loopback server did not start\n");
        return 1;
    }
    ApiService api;
    api.setHub(QUrl(server.baseUrl()));
    api.setToken(QStringLiteral("bench"));
    DashboardWithNav window(api);
    window.resize(900, 760);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    DashboardScreen* files = window.filesScreen();
    auto* mine = files->findChild<FileList*>(QStringLiteral("mineList"));
    QListView* view = mine->view();
    PaintWatch watch;
    view->viewport()->installEventFilter(&watch);
    QObject::connect(mine->model(), &QAbstractItemModel::modelReset, &watch,
                     [&] { watch.armed = mine->model()->rowCount() > 0; });
    QTemporaryDir dir;
    const QString bodyFile = dir.filePath(QStringLiteral("listing.json"));

    const int rounds = benchRounds(5);
    std::vector<double> firstFrames, baselines, longestFrames, p99Frames;
    for (int round = -1; round < rounds; ++round) {
        // An empty list first, so that the listing replaces it as at the first load.
        if (!server.setListedFiles(0))
            return 1;
        mine->refreshable()->refresh();
        if (!waitUntil([&] { return !files->isLoading() && mine->showsEmptyMessage(); }, 10000)) {
            std::fprintf(stderr, "the empty listing was never shown\n");
            return 1;
        }
        if (!server.setListedFiles(count))
            return 1;
        watch.painted = false;
        watch.armed = false;
        // How long the window's thread goes without turning its event loop (and so without
        // painting) while the listing loads.
        QTimer ticker;
        QElapsedTimer sinceTick;
        double longestStall = 0;
        QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] {
            longestStall = std::max(longestStall, elapsedMs(sinceTick));
            sinceTick.start();
        });
        QElapsedTimer clock;
        clock.start();
        sinceTick.start();
        ticker.start(1);
        mine->refreshable()->refresh();
        if (!waitUntil([&] { return watch.painted; }, 60000)) {
            std::fprintf(stderr, "the list was never painted\n");
            return 1;
        }
        const double firstFrame = elapsedMs(clock);
        ticker.stop();
        if (mine->model()->rowCount() != count) {
            std::fprintf(stderr, "the list holds %d files, not %d\n", mine->model()->rowCount(),
                         count);
            return 1;
        }
        const std::optional<double> baseline =
            baselineMs(server.baseUrl() + QStringLiteral("/api/files/my"), bodyFile, count);
        if (!baseline)
            return 1;

        // One frame per page-down: the key, the scroll, and the repaint of what it exposed.
        view->setFocus();
        view->setCurrentIndex(mine->model()->index(0, 0));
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
                     "round %d: first frame %.1f ms (curl + parse %.1f ms), event loop stalled "
                     "for up to %.1f ms meanwhile; page-down frames median %.2f ms, p99 %.2f ms, "
                     "longest %.2f ms\n",
                     round, firstFrame, *baseline, longestStall, median(frames),
                     percentile(frames, 0.99), maximum(frames));
        if (round < 0)
            continue;
        firstFrames.push_back(firstFrame);
        baselines.push_back(*baseline);
        longestFrames.push_back(maximum(frames));
        p99Frames.push_back(percentile(frames, 0.99));
    }

    const double firstFrame = median(firstFrames);
    const double baseline = median(baselines);
    printRatioRow(QStringLiteral("listing first frame"), firstFrame, baseline, QStringLiteral("ms"),
                  2, QStringLiteral("%1 files, median of %2 rounds").arg(count).arg(rounds));
    const QString scrollNote = QStringLiteral("%1 page-downs over %2 cards, median of %3 rounds")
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
    const double longest = median(longestFrames);
    const double p99 = median(p99Frames);
    frameRow(QStringLiteral("scrolling, longest frame"), longest, QStringLiteral("≤ 16 ms"),
             longest <= 16);
    frameRow(QStringLiteral("scrolling, p99 frame"), p99, QStringLiteral("< 8 ms"), p99 < 8);
    return 0;
}
