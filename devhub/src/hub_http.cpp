/*
 * Turns request bodies and paths into checked values, and results into HTTP answers. The readers
 * throw a Refusal with a status and a text, so a handler can use what they return without checking
 * it again. JSON answers end in setJsonBody, while a download only registers a provider that
 * httplib calls for chunks after the handler has returned. Uploads run the other way: httplib
 * pushes their parts into an UploadReceiver as they arrive.
 */
#include "hub_http.h"

#include "json_text.h"
#include "refusal.h"

#include <QJsonDocument>
#include <QUrl>
#include <cmath>
#include <iostream>
#include <limits>
#include <mutex>

namespace hub_http {
namespace {

constexpr std::size_t kChunkSize = 64 * 1024;

// A Content-Disposition value that survives any name: an ASCII fallback and the UTF-8 form.
std::string attachmentHeader(const QString& filename) {
    // Quotes and backslashes would upset the quoted form and control characters the header line,
    // so each becomes an underscore, as does anything outside ASCII: `Zoë "a".pdf` falls back to
    // `Zo_ _a_.pdf`.
    QString fallback;
    for (const QChar c : filename)
        fallback.append(
            c.unicode() >= 0x20 && c.unicode() < 0x7f && c != u'"' && c != u'\\' ? c : QChar(u'_'));
    // Both values go into one arg() call, which does not search inserted text for placeholders;
    // the percent signs of the encoded name would otherwise be at risk.
    return QStringLiteral("attachment; filename=\"%1\"; filename*=UTF-8''%2")
        .arg(fallback, QString::fromLatin1(QUrl::toPercentEncoding(filename)))
        .toStdString();
}

void setJsonBody(httplib::Response& res, int status, std::string&& body) {
    res.status = status;
    res.body = std::move(body);
    // set_header adds an entry rather than replacing one, so an earlier Content-Type has to go
    // first.
    res.headers.erase("Content-Type");
    res.set_header("Content-Type", "application/json; charset=utf-8");
}

} // namespace

void sendJson(httplib::Response& res, int status, const QJsonObject& body) {
    setJsonBody(res, status, QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString());
}

void sendFileList(httplib::Response& res, const std::vector<FileRecord>& files) {
    JsonText text;
    text.beginObject();
    text.key("files");
    text.beginArray();
    for (const FileRecord& file : files)
        file.writeTo(text);
    text.endArray();
    text.endObject();
    setJsonBody(res, 200, std::move(text).take());
}

void sendFile(httplib::Response& res, const OpenedFile& file) {
    res.status = 200;
    res.set_header("Content-Disposition", attachmentHeader(file.filename));
    // The provider's copy of this pointer keeps the file open after sendFile has returned.
    const std::shared_ptr<QFile> source = file.file;
    const auto size = static_cast<std::size_t>(source->size());
    // Whether the last byte went out: httplib's own flag for the releaser is never set.
    const auto whole = std::make_shared<bool>(false);
    const auto provide = [source, size, whole, lastBytesGoing = file.lastBytesGoing](
                             std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        // Seeking each time ties the chunk to the offset httplib asks for, not to where the last
        // read ended.
        if (!source->seek(static_cast<qint64>(offset)))
            return false;
        const QByteArray chunk = source->read(static_cast<qint64>(std::min(length, kChunkSize)));
        // For 100,000 bytes the first call sends 65,536; the second starts there, reads 34,464 and
        // reaches the size, so it is the last.
        const bool last = offset + static_cast<std::size_t>(chunk.size()) == size;
        // Called before the final chunk is written, so its work is done before the client can hold
        // the whole file.
        if (last && lastBytesGoing)
            lastBytesGoing();
        // An empty read, as from a file that has shrunk, ends the transfer as a failure; reporting
        // success would have httplib ask for the same offset again.
        const bool written = !chunk.isEmpty() && sink.write(chunk.constData(), chunk.size());
        *whole = last && written;
        return written;
    };
    if (!file.sent) {
        res.set_content_provider(size, file.mimeType.toStdString(), provide);
        return;
    }
    // Told once the answer is over, however it ended; it runs where nothing may throw.
    res.set_content_provider(size, file.mimeType.toStdString(), provide,
                             [whole, sent = file.sent](bool) {
                                 try {
                                     sent(*whole);
                                 } catch (const std::exception& error) {
                                     printLine(QStringLiteral("Cannot spend a PDF result: %1")
                                                   .arg(QString::fromLocal8Bit(error.what())));
                                 }
                             });
}

QJsonObject parseJsonBody(std::string_view body) {
    if (body.empty())
        return {};
    QJsonParseError error{};
    // fromRawData wraps the body without copying it, so `body` must stay alive while it is parsed.
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray::fromRawData(body.data(), static_cast<qsizetype>(body.size())), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw Refusal(400, QStringLiteral("The request body must be a JSON object"));
    return document.object();
}

QJsonObject jsonBody(const httplib::Request& req) {
    return parseJsonBody(req.body);
}

std::optional<std::int64_t> optionalId(const QJsonObject& body, const QString& key) {
    const QJsonValue value = body.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    // JSON numbers arrive as doubles, which are exact for whole numbers up to 2^53, about
    // 9.007e15. The limit of 9.0e15 stays below that, so no id is rounded to its neighbour. 12.0
    // passes as 12, while 12.5 and "12" are refused.
    const double number = value.toDouble(std::nan(""));
    if (!value.isDouble() || std::trunc(number) != number || std::abs(number) > 9.0e15)
        throw Refusal(400, QStringLiteral("%1 must be a whole number").arg(key));
    return static_cast<std::int64_t>(number);
}

std::int64_t requireId(const QJsonObject& body, const QString& key) {
    const std::optional<std::int64_t> id = optionalId(body, key);
    if (!id)
        throw Refusal(400, QStringLiteral("%1 is required").arg(key));
    return *id;
}

QString requireText(const QJsonObject& body, const QString& key) {
    const QJsonValue value = body.value(key);
    // An empty string counts as present and is returned.
    if (!value.isString())
        throw Refusal(400, QStringLiteral("%1 is required").arg(key));
    return value.toString();
}

std::int64_t pathId(const httplib::Request& req, int group) {
    const std::string digits = req.matches[group].str();
    bool ok = false;
    // For a group of digits the conversion fails only on overflow: 99999999999999999999 is beyond
    // 64 bits and gives a 404.
    const qint64 id = QString::fromStdString(digits).toLongLong(&ok);
    if (!ok)
        throw Refusal(404, QStringLiteral("Not found"));
    return id;
}

bool receiveUpload(const httplib::Request& req, const httplib::ContentReader& reader,
                   UploadReceiver& receiver) {
    if (!req.is_multipart_form_data()) {
        // The body is read past before the refusal is thrown, so that the client can receive the
        // answer.
        if (skipBody(req, reader))
            throw Refusal(400, QStringLiteral("Send the files as multipart/form-data"));
        return false;
    }
    // Each part's header goes to beginPart and its bytes, in pieces, to append; false from either
    // stops the reading.
    return reader(
        [&receiver](const httplib::MultipartFormData& part) {
            return receiver.beginPart(part.name, part.filename);
        },
        [&receiver](const char* data, std::size_t size) { return receiver.append(data, size); });
}

bool skipBody(const httplib::Request& req, const httplib::ContentReader& reader) {
    const auto skip = [](const char*, std::size_t) {
        return true;
    };
    // httplib parses a multipart body itself and needs a callback for part headers as well as one
    // for data.
    if (req.is_multipart_form_data())
        return reader([](const httplib::MultipartFormData&) { return true; }, skip);
    return reader(skip);
}

void printLine(const QString& line) {
    // One mutex shared by all callers; endl flushes, so a line shows at once even when output goes
    // to a pipe.
    static std::mutex mutex;
    std::scoped_lock lock(mutex);
    std::cout << line.toStdString() << std::endl;
}

} // namespace hub_http
