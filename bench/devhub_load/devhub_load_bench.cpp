// Puts a development hub under load: many clients at once, each signed in with a session of its
// own, going round listing their files, uploading a file, reading it back, deleting it and
// reading their notifications, for a set time. Prints the requests made, the failures, whether
// every stored file held exactly what was sent, and the hub's resident memory at rest, at its
// peak and afterwards. The hub is started here, on 127.0.0.1, with a data folder of its own.
//
//   devhub_load_bench [CLIENTS=50] [SECONDS=60] [MIB=10]
#include "process_memory.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <httplib.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Member {
    const char* inviteCode;
    const char* password;
};
constexpr Member kMembers[] = {
    {"VELTO-ANA234", "ana-demo"}, {"VELTO-BEN567", "ben-demo"}, {"VELTO-ADMIN1", "admin-demo"}};

// The resident size once it has stopped changing (connections closing, threads going idle).
qint64 settledKiB(qint64 pid) {
    qint64 last = ProcessMemory::statusKiB("VmRSS:", pid);
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const qint64 now = ProcessMemory::statusKiB("VmRSS:", pid);
        if (now == last && i >= 2)
            break;
        last = now;
    }
    return last;
}

struct Tally {
    std::atomic<qint64> requests{0};
    std::atomic<qint64> failures{0};
    std::atomic<qint64> uploads{0};
    std::atomic<qint64> verified{0};
    std::atomic<qint64> mismatches{0};
    std::atomic<qint64> bytesUploaded{0};
    std::mutex mutex;
    std::vector<std::string> firstErrors;

    void fail(const std::string& what) {
        ++failures;
        std::scoped_lock lock(mutex);
        if (firstErrors.size() < 10)
            firstErrors.push_back(what);
    }
};

QJsonObject jsonOf(const std::string& body) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(body)).object();
}

// One client, with a session of its own.
class LoadClient {
public:
    LoadClient(int index, int port, qint64 fileBytes)
        : m_index(index)
        , m_http("127.0.0.1", port)
        , m_content(static_cast<std::size_t>(fileBytes), '\0') {
        // As the program does, each request has a connection of its own.
        m_http.set_keep_alive(false);
        m_http.set_connection_timeout(10);
        m_http.set_read_timeout(120);
        m_http.set_write_timeout(120);
        QRandomGenerator random(static_cast<quint32>(index + 1));
        random.fillRange(reinterpret_cast<quint32*>(m_content.data()), m_content.size() / 4);
    }

    // Signs in first if need be, then goes round until `deadline`: listing, uploading, reading
    // the file back, deleting it, reading the notifications.
    void run(Clock::time_point deadline, Tally& tally) {
        m_tally = &tally;
        if (!m_signedIn && !(m_signedIn = signIn()))
            return;
        while (Clock::now() < deadline)
            goRound();
    }

private:
    bool signIn() {
        const Member& member = kMembers[m_index % std::size(kMembers)];
        const std::string credentials =
            QJsonDocument(
                QJsonObject{{QStringLiteral("inviteCode"), QLatin1String(member.inviteCode)},
                            {QStringLiteral("password"), QLatin1String(member.password)}})
                .toJson()
                .toStdString();
        const httplib::Result login =
            m_http.Post("/api/auth/login", credentials, "application/json");
        if (!expect(login, 200, "sign-in"))
            return false;
        m_http.set_bearer_token_auth(
            jsonOf(login->body)[QStringLiteral("token")].toString().toStdString());
        return true;
    }

    void goRound() {
        if (!expect(m_http.Get("/api/files/my"), 200, "listing"))
            return;
        // Every upload differs from every other, so that a mix-up would show.
        const std::string stamp = std::to_string(m_index) + "-" + std::to_string(m_round++);
        std::copy(stamp.begin(), stamp.end(), m_content.begin());
        const QByteArray sent = sha256(m_content);
        const httplib::MultipartFormDataItems parts{
            {"files", m_content, "load-" + stamp + ".bin", "application/octet-stream"}};
        const httplib::Result upload = m_http.Post("/api/files/upload", parts);
        if (!expect(upload, 201, "upload"))
            return;
        ++m_tally->uploads;
        m_tally->bytesUploaded += static_cast<qint64>(m_content.size());
        const QJsonObject file = jsonOf(upload->body)[QStringLiteral("files")][0].toObject();
        const std::string path =
            "/api/files/" + std::to_string(file[QStringLiteral("id")].toInteger());

        const httplib::Result stored = m_http.Get(path + "/download");
        if (expect(stored, 200, "download"))
            ++(sha256(stored->body) == sent ? m_tally->verified : m_tally->mismatches);
        expect(m_http.Delete(path), 200, "delete");
        expect(m_http.Get("/api/notifications"), 200, "notifications");
    }

    static QByteArray sha256(const std::string& bytes) {
        return QCryptographicHash::hash(QByteArrayView(bytes.data(), qsizetype(bytes.size())),
                                        QCryptographicHash::Sha256);
    }

