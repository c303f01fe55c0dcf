#pragma once

#include "services/hub_transport.h"
#include "services/multipart_body.h"

#include <QByteArray>
#include <QUrl>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

// Sends one large body to the hub as an HTTP/1.1 POST on a connection and a thread of its own,
// reading the body in large pieces while the socket drains: Qt's network access manager pulls a
// streamed body 16 KiB at a time, each a round trip to the window's thread, which caps an upload
// far below what the connection carries. The transport's rules hold here too: no proxy, redirects
// only to the same scheme, host and port and at most HubTransport::kMaxRedirects of them, an
// answer of at most HubTransport::kMaxAnswerBytes. There is no time limit: the call ends when
// the hub answers or the connection breaks.
namespace HubUpload {

struct Answer {
    int status = 0;
    QByteArray body;
};

// Called on the calling thread while the body goes out: body bytes sent so far, and its size.
using Progress = std::function<void(qint64 sent, qint64 total)>;

// POSTs `body` to `url` with `headers` (Content-Length is added). Throws NetworkError when no
// answer came (the connection failed or broke, a redirect was refused), FormatError for an answer
// over the size limit, FileError when a file could not be read while it was sent. The thread
// ends with the call.
[[nodiscard]] QCoro::Task<Answer> post(QUrl url, HubTransport::Headers headers,
                                       std::unique_ptr<MultipartBody> body, Progress progress);

} // namespace HubUpload
