#include "pdf_tools.h"

#include "child_process.h"
#include "refusal.h"
#include "store_space.h"

#include <QFile>
#include <QFileInfo>
#include <memory>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace pdf_tools {
namespace {

// Limits a conversion only; version() has a shorter limit of its own.
constexpr auto kGhostscriptTimeout = std::chrono::minutes(2);

// Builds the refusal without throwing it, so that the throw stays visible where it is used.
Refusal unreadable(const QString& name) {
    return Refusal(422, QStringLiteral("\"%1\" is not a PDF that can be read").arg(name));
}

// Removes a result that did not come out whole, and says why: a disk that it filled, or
// `otherwise`. The room is looked at before the partial result gives it back.
Refusal discarded(const QString& outputPath, const Refusal& otherwise) {
    const bool full = roomIsShort(QFileInfo(outputPath).absolutePath());
    QFile::remove(outputPath);
    return full ? diskFull() : otherwise;
}

// Opens a document with qpdf, which reads leniently; the header check keeps out files that
// only happen to contain PDF-like objects.
std::unique_ptr<QPDF> open(const Document& document) {
    QFile file(document.path);
    // The marker may stand anywhere in the first 1024 bytes, so a file with some bytes before its
    // header is still accepted. A file that cannot be opened gets the same answer as one that is
    // not a PDF.
    if (!file.open(QIODevice::ReadOnly) || file.read(1024).indexOf("%PDF-") < 0)
        throw unreadable(document.name);
    file.close();
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    try {
        pdf->processFile(QFile::encodeName(document.path).constData());
        // Listing the pages stays inside the try because a damaged page tree can throw here. A
        // document without pages is refused too.
        if (QPDFPageDocumentHelper(*pdf).getAllPages().empty())
            throw unreadable(document.name);
    } catch (const Refusal&) {
        // Refusal is also a std::exception, so without this clause the next one would catch it and
        // search its message. An empty document named "passwords.pdf" would then be reported as
        // protected.
        throw;
    } catch (const std::exception& error) {
        if (QByteArray(error.what()).contains("password"))
            throw Refusal(422,
                          QStringLiteral("\"%1\" is protected by a password").arg(document.name));
        throw unreadable(document.name);
    }
    return pdf;
}

} // namespace

int pageCount(const Document& document) {
    const std::unique_ptr<QPDF> pdf = open(document);
    return static_cast<int>(QPDFPageDocumentHelper(*pdf).getAllPages().size());
}

void merge(const std::vector<Document>& documents, const QString& outputPath) {
    QPDF merged;
    merged.setSuppressWarnings(true);
    merged.emptyPDF();
    QPDFPageDocumentHelper mergedPages(merged);
    // The sources must live until the writer has copied their objects.
    std::vector<std::unique_ptr<QPDF>> sources;
    std::size_t expectedPages = 0;
    for (const Document& document : documents) {
        sources.push_back(open(document));
        try {
            for (QPDFPageObjectHelper& page :
                 QPDFPageDocumentHelper(*sources.back()).getAllPages()) {
                mergedPages.addPage(page, false);
                ++expectedPages;
            }
        } catch (const std::exception&) {
            throw unreadable(document.name);
        }
    }
    try {
        // The writer keeps the name's pointer and opens the file only in write().
        const QByteArray outputName = QFile::encodeName(outputPath);
        QPDFWriter writer(merged, outputName.constData());
        writer.write();
    } catch (const std::exception&) {
        throw discarded(outputPath, Refusal(422, QStringLiteral("The PDFs could not be merged")));
    }
    const Document result{QStringLiteral("the merged document"), outputPath};
    if (static_cast<std::size_t>(pageCount(result)) != expectedPages) {
        QFile::remove(outputPath);
        throw Refusal(422, QStringLiteral("The PDFs could not be merged"));
    }
}

// A program that starts but exits with an error also counts as unavailable. Trimming takes off the
// line end of the output.
std::optional<QString> Ghostscript::version() const {
    const auto result =
        child_process::run(m_program, {QStringLiteral("--version")}, std::chrono::seconds(10));
    if (!result || result->exitCode != 0)
        return std::nullopt;
    return QString::fromUtf8(result->output).trimmed();
}

void Ghostscript::toGrayscale(const Document& document, int pages,
                              const QString& outputPath) const {
    const auto result = child_process::run(m_program,
                                           {QStringLiteral("-q"), QStringLiteral("-dSAFER"),
                                            QStringLiteral("-dBATCH"), QStringLiteral("-dNOPAUSE"),
                                            QStringLiteral("-sDEVICE=pdfwrite"),
                                            QStringLiteral("-sColorConversionStrategy=Gray"),
                                            QStringLiteral("-dProcessColorModel=/DeviceGray"),
                                            QStringLiteral("-dCompatibilityLevel=1.4"),
                                            QStringLiteral("-o"), outputPath, document.path},
                                           kGhostscriptTimeout);
    if (!result)
        throw Refusal(503, QStringLiteral("Ghostscript is not available on the hub"));
    // Ghostscript can leave a partial output behind on failure: only a clean exit and a
    // complete document count.
    bool whole = result->exitCode == 0;
    if (whole) {
        try {
            whole = pageCount({document.name, outputPath}) == pages;
        } catch (const Refusal&) {
            whole = false;
        }
    }
    if (!whole)
        throw discarded(outputPath,
                        Refusal(422, QStringLiteral("\"%1\" could not be converted to grayscale")
                                         .arg(document.name)));
}

} // namespace pdf_tools
