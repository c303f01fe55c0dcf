#pragma once

#include "hub_store.h"
#include "pdf_tools.h"

#include <QString>
#include <functional>
#include <httplib.h>
#include <string>

struct HubOptions {
    QString ghostscript = QStringLiteral("gs");
    // Receives one line per request (method, path, status); no log when empty.
    std::function<void(const QString& line)> logRequest;
};

// The hub's HTTP interface over a store. Every answer is a JSON object, except the raw bytes of
// a download; every refusal is {"error": "..."} with a fitting status.
class HubServer {
public:
    HubServer(HubStore& store, HubOptions options);

    // Binds to `host`:`port` (0 picks a free port); returns the port, or -1.
    [[nodiscard]] int bind(const std::string& host, int port);
    // Serves until stop(); false when serving failed.
    bool serve();
    [[nodiscard]] bool isServing() const { return m_server.is_running(); }
    void stop();

private:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
    using SignedInHandler =
        std::function<void(const httplib::Request&, httplib::Response&, const Caller&)>;

    enum class Method { Get, Post, Delete };
    void open(Method method, const char* pattern, Handler handler);
    void signedIn(Method method, const char* pattern, SignedInHandler handler);
    [[nodiscard]] Caller callerOf(const httplib::Request& req);

    void addSignInRoutes();
    void addFileRoutes();
    void addFolderRoutes();
    void addPeopleRoutes();
    void addNotificationRoutes();
    void addPdfRoutes();

    HubStore& m_store;
    HubOptions m_options;
    pdf_tools::Ghostscript m_ghostscript;
    httplib::Server m_server;
};
