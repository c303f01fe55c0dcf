#pragma once

#include <QProcess>
#include <QString>
#include <functional>
#include <optional>

// The development hub as a process of its own, on a free port of 127.0.0.1, over `dataDir`
// (seeded with the demo office when it is empty); stopped when this goes.
class DevHub {
public:
    explicit DevHub(const QString& dataDir);
    ~DevHub();
    DevHub(const DevHub&) = delete;
    DevHub& operator=(const DevHub&) = delete;

    // Empty when the hub did not start.
    [[nodiscard]] const QString& baseUrl() const { return m_baseUrl; }
    [[nodiscard]] qint64 pid() const { return m_process.processId(); }
    [[nodiscard]] const QString& dataDir() const { return m_dataDir; }
    // The hub's database file.
    [[nodiscard]] QString databasePath() const;

    // Signs the demo office's Ana in (curl); her token, or nothing.
    [[nodiscard]] std::optional<QString> signInAna() const;
    // The names of the files that addAnasFiles adds, from 1 to `count`.
    using NameOf = std::function<QString(int)>;
    // "Quarterly report NNNNNN - final.pdf".
    [[nodiscard]] static QString reportName(int i);
    // Adds `count` files to Ana's own, named by `nameOf` (ASCII names), straight into the hub's
    // store as the hub itself records them (their folded names too): uploading them one by one
    // would take long, and the benchmarks read the records only.
    [[nodiscard]] bool addAnasFiles(int count, const NameOf& nameOf = reportName) const;

private:
    QProcess m_process;
    QString m_dataDir;
    QString m_baseUrl;
};
