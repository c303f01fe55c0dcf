#pragma once

#include "hub_server.h"
#include "hub_store.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

// The development hub's store and server inside the test's own process, on 127.0.0.1 with a
// free port, over a copy of a data folder that holds the demo office. The test moves the hub's
// clock and can wait for any request to end.
class InProcessHub {
public:
    // `dataDir` receives a copy of the seeded demo office.
    explicit InProcessHub(const QString& dataDir, HubOptions options = {});
    ~InProcessHub();
    InProcessHub(const InProcessHub&) = delete;
    InProcessHub& operator=(const InProcessHub&) = delete;

    // False when the hub could not be set up; the test then fails at once.
    [[nodiscard]] bool isServing() const { return m_port > 0; }
    [[nodiscard]] QString baseUrl() const;
    [[nodiscard]] QString dataDir() const { return m_dataDir; }
    [[nodiscard]] HubStore& store() { return *m_store; }

    // The hub's time goes on by `step` at once.
    void advanceClock(std::chrono::seconds step);
    // Waits until a request has ended with `line` in the hub's log ("POST /api/files/upload
    // 400"), counting from the start or the previous wait that found its line.
    [[nodiscard]] bool waitForRequest(const QString& line,
                                      std::chrono::seconds timeout = std::chrono::seconds(60));

private:
    [[nodiscard]] std::chrono::system_clock::time_point now();

    QString m_dataDir;
    std::mutex m_mutex;
    std::condition_variable m_logged;
    QStringList m_log;
    qsizetype m_seen = 0;
    std::chrono::system_clock::time_point m_now = std::chrono::system_clock::now();
    std::unique_ptr<HubStore> m_store;
    std::unique_ptr<HubServer> m_server;
    std::thread m_serving;
    int m_port = -1;
};
