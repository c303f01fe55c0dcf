// Shows the Files screen against a loopback hub whose own-files listing holds many files, then
// prints:
//   - the time from the hub's answer to the first frame that paints the list (the answer is
//     counted from the moment the hub starts sending it, so its transfer and decoding are in);
//   - the resident memory before the listing and with it shown;
//   - frame times while scrolling by wheel notches at the top, the middle and the end of the
//     list, and while paging through all of it, so that every row is painted once.
//
//   file_list_bench [files]
//
// Run it on a real display (Xvfb will do); the offscreen platform paints but shows nothing.
// Linux only (reads /proc/self/status).

#include "core/theme.h"
#include "dashboard_with_nav.h"
#include "features/my_files/dashboard_screen.h"
#include "features/my_files/file_list.h"
#include "features/my_files/file_list_model.h"
#include "process_memory.h"
#include "support/fake_hub.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

namespace {

QByteArray listing(int count) {
    static const char* const extensions[] = {"pdf", "xlsx", "docx", "png", "pptx", "zip", "txt"};
    QJsonArray files;
    for (int i = 0; i < count; ++i) {
        QJsonObject file{
            {QStringLiteral("id"), i + 1},
            {QStringLiteral("filename"), QStringLiteral("Quarterly report %1 - final.%2")
                                             .arg(i + 1, 6, 10, QLatin1Char('0'))
                                             .arg(QLatin1String(extensions[i % 7]))},
            {QStringLiteral("file_size"), qint64(i) * 7919 % 50'000'000},
            {QStringLiteral("is_locked"), i % 11 == 0 ? 1 : 0},
        };
        if (i % 3 == 0)
            file.insert(QStringLiteral("owner_name"), QStringLiteral("Ana Ruiz"));
        files.append(file);
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("files"), files}})
        .toJson(QJsonDocument::Compact);
}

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

double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    AppTheme::install(app, AppTheme::darkTheme());
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 100'000;

    const QByteArray body = listing(count);
    FakeHub hub;
    if (!hub.listen())
        return 1;
    QElapsedTimer clock;
    qint64 answered = -1;
    bool serveListing = false;
    hub.route("GET", QStringLiteral("/api/files/my"), [&](const FakeHub::Request&) {
        if (!serveListing)
            return FakeHub::Reply::json(200, R"({"files": []})");
        answered = clock.nsecsElapsed();
        return FakeHub::Reply::json(200, body);
    });
    hub.route("GET", QStringLiteral("/api/files/shared-with-me"),
              FakeHub::Reply::json(200, R"({"files": []})"));
    hub.route("GET", QStringLiteral("/api/folders/tree"), FakeHub::Reply::json(200, "{}"));

    ApiService api;
    api.baseUrl = hub.baseUrl();
    api.token = QStringLiteral("bench");
    DashboardWithNav window(api);
    window.resize(900, 760);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    DashboardScreen* files = window.filesScreen();
    auto* mine = files->findChild<FileList*>(QStringLiteral("mineList"));
    QListView* view = mine->view();
    // The first, empty load: libraries, fonts and icons are in before the baseline is taken.
    if (!QTest::qWaitFor([&] { return !files->isLoading(); }, 10000))
        return 1;
    QTest::qWait(200);
    const qint64 baseline = ProcessMemory::statusKiB("VmRSS:");

    PaintWatch watch;
    view->viewport()->installEventFilter(&watch);
    QObject::connect(mine->model(), &QAbstractItemModel::modelReset, &watch,
                     [&] { watch.armed = mine->model()->rowCount() > 0; });
    qint64 listed = -1;
    QObject::connect(mine->model(), &QAbstractItemModel::modelReset, &watch,
                     [&] { listed = clock.nsecsElapsed(); });
    serveListing = true;
    clock.start();
    mine->refreshable()->refresh();
    if (!QTest::qWaitFor([&] { return watch.painted; }, 60000)) {
        std::fprintf(stderr, "the list was never painted\n");
        return 1;
    }
    const qint64 firstFrame = clock.nsecsElapsed();
    const qint64 afterList = ProcessMemory::statusKiB("VmRSS:");
    if (mine->model()->rowCount() != count) {
        std::fprintf(stderr, "the list holds %d files, not %d\n", mine->model()->rowCount(), count);
        return 1;
    }
    QTest::qWait(200);

    const auto ms = [](qint64 ns) {
        return double(ns) / 1e6;
    };
    std::printf("files: %d (answer %.1f MB), window 900 x 760, platform %s\n", count,
                double(body.size()) / 1e6, qPrintable(QGuiApplication::platformName()));
    std::printf("answer sent -> list model filled: %.1f ms\n", ms(listed - answered));
    std::printf("answer sent -> first frame of the list: %.1f ms\n", ms(firstFrame - answered));
    std::printf("resident memory: %.1f MiB before the listing, %.1f MiB with it shown (+%.1f)\n",
                baseline / 1024.0, afterList / 1024.0, (afterList - baseline) / 1024.0);
    std::fflush(stdout);

    // One frame per step: the scroll, then the repaint of what it exposed, flushed.
    QScrollBar* bar = view->verticalScrollBar();
    const auto scroll = [&](int from, int to, int step) {
        std::vector<double> frames;
        QElapsedTimer frame;
        bar->setValue(from);
        QCoreApplication::sendPostedEvents();
        for (int value = from; value < to;) {
            value = std::min(to, value + step);
            frame.start();
            bar->setValue(value);
            QCoreApplication::sendPostedEvents(); // the update request: paint and flush
            frames.push_back(double(frame.nsecsElapsed()) / 1e6);
        }
        return frames;
    };
    const auto report = [](const char* what, const std::vector<double>& frames, double totalMs) {
        const long over16 =
            std::count_if(frames.begin(), frames.end(), [](double f) { return f > 16; });
        std::printf("%s: %zu frames in %.0f ms; frame mean %.2f ms, median %.2f, p99 %.2f, max "
                    "%.2f; over 16 ms: %ld\n",
                    what, frames.size(), totalMs,
                    std::accumulate(frames.begin(), frames.end(), 0.0) / double(frames.size()),
                    percentile(frames, 0.5), percentile(frames, 0.99),
                    frames.empty() ? 0.0 : *std::max_element(frames.begin(), frames.end()), over16);
        std::fflush(stdout);
    };

    const int notch = 3 * bar->singleStep();
    const int notches = 1000;
    std::vector<double> wheel;
    QElapsedTimer total;
    total.start();
    for (const int start : {0, bar->maximum() / 2, bar->maximum() - notch * notches}) {
        const int from = std::max(0, start);
        const std::vector<double> part =
            scroll(from, std::min(bar->maximum(), from + notch * notches), notch);
        wheel.insert(wheel.end(), part.begin(), part.end());
    }
    report(qPrintable(QStringLiteral("wheel notches of %1 px at top, middle and end").arg(notch)),
           wheel, ms(total.nsecsElapsed()));

    total.start();
    const std::vector<double> pages = scroll(0, bar->maximum(), bar->pageStep());
    report(
        qPrintable(QStringLiteral("paging through all of it, %1 px a frame").arg(bar->pageStep())),
        pages, ms(total.nsecsElapsed()));
    std::printf("peak resident memory: %.1f MiB\n", ProcessMemory::statusKiB("VmHWM:") / 1024.0);
    return 0;
}
