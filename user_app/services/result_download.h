#pragma once

#include "services/api_service.h"
#include "services/hub_errors.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>
#include <qcoro/qcorotask.h>

// The hub refused the download, or handed out a name or a token that cannot be used.
class DownloadError : public HubError {
public:
    using HubError::HubError;
};

// Fetches one result of a PDF job from the hub into a local folder. The body is streamed to a
// temporary file beside the target (partName) and renamed over the target only once the
// whole body arrived with status 200, the file's bytes on the device before the rename and the
// rename on it after; on any failure the temporary file is removed and a file already saved under
// the target name stays as it was. Temporary files of earlier downloads that were cut off (the
// program ended) and left untouched for kLeftoverAge are removed from the folder before a download
// writes in it; no other file is. Nothing is ever written outside the folder.
class ResultDownload {
public:
    // Called with the number of body bytes saved so far, each time more arrived.
    using Progress = std::function<void(qint64 received)>;

    // GET {baseUrl}/api/pdf/download/{token} with the bearer token of `api`, saved in `folder`
    // under `hubName` reduced to its last component (savedName). Completes with the path of the
    // saved file; fails with DownloadError (a status other than 200, a bad name or token),
    // NetworkError (no answer, a broken or short body, a redirect to another server, no byte for
    // api.stallLimit()) or FileError (the folder cannot be written).
    [[nodiscard]] static QCoro::Task<QString> toFolder(ApiService& api, QString token,
                                                       QString hubName, QString folder,
                                                       Progress progress = {});

    // The name under which `hubName` is saved: the text after its last "/" or "\", shortened to
    // 255 UTF-8 bytes when it is longer (whole characters, a "~" and 8 hex digits of its hash,
    // then its extension when that has at most 20 bytes). Throws
    // DownloadError("Invalid file name from hub") when that is empty, "." or "..", holds a
    // control character or one of <>:"|?*, or is a device name of Windows (CON, PRN, AUX, NUL,
    // COM1-9, LPT1-9, with or without an extension).
    [[nodiscard]] static QString savedName(const QString& hubName);

    // The token as one percent-encoded path segment: letters, digits and -._~ stay as they are.
    // Throws DownloadError for a token that is empty, "." or "..", which no segment can carry.
    [[nodiscard]] static QByteArray tokenSegment(const QString& token);

    // A temporary file's name for a result saved as `name`: ".{name}.tarnel-{8 random hex
    // digits}.part", its ".{name}" shortened as savedName does when that would pass 255 UTF-8
    // bytes. Each call gives other digits.
    [[nodiscard]] static QString partName(const QString& name);
    // Whether `fileName` is one that partName gives.
    [[nodiscard]] static bool isPartName(const QString& fileName);

    // How long a temporary file of ours stays untouched before it counts as left over: a download
    // that is alive writes more, or fails, well within it.
    static constexpr std::chrono::minutes kLeftoverAge{5};
};
