/*
 * Builds small PDF, PNG, Word and Excel files in memory and returns their bytes. The PDF is
 * assembled and written by qpdf, and the PNG is put together here with zlib doing the compression.
 * The two office formats are XML parts made as strings, joined by relationship parts and packed by
 * zip(). Nothing is kept between calls. ZIP stores its numbers low byte first and PNG high byte
 * first, so each has its own append helper.
 */
#include "sample_documents.h"

#include <memory>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <string>
#include <zlib.h>

namespace sample_documents {
namespace {

// For the numbers in a PNG: 13 becomes 00 00 00 0d.
void appendBigEndian(QByteArray& out, quint32 value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(static_cast<char>((value >> shift) & 0xff));
}

// For the ZIP fields, which are 2 or 4 bytes wide here: 20 in two bytes becomes 14 00. Bits above
// the given width are dropped, so the value must fit.
void appendLittleEndian(QByteArray& out, quint32 value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xff));
}

// ZIP and PNG use the same CRC-32, so one helper serves both.
quint32 crcOf(const QByteArray& bytes) {
    return static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()),
                                      static_cast<uInt>(bytes.size())));
}

// Text inside a PDF string literal; the seed's texts are plain ASCII.
std::string pdfString(const QString& text) {
    std::string out;
    for (const char c : text.toLatin1().toStdString()) {
        // Parentheses delimit a PDF string and a backslash starts an escape, so "a(b)" has to be
        // written as "a\(b\)".
        if (c == '(' || c == ')' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

// Must be applied to text before it is placed in a part, since a bare "&" or "<" would make the
// XML invalid.
QString xmlText(const QString& text) {
    return text.toHtmlEscaped();
}

// A ZIP archive with stored (uncompressed) entries: all that the office formats need.
QByteArray zip(const std::vector<std::pair<QString, QByteArray>>& entries) {
    constexpr quint32 kDosTime = 0;                                   // 00:00:00
    // Packs the years since 1980 above bit 9, the month above bit 5 and the day below: 44, 1 and 1
    // give 0x5821. With a fixed date, the same entries give the same archive bytes.
    constexpr quint32 kDosDate = ((2024 - 1980) << 9) | (1 << 5) | 1; // 2024-01-01
    QByteArray archive;
    // The central directory has to follow all entries, so it is collected beside the archive and
    // appended after the loop.
    QByteArray directory;
    for (const auto& [name, data] : entries) {
        const QByteArray encodedName = name.toUtf8();
        // Taken before the header is appended, as the directory must point at the header's first
        // byte. The first entry is at 0; with a 19-byte name and 500 bytes of data, the second is
        // at 30 + 19 + 500 = 549.
        const quint32 offset = static_cast<quint32>(archive.size());
        const quint32 crc = crcOf(data);
        const auto size = static_cast<quint32>(data.size());

        // Starts the local header, 30 bytes that stand directly before the name and the data.
        // Field order and widths are fixed by the format, so no line here can be moved or left
        // out.
        appendLittleEndian(archive, 0x04034b50, 4);
        appendLittleEndian(archive, 20, 2); // version needed
        appendLittleEndian(archive, 0, 2);  // flags
        appendLittleEndian(archive, 0, 2);  // stored
        appendLittleEndian(archive, kDosTime, 2);
        appendLittleEndian(archive, kDosDate, 2);
        appendLittleEndian(archive, crc, 4);
        // Compressed and uncompressed size are equal because the data is stored as it is.
        appendLittleEndian(archive, size, 4);
        appendLittleEndian(archive, size, 4);
        appendLittleEndian(archive, static_cast<quint32>(encodedName.size()), 2);
        appendLittleEndian(archive, 0, 2);
        archive.append(encodedName).append(data);

        // Starts the directory's record for the same entry. Its checksum, sizes and name must
        // agree with the local header.
        appendLittleEndian(directory, 0x02014b50, 4);
        appendLittleEndian(directory, 20, 2); // made by
        appendLittleEndian(directory, 20, 2); // version needed
        appendLittleEndian(directory, 0, 2);
        appendLittleEndian(directory, 0, 2);
        appendLittleEndian(directory, kDosTime, 2);
        appendLittleEndian(directory, kDosDate, 2);
        appendLittleEndian(directory, crc, 4);
        appendLittleEndian(directory, size, 4);
        appendLittleEndian(directory, size, 4);
        appendLittleEndian(directory, static_cast<quint32>(encodedName.size()), 2);
        appendLittleEndian(directory, 0, 2); // extra
        appendLittleEndian(directory, 0, 2); // comment
        appendLittleEndian(directory, 0, 2); // disk
        appendLittleEndian(directory, 0, 2); // internal attributes
        appendLittleEndian(directory, 0, 4); // external attributes
        appendLittleEndian(directory, offset, 4);
        directory.append(encodedName);
    }
    // Read before the directory is appended, while the archive's size is still the position where
    // the directory will begin.
    const auto directoryOffset = static_cast<quint32>(archive.size());
    archive.append(directory);
    // The closing record, from which a reader finds the directory. The count appears twice, for
    // this disk and for the whole archive, and its two bytes allow at most 65535 entries.
    appendLittleEndian(archive, 0x06054b50, 4);
    appendLittleEndian(archive, 0, 2);
    appendLittleEndian(archive, 0, 2);
    appendLittleEndian(archive, static_cast<quint32>(entries.size()), 2);
    appendLittleEndian(archive, static_cast<quint32>(entries.size()), 2);
    appendLittleEndian(archive, static_cast<quint32>(directory.size()), 4);
    appendLittleEndian(archive, directoryOffset, 4);
    appendLittleEndian(archive, 0, 2);
    return archive;
}

// Makes a part with one relationship, whose id is rId1; the workbook in xlsx() refers to its sheet
// by that id. Passing both values in one arg() call fills the placeholders together, so a "%2"
// inside the first would stay as text.
QByteArray relationships(const QString& target, const QString& type) {
    return QStringLiteral(
               R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
               R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
               R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/%1" Target="%2"/>)"
               R"(</Relationships>)")
        .arg(type, target)
        .toUtf8();
}

// Turns a zero-based index into spreadsheet letters: 0 is A, 25 is Z, 26 is AA.
QString columnName(int index) {
    QString name;
    // The letters have no zero digit, so 1 is taken off before each division. Index 27 becomes 28,
    // gives B and leaves 1, which gives A and leaves 0: "AB".
    for (++index; index > 0; index = (index - 1) / 26)
        name.prepend(QChar(u'A' + (index - 1) % 26));
    return name;
}

} // namespace

// Makes one page for each list of lines, with the title repeated at the top of each. An empty list
// still gives a page with its title.
QByteArray pdf(const QString& title, const std::vector<QStringList>& pages) {
    QPDF document;
    document.emptyPDF();
    // As an indirect object the font is stored once and the pages refer to it. The name /F1 given
    // below must match the one in the content stream.
    QPDFObjectHandle font = document.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
    QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
    fonts.replaceKey("/F1", font);
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/Font", fonts);

    QPDFPageDocumentHelper helper(document);
    for (const QStringList& lines : pages) {
        // Coordinates start at the lower left. The filled bar runs from 732 to 792, the top edge
        // of the page, with the title in white on it; the lines begin at 700, 16 units apart.
        std::string content = "0.0 0.45 0.85 rg 0 732 612 60 re f\n"
                              "BT /F1 24 Tf 1 1 1 rg 48 752 Td (" +
                              pdfString(title) +
                              ") Tj ET\nBT /F1 12 Tf 0.1 0.1 0.1 rg 48 700 Td 16 TL\n";
        // T* moves down after each line, so the third stands at 668. Nothing is wrapped or carried
        // to a new page: the 44th line is at 12, the last one above the lower edge.
        for (const QString& line : lines)
            content += "(" + pdfString(line) + ") Tj T*\n";
        content += "ET\n";
        QPDFObjectHandle page = document.makeIndirectObject(
            QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>"));
        page.replaceKey("/Contents", document.newStream(content));
        page.replaceKey("/Resources", resources);
        helper.addPage(QPDFPageObjectHelper(page), false);
    }
    QPDFWriter writer(document);
    // Has to be chosen before write(), and the buffer can be fetched only afterwards.
    writer.setOutputMemory();
    writer.write();
    const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    // This constructor copies the bytes, so the result does not depend on the buffer, which is
    // released on return.
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()),
                      static_cast<qsizetype>(buffer->getSize()));
}

// Draws a gradient in which red grows to the right and green downwards while blue stays at 180.
// Both sizes must be at least 1 for a valid image.
QByteArray png(int width, int height) {
    QByteArray raw;
    // A row is a filter byte followed by three bytes per pixel: 13 bytes for a width of 4.
    raw.reserve((width * 3 + 1) * height);
    for (int y = 0; y < height; ++y) {
        raw.append('\0'); // no filter
        for (int x = 0; x < width; ++x) {
            // Scales the column so that the last one reaches 255: with a width of 5, x = 4 gives 4
            // * 255 / 4. The lower limit of 1 avoids a division by zero in an image one pixel
            // wide.
            raw.append(static_cast<char>(x * 255 / std::max(1, width - 1)));
            raw.append(static_cast<char>(y * 255 / std::max(1, height - 1)));
            raw.append(static_cast<char>(180));
        }
    }
    // The upper limit for the compressed size, which serves as the buffer's size. compress2()
    // replaces it with the size really used, and the unused end is then cut off.
    uLongf compressedSize = compressBound(static_cast<uLong>(raw.size()));
    QByteArray compressed(static_cast<qsizetype>(compressedSize), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef*>(compressed.data()), &compressedSize,
              reinterpret_cast<const Bytef*>(raw.constData()), static_cast<uLong>(raw.size()), 9);
    compressed.truncate(static_cast<qsizetype>(compressedSize));

    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    // The length counts the data alone, while the checksum covers the type as well. For IEND the
    // length is 0 and the checksum is that of its four letters.
    const auto chunk = [&out](const char* type, const QByteArray& data) {
        const QByteArray typed = QByteArray(type) + data;
        appendBigEndian(out, static_cast<quint32>(data.size()));
        out.append(typed);
        appendBigEndian(out, crcOf(typed));
    };
    QByteArray header;
    appendBigEndian(header, static_cast<quint32>(width));
    appendBigEndian(header, static_cast<quint32>(height));
    // The length is given because the bytes contain zeros, at the first of which a plain C string
    // would end. With width and height the header comes to the 13 bytes that IHDR must have.
    header.append("\x08\x02\x00\x00\x00", 5); // 8-bit RGB, no interlace
    // IHDR has to be the first chunk and IEND the last.
    chunk("IHDR", header);
    chunk("IDAT", compressed);
    chunk("IEND", {});
    return out;
}

QByteArray docx(const QStringList& paragraphs) {
    QString body;
    // Each text becomes a paragraph with a single run. The space attribute keeps blanks at its
    // start and end, which Word would otherwise drop.
    for (const QString& paragraph : paragraphs)
        body += QStringLiteral("<w:p><w:r><w:t xml:space=\"preserve\">%1</w:t></w:r></w:p>")
                    .arg(xmlText(paragraph));
    const QByteArray document =
        QStringLiteral(
            R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
            R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
            R"(<w:body>%1</w:body></w:document>)")
            .arg(body)
            .toUtf8();
    // Gives a content type for each part in the archive: by extension in general, and by name for
    // the main document. The part name is the entry's name in zip() with a slash in front.
    const QByteArray types = QByteArrayLiteral(
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="xml" ContentType="application/xml"/>)"
        R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
        R"(</Types>)");
    // The relationship in _rels/.rels leads a reader to the main part, so its target must equal
    // the name of the third entry.
    return zip({{QStringLiteral("[Content_Types].xml"), types},
                {QStringLiteral("_rels/.rels"), relationships(QStringLiteral("word/document.xml"),
                                                              QStringLiteral("officeDocument"))},
                {QStringLiteral("word/document.xml"), document}});
}

