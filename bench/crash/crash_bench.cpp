// The crash table of the development hub: cuts a hub off again and again while clients upload
// and delete files, and checks each restart: the database passes PRAGMA integrity_check, every
// upload that the hub acknowledged is listed with the bytes that were sent (SHA-256), every
// acknowledged delete stays deleted, an upload cut off is there whole or not at all, and no
// stored file is left that no record names once the restart has swept. The hub runs here, on
// 127.0.0.1, with its data in a folder of its own; the clients speak plain HTTP to it.
//
//   crash_bench [KILLS=50] [CLIENTS=4]
//       cuts with SIGKILL, the data folder in the temporary folder.
//   crash_bench --power-cut HOOK --data DIR [CUTS=20] [CLIENTS=4]
//       cuts a hub whose data folder DIR is on a file system that HOOK can copy (see
//       power_cut.sh): the hub is stopped (SIGSTOP) with its requests in flight, `HOOK cut` takes
//       a copy of the device as it is at that moment, the hub is killed, `HOOK swap` puts the
//       copy in place of the device, and the hub restarts on what the cut left.
//
// Not a timed benchmark: it prints what it saw, and exits with 1 when anything was lost.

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
#include <QSet>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <httplib.h>
#include <map>
#include <mutex>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Member {
    const char* inviteCode;
    const char* password;
};
constexpr Member kMembers[] = {
    {"VELTO-ANA234", "ana-demo"}, {"VELTO-BEN567", "ben-demo"}, {"VELTO-ADMIN1", "admin-demo"}};

constexpr qint64 kLargestFile = 2 * 1024 * 1024;
constexpr int kFilesKeptPerClient = 8;

QByteArray sha256(const std::string& bytes) {
    return QCryptographicHash::hash(QByteArrayView(bytes.data(), qsizetype(bytes.size())),
                                    QCryptographicHash::Sha256);
}

QJsonObject jsonOf(const std::string& body) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(body)).object();
}

// What the clients know of one file that they uploaded.
enum class State {
    Uploading, // sent, no answer yet: a cut may have kept it or not
    Stored,    // acknowledged (201), or found whole after a cut
    Refused,   // answered with an error: it must not be there
    Deleting,  // delete sent, no answer yet
    Deleted,   // delete acknowledged
};
struct Tracked {
    int client = 0;
    int upload = 0; // the request that carried it
    QByteArray sha256;
    std::int64_t id = 0;
    State state = State::Uploading;
};

struct Figures {
    int cuts = 0;
    int tornCopies = 0; // device copies taken again because the device wrote during the copy
    int integrityOk = 0;
    qint64 uploadsAcknowledged = 0;
    qint64 filesAcknowledged = 0;
    qint64 filesChecked = 0; // acknowledged files found with their bytes, over all restarts
    qint64 deletesAcknowledged = 0;
    qint64 uploadsCut = 0;
    qint64 uploadsCutKept = 0; // whole, every file of the request
    qint64 deletesCut = 0;
    qint64 deletesCutDone = 0;
    qint64 refused = 0;
    qint64 orphansRemoved = 0;
    int mostOrphans = 0;
    std::vector<std::string> violations;

    void violation(const std::string& what) {
        if (violations.size() < 20)
            violations.push_back(what);
        else if (violations.size() == 20)
            violations.push_back("...");
        ++violationCount;
    }
    qint64 violationCount = 0;
};

