/*
 * Maps the hub's HTTP routes to HubStore calls and turns their results or refusals into JSON
 * answers. The constructor sets up httplib and registers the routes; after that come bind, then
 * serve, which blocks until stop. A request runs on a worker thread through a wrapper: open adds
 * error handling, signedIn also resolves the caller from the token, and receiving does both for
 * streamed uploads. Handlers report trouble by throwing, and answering writes the reply. Sign-in
 * routes also share m_throttle, which counts failures by client address and by invite code.
 */
#include "hub_server.h"

#include "hub_http.h"
#include "refusal.h"

#include <QJsonArray>
#include <QRegularExpression>

using namespace hub_http;

namespace {

// A kept-alive connection holds a worker while it is open: enough of them for every member of
// a busy office at once.
constexpr std::size_t kWorkers = 64;

// An upload that the multipart reader cannot take (no file at all, a body cut short) is left
// without an answer by its route; it gets the route's own.
QString emptyUploadError(const std::string& path) {
    // Compared with the exact paths, so another upload route gets the general text unless it is
    // added here.
    if (path == "/api/pdf/merge")
        return QStringLiteral("Select at least 2 PDF files");
    if (path == "/api/pdf/grayscale")
        return QStringLiteral("Select at least 1 PDF file");
    return QStringLiteral("No files were uploaded");
}

QString fallbackError(int status) {
    switch (status) {
    case 400:
        return QStringLiteral("Bad request");
    case 404:
        return QStringLiteral("Not found");
    case 405:
        return QStringLiteral("Method not allowed");
    case 413:
        return QStringLiteral("The upload is too large");
    default:
        return QStringLiteral("Request failed");
    }
}

// A download token in a path is a secret: logs show the route only.
QString loggedPath(const std::string& path) {
    static const QRegularExpression token(QStringLiteral("^(/api/pdf/download/).+$"));
    return QString::fromStdString(path).replace(token, QStringLiteral("\\1***"));
}

// Runs a handler's work and answers what it throws: a refusal with its status and text,
// anything else as an internal error.
void answering(const httplib::Request& req, httplib::Response& res,
               const std::function<void()>& work) {
    try {
        work();
    } catch (const Refusal& refusal) {
        if (refusal.retryAfter())
            res.set_header("Retry-After", std::to_string(refusal.retryAfter()->count()));
        sendJson(res, refusal.status(), QJsonObject{{QStringLiteral("error"), refusal.message()}});
    } catch (const std::exception& error) {
        // The exception's text goes to the console only; the client is told no more than "Internal
        // error".
        printLine(QStringLiteral("Internal error in %1 %2: %3")
                      .arg(QString::fromStdString(req.method), loggedPath(req.path),
                           QString::fromLocal8Bit(error.what())));
        sendJson(res, 500,
                 QJsonObject{{QStringLiteral("error"), QStringLiteral("Internal error")}});
    }
}

} // namespace

// m_ghostscript is built from m_options, not from the parameter, which has been moved from by
// then; m_options must therefore stay declared before it. The throttle takes the store's clock, so
// both go by the same time.
HubServer::HubServer(HubStore& store, HubOptions options)
    : m_store(store)
    , m_options(std::move(options))
    , m_ghostscript(m_options.ghostscript)
    , m_throttle(store.clock()) {
    // httplib owns the returned pool and deletes it when the server stops listening.
    m_server.new_task_queue = [] {
        return new httplib::ThreadPool(kWorkers);
    };
    // Applies to request bodies as a whole; one that is larger ends as a 413. The upload receiver
    // is given the same limit.
    m_server.set_payload_max_length(m_options.requestLimit);
    // Stopping waits for idle kept-alive connections to time out: keep that wait short.
    m_server.set_keep_alive_timeout(1);
    // Runs for error statuses, including those a handler has already answered, so a filled body is
    // left alone. It words the errors httplib raises itself, such as a 404 for an unknown path.
    m_server.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
        if (!res.body.empty())
            return;
        // Handlers that refuse with 400 write a body, so a multipart request arriving here without
        // one was given up by the reader, and the route's own text fits better than "Bad request".
        const bool emptyUpload = res.status == 400 && req.is_multipart_form_data();
        sendJson(res, res.status,
                 QJsonObject{{QStringLiteral("error"), emptyUpload ? emptyUploadError(req.path)
                                                                   : fallbackError(res.status)}});
    });
    // The last resort for what gets past answering, which catches only Refusal and std::exception.
    m_server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, const std::exception_ptr&) {
            sendJson(res, 500,
                     QJsonObject{{QStringLiteral("error"), QStringLiteral("Internal error")}});
        });
    if (m_options.logRequest) {
        // The logger is called on worker threads, so logRequest has to bear calls from several of
        // them at once.
        m_server.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
            m_options.logRequest(QStringLiteral("%1 %2 %3")
                                     .arg(QString::fromStdString(req.method), loggedPath(req.path))
                                     .arg(res.status));
        });
    }

    // Registered with open, so it answers without a token: a client can ask whether the hub is set
    // up before anyone signs in.
    open(Method::Get, "/api/health", [this](const httplib::Request&, httplib::Response& res) {
        sendJson(res, 200,
                 QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")},
                             {QStringLiteral("hubInitialized"), m_store.isInitialized()},
                             {QStringLiteral("name"), QStringLiteral("Tarnel development hub")}});
    });
    // Within one HTTP method httplib takes the first registered pattern that matches the whole
    // path, so a broad pattern belongs after the narrower ones it would cover.
    addSignInRoutes();
    addFileRoutes();
    addFolderRoutes();
    addPeopleRoutes();
    addNotificationRoutes();
    addPdfRoutes();
}

