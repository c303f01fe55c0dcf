/*
 * Registers the signed-in routes that merge PDF files, turn them to grayscale, report on
 * Ghostscript and hand out results. Both job routes take the received files in order, check them,
 * write their output into a temporary job folder, and pass each output to the store, which answers
 * with a download token. The client then fetches the result by that token in a second request. A
 * refusal or failure on the way leaves by exception, and the job folder goes with it.
 */
#include "hub_http.h"
#include "hub_server.h"
#include "refusal.h"
#include "store_space.h"

#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>

using namespace hub_http;

namespace {

// A folder of its own for one job under the store's work folder, removed with everything in it.
QTemporaryDir jobFolder(const HubStore& store) {
    // QTemporaryDir replaces the X's with characters that make the name unique, so jobs running at
    // once don't meet. A folder left by a killed process goes when HubStore next opens, since its
    // constructor empties the work folder.
    QTemporaryDir folder(QDir(store.workDir()).filePath(QStringLiteral("job-XXXXXX")));
    if (!folder.isValid()) {
        // A full disk becomes a refusal that the client can understand; other causes stay an
        // internal error.
        if (roomIsShort(store.workDir()))
            throw diskFull();
        throw std::runtime_error("cannot create a work folder");
    }
    // QTemporaryDir cannot be copied: ownership passes to the caller's variable, and the folder
    // lasts as long as that variable.
    return folder;
}

// "report.PDF" gives "report_grayscale.pdf".
QString grayscaleName(const QString& name) {
    QString stem = name;
    if (stem.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        stem.chop(4);
    // A file named just ".pdf" has nothing left here and becomes "document_grayscale.pdf".
    if (stem.isEmpty())
        stem = QStringLiteral("document");
    return stem + QStringLiteral("_grayscale.pdf");
}

// Keeps the order of the upload's parts, which sets the order given to merge and lets the
// grayscale job match documents, pages and outputs by index.
std::vector<pdf_tools::Document> documentsOf(const std::vector<ReceivedFile>& received) {
    std::vector<pdf_tools::Document> documents;
    for (const ReceivedFile& file : received)
        documents.push_back({file.name, file.path});
    return documents;
}

} // namespace

void HubServer::addPdfRoutes() {
    signedIn(Method::Get, "/api/pdf/status",
             [this](const httplib::Request&, httplib::Response& res, const Caller&) {
                 // Asked each time, so that the answer holds even if Ghostscript came or went.
                 const std::optional<QString> version = m_ghostscript.version();
                 // Without Ghostscript the version is JSON null, while merging stays available
                 // because it is done without m_ghostscript.
                 sendJson(res, 200,
                          QJsonObject{{QStringLiteral("ghostscriptAvailable"), version.has_value()},
                                      {QStringLiteral("ghostscriptVersion"),
                                       version ? QJsonValue(*version) : QJsonValue()},
                                      {QStringLiteral("mergeAvailable"), true}});
             });

    receiving("/api/pdf/merge", [this](const httplib::Request&, httplib::Response& res,
                                       const Caller& caller, const ReceivedUpload& received) {
        m_store.sweepExpiredDownloads();
        const std::vector<pdf_tools::Document> documents = documentsOf(received.files);
        if (documents.size() < 2)
            throw Refusal(400, QStringLiteral("Select at least 2 PDF files"));
        // Must stay in scope until issueDownload has taken the output, because its destructor
        // deletes whatever is still inside.
        const QTemporaryDir folder = jobFolder(m_store);
        const QString output = folder.filePath(QStringLiteral("merged.pdf"));
        pdf_tools::merge(documents, output);
        const QString filename = QStringLiteral("merged.pdf");
        // issueDownload moves the merged file out of the job folder and ties the token to this
        // caller. The cast to qint64 picks one QJsonValue constructor whatever integer type the
        // duration counts in.
        sendJson(
            res, 200,
            QJsonObject{
                {QStringLiteral("downloadToken"), m_store.issueDownload(caller, output, filename)},
                {QStringLiteral("filename"), filename},
                {QStringLiteral("expiresInSeconds"), qint64{m_store.downloadLifetime().count()}}});
    });

    receiving("/api/pdf/grayscale", [this](const httplib::Request&, httplib::Response& res,
                                           const Caller& caller, const ReceivedUpload& received) {
        m_store.sweepExpiredDownloads();
        const std::vector<pdf_tools::Document> documents = documentsOf(received.files);
        if (documents.empty())
            throw Refusal(400, QStringLiteral("Select at least 1 PDF file"));
        // Comes after the check for an empty upload, so a request without files gets 400 even when
        // Ghostscript is absent.
        if (!m_ghostscript.version())
            throw Refusal(503, QStringLiteral("Ghostscript is not available on the hub"));
        // Every document is checked before any work starts; a job is all or nothing.
        std::vector<int> pages;
        for (const pdf_tools::Document& document : documents)
            pages.push_back(pdf_tools::pageCount(document));

        const QTemporaryDir folder = jobFolder(m_store);
        std::vector<QString> outputs;
        for (std::size_t i = 0; i < documents.size(); ++i) {
            // Named by position, since two uploads may share a name: the first becomes
            // "out-0.pdf", the second "out-1.pdf".
            const QString output = folder.filePath(QStringLiteral("out-%1.pdf").arg(i));
            m_ghostscript.toGrayscale(documents[i], pages[i], output);
            outputs.push_back(output);
        }
        // Tokens are issued in a second loop, once every conversion has succeeded; a failure at
        // the third document thus leaves no tokens for the first two.
        QJsonArray files;
        for (std::size_t i = 0; i < documents.size(); ++i) {
            const QString filename = grayscaleName(documents[i].name);
            files.append(QJsonObject{{QStringLiteral("downloadToken"),
                                      m_store.issueDownload(caller, outputs[i], filename)},
                                     {QStringLiteral("filename"), filename},
                                     {QStringLiteral("originalFilename"), documents[i].name}});
        }
        sendJson(res, 200,
                 QJsonObject{{QStringLiteral("files"), files},
                             {QStringLiteral("expiresInSeconds"),
                              qint64{m_store.downloadLifetime().count()}}});
    });

    // The token in the path is the key, spent by the first download that goes out whole; the
    // bearer token must be its owner's.
    signedIn(Method::Get, "/api/pdf/download/([A-Za-z0-9_-]+)",
             [this](const httplib::Request& req, httplib::Response& res, const Caller& caller) {
                 // matches[0] is the whole path and matches[1] the token.
                 sendFile(res,
                          m_store.openDownload(caller, QString::fromStdString(req.matches[1])));
             });
}
