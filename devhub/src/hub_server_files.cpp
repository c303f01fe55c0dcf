/*
 * Routes requests about files and folders to the store. Each handler gets the signed-in caller,
 * reads what it needs from the path, the query or the body, makes a single store call on that
 * caller's behalf and wraps the result as JSON, or sends bytes for a download. The handlers keep
 * no state of their own, and the decision whether this caller may touch a given file or folder
 * lies with the store, so the caller must be passed on with each call. A handler gets past its
 * store call only when nothing was thrown, which is why the success answers are constants.
 */
#include "hub_http.h"
#include "hub_server.h"
#include "refusal.h"

#include <QJsonArray>

using namespace hub_http;

namespace {

// The folder named by an upload's `folderId` field (its id in decimal), or none without one.
std::optional<std::int64_t> uploadFolder(const ReceivedUpload& upload) {
    // An absent field and an empty one differ: without the field the upload goes to the top, while
    // an empty value fails the number check below and is refused.
    const auto field = upload.fields.find(QStringLiteral("folderId"));
    if (field == upload.fields.end())
        return std::nullopt;
    bool ok = false;
    const qint64 id = field->second.toLongLong(&ok);
    // "12" gives 12, but "12a", an empty text or a number too large for 64 bits leaves ok false.
    // Without this check such input would go on as folder 0, since toLongLong returns 0 on
    // failure.
    if (!ok)
        throw Refusal(400, QStringLiteral("folderId must be a whole number"));
    return id;
}

} // namespace

void HubServer::addFileRoutes() {
    signedIn(Method::Get, "/api/files/my",
             [this](const httplib::Request&, httplib::Response& res, const Caller& caller) {
                 sendFileList(res, m_store.myFiles(caller));
             });
    signedIn(Method::Get, "/api/files/shared-with-me",
             [this](const httplib::Request&, httplib::Response& res, const Caller& caller) {
                 sendFileList(res, m_store.sharedWithMe(caller));
             });
    signedIn(Method::Get, "/api/files/search",
             [this](const httplib::Request& req, httplib::Response& res, const Caller& caller) {
                 // httplib gives an empty string when `q` is missing, so the store then gets an
                 // empty query. The query is sent back with the results, so a client with several
                 // searches under way can tell which answer belongs to which.
                 const QString query = QString::fromStdString(req.get_param_value("q"));
                 sendJson(res, 200,
                          QJsonObject{{QStringLiteral("query"), query},
                                      {QStringLiteral("results"), m_store.search(caller, query)}});
             });
    // Uploads land at the top of the sender's files, or in the folder of a `folderId` field.
    receiving("/api/files/upload", [this](const httplib::Request&, httplib::Response& res,
                                          const Caller& caller, const ReceivedUpload& received) {
        // uploadFolder runs as an argument, before upload is entered, so a malformed folderId
        // refuses the request before any received file moves into the store.
        const QJsonArray files = m_store.upload(caller, received.files, uploadFolder(received));
        sendJson(res, 201,
                 QJsonObject{{QStringLiteral("files"), files},
                             {QStringLiteral("message"),
                              QStringLiteral("%1 file(s) uploaded").arg(files.size())}});
    });
    signedIn(Method::Delete, R"(/api/files/(\d+))",
             [this](const httplib::Request& req, httplib::Response& res, const Caller& caller) {
                 // The pattern admits digits alone, so a negative id or a word matches no route
                 // here. The id is kept because the answer names it after the record is gone.
                 const std::int64_t id = pathId(req);
                 m_store.deleteFile(caller, id);
                 sendJson(res, 200,
                          QJsonObject{{QStringLiteral("success"), true},
                                      {QStringLiteral("id"), qint64{id}}});
             });
    signedIn(Method::Get, R"(/api/files/(\d+)/download)",
             [this](const httplib::Request& req, httplib::Response& res, const Caller& caller) {
                 sendFile(res, m_store.fileContent(caller, pathId(req)));
             });
    // Editing a file takes its lock, so that others see it as being edited, and ends with
    // releasing it.
    signedIn(Method::Post, R"(/api/files/(\d+)/(lock|unlock))",
             [this](const httplib::Request& req, httplib::Response& res, const Caller& caller) {
                 // One route serves both actions. The pattern lets just two words through, so
                 // whatever is not "lock" is "unlock": /api/files/7/unlock calls setLocked for
                 // file 7 with false.
                 const bool lock = req.matches[2].str() == "lock";
                 sendJson(res, 200,
                          QJsonObject{{QStringLiteral("success"), true},
                                      {QStringLiteral("file"),
                                       m_store.setLocked(caller, pathId(req), lock)}});
             });
}

void HubServer::addFolderRoutes() {
    signedIn(Method::Get, "/api/folders/tree",
             [this](const httplib::Request&, httplib::Response& res, const Caller& caller) {
                 sendJson(res, 200,
                          QJsonObject{{QStringLiteral("folders"), m_store.folderTree(caller)}});
             });
    signedIn(Method::Get, R"(/api/folders/(\d+)/contents)",
             [this](const httplib::Request& req, httplib::Response& res, const Caller& caller) {
                 // The store's object is the whole answer here, not wrapped under a key as the
                 // tree and the breadcrumb are.
                 sendJson(res, 200, m_store.folderContents(caller, pathId(req)));
             });
    signedIn(Method::Get, R"(/api/folders/breadcrumb/(\d+))",
             [this](const httplib::Request& req, httplib::Response& res, const Caller& caller) {
                 sendJson(res, 200,
                          QJsonObject{{QStringLiteral("breadcrumb"),
                                       m_store.breadcrumb(caller, pathId(req))}});
             });
    // `parentId` is optional: without it the folder is made at the top.
    signedIn(Method::Post, "/api/folders",
             [this](const httplib::Request& req, httplib::Response& res, const Caller& caller) {
                 const QJsonObject body = jsonBody(req);
                 // Both fields are read before createFolder is entered, so a refusal while reading
                 // them creates nothing. C++ leaves the order of the two reads open, so when both
                 // are bad, do not rely on which one is reported.
                 const QJsonObject folder =
                     m_store.createFolder(caller, requireText(body, QStringLiteral("name")),
                                          optionalId(body, QStringLiteral("parentId")));
                 sendJson(res, 201,
                          QJsonObject{{QStringLiteral("success"), true},
                                      {QStringLiteral("folder"), folder}});
             });
    signedIn(Method::Post, "/api/folders/move-file",
             [this](const httplib::Request& req, httplib::Response& res, const Caller& caller) {
                 // `folderId` is optional, as `parentId` is above. Without it moveFile gets no
                 // folder, which matches the empty folder_id that the files table allows.
                 const QJsonObject body = jsonBody(req);
                 sendJson(res, 200,
                          QJsonObject{
                              {QStringLiteral("success"), true},
                              {QStringLiteral("file"),
                               m_store.moveFile(caller, requireId(body, QStringLiteral("fileId")),
                                                optionalId(body, QStringLiteral("folderId")))}});
             });
}
