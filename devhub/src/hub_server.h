#pragma once

#include "hub_store.h"
#include "pdf_tools.h"
#include "sign_in_throttle.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <httplib.h>
#include <string>
#include <sys/socket.h>
#include <vector>

struct HubOptions {
    QString ghostscript = QStringLiteral("gs");
    // The most that one request may carry; uploads are written to disk as they arrive.
    std::uint64_t requestLimit = std::uint64_t{4096} * 1024 * 1024;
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
    using UploadHandler = std::function<void(const httplib::Request&, httplib::Response&,
                                             const Caller&, const ReceivedUpload&)>;

    enum class Method { Get, Post, Delete };
    void open(Method method, const char* pattern, Handler handler);
    void signedIn(Method method, const char* pattern, SignedInHandler handler);
    // A signed-in POST whose multipart body is written to the work folder as it arrives.
    void receiving(const char* pattern, UploadHandler handler);
    [[nodiscard]] Caller callerOf(const httplib::Request& req);
    // Runs a sign-in step that names an invite code. A client that names unknown codes too
    // often is held off for a while, so that codes cannot be found by trying.
    [[nodiscard]] QJsonObject namingInviteCode(const httplib::Request& req,
                                               const std::function<QJsonObject()>& step);

    void addSignInRoutes();
    void addFileRoutes();
    void addFolderRoutes();
    void addPeopleRoutes();
    void addNotificationRoutes();
    void addPdfRoutes();

    HubStore& m_store;
    HubOptions m_options;
    pdf_tools::Ghostscript m_ghostscript;
    SignInThrottle m_throttle;
    // httplib listens with room for 5 connections waiting to be accepted; more clients than
    // that connecting at once lose connections. The server widens it once bound.
    class Server : public httplib::Server {
    public:
        void widenBacklog() { ::listen(svr_sock_, SOMAXCONN); }
    };
    Server m_server;
};
