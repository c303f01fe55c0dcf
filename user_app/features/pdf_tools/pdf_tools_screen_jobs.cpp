// The two jobs of the PDF tools screen: the upload of the tab's files to the hub, and the
// download of each result into the tab's output folder.
#include "features/pdf_tools/pdf_tools_screen.h"
#include "services/result_download.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <cmath>

namespace {

// The text under `key`; a missing key or another type fails the job.
QString textAt(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    // QJsonObject gives an undefined value for a missing key, so this one test covers both cases;
    // an empty text passes.
    if (!value.isString())
        throw TypeError(QStringLiteral("The hub's answer has no text under \"%1\".").arg(key));
    return value.toString();
}

// Rethrows the stored exception to learn its type. `failure` must not be null; runJob() calls this
// just when it caught something.
QString failureText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return errorText(error);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

JobStatus running(const QString& text) {
    return {JobStatus::Kind::Running, text};
}

} // namespace

QCoro::Task<> PdfToolsScreen::_mergePdfs() {
    if (_mergeFiles.size() < 2) {
        _showSnack(tr("Select at least 2 PDF files"));
        co_return;
    }
    co_await runJob(mergeTool, QStringLiteral("/api/pdf/merge"), tr("Uploading & merging PDFs..."),
                    &PdfToolsScreen::saveMerged);
}

QCoro::Task<> PdfToolsScreen::_convertGrayscale() {
    if (_grayFiles.isEmpty()) {
        _showSnack(tr("Select at least 1 PDF file"));
        co_return;
    }
    co_await runJob(grayTool, QStringLiteral("/api/pdf/grayscale"),
                    tr("Uploading & converting to grayscale..."), &PdfToolsScreen::saveConverted);
}

// Runs the jobs of both tools: upload, then `save`, then one common ending for success and
// failure. Parameters are taken by value so that their copies live in the coroutine's frame across
// the waits.
QCoro::Task<> PdfToolsScreen::runJob(Tool tool, QString path, QString startText, SaveResults save) {
    if (!outputDir(tool)) {
        _showSnack(tr("Select an output folder first"));
        co_return;
    }
    QPointer<PdfToolsScreen> self(this);
    const QStringList list = files(tool);
    const QString folder = *outputDir(tool);
    // These refer to members of the screen, so after a wait they may be used only once `self` has
    // been tested.
    bool& busy = tool == mergeTool ? _merging : _converting;
    std::optional<JobStatus>& status = tool == mergeTool ? _mergeStatus : _grayStatus;
    setState([&] {
        busy = true;
        status = running(startText);
    });

    std::optional<JobStatus> final;
    std::exception_ptr failure;
    try {
        const QJsonObject answer = co_await m_api.uploadFiles(path, list);
        if (!self)
            co_return;
        final = co_await (this->*save)(answer, folder);
    } catch (...) {
        // Kept instead of handled here, so a failure passes the same `self` test and the same
        // reset of the busy flag as a success.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        final = {JobStatus::Kind::Failed,
                 (tool == mergeTool ? tr("❌ Merge failed: %1") : tr("❌ Conversion failed: %1"))
                     .arg(failureText(failure))};
    const bool succeeded = final && final->kind == JobStatus::Kind::Succeeded;
    // Only a success empties the list; after a failure the files stay for another try.
    // changeList() would not do here, since it resets the job's text when the list changes.
    setState([&] {
        busy = false;
        status = final;
        if (succeeded)
            (tool == mergeTool ? _mergeFiles : _grayFiles).clear();
    });
    if (succeeded)
        _showSnack(tool == mergeTool ? tr("PDFs merged successfully")
                                     : tr("Grayscale conversion complete"));
}

// A missing token ends the job with its own text, while a token of another type or a missing
// filename throws in textAt() and shows as "Merge failed".
QCoro::Task<std::optional<JobStatus>> PdfToolsScreen::saveMerged(QJsonObject answer,
                                                                 QString folder) {
    if (!answer.contains(QStringLiteral("downloadToken")))
        co_return JobStatus{JobStatus::Kind::Failed, tr("❌ Merge response missing download token")};
    setState([&] { _mergeStatus = running(tr("Merge complete. Downloading...")); });
    const QString token = textAt(answer, QStringLiteral("downloadToken"));
    const QString filename = textAt(answer, QStringLiteral("filename"));
    // The screen may be gone after this wait, so what follows uses locals alone; runJob() then
    // drops the result.
    const QString saved = co_await _downloadToFolder(mergeTool, token, filename, folder);
    co_return JobStatus{JobStatus::Kind::Succeeded, tr("✅ Merged → %1/%2").arg(folder, saved)};
}

QCoro::Task<std::optional<JobStatus>> PdfToolsScreen::saveConverted(QJsonObject answer,
                                                                    QString folder) {
    if (!answer.contains(QStringLiteral("files")))
        co_return JobStatus{JobStatus::Kind::Failed, tr("❌ Response missing files list")};
    const QJsonValue list = answer.value(QStringLiteral("files"));
    if (!list.isArray())
        throw TypeError(QStringLiteral("The hub's answer holds \"files\" that is not a list."));
    QPointer<PdfToolsScreen> self(this);
    int count = 0;
    // One after the other: the next result is fetched once the previous one is saved.
    for (const QJsonValue& entry : list.toArray()) {
        // An entry that is no object becomes an empty one, and textAt() then fails the job.
        // Results saved before it are not removed here.
        const QJsonObject result = entry.toObject();
        const QString token = textAt(result, QStringLiteral("downloadToken"));
        const QString filename = textAt(result, QStringLiteral("filename"));
        co_await _downloadToFolder(grayTool, token, filename, folder);
        if (!self)
            co_return std::nullopt;
        ++count;
    }
    // The folder is filled in last, so a "%1" in its name is not taken for the count's place.
    co_return JobStatus{JobStatus::Kind::Succeeded,
                        tr("✅ %1 file(s) converted → %2").arg(count).arg(folder)};
}

QCoro::Task<QString> PdfToolsScreen::_downloadToFolder(Tool tool, QString token, QString filename,
                                                       QString folder) {
    QPointer<PdfToolsScreen> self(this);
    // Shown from the first bytes on, and only when the text changes.
    auto progress = [self, tool, name = ResultDownload::savedName(filename)](qint64 received) {
        if (self)
            self->showDownloadProgress(tool, name, received);
    };
    // The results of a conversion come one by one, so each name shows at once with 0.0 MB; a merge
    // keeps "Merge complete. Downloading..." until progress is reported.
    if (tool == grayTool)
        showDownloadProgress(tool, ResultDownload::savedName(filename), 0);
    const QString saved =
        co_await ResultDownload::toFolder(m_api, token, filename, folder, std::move(progress));
    co_return QFileInfo(saved).fileName();
}

void PdfToolsScreen::showDownloadProgress(Tool tool, const QString& name, qint64 received) {
    constexpr double mib = 1024.0 * 1024.0;
    // Rounded down to a tenth: 2090000 bytes are about 1.993 and show as 1.9, not 2.0.
    const QString text =
        tr("Downloading %1… %2 MB")
            .arg(name, QString::number(std::floor(received / mib * 10) / 10, 'f', 1));
    std::optional<JobStatus>& status = tool == mergeTool ? _mergeStatus : _grayStatus;
    // The number changes about every 105 kB; equal texts return here, which spares a redraw of
    // both tabs on each call.
    if (status && status->text == text)
        return;
    setState([&] { status = running(text); });
}
