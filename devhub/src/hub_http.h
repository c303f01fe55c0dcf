#pragma once

#include "hub_store.h"
#include "upload_receiver.h"

#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <httplib.h>
#include <optional>
#include <string_view>
#include <vector>

// The HTTP side of the hub's handlers: JSON in and out, ids from paths and bodies, uploads.
namespace hub_http {

void sendJson(httplib::Response& res, int status, const QJsonObject& body);
// {"files": [...]}, written as text straight into the answer: a listing may hold a hundred
// thousand records, too many to build as QJsonObjects and copy on.
void sendFileList(httplib::Response& res, const std::vector<FileRecord>& files);
// Streams an opened file as the answer's raw bytes.
void sendFile(httplib::Response& res, const OpenedFile& file);

// A request body's JSON object; an empty body is an empty object. Throws Refusal (400).
[[nodiscard]] QJsonObject parseJsonBody(std::string_view body);
[[nodiscard]] QJsonObject jsonBody(const httplib::Request& req);
// A whole number under `key`; throws Refusal (400) when absent or of another type.
[[nodiscard]] std::int64_t requireId(const QJsonObject& body, const QString& key);
// As requireId, but an absent key or null gives nullopt.
[[nodiscard]] std::optional<std::int64_t> optionalId(const QJsonObject& body, const QString& key);
// Text under `key`; throws Refusal (400) when absent or not text.
[[nodiscard]] QString requireText(const QJsonObject& body, const QString& key);
// The id captured by the route's pattern (group `group`); a number too large finds nothing.
[[nodiscard]] std::int64_t pathId(const httplib::Request& req, int group = 1);

// Reads a multipart upload into `receiver` as it arrives. False when the body could not be read
// whole or is no well-formed multipart body; httplib has then set the status (413 for a body over
// its limit, else 400) and the error handler words the answer. Throws Refusal (400) for a body
// of another type.
[[nodiscard]] bool receiveUpload(const httplib::Request& req, const httplib::ContentReader& reader,
                                 UploadReceiver& receiver);
// Reads the body past without keeping any of it; false as receiveUpload.
[[nodiscard]] bool skipBody(const httplib::Request& req, const httplib::ContentReader& reader);

// One console line, whole, even when several requests end at once.
void printLine(const QString& line);

} // namespace hub_http