// Every file that the clients uploaded, shared by them.
class Ledger {
public:
    // A new upload of `files` (name -> SHA-256) by `client`; its request number.
    int beginUpload(int client, const std::map<QString, QByteArray>& files) {
        std::scoped_lock lock(m_mutex);
        const int upload = ++m_uploads;
        for (const auto& [name, digest] : files)
            m_files[name] = Tracked{client, upload, digest, 0, State::Uploading};
        return upload;
    }
    void uploaded(const QJsonArray& records, Figures& figures) {
        std::scoped_lock lock(m_mutex);
        ++figures.uploadsAcknowledged;
        for (const QJsonValue& record : records) {
            Tracked& file = m_files[record[QStringLiteral("filename")].toString()];
            file.state = State::Stored;
            file.id = record[QStringLiteral("id")].toInteger();
            ++figures.filesAcknowledged;
        }
    }
    void refused(const std::map<QString, QByteArray>& files, Figures& figures) {
        std::scoped_lock lock(m_mutex);
        ++figures.refused;
        for (const auto& entry : files)
            m_files[entry.first].state = State::Refused;
    }
    // One of the client's stored files, to delete; it is marked as being deleted.
    std::optional<std::pair<QString, std::int64_t>> beginDelete(int client, quint32 pick) {
        std::scoped_lock lock(m_mutex);
        std::vector<std::map<QString, Tracked>::iterator> stored;
        for (auto it = m_files.begin(); it != m_files.end(); ++it) {
            if (it->second.client == client && it->second.state == State::Stored)
                stored.push_back(it);
        }
        if (stored.empty())
            return std::nullopt;
        auto chosen = stored[pick % stored.size()];
        chosen->second.state = State::Deleting;
        return std::pair{chosen->first, chosen->second.id};
    }
    void deleted(const QString& name, Figures& figures) {
        std::scoped_lock lock(m_mutex);
        m_files[name].state = State::Deleted;
        ++figures.deletesAcknowledged;
    }
    [[nodiscard]] int storedCount(int client) {
        std::scoped_lock lock(m_mutex);
        int count = 0;
        for (const auto& entry : m_files)
            count += entry.second.client == client && entry.second.state == State::Stored;
        return count;
    }
    // Used between rounds, when no client runs.
    std::map<QString, Tracked>& files() { return m_files; }

private:
    std::mutex m_mutex;
    std::map<QString, Tracked> m_files;
    int m_uploads = 0;
};