// Writes one sheet with a row element for each list. Rows are numbered from 1, and a cell's
// reference joins column letters and row number: r = 0, c = 1 is "B1".
QByteArray xlsx(const std::vector<QVariantList>& rows) {
    QString data;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        data += QStringLiteral("<row r=\"%1\">").arg(r + 1);
        for (int c = 0; c < rows[r].size(); ++c) {
            const QVariant& value = rows[r][c];
            const QString ref = columnName(c) + QString::number(r + 1);
            // Only int and double values become numeric cells. Other types, a 64-bit integer
            // included, are written as text. Text stands inline in its cell, so the archive needs
            // no table of shared strings.
            if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::Double)
                data += QStringLiteral("<c r=\"%1\"><v>%2</v></c>").arg(ref, value.toString());
            else
                data += QStringLiteral("<c r=\"%1\" t=\"inlineStr\"><is><t>%2</t></is></c>")
                            .arg(ref, xmlText(value.toString()));
        }
        data += QStringLiteral("</row>");
    }
    const QByteArray sheet =
        QStringLiteral(
            R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
            R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
            R"(<sheetData>%1</sheetData></worksheet>)")
            .arg(data)
            .toUtf8();
    // The r:id must match the id that relationships() writes, as it is the only tie between the
    // sheet's name and its part.
    const QByteArray workbook = QByteArrayLiteral(
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
        R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
        R"(<sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>)");
    const QByteArray types = QByteArrayLiteral(
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="xml" ContentType="application/xml"/>)"
        R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
        R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
        R"(</Types>)");
    // Two relationship parts form the path to the data: the first leads from the package to the
    // workbook, the second from the workbook to the sheet. A target is relative to the folder of
    // the part it belongs to, so the second leaves out "xl/".
    return zip(
        {{QStringLiteral("[Content_Types].xml"), types},
         {QStringLiteral("_rels/.rels"),
          relationships(QStringLiteral("xl/workbook.xml"), QStringLiteral("officeDocument"))},
         {QStringLiteral("xl/workbook.xml"), workbook},
         {QStringLiteral("xl/_rels/workbook.xml.rels"),
          relationships(QStringLiteral("worksheets/sheet1.xml"), QStringLiteral("worksheet"))},
         {QStringLiteral("xl/worksheets/sheet1.xml"), sheet}});
}

} // namespace sample_documents
