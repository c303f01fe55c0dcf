#pragma once

#include "services/api_service.h"
#include "services/cancellation.h"
#include "services/part_file.h"

#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

// Fetches the contents of one file of the hub, GET /api/files/{id}/download, on the safe path of
// every download (PartFile): the body streamed to a temporary file beside the target, its length
// checked, and renamed over the target only once it arrived whole with status 200.
class HubFileDownload {
public:
    using Progress = PartFile::Progress;

    // Saves the file `fileId` at `target` (its folder must exist), replacing a file there, and
    // completes with `target`.
    // Fails with DownloadError(noDownloads()) when the hub has no such route (405, or a 404 that
    // is not the hub's own JSON refusal), ApiException with the hub's words for a refusal of its
    // own (the file is gone, or not the member's to read), NetworkError (no answer, a broken or
    // short body, a redirect to another server, no byte for api.stallLimit()), FileError (the
    // folder cannot be written) or CancelledError once `cancellation` was cancelled.
    [[nodiscard]] static QCoro::Task<QString> toFile(ApiService& api, qint64 fileId, QString target,
                                                     Progress progress = {},
                                                     QPointer<Cancellation> cancellation = {});

    [[nodiscard]] static QString noDownloads();
};
