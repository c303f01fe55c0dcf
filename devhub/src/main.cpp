// tarnel-devhub: a small hub for developing and trying the client.
//
//   tarnel-devhub [--listen HOST:PORT] [--data DIR] [--ghostscript PROGRAM]
//                 [--download-lifetime SECONDS] [--max-upload MIB] [--no-seed] [--quiet]

#include "demo_office.h"
#include "hub_http.h"
#include "hub_server.h"
#include "hub_store.h"

#include <QDir>
#include <QStandardPaths>
#include <QStringList>
#include <csignal>
#include <iostream>
#include <optional>
#include <pthread.h>
#include <thread>

namespace {

// Turns the command line into Options, opens the store, seeds it if wanted and serves it over HTTP
// until a stop signal comes. The order in main matters: the stop signals are blocked before the
// store, the server or any thread exists, and the port is bound before the address is printed. The
// main thread then stays in serve() while a second thread waits for the signal and stops the
// server. The exit status is 0 after a normal stop or --help, 1 when starting or serving fails,
// and 2 for a command line that parse rejects.
struct Options {
    QString host = QStringLiteral("127.0.0.1");
    int port = 8080;
    QString dataDir;
    QString ghostscript = QStringLiteral("gs");
    int downloadLifetime = 600;
    // Uploads go to disk as they arrive, so their limit guards the disk, not memory: large enough
    // for the video files and disk images that an office keeps.
    int maxUploadMiB = 4096;
    bool seed = true;
    bool quiet = false;
};

// The defaults in this text are written by hand and must be changed together with those in
// Options.
constexpr auto kUsage =
    "Usage: tarnel-devhub [options]\n"
    "  --listen HOST:PORT           address to serve on (default 127.0.0.1:8080; port 0 picks a\n"
    "                               free one)\n"
    "  --data DIR                   data folder (default: tarnel-devhub in the user's data "
    "folder)\n"
    "  --ghostscript PROGRAM        Ghostscript program for grayscale (default gs)\n"
    "  --download-lifetime SECONDS  how long a PDF result can be fetched (default 600)\n"
    "  --max-upload MIB             the largest request, uploads included (default 4096)\n"
    "  --no-seed                    start an empty store without the demo office\n"
    "  --quiet                      no line per request\n";

QString defaultDataDir() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("tarnel-devhub"));
}

// Returns nullopt for an unknown option, a missing value or a number out of range, and main
// answers each of these with the usage text. When an option is repeated, the last one wins.
std::optional<Options> parse(const QStringList& args) {
    Options options;
    options.dataDir = defaultDataDir();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        // Moves `i` on to the value, so that the loop does not go on to read it as an option.
        // Whatever comes next is taken as the value, even if it starts with dashes.
        const auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= args.size())
                return std::nullopt;
            return args[++i];
        };
        // A whole number of at least 1.
        const auto count = [&](int& into) {
            const auto text = value();
            bool ok = false;
            // A missing value leaves `ok` false, and text that is no number makes toInt clear it.
            // `into` is overwritten even then, which does no harm because parse drops the options
            // on failure.
            into = text ? text->toInt(&ok) : 0;
            return ok && into >= 1;
        };
        if (arg == QStringLiteral("--listen")) {
            const auto listen = value();
            if (!listen)
                return std::nullopt;
            // Splitting at the last colon leaves IPv6 hosts whole: "::1:8080" gives the host "::1"
            // and port 8080.
            const qsizetype colon = listen->lastIndexOf(QLatin1Char(':'));
            bool ok = false;
            options.host = listen->left(colon);
            options.port = listen->mid(colon + 1).toInt(&ok);
            // Without a colon the index is -1, and "8080" would pass as both host and port; an
            // index of 0 means an empty host, as in ":8080". Port 0 is allowed and leaves the
            // choice to the system.
            if (colon <= 0 || !ok || options.port < 0 || options.port > 65535)
                return std::nullopt;
        } else if (arg == QStringLiteral("--data")) {
            const auto dir = value();
            if (!dir)
                return std::nullopt;
            options.dataDir = *dir;
        } else if (arg == QStringLiteral("--ghostscript")) {
            const auto program = value();
            if (!program)
                return std::nullopt;
            options.ghostscript = *program;
        } else if (arg == QStringLiteral("--download-lifetime")) {
            if (!count(options.downloadLifetime))
                return std::nullopt;
        } else if (arg == QStringLiteral("--max-upload")) {
            if (!count(options.maxUploadMiB))
                return std::nullopt;
        } else if (arg == QStringLiteral("--no-seed")) {
            options.seed = false;
        } else if (arg == QStringLiteral("--quiet")) {
            options.quiet = true;
        } else {
            return std::nullopt;
        }
    }
    return options;
}

