#pragma once

#include <QProcess>
#include <QString>

// The loopback server of the client benchmarks (bench/server), run as a child process.
class BenchServer {
public:
    BenchServer();
    ~BenchServer();
    BenchServer(const BenchServer&) = delete;
    BenchServer& operator=(const BenchServer&) = delete;

    // False when it did not start or did not say its port.
    [[nodiscard]] bool isRunning() const { return m_port != 0; }
    [[nodiscard]] QString baseUrl() const;
    // Sets how many files its listing holds from now on; false when it did not answer.
    [[nodiscard]] bool setListedFiles(int count);
    // From now on the listing holds one file of `size` bytes to open, id 1; false when it did not
    // answer.
    [[nodiscard]] bool setOpenedFile(qint64 size);

private:
    QProcess m_process;
    int m_port = 0;
};