// Port 0 lets the system choose, and the chosen port is returned. A fixed port comes back as
// itself or as -1: asking for 8080 gives 8080 or -1. Callers should use the returned value, not
// the one they passed.
int HubServer::bind(const std::string& host, int port) {
    const int bound = port == 0 ? m_server.bind_to_any_port(host)
                                : (m_server.bind_to_port(host, port) ? port : -1);
    // The backlog is widened only once a socket has been bound.
    if (bound > 0)
        m_server.widenBacklog();
    return bound;
}

bool HubServer::serve() {
    // Needs a successful bind first, and keeps the calling thread until the server stops.
    return m_server.listen_after_bind();
}

void HubServer::stop() {
    // Has to come from another thread than the one inside serve, which then returns.
    m_server.stop();
}

void HubServer::open(Method method, const char* pattern, Handler handler) {
    // The handler is moved into the closure, which httplib keeps as long as the server, so it must
    // not hold references to locals of the code that registered it.
    auto guarded = [handler = std::move(handler)](const httplib::Request& req,
                                                  httplib::Response& res) {
        answering(req, res, [&] { handler(req, res); });
    };
    switch (method) {
    case Method::Get:
        m_server.Get(pattern, std::move(guarded));
        break;
    case Method::Post:
        m_server.Post(pattern, std::move(guarded));
        break;
    case Method::Delete:
        m_server.Delete(pattern, std::move(guarded));
        break;
    }
}

// Builds on open, so a refusal from callerOf is answered like one from the handler. The token is
// resolved before the handler starts, and the handler does not run when that fails.
void HubServer::signedIn(Method method, const char* pattern, SignedInHandler handler) {
    open(method, pattern,
         [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
             handler(req, res, callerOf(req));
         });
}

void HubServer::receiving(const char* pattern, UploadHandler handler) {
    // Registered directly rather than through open: only a handler that takes a ContentReader gets
    // the body as a stream, instead of having httplib collect it in req.body first.
    m_server.Post(pattern, [this, handler = std::move(handler)](
                               const httplib::Request& req, httplib::Response& res,
                               const httplib::ContentReader& reader) {
        answering(req, res, [&] {
            Caller caller;
            try {
                // The caller is checked before any part is stored, so an upload without a valid
                // token writes nothing to the work folder.
                caller = callerOf(req);
                // A full disk takes no upload; it is refused before any part is written.
                m_store.requireRoom();
            } catch (const Refusal&) {
                // Read past the body first: a connection closed on unread bytes can lose the
                // answer. A body that cannot be read is answered for that, as any other.
                if (skipBody(req, reader))
                    throw;
                // The body could not be read, so httplib has already set a status; returning
                // without an answer lets the error handler word it, and the refusal is dropped.
                return;
            }
            // Lives until the end of this block, so it is still there while the handler uses what
            // finish() returned.
            UploadReceiver upload(m_store.workDir(), m_options.requestLimit);
            // The handler runs only once the whole body has been taken in. On false nothing is
            // written here, and the error handler answers with the status httplib set.
            if (receiveUpload(req, reader, upload))
                handler(req, res, caller, upload.finish());
        });
    });
}

