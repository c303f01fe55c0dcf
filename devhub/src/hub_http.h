#pragma once

#include "hub_store.h"

#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <httplib.h>
#include <optional>
#include <vector>

// The HTTP side of the hub's handlers: JSON in and out, ids from paths and bodies, uploads.
namespace hub_http {

void sendJson(httplib::Response& res, int status, const QJsonObject& body);
// Streams an opened file as the answer's raw bytes.
void sendFile(httplib::Response& res, const OpenedFile& file);

// The request's JSON object; an empty body is an empty object. Throws Refusal (400).
[[nodiscard]] QJsonObject jsonBody(const httplib::Request& req);
// A whole number under `key`; throws Refusal (400) when absent or of another type.
[[nodiscard]] std::int64_t requireId(const QJsonObject& body, const QString& key);
// As requireId, but an absent key or null gives nullopt.
[[nodiscard]] std::optional<std::int64_t> optionalId(const QJsonObject& body, const QString& key);
// Text under `key`; throws Refusal (400) when absent or not text.
[[nodiscard]] QString requireText(const QJsonObject& body, const QString& key);
// The id captured by the route's pattern (group `group`); a number too large finds nothing.
[[nodiscard]] std::int64_t pathId(const httplib::Request& req, int group = 1);

// The parts named "files" of a multipart request, in order. File names arrive with the three
// characters that a form-data header cannot hold (quote, CR, LF) percent-encoded, and may carry
// a sender's folders: both are undone here.
[[nodiscard]] std::vector<IncomingFile> uploadedFiles(const httplib::Request& req);

// One console line, whole, even when several requests end at once.
void printLine(const QString& line);

} // namespace hub_http
