#pragma once

#include "services/api_service.h"

#include <QString>
#include <qcoro/qcorotask.h>

// The download that the "download 1 GiB" row measures: a GET from the hub with the client's
// request setup, its body streamed into a temporary file beside `target` as it arrives and
// renamed over `target` once it all came with status 200. Returns the bytes written; throws
// HubError. The client's result download takes its place here once it exists.
[[nodiscard]] QCoro::Task<qint64> streamedDownload(const ApiService& api, QString path,
                                                   QString target);
