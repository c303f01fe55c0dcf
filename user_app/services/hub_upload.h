#pragma once

#include "services/hub_exchange.h"
#include "services/multipart_body.h"

#include <QByteArray>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

// Sends one large body to the hub as a POST on a connection and a thread of its own (a
// HubExchange): files are read there in large pieces while the socket drains, and the window's
// thread only hears how far it got. The call ends when the hub answers, the connection breaks or
// no byte moved either way for `stallLimit`; a slow link that still moves bytes takes as long as
// it takes.
namespace HubUpload {

using Answer = HubExchange::Answer;

// Called on the calling thread while the body goes out: body bytes sent so far, and its size.
using Progress = std::function<void(qint64 sent, qint64 total)>;

// POSTs `body` to `url` with `headers`; throws as HubExchange::answer() does. The thread ends
// with the call.
[[nodiscard]] QCoro::Task<Answer> post(QUrl url, HubTransport::Headers headers,
                                       std::unique_ptr<MultipartBody> body, Progress progress,
                                       std::chrono::milliseconds stallLimit);

} // namespace HubUpload
