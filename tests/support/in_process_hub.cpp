/*
 * Sets up a hub in steps that build on each other: copy the seeded office, open a store on the
 * copy, create the server, bind it and serve on a second thread. The port is set last, so after a
 * failed step it stays -1 and isServing() is false. One mutex guards the clock and the request
 * log, which the hub and the test share.
 */
#include "support/in_process_hub.h"

#include "demo_office.h"
#include "support/hub_process.h"

#include <QCoreApplication>
#include <QTemporaryDir>

namespace {

// The demo office, seeded once per test program (seeding hashes several passwords).
QString seededOffice() {
    static const QTemporaryDir folder;
    static const bool seeded = [] {
        if (!folder.isValid())
            return false;
        // The store is destroyed when the lambda returns, so the folder is copied only after its
        // store is gone.
        HubStore store(folder.path());
        demo_office::seed(store);
        return true;
    }();
    return seeded ? folder.path() : QString();
}

} // namespace

InProcessHub::InProcessHub(const QString& dataDir, HubOptions options)
    : m_dataDir(dataDir) {
    const QString seeded = seededOffice();
    if (seeded.isEmpty() || !copyFolder(seeded, dataDir))
        return;
    // The store asks now() for the time, which is how advanceClock() reaches it.
    m_store =
        std::make_unique<HubStore>(dataDir, std::chrono::minutes(10), [this] { return now(); });
    options.logRequest = [this](const QString& line) {
        {
            std::scoped_lock lock(m_mutex);
            m_log.append(line);
        }
        m_logged.notify_all();
    };
    m_server = std::make_unique<HubServer>(*m_store, std::move(options));
    const int port = m_server->bind("127.0.0.1", 0);
    if (port <= 0)
        return;
    m_serving = std::thread([this] { m_server->serve(); });
    // stop() is only heard once the server runs.
    while (!m_server->isServing())
        std::this_thread::yield();
    m_port = port;
}

InProcessHub::~InProcessHub() {
    // A setup that failed early started no thread. One that runs must be joined before the members
    // go, as it uses the server.
    if (m_serving.joinable()) {
        // Client connections close once their managers are gone; stopping waits for open ones.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_server->stop();
        m_serving.join();
    }
}

QString InProcessHub::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void InProcessHub::advanceClock(std::chrono::seconds step) {
    std::scoped_lock lock(m_mutex);
    m_now += step;
}

std::chrono::system_clock::time_point InProcessHub::now() {
    std::scoped_lock lock(m_mutex);
    return m_now;
}

bool InProcessHub::waitForRequest(const QString& line, std::chrono::seconds timeout) {
    std::unique_lock lock(m_mutex);
    return m_logged.wait_for(lock, timeout, [&] {
        // The search covers lines logged before the call. With the log A, B, A, a first wait for A
        // sets m_seen to 1 and a second finds index 2 and sets 3, so B is then passed over. A
        // timeout leaves m_seen as it was.
        const qsizetype found = m_log.indexOf(line, m_seen);
        if (found < 0)
            return false;
        m_seen = found + 1;
        return true;
    });
}
