#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>

// A running tarnel-devhub on 127.0.0.1 with a port of its own choosing and the given data folder.
class HubProcess {
public:
    explicit HubProcess(QString dataDir, QStringList extraArguments = {});
    ~HubProcess();
    HubProcess(const HubProcess&) = delete;
    HubProcess& operator=(const HubProcess&) = delete;

    // Starts the hub and waits until it listens; false (with output()) when it did not.
    [[nodiscard]] bool start();
    // Stops it as Ctrl-C would and waits for it to end; true when it ended cleanly.
    bool stop();

    [[nodiscard]] QString baseUrl() const { return m_baseUrl; }
    [[nodiscard]] QString dataDir() const { return m_dataDir; }
    // Everything the hub printed so far.
    [[nodiscard]] QByteArray output();

    // Called with everything a hub printed, each time one stops: what the end-to-end fixture
    // checks for secrets.
    using OutputSink = std::function<void(const QByteArray& output)>;
    static void setOutputSink(OutputSink sink);

private:
    QString m_dataDir;
    QStringList m_extraArguments;
    QProcess m_process;
    QByteArray m_output;
    QString m_baseUrl;
};

// The answer to a request made without ApiService, for the endpoints that answer raw bytes.
struct RawAnswer {
    int status = 0;
    QByteArray body;
    QByteArray contentLength; // the header's value as sent; empty: none
};
// Any request: `authorization` is the whole header value (none when empty), `contentType` that
// of the body.
struct RawRequest {
    QByteArray method = "GET";
    QString url;
    QByteArray authorization;
    QByteArray body;
    QByteArray contentType = "application/json";
};
[[nodiscard]] RawAnswer rawRequest(const RawRequest& request);
[[nodiscard]] RawAnswer rawGet(const QString& url, const QString& token);
// A JSON POST of any body, also one that ApiService would not send.
[[nodiscard]] RawAnswer rawPost(const QString& url, const QString& token, const QByteArray& body);

// Copies a folder with everything in it (a stopped hub's data folder).
[[nodiscard]] bool copyFolder(const QString& from, const QString& to);
