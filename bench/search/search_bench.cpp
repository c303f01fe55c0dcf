// Search as the member types, on the Files screen against the development hub with 100,000
// files: ten keys typed into the search field at 8 a second, and for each key the time from the
// key to the frame that paints the results of the text it made, beside curl's fetch of the same
// ten answers from the hub (over one kept connection, as the client's calls share theirs). The
// longest the window's thread went without turning its event loop while the keys were typed is
// its longest frame. Each figure is the median of the rounds after one warm-up round.
//
//   search_bench [files]
//
// It runs itself again on a private X server (Xvfb): the offscreen platform paints but shows
// nothing.

#include "bench_row.h"
#include "core/theme.h"
#include "core/ui/search_field.h"
#include "curl.h"
#include "dashboard_with_nav.h"
#include "dev_hub.h"
#include "features/my_files/dashboard_screen.h"
#include "features/my_files/file_list.h"
#include "features/my_files/file_list_model.h"
#include "private_display.h"
#include "stall_watch.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <map>

namespace {

constexpr int kKeys = 10;
constexpr int kKeyIntervalMs = 125; // 8 keys a second
constexpr double kFrameAt60Hz = 1000.0 / 60;

// Names whose word is made of x, y and z, eleven of them: each key of a word typed narrows what
// it finds, so that each of the ten keys brings other results. 7919 is prime to 3, so that every
// file's word is another.
QString pageName(int i) {
    constexpr int kLetters = 11;
    constexpr int kWords = 177'147; // 3^11
    int code = int((qint64(i) * 7919) % kWords);
    QString word(kLetters, QLatin1Char('x'));
    for (int letter = kLetters - 1; letter >= 0; --letter, code /= 3)
        word[letter] = QLatin1Char("xyz"[code % 3]);
    return QStringLiteral("Page %1.pdf").arg(word);
}

// curl's fetch of the answers to `queries`, one after another over one connection: each one's
// time, and the ids that each answer holds.
struct CurlAnswers {
    std::vector<double> ms;
    std::vector<std::vector<qint64>> ids;
};
std::optional<CurlAnswers> curlSearches(const DevHub& hub, const QString& token,
                                        const QStringList& queries, const QString& dir) {
    QStringList arguments{QStringLiteral("--header"), "Authorization: Bearer " + token};
    for (int i = 0; i < queries.size(); ++i)
        arguments << QStringLiteral("--output")
                  << QDir(dir).filePath(QStringLiteral("answer-%1.json").arg(i))
                  << hub.baseUrl() + QStringLiteral("/api/files/search?q=") +
                         QString::fromLatin1(QUrl::toPercentEncoding(queries[i]));
    const std::optional<CurlRun> run = runCurl(arguments + timeTotalArguments());
    const std::vector<double> seconds = run ? transferSeconds(*run) : std::vector<double>();
    if (seconds.size() != size_t(queries.size()))
        return std::nullopt;
    CurlAnswers answers;
    for (int i = 0; i < queries.size(); ++i) {
        QFile file(QDir(dir).filePath(QStringLiteral("answer-%1.json").arg(i)));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        std::vector<qint64>& ids = answers.ids.emplace_back();
        for (const QJsonValue& record :
             QJsonDocument::fromJson(file.readAll())[QStringLiteral("results")].toArray())
            ids.push_back(record[QStringLiteral("id")].toInteger());
        answers.ms.push_back(seconds[size_t(i)] * 1000);
    }
    return answers;
}

double sum(const std::vector<double>& values) {
    double total = 0;
    for (const double value : values)
        total += value;
    return total;
}

} // namespace