// The hub, a process of its own, started again on the same data folder after every cut.
class Hub {
public:
    explicit Hub(QString dataDir)
        : m_dataDir(std::move(dataDir)) {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
    }
    ~Hub() {
        if (m_process.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(m_process.processId()), SIGCONT);
            m_process.terminate();
            if (!m_process.waitForFinished(30'000))
                m_process.kill();
            m_process.waitForFinished(5'000);
        }
    }

    // Starts it and waits until it listens; the orphans that its start removed are counted.
    bool start() {
        m_process.start(QStringLiteral(TARNEL_DEVHUB_PROGRAM),
                        {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                         QStringLiteral("--data"), m_dataDir, QStringLiteral("--quiet")});
        m_output.clear();
        m_port = 0;
        m_orphans = 0;
        static const QRegularExpression listening(
            QStringLiteral("Listening on http://127\\.0\\.0\\.1:(\\d+)"));
        static const QRegularExpression orphans(
            QStringLiteral("Removed (\\d+) orphan files? from the store"));
        while (m_port == 0 && m_process.waitForReadyRead(60'000)) {
            m_output += m_process.readAll();
            const QString text = QString::fromUtf8(m_output);
            if (const QRegularExpressionMatch match = listening.match(text); match.hasMatch())
                m_port = match.captured(1).toInt();
            if (const QRegularExpressionMatch match = orphans.match(text); match.hasMatch())
                m_orphans = match.captured(1).toInt();
        }
        return m_port != 0;
    }
    void signal(int number) { ::kill(static_cast<pid_t>(m_process.processId()), number); }
    // Waits until every thread of the stopped hub is stopped: one in the middle of a flush
    // finishes it first.
    void waitUntilStopped() {
        const QString tasks = QStringLiteral("/proc/%1/task").arg(m_process.processId());
        for (;;) {
            bool all = true;
            for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                QFile stat(tasks + QLatin1Char('/') + task + QStringLiteral("/stat"));
                const QByteArray line = stat.open(QIODevice::ReadOnly) ? stat.readAll() : "";
                const qsizetype state = line.lastIndexOf(')') + 2;
                all = all && state > 1 && state < line.size() &&
                      (line[state] == 'T' || line[state] == 't');
            }
            if (all)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void kill() {
        m_process.kill();
        m_process.waitForFinished(30'000);
        m_output += m_process.readAll();
    }

    [[nodiscard]] int port() const { return m_port; }
    [[nodiscard]] int orphansRemoved() const { return m_orphans; }
    [[nodiscard]] QByteArray output() { return m_output += m_process.readAll(); }
    [[nodiscard]] const QString& dataDir() const { return m_dataDir; }

private:
    QString m_dataDir;
    QProcess m_process;
    QByteArray m_output;
    int m_port = 0;
    int m_orphans = 0;
};

// One client with a session of its own, uploading and deleting files until it is told to stop
// or the hub goes away.
class Client {
public:
    Client(int index, std::string token)
        : m_index(index)
        , m_token(std::move(token))
        , m_random(static_cast<quint32>(index * 7919 + 1)) {}

    [[nodiscard]] const std::string& token() const { return m_token; }

    void run(int port, Ledger& ledger, Figures& figures, std::mutex& figuresMutex,
             const std::atomic<bool>& stop) {
        httplib::Client http("127.0.0.1", port);
        http.set_bearer_token_auth(m_token);
        http.set_connection_timeout(10);
        http.set_read_timeout(60);
        http.set_write_timeout(60);
        while (!stop) {
            const bool remove =
                ledger.storedCount(m_index) >= kFilesKeptPerClient || m_random.bounded(10) < 3;
            const bool reached = remove ? deleteOne(http, ledger, figures, figuresMutex)
                                        : uploadSome(http, ledger, figures, figuresMutex);
            if (!reached)
                return; // the hub is gone
        }
    }

private:
    bool uploadSome(httplib::Client& http, Ledger& ledger, Figures& figures,
                    std::mutex& figuresMutex) {
        httplib::MultipartFormDataItems parts;
        std::map<QString, QByteArray> files;
        const int count = 1 + static_cast<int>(m_random.bounded(3));
        for (int i = 0; i < count; ++i) {
            // Mostly small files, now and then one of a few MiB.
            const qint64 size = m_random.bounded(4) == 0 ? m_random.bounded(kLargestFile)
                                                         : m_random.bounded(64 * 1024);
            std::string content(static_cast<std::size_t>(size), '\0');
            m_random.fillRange(reinterpret_cast<quint32*>(content.data()), content.size() / 4);
            const QString name = QStringLiteral("crash-c%1-%2.bin").arg(m_index).arg(++m_sequence);
            files[name] = sha256(content);
            parts.push_back(
                {"files", std::move(content), name.toStdString(), "application/octet-stream"});
        }
        ledger.beginUpload(m_index, files);
        const httplib::Result answer = http.Post("/api/files/upload", parts);
        if (!answer)
            return false;
        std::scoped_lock lock(figuresMutex);
        if (answer->status == 201)
            ledger.uploaded(jsonOf(answer->body)[QStringLiteral("files")].toArray(), figures);
        else
            ledger.refused(files, figures);
        return true;
    }

    bool deleteOne(httplib::Client& http, Ledger& ledger, Figures& figures,
                   std::mutex& figuresMutex) {
        const auto target = ledger.beginDelete(m_index, m_random.generate());
        if (!target)
            return uploadSome(http, ledger, figures, figuresMutex);
        const httplib::Result answer = http.Delete("/api/files/" + std::to_string(target->second));
        if (!answer)
            return false;
        std::scoped_lock lock(figuresMutex);
        if (answer->status == 200)
            ledger.deleted(target->first, figures);
        else
            figures.violation("a delete answered " + std::to_string(answer->status));
        return true;
    }

    int m_index;
    std::string m_token;
    QRandomGenerator m_random;
    int m_sequence = 0;
};

std::optional<std::string> signIn(int port, const Member& member) {
    httplib::Client http("127.0.0.1", port);
    const std::string credentials =
        QJsonDocument(QJsonObject{{QStringLiteral("inviteCode"), QLatin1String(member.inviteCode)},
                                  {QStringLiteral("password"), QLatin1String(member.password)}})
            .toJson()
            .toStdString();
    const httplib::Result answer = http.Post("/api/auth/login", credentials, "application/json");
    if (!answer || answer->status != 200)
        return std::nullopt;
    return jsonOf(answer->body)[QStringLiteral("token")].toString().toStdString();
}

// The stored names that a query of the database gives, and PRAGMA integrity_check's verdict.
struct DatabaseView {
    QString integrity;
    QSet<QString> files;
    QSet<QString> results;
};
DatabaseView readDatabase(const QString& path) {
    DatabaseView view;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        view.integrity = QStringLiteral("cannot open: ") + QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close(db);
        return view;
    }
    sqlite3_busy_timeout(db, 10'000);
    const auto each = [db](const char* sql, const auto& row) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW)
                row(QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))));
        }
        sqlite3_finalize(statement);
    };
    QStringList verdict;
    each("PRAGMA integrity_check", [&](const QString& line) { verdict << line; });
    view.integrity = verdict.join(QLatin1Char(' '));
    each("SELECT stored_name FROM files", [&](const QString& name) { view.files.insert(name); });
    each("SELECT stored_name FROM downloads",
         [&](const QString& name) { view.results.insert(name); });
    sqlite3_close(db);
    return view;
}