// Finds who is calling from the Authorization header. The scheme's name is accepted in any case,
// and a missing or different scheme gives a 401 before the store is asked.
Caller HubServer::callerOf(const httplib::Request& req) {
    const std::string header = req.get_header_value("Authorization");
    // Must stay in lower case, because the comparison lowers only the header's characters.
    static const std::string scheme = "bearer ";
    // The length test keeps std::equal inside the header and demands at least one character after
    // the scheme: "Bearer abc" has 10 characters against 7 and passes, while "Bearer " alone has 7
    // and is refused.
    const bool bearer = header.size() > scheme.size() &&
                        std::equal(scheme.begin(), scheme.end(), header.begin(),
                                   [](char a, char b) { return a == std::tolower(b); });
    if (!bearer)
        throw Refusal(401, QStringLiteral("Sign in required"));
    // Trimming allows extra spaces: "Bearer   abc" gives the token "abc".
    return m_store.callerForToken(QString::fromStdString(header.substr(scheme.size())).trimmed());
}

// Wraps a step that looks up an invite code, so that unknown codes count against the client's
// address. Any 404 that the step throws is counted, so a step must not use that status for
// something else. Success does not clear the count.
QJsonObject HubServer::namingInviteCode(const httplib::Request& req,
                                        const std::function<QJsonObject()>& step) {
    // The prefix keeps addresses apart from the "code " keys that login puts in the same throttle.
    // Clients behind one shared address share one count.
    const QString client = QStringLiteral("address ") + QString::fromStdString(req.remote_addr);
    // Stands before the step, so an address being held off does not reach the store.
    m_throttle.check(client,
                     QStringLiteral("Too many unknown invite codes. Try again in a minute."));
    try {
        return step();
    } catch (const Refusal& refusal) {
        if (refusal.status() == 404) // an invite code that does not exist
            m_throttle.failed(client);
        // Thrown on unchanged, so counting does not alter the answer that the client gets.
        throw;
    }
}

void HubServer::addSignInRoutes() {
    open(Method::Post, "/api/auth/lookup-invite",
         [this](const httplib::Request& req, httplib::Response& res) {
             // The body is checked outside namingInviteCode, so a malformed request is refused
             // with 400 before the throttle is consulted.
             const QString code = requireText(jsonBody(req), QStringLiteral("inviteCode"));
             sendJson(res, 200, namingInviteCode(req, [&] { return m_store.lookupInvite(code); }));
         });
    open(Method::Post, "/api/auth/set-password",
         [this](const httplib::Request& req, httplib::Response& res) {
             const QJsonObject body = jsonBody(req);
             const QString code = requireText(body, QStringLiteral("inviteCode"));
             const QString password = requireText(body, QStringLiteral("password"));
             // The password is set inside the step, so an unknown code counts here just as it does
             // for a lookup.
             sendJson(res, 200, namingInviteCode(req, [&] {
                          m_store.setPassword(code, password);
                          return QJsonObject{
                              {QStringLiteral("success"), true},
                              {QStringLiteral("message"), QStringLiteral("Password set")}};
                      }));
         });
    // Wrong passwords for one invite code hold that code's sign-in off for a while, whoever
    // tries next.
    open(Method::Post, "/api/auth/login",
         [this](const httplib::Request& req, httplib::Response& res) {
             const QJsonObject body = jsonBody(req);
             const QString code = requireText(body, QStringLiteral("inviteCode"));
             const QString password = requireText(body, QStringLiteral("password"));
             // Trimmed and in capitals, so that " ab12" and "AB12" share one count instead of each
             // having its own.
             const QString codeKey = QStringLiteral("code ") + code.trimmed().toUpper();
             // Two counts are nested here. An unknown code makes login throw 404, which passes the
             // inner catch uncounted and is charged to the address; a wrong password throws 401,
             // which is charged to the code and not to the address.
             sendJson(res, 200, namingInviteCode(req, [&] {
                          // Kept outside the inner try, so being held off is not itself counted as
                          // another wrong password.
                          m_throttle.check(codeKey,
                                           QStringLiteral("Too many wrong passwords. Try again "
                                                          "in a minute."));
                          try {
                              QJsonObject answer = m_store.login(code, password);
                              // Reached only when login has returned, that is, after a correct
                              // code and password.
                              m_throttle.succeeded(codeKey);
                              return answer;
                          } catch (const Refusal& refusal) {
                              if (refusal.status() == 401)
                                  m_throttle.failed(codeKey);
                              throw;
                          }
                      }));
         });
    signedIn(
        Method::Post, "/api/auth/change-password",
        [this](const httplib::Request& req, httplib::Response& res, const Caller& caller) {
            const QJsonObject body = jsonBody(req);
            // Both texts are checked before the store is called. C++ leaves the order of arguments
            // open, so when both are missing either one may be named in the refusal.
            m_store.changePassword(caller, requireText(body, QStringLiteral("currentPassword")),
                                   requireText(body, QStringLiteral("newPassword")));
            sendJson(res, 200,
                     QJsonObject{{QStringLiteral("success"), true},
                                 {QStringLiteral("message"), QStringLiteral("Password updated")}});
        });
}

