/*
 * Writes small PDFs as text and reads PDFs back through qpdf. make() first collects the object
 * bodies, then lays them out while noting their byte offsets, from which it writes the
 * cross-reference table at the end. Both readers go through open() but differ on unreadable bytes:
 * pageSizes() returns an empty list, while pageContents() lets the exception reach its caller.
 */
#include "support/pdf_samples.h"

#include <memory>
#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

namespace pdf_samples {

QByteArray make(const QList<QSize>& pageSizes, bool colour) {
    QList<QByteArray> objects;
    QByteArray kids;
    // Objects 1 and 2 are the catalog and the page tree. Page i is object 3 + 2i and its content 4
    // + 2i, so two pages give the kids 3 and 5. The order of the appends below must match these
    // numbers.
    const int firstPage = 3;
    for (int i = 0; i < pageSizes.size(); ++i)
        kids += QByteArray::number(firstPage + 2 * i) + " 0 R ";
    objects << "<< /Type /Catalog /Pages 2 0 R >>";
    objects << "<< /Type /Pages /Kids [" + kids + "] /Count " +
                   QByteArray::number(pageSizes.size()) + " >>";
    for (int i = 0; i < pageSizes.size(); ++i) {
        const QSize size = pageSizes[i];
        // Colour pages fill in red and stroke in blue with RGB operators, the others use the grey
        // ones. The square is the same: 50 by 50 at (10, 10).
        const QByteArray content =
            (colour ? "1 0 0 rg 0 0 1 RG" : "0.5 g 0.2 G") + QByteArray(" 10 10 50 50 re B");
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " +
                       QByteArray::number(size.width()) + " " + QByteArray::number(size.height()) +
                       "] /Contents " + QByteArray::number(firstPage + 2 * i + 1) +
                       " 0 R /Resources << >> >>";
        // The length counts the content alone, not the line break before endstream.
        objects << "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
                       "\nendstream";
    }
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        // Taken before the object is written, so it points at the object's number. The first is 9,
        // the length of the header line.
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // Entry 0 is the head of the free list, hence one entry more than there are objects: two pages
    // make 6 objects and a size of 7.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // Each entry must be exactly 20 bytes, so the offset is padded to ten digits and a space
    // stands before the line break.
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

namespace {

std::unique_ptr<QPDF> open(const QByteArray& pdf) {
    auto document = std::make_unique<QPDF>();
    document->setSuppressWarnings(true);
    // qpdf reads from these bytes without copying them, so `pdf` must outlive the document.
    document->processMemoryFile("answer", pdf.constData(), static_cast<size_t>(pdf.size()));
    return document;
}

} // namespace

QList<QSize> pageSizes(const QByteArray& pdf) {
    QList<QSize> sizes;
    try {
        const auto document = open(pdf);
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*document).getAllPages()) {
            const QPDFObjectHandle::Rectangle box = page.getMediaBox().getArrayAsRectangle();
            // A box need not start at the origin: [10 20 110 220] gives 100 by 200.
            sizes << QSize(qRound(box.urx - box.llx), qRound(box.ury - box.lly));
        }
    } catch (const std::exception&) {
        return {};
    }
    return sizes;
}

QByteArray pageContents(const QByteArray& pdf) {
    const auto document = open(pdf);
    QByteArray contents;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*document).getAllPages()) {
        Pl_Buffer buffer("contents");
        page.pipeContents(&buffer);
        const std::shared_ptr<Buffer> bytes = buffer.getBufferSharedPointer();
        // The line break after each page keeps its last operator apart from the first of the next.
        contents += QByteArray(reinterpret_cast<const char*>(bytes->getBuffer()),
                               static_cast<qsizetype>(bytes->getSize())) +
                    '\n';
    }
    return contents;
}

} // namespace pdf_samples