QSet<QString> entriesOf(const QString& dir) {
    const QStringList names =
        QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    return QSet<QString>(names.begin(), names.end());
}

// The checks of one restart, with no client running.
void checkRestart(Hub& hub, Ledger& ledger, const std::vector<std::string>& tokens,
                  Figures& figures) {
    const int cut = figures.cuts;
    const auto violation = [&](const QString& what) {
        figures.violation(QStringLiteral("cut %1: %2").arg(cut).arg(what).toStdString());
    };
    figures.orphansRemoved += hub.orphansRemoved();
    figures.mostOrphans = std::max(figures.mostOrphans, hub.orphansRemoved());

    const DatabaseView database =
        readDatabase(QDir(hub.dataDir()).filePath(QStringLiteral("hub.sqlite3")));
    if (database.integrity == QStringLiteral("ok"))
        ++figures.integrityOk;
    else
        violation(QStringLiteral("integrity_check: ") + database.integrity);
    const QSet<QString> stored = entriesOf(QDir(hub.dataDir()).filePath(QStringLiteral("files")));
    if (stored != database.files)
        violation(QStringLiteral("%1 stored files that no record names, %2 records without a file")
                      .arg((stored - database.files).size())
                      .arg((database.files - stored).size()));
    if (entriesOf(QDir(hub.dataDir()).filePath(QStringLiteral("results"))) != database.results)
        violation(QStringLiteral("PDF results and their records differ"));
    if (!entriesOf(QDir(hub.dataDir()).filePath(QStringLiteral("work"))).isEmpty())
        violation(QStringLiteral("the work folder is not empty"));

    // Every client's listing, and the bytes of every file of ours in it.
    std::map<int, std::map<QString, std::int64_t>> listed; // client -> name -> id
    std::map<int, std::unique_ptr<httplib::Client>> http;
    for (std::size_t client = 0; client < tokens.size(); ++client) {
        auto& connection = http[int(client)] =
            std::make_unique<httplib::Client>("127.0.0.1", hub.port());
        connection->set_bearer_token_auth(tokens[client]);
        const httplib::Result answer = connection->Get("/api/files/my");
        if (!answer || answer->status != 200) {
            violation(QStringLiteral("client %1 cannot list its files (%2): its session is gone?")
                          .arg(client)
                          .arg(answer ? answer->status : -1));
            continue;
        }
        for (const QJsonValue& file : jsonOf(answer->body)[QStringLiteral("files")].toArray())
            listed[int(client)][file[QStringLiteral("filename")].toString()] =
                file[QStringLiteral("id")].toInteger();
    }
    const auto bytesMatch = [&](const Tracked& file, std::int64_t id) {
        const httplib::Result answer =
            http[file.client]->Get("/api/files/" + std::to_string(id) + "/download");
        return answer && answer->status == 200 && sha256(answer->body) == file.sha256;
    };

    // Uploads cut off: all of their files or none.
    std::map<int, std::vector<QString>> cutUploads;
    for (auto& [name, file] : ledger.files()) {
        const auto found = listed[file.client].find(name);
        const bool present = found != listed[file.client].end();
        switch (file.state) {
        case State::Uploading:
            cutUploads[file.upload].push_back(name);
            break;
        case State::Stored:
            if (!present)
                violation(QStringLiteral("acknowledged upload %1 is gone").arg(name));
            else if (!bytesMatch(file, found->second))
                violation(QStringLiteral("acknowledged upload %1 holds other bytes").arg(name));
            else
                ++figures.filesChecked;
            break;
        case State::Refused:
            if (present)
                violation(QStringLiteral("refused upload %1 is there").arg(name));
            break;
        case State::Deleting:
            ++figures.deletesCut;
            if (present && !bytesMatch(file, found->second))
                violation(QStringLiteral("%1, whose delete was cut, holds other bytes").arg(name));
            file.state = present ? State::Stored : State::Deleted;
            figures.deletesCutDone += !present;
            break;
        case State::Deleted:
            if (present)
                violation(QStringLiteral("deleted file %1 came back").arg(name));
            break;
        }
    }
    for (const auto& [upload, names] : cutUploads) {
        ++figures.uploadsCut;
        int present = 0;
        for (const QString& name : names) {
            Tracked& file = ledger.files()[name];
            const auto found = listed[file.client].find(name);
            if (found == listed[file.client].end())
                continue;
            ++present;
            file.id = found->second;
            if (!bytesMatch(file, found->second))
                violation(QStringLiteral("%1, whose upload was cut, is torn").arg(name));
        }
        if (present != 0 && present != int(names.size()))
            violation(QStringLiteral("upload %1 was kept in part: %2 of %3 files")
                          .arg(upload)
                          .arg(present)
                          .arg(names.size()));
        figures.uploadsCutKept += present == int(names.size());
        for (const QString& name : names) {
            if (present == int(names.size()))
                ledger.files()[name].state = State::Stored;
            else
                ledger.files().erase(name);
        }
    }
}