// Compares the text only and resolves no names. The result decides whether main prints its
// warning, not what the server binds to.
bool isLoopback(const QString& host) {
    return host == QStringLiteral("localhost") || host == QStringLiteral("::1") ||
           host.startsWith(QStringLiteral("127."));
}

} // namespace

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    // Looked for before parse, which would reject --help as an unknown option.
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        std::cout << kUsage;
        return 0;
    }
    const std::optional<Options> options = parse(args);
    if (!options) {
        std::cerr << kUsage;
        return 2;
    }

    // SIGINT and SIGTERM are taken by one thread that stops the server; every other thread,
    // the server's workers included, keeps them blocked.
    sigset_t stopSignals;
    // A new thread inherits the signal mask of the one that creates it, so this has to come before
    // anything below can start a thread.
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A client that goes away mid-answer must not end the hub.
    std::signal(SIGPIPE, SIG_IGN);

    try {
        // Declared before the server, which works on it, so that it is destroyed after the server.
        HubStore store(options->dataDir, std::chrono::seconds(options->downloadLifetime));
        if (const int orphans = store.orphansRemoved(); orphans > 0)
            hub_http::printLine(QStringLiteral("Removed %1 orphan file%2 from the store")
                                    .arg(orphans)
                                    .arg(orphans == 1 ? "" : "s"));
        // Only an empty store is seeded, so a restart on existing data adds nothing.
        if (options->seed && store.isEmpty()) {
            hub_http::printLine(
                QStringLiteral("Seeding the demo office in %1").arg(options->dataDir));
            demo_office::seed(store);
        }
        // Widened before multiplying: the default 4096 MiB is 4294967296 bytes, which no longer
        // fits a 32-bit int.
        HubOptions hubOptions{options->ghostscript,
                              std::uint64_t(options->maxUploadMiB) * 1024 * 1024};
        if (!options->quiet)
            hubOptions.logRequest = hub_http::printLine;
        HubServer server(store, hubOptions);
        // Returns the port actually bound, which matters when port 0 was asked for and the real
        // number has to appear in the "Listening" line; a negative value means failure.
        const int port = server.bind(options->host.toStdString(), options->port);
        if (port < 0) {
            std::cerr << "Cannot listen on " << options->host.toStdString() << ":" << options->port
                      << "\n";
            return 1;
        }

        hub_http::printLine(
            QStringLiteral("Tarnel development hub, data in %1").arg(options->dataDir));
        const QString table = demo_office::signInTable(store);
        if (!table.isEmpty())
            hub_http::printLine(table);
        if (!isLoopback(options->host))
            hub_http::printLine(QStringLiteral("Warning: %1 is not a loopback address; anyone on "
                                               "that network can reach this hub.")
                                    .arg(options->host));
        hub_http::printLine(
            QStringLiteral("Listening on http://%1:%2").arg(options->host).arg(port));

        // Because the signals are already blocked, one that arrived during startup is still
        // pending and sigwait picks it up at once. The thread uses `server` by reference and so
        // has to be joined before the server goes away.
        std::thread stopper([&server, stopSignals] {
            int received = 0;
            sigwait(&stopSignals, &received);
            server.stop();
        });
        const bool served = server.serve();
        // serve() also returns when listening fails; wake the stopper so that it can end.
        pthread_kill(stopper.native_handle(), SIGTERM);
        // Has to follow the pthread_kill: joining first would hang if no signal ever came, and the
        // thread's handle is no longer valid after the join. On that path the stopper still calls
        // server.stop() before it ends.
        stopper.join();
        hub_http::printLine(QStringLiteral("Stopped"));
        return served ? 0 : 1;
    } catch (const std::exception& error) {
        std::cerr << "tarnel-devhub: " << error.what() << "\n";
        return 1;
    }
}
