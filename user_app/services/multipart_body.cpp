/*
 * Presents form fields and files as one seekable multipart/form-data stream without loading whole
 * files into memory. open() lines up segments that hold either bytes or an open file, and append()
 * gives each its start, so the total size is known before anything is sent. readData() finds the
 * segment under m_offset and copies on across segment borders; seek() moves only that offset, and
 * files are repositioned when next read.
 */
#include "services/multipart_body.h"

#include "services/hub_errors.h"

#include <QFileInfo>
#include <algorithm>

namespace {
const QByteArray crlf = QByteArrayLiteral("\r\n");
}

// A backslash wins over a slash: "a/b\c.txt" gives "c.txt". With neither, lastIndexOf() returns -1
// and the whole path is kept.
QString MultipartBody::fileName(const QString& path) {
    const qsizetype backslash = path.lastIndexOf(QLatin1Char('\\'));
    if (backslash >= 0)
        return path.mid(backslash + 1);
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QByteArray MultipartBody::quotedFileName(const QString& fileName) {
    QByteArray name = fileName.toUtf8();
    // These characters would end the quoted value or the header line: a"b.txt becomes a%22b.txt.
    name.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return name;
}

QByteArray MultipartBody::partHeader(const QByteArray& boundary, const QString& fileName) {
    return "--" + boundary + crlf + "Content-Disposition: form-data; name=\"files\"; filename=\"" +
           quotedFileName(fileName) + '"' + crlf + "Content-Type: application/octet-stream" + crlf +
           crlf;
}

QByteArray MultipartBody::fieldPart(const QByteArray& boundary, const QString& name,
                                    const QString& value) {
    return "--" + boundary + crlf + "Content-Disposition: form-data; name=\"" +
           quotedFileName(name) + '"' + crlf + crlf + value.toUtf8() + crlf;
}

std::unique_ptr<MultipartBody> MultipartBody::open(const QStringList& filePaths,
                                                   const QByteArray& boundary,
                                                   const Fields& fields) {
    std::unique_ptr<MultipartBody> body(new MultipartBody);
    for (const auto& [name, value] : fields)
        body->append({.bytes = fieldPart(boundary, name, value)});
    for (const QString& path : filePaths) {
        auto file = std::make_unique<QFile>(path);
        if (QFileInfo(path).isDir())
            throw FileError(QStringLiteral("Cannot open file \"%1\": it is a folder").arg(path));
        if (!file->open(QIODevice::ReadOnly))
            throw FileError(
                QStringLiteral("Cannot open file \"%1\": %2").arg(path, file->errorString()));
        // A pipe has no size to announce and cannot seek back for a second sending.
        if (file->isSequential())
            throw FileError(
                QStringLiteral("Cannot open file \"%1\": not a regular file").arg(path));
        body->append({.bytes = partHeader(boundary, fileName(path))});
        // Read before the file is moved into its segment; the announced size rests on this value.
        const qint64 length = file->size();
        body->append({.length = length, .file = std::move(file)});
        body->append({.bytes = crlf});
    }
    body->append({.bytes = "--" + boundary + "--" + crlf});
    // Unbuffered, so that each read reaches readData() and no read-ahead carries m_offset past the
    // device's position.
    body->QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    return body;
}

MultipartBody::~MultipartBody() = default;

// Segments of 100, 5000 and 2 bytes start at 0, 100 and 5100, and leave m_size at 5102.
void MultipartBody::append(Segment segment) {
    segment.start = m_size;
    if (!segment.file)
        segment.length = segment.bytes.size();
    m_size += segment.length;
    m_segments.push_back(std::move(segment));
}

// Reading at the end of a file sets no error, so NoError here means that the file ended early.
qint64 MultipartBody::failRead(const QFile& file) {
    setErrorString(
        QStringLiteral("Cannot read file \"%1\": %2")
            .arg(file.fileName(), file.error() == QFile::NoError
                                      ? QStringLiteral("it is shorter than when it was opened")
                                      : file.errorString()));
    return -1;
}

bool MultipartBody::seek(qint64 pos) {
    // The end itself is a valid position; a read from there gives 0 bytes.
    if (pos < 0 || pos > m_size)
        return false;
    m_offset = pos;
    return QIODevice::seek(pos);
}

// With segments of 100 and 5000 bytes, a read of 50 at offset 90 takes 10 bytes from the first and
// 40 from the start of the second.
qint64 MultipartBody::readData(char* data, qint64 maxSize) {
    qint64 done = 0;
    // The first segment that ends after the current offset.
    auto it = std::upper_bound(m_segments.begin(), m_segments.end(), m_offset,
                               [](qint64 offset, const Segment& segment) {
                                   return offset < segment.start + segment.length;
                               });
    for (; it != m_segments.end() && done < maxSize; ++it) {
        const qint64 within = m_offset - it->start;
        // Capped by the length noted at opening, so bytes added to a file later are not sent. An
        // empty file gives 0 and is skipped.
        const qint64 wanted = std::min(maxSize - done, it->length - within);
        if (wanted <= 0)
            continue;
        if (!it->file) {
            std::copy_n(it->bytes.constData() + within, wanted, data + done);
        } else {
            QFile& file = *it->file;
            // Reads in sequence find the file in place already; only a seek() on the body makes
            // this one necessary.
            if (file.pos() != within && !file.seek(within))
                return failRead(file);
            const qint64 got = file.read(data + done, wanted);
            // A file that shrank since it was opened would break the announced length.
            if (got <= 0)
                return failRead(file);
            // A short read is passed on as it is. The next call resumes at the new offset and
            // fails there if the file has no more.
            if (got < wanted) {
                done += got;
                m_offset += got;
                return done;
            }
        }
        done += wanted;
        m_offset += wanted;
    }
    return done;
}