int main(int argc, char** argv) {
    if (!PrivateDisplay::isCurrent())
        return PrivateDisplay::runAgainOnOne(argc, argv);
    QApplication app(argc, argv);
    AppTheme::install(app, AppTheme::darkTheme());
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 100'000;

    QTemporaryDir dir(QDir::temp().filePath(QStringLiteral("tarnel-bench-search-XXXXXX")));
    DevHub hub(QDir(dir.path()).filePath(QStringLiteral("data")));
    const std::optional<QString> token = hub.baseUrl().isEmpty() ? std::nullopt : hub.signInAna();
    if (!token || !hub.addAnasFiles(count, pageName)) {
        std::fprintf(stderr, "the development hub did not start with %d files\n", count);
        return 1;
    }
    // The word of a file near the middle, typed one key at a time.
    const QString word = pageName(count / 2).mid(5, kKeys);
    QStringList queries;
    for (int i = 1; i <= kKeys; ++i)
        queries.append(word.left(i));
    const std::optional<CurlAnswers> first = curlSearches(hub, *token, queries, dir.path());
    if (!first)
        return 1;
    for (int i = 1; i < kKeys; ++i) {
        if (first->ids[size_t(i)] == first->ids[size_t(i - 1)] || first->ids[size_t(i)].empty()) {
            std::fprintf(stderr, "\"%s\" finds what \"%s\" finds\n", qPrintable(queries[i]),
                         qPrintable(queries[i - 1]));
            return 1;
        }
    }

    ApiService api;
    api.setHub(QUrl(hub.baseUrl()));
    api.setToken(*token);
    DashboardWithNav window(api);
    window.resize(900, 760);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    DashboardScreen* files = window.filesScreen();
    auto* mine = files->findChild<FileList*>(QStringLiteral("mineList"));
    if (!QTest::qWaitFor([&] { return !files->isLoading() && mine->model()->rowCount() >= count; },
                         120'000)) {
        std::fprintf(stderr, "the listing of %d files never came\n", count);
        return 1;
    }
    QLineEdit* field = files->findChild<SearchField*>()->lineEdit();
    auto* results = files->findChild<FileList*>(QStringLiteral("searchResults"));
    QWidget* viewport = results->view()->viewport();

    // The results that the list shows, and for which text, once their frame has gone out: a
    // reset arms the watch, the viewport's next paint and the turn of the event loop after it
    // end the frame.
    QElapsedTimer clock;
    // The rounds run in an event loop of their own, which waits for events and no longer:
    // QTest::qWaitFor sleeps 10 ms between its turns of the loop.
    QEventLoop typing;
    std::map<QString, double> painted; // text -> when its results' frame went out
    std::map<QString, double> applied; // text -> when its results reached the list
    QString armedFor;
    QObject::connect(results->model(), &QAbstractItemModel::modelReset, viewport, [&] {
        armedFor = field->text().trimmed();
        applied[armedFor] = elapsedMs(clock);
    });
    class PaintEnd : public QObject {
    public:
        std::function<void()> onPaint;

    protected:
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint && onPaint)
                onPaint();
            return false;
        }
    } paintEnd;
    paintEnd.onPaint = [&] {
        if (armedFor.isEmpty())
            return;
        const QString text = std::exchange(armedFor, QString());
        QTimer::singleShot(0, viewport, [&, text] {
            painted[text] = elapsedMs(clock);
            if (text == word)
                typing.quit();
        });
    };
    viewport->installEventFilter(&paintEnd);

    const int rounds = benchRounds(5);
    std::vector<double> clientTotals, curlTotals, longestFrames;
    for (int round = -1; round < rounds; ++round) {
        // A text that finds nothing first, so that the word's results replace other results
        // even when only its last key's answer is shown.
        field->setFocus();
        field->setText(QStringLiteral("nothing has this name"));
        if (!QTest::qWaitFor([&] { return results->showsEmptyMessage(); }, 60'000))
            return 1;
        field->clear();
        if (!QTest::qWaitFor([&] { return !files->isSearching(); }, 10'000))
            return 1;
        painted.clear();
        applied.clear();
        armedFor.clear();
        std::vector<double> typedAt;
        StallWatch stalls; // while it types
        QTimer keys;
        keys.setInterval(kKeyIntervalMs);
        QObject::connect(&keys, &QTimer::timeout, &keys, [&] {
            typedAt.push_back(elapsedMs(clock));
            QTest::keyClick(field, word[int(typedAt.size()) - 1].toLatin1());
            if (int(typedAt.size()) == kKeys)
                keys.stop();
        });
        clock.start();
        stalls.start();
        keys.start();
        QTimer limit; // this round's, gone with it
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &typing, &QEventLoop::quit);
        limit.start(60'000);
        typing.exec();
        if (painted.count(word) == 0) {
            std::fprintf(stderr, "the results of \"%s\" were never painted\n", qPrintable(word));
            return 1;
        }
        stalls.stop();
        if (results->model()->rowCount() != int(first->ids.back().size()))
            return 1;
        std::vector<double> latencies, toList;
        for (int i = 0; i < kKeys; ++i) {
            const auto frame = painted.find(queries[i]);
            if (frame == painted.end())
                continue;
            latencies.push_back(frame->second - typedAt[size_t(i)]);
            toList.push_back(applied[queries[i]] - typedAt[size_t(i)]);
        }
        const std::optional<CurlAnswers> baseline = curlSearches(hub, *token, queries, dir.path());
        if (!baseline)
            return 1;
        // Stale stretches of a key's own frame: a key overtaken before its answer came shows
        // nothing of its own, and its time is the next key's.
        std::vector<double> curlShown;
        for (int i = 0; i < kKeys; ++i)
            if (painted.count(queries[i]))
                curlShown.push_back(baseline->ms[size_t(i)]);
        std::fprintf(stderr,
                     "round %d: %zu of %d keys painted their results, key to frame %.1f ms in all "
                     "(median %.1f, longest %.1f; to the list %.1f), curl %.1f ms for the same "
                     "answers; longest stall of the window's thread %.1f ms\n",
                     round, latencies.size(), kKeys, sum(latencies), median(latencies),
                     maximum(latencies), sum(toList), sum(curlShown), stalls.longestMs());
        if (round < 0)
            continue;
        clientTotals.push_back(sum(latencies));
        curlTotals.push_back(sum(curlShown));
        longestFrames.push_back(stalls.longestMs());
    }

    const QString note = QStringLiteral("%1 keys at 8/s over %2 files, the keys' sum, median of %3 "
                                        "rounds")
                             .arg(kKeys)
                             .arg(count)
                             .arg(rounds);
    printRatioRow(QStringLiteral("search as you type"), median(clientTotals), median(curlTotals),
                  QStringLiteral("ms"), 1.5, note);
    const double longest = maximum(longestFrames);
    printRow({.measure = QStringLiteral("search as you type, longest frame"),
              .program = longest,
              .baseline = kFrameAt60Hz,
              .unit = QStringLiteral("ms"),
              .ratio = longest / kFrameAt60Hz,
              .aim = QStringLiteral("≤ 16 ms"),
              .ok = longest <= 16,
              .note = QStringLiteral("the longest of all rounds while typing")});
    return 0;
}