int runRound(int round, const std::optional<QString>& hook, Hub& hub, Ledger& ledger,
             std::vector<std::unique_ptr<Client>>& clients, Figures& figures) {
    std::atomic<bool> stop{false};
    std::mutex figuresMutex;
    std::vector<std::thread> threads;
    for (auto& client : clients)
        threads.emplace_back(
            [&, port = hub.port()] { client->run(port, ledger, figures, figuresMutex, stop); });
    // The cut lands anywhere in the stream of requests.
    std::this_thread::sleep_for(
        std::chrono::milliseconds(100 + QRandomGenerator::global()->bounded(900)));
    if (hook) {
        hub.signal(SIGSTOP);
        hub.waitUntilStopped();
        // The hook exits with 3 when the device wrote while it was copied: it copies again.
        int copied = 3;
        while ((copied = QProcess::execute(*hook, {QStringLiteral("cut")})) == 3)
            ++figures.tornCopies;
        stop = true;
        hub.kill();
        if (copied != 0 || QProcess::execute(*hook, {QStringLiteral("swap")}) != 0) {
            std::fprintf(stderr, "the hook failed at cut %d\n", round);
            for (std::thread& thread : threads)
                thread.join();
            return 1;
        }
    } else {
        stop = true;
        hub.kill();
    }
    for (std::thread& thread : threads)
        thread.join();
    ++figures.cuts;
    if (!hub.start()) {
        std::fprintf(stderr, "the hub did not start again after cut %d:\n%s\n", round,
                     hub.output().constData());
        return 1;
    }
    checkRestart(
        hub, ledger,
        [&] {
            std::vector<std::string> tokens;
            for (std::size_t i = 0; i < clients.size(); ++i)
                tokens.push_back(clients[i]->token());
            return tokens;
        }(),
        figures);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    std::optional<QString> hook;
    QString dataDir;
    for (qsizetype i = 0; i + 1 < args.size();) {
        if (args[i] == QStringLiteral("--power-cut"))
            hook = args[i + 1];
        else if (args[i] == QStringLiteral("--data"))
            dataDir = args[i + 1];
        else {
            ++i;
            continue;
        }
        args.remove(i, 2);
    }
    if (hook.has_value() == dataDir.isEmpty()) {
        std::fprintf(stderr, "Usage: crash_bench [KILLS=50] [CLIENTS=4]\n"
                             "       crash_bench --power-cut HOOK --data DIR [CUTS=20] "
                             "[CLIENTS=4]\n");
        return 2;
    }
    const int cuts = args.size() > 0 ? args[0].toInt() : (hook ? 20 : 50);
    const int clientCount = args.size() > 1 ? args[1].toInt() : 4;
    QTemporaryDir temporary;
    if (dataDir.isEmpty())
        dataDir = temporary.filePath(QStringLiteral("hub"));

    Hub hub(dataDir);
    if (!hub.start()) {
        std::fprintf(stderr, "cannot start %s:\n%s\n", TARNEL_DEVHUB_PROGRAM,
                     hub.output().constData());
        return 1;
    }
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < clientCount; ++i) {
        const std::optional<std::string> token =
            signIn(hub.port(), kMembers[i % std::size(kMembers)]);
        if (!token) {
            std::fprintf(stderr, "cannot sign in\n");
            return 1;
        }
        clients.push_back(std::make_unique<Client>(i, *token));
    }

    Ledger ledger;
    Figures figures;
    const auto started = std::chrono::steady_clock::now();
    for (int round = 1; round <= cuts; ++round) {
        if (runRound(round, hook, hub, ledger, clients, figures) != 0)
            return 1;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    std::printf("%s: %d cuts of a hub under %d clients, in %.0f s\n",
                hook ? "power cuts (SIGSTOP, copy of the device, SIGKILL)" : "SIGKILL",
                figures.cuts, clientCount, seconds);
    if (hook)
        std::printf("device copies taken again (the device wrote during a copy)  %d\n",
                    figures.tornCopies);
    std::printf("integrity_check ok                         %d of %d restarts\n",
                figures.integrityOk, figures.cuts);
    std::printf("uploads acknowledged                       %lld (%lld files)\n",
                figures.uploadsAcknowledged, figures.filesAcknowledged);
    std::printf("acknowledged files found with their bytes  %lld checks over all restarts\n",
                figures.filesChecked);
    std::printf("deletes acknowledged                       %lld\n", figures.deletesAcknowledged);
    std::printf("uploads cut by a cut                       %lld: %lld kept whole, %lld not "
                "kept\n",
                figures.uploadsCut, figures.uploadsCutKept,
                figures.uploadsCut - figures.uploadsCutKept);
    std::printf("deletes cut by a cut                       %lld: %lld done, %lld not done\n",
                figures.deletesCut, figures.deletesCutDone,
                figures.deletesCut - figures.deletesCutDone);
    std::printf("uploads refused                            %lld\n", figures.refused);
    std::printf("orphans removed at the restarts            %lld (at most %d at one)\n",
                figures.orphansRemoved, figures.mostOrphans);
    std::printf("violations                                 %lld\n", figures.violationCount);
    for (const std::string& violation : figures.violations)
        std::printf("  %s\n", violation.c_str());
    return figures.violationCount == 0 ? 0 : 1;
}