void HubServer::addPeopleRoutes() {
    // Every member reads the list: it is how a file finds the colleague to share it with.
    signedIn(Method::Get, "/api/admin/users",
             [this](const httplib::Request&, httplib::Response& res, const Caller&) {
                 // The caller goes unused, but signedIn has still required a valid token.
                 sendJson(res, 200, QJsonObject{{QStringLiteral("users"), m_store.users()}});
             });
    signedIn(Method::Post, "/api/files/share",
             [this](const httplib::Request& req, httplib::Response& res, const Caller& caller) {
                 const QJsonObject body = jsonBody(req);
                 // Read without requireText because the key may be left out, which means "view". A
                 // value that is not text becomes an empty string and is passed on to the store.
                 const QJsonValue permission = body.value(QStringLiteral("permissionType"));
                 sendJson(res, 200,
                          m_store.share(caller, requireId(body, QStringLiteral("fileId")),
                                        requireId(body, QStringLiteral("targetUserId")),
                                        permission.isUndefined() ? QStringLiteral("view")
                                                                 : permission.toString()));
             });
    signedIn(Method::Post, "/api/files/send-by-office-id",
             [this](const httplib::Request& req, httplib::Response& res, const Caller& caller) {
                 const QJsonObject body = jsonBody(req);
                 // The colleague is named by an Office ID, taken as text, whereas the share route
                 // takes a numeric user id.
                 sendJson(
                     res, 200,
                     m_store.sendByOfficeId(caller, requireId(body, QStringLiteral("fileId")),
                                            requireText(body, QStringLiteral("targetOfficeId"))));
             });
}

// The caller goes into each store call here, because a notification id in the path does not say
// who is asking.
void HubServer::addNotificationRoutes() {
    signedIn(Method::Get, "/api/notifications",
             [this](const httplib::Request&, httplib::Response& res, const Caller& caller) {
                 sendJson(res, 200, m_store.notifications(caller));
             });
    signedIn(Method::Post, "/api/notifications/read-all",
             [this](const httplib::Request&, httplib::Response& res, const Caller& caller) {
                 // The marking happens while the answer is being built; `updated` carries what the
                 // store returned.
                 sendJson(res, 200,
                          QJsonObject{{QStringLiteral("success"), true},
                                      {QStringLiteral("updated"), m_store.markAllRead(caller)}});
             });
    // The digits are capture group 1, the default of pathId. As only digits match, this pattern
    // cannot take the read-all path.
    signedIn(Method::Post, R"(/api/notifications/(\d+)/read)",
             [this](const httplib::Request& req, httplib::Response& res, const Caller& caller) {
                 // The success answer follows the store call, so an exception from the store
                 // leaves it unsent and answering replies instead.
                 m_store.markRead(caller, pathId(req));
                 sendJson(res, 200, QJsonObject{{QStringLiteral("success"), true}});
             });
    signedIn(Method::Delete, R"(/api/notifications/(\d+))",
             [this](const httplib::Request& req, httplib::Response& res, const Caller& caller) {
                 // An id too large for 64 bits already ends as a 404 in pathId, before the store
                 // is asked.
                 m_store.deleteNotification(caller, pathId(req));
                 sendJson(res, 200, QJsonObject{{QStringLiteral("success"), true}});
             });
}