    bool expect(const httplib::Result& result, int status, const char* what) {
        ++m_tally->requests;
        if (result && result->status == status)
            return true;
        m_tally->fail(std::string(what) + ": " +
                      (result ? std::to_string(result->status) + " " + result->body
                              : httplib::to_string(result.error())));
        return false;
    }

    int m_index;
    httplib::Client m_http;
    std::string m_content;
    Tally* m_tally = nullptr;
    bool m_signedIn = false;
    qint64 m_round = 0;
};

// Runs every client at once until `deadline`.
void runAll(std::vector<std::unique_ptr<LoadClient>>& clients, Clock::time_point deadline,
            Tally& tally) {
    std::vector<std::thread> threads;
    for (const auto& client : clients)
        threads.emplace_back([&client, deadline, &tally] { client->run(deadline, tally); });
    for (std::thread& thread : threads)
        thread.join();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int clients = argc > 1 ? std::atoi(argv[1]) : 50;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
    const qint64 mib = argc > 3 ? std::atoll(argv[3]) : 10;

    QTemporaryDir data;
    QProcess hub;
    hub.setProgram(QStringLiteral(TARNEL_DEVHUB_PROGRAM));
    hub.setArguments({QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                      QStringLiteral("--data"), data.filePath(QStringLiteral("hub")),
                      QStringLiteral("--quiet")});
    const QString log = data.filePath(QStringLiteral("hub.log"));
    hub.setStandardOutputFile(log);
    hub.setStandardErrorFile(log);
    hub.start();
    if (!hub.waitForStarted()) {
        std::fprintf(stderr, "cannot start %s\n", TARNEL_DEVHUB_PROGRAM);
        return 1;
    }
    static const QRegularExpression listening(
        QStringLiteral("Listening on http://127\\.0\\.0\\.1:(\\d+)"));
    int port = 0;
    for (int tries = 0; port == 0 && tries < 600 && hub.state() == QProcess::Running; ++tries) {
        QFile output(log);
        if (output.open(QIODevice::ReadOnly)) {
            const QRegularExpressionMatch match =
                listening.match(QString::fromUtf8(output.readAll()));
            if (match.hasMatch())
                port = match.captured(1).toInt();
        }
        if (port == 0)
            QThread::msleep(100);
    }
    if (port == 0) {
        std::fprintf(stderr, "the hub did not start listening\n");
        return 1;
    }
    const qint64 pid = hub.processId();

    const qint64 cold = ProcessMemory::statusKiB("VmRSS:", pid);
    std::printf("%d clients for %d s, %lld MiB per upload, hub on 127.0.0.1:%d\n", clients, seconds,
                mib, port);

    // A short round first, so that every worker thread of the hub has run (each keeps a few
    // hundred KiB of stack and allocator arena for its life) before its memory at rest is read.
    Tally warmUp;
    std::vector<std::unique_ptr<LoadClient>> loaders;
    for (int i = 0; i < clients; ++i)
        loaders.push_back(std::make_unique<LoadClient>(i, port, mib * 1024 * 1024));
    runAll(loaders, Clock::now() + std::chrono::seconds(5), warmUp);
    const qint64 idle = settledKiB(pid);
    if (!ProcessMemory::resetPeak(pid))
        std::fprintf(stderr, "cannot reset the hub's peak resident size\n");

    Tally tally;
    std::atomic<bool> running{true};
    qint64 sampledPeak = idle;
    std::thread sampler([&] {
        while (running) {
            sampledPeak = std::max(sampledPeak, ProcessMemory::statusKiB("VmRSS:", pid));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    const auto start = Clock::now();
    runAll(loaders, start + std::chrono::seconds(seconds), tally);
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    running = false;
    sampler.join();
    const qint64 peak = std::max(sampledPeak, ProcessMemory::statusKiB("VmHWM:", pid));

    const qint64 after = settledKiB(pid);

    std::printf("requests      %lld in %.1f s (%.0f per second)\n", tally.requests.load(), elapsed,
                tally.requests / elapsed);
    std::printf("failures      %lld\n", tally.failures.load());
    std::printf("uploads       %lld (%.0f MiB/s), %lld read back identical, %lld differed\n",
                tally.uploads.load(), tally.bytesUploaded / elapsed / 1048576.0,
                tally.verified.load(), tally.mismatches.load());
    std::printf("hub memory    started %.1f MiB; at rest after the warm-up %.1f MiB, peak %.1f MiB "
                "(+%.1f), after %.1f MiB (+%.1f)\n",
                cold / 1024.0, idle / 1024.0, peak / 1024.0, (peak - idle) / 1024.0, after / 1024.0,
                (after - idle) / 1024.0);
    for (const std::string& error : warmUp.firstErrors)
        std::printf("  warm-up: %s\n", error.substr(0, 200).c_str());
    for (const std::string& error : tally.firstErrors)
        std::printf("  %s\n", error.substr(0, 200).c_str());

    hub.terminate();
    hub.waitForFinished(60'000);
    const bool clean =
        tally.failures == 0 && tally.mismatches == 0 && tally.verified == tally.uploads;
    return clean ? 0 : 1;
}
