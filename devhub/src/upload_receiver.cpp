/*
 * Turns a stream of multipart callbacks into files on disk and short text values. Each beginPart
 * ends the part before it and picks where the following append calls go: a field's buffer, an open
 * file, or nowhere. The first failure is stored in m_failure, after which both calls still return
 * true but keep nothing. Only finish, called last, throws it.
 */
#include "upload_receiver.h"

#include "refusal.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <stdexcept>

namespace {

// The sender's file name without its folders or drive ("C:\\work\\a.txt", "C:a.txt" and
// "../a.txt" are all "a.txt"). The three characters that a form-data header cannot hold (quote,
// CR, LF) arrive percent-encoded.
QString senderFileName(std::string_view filename) {
    QByteArray name(filename.data(), static_cast<qsizetype>(filename.size()));
    name.replace("%22", "\"").replace("%0D", "\r").replace("%0A", "\n");
    const QString path = QString::fromUtf8(name);
    // With no separator both searches give -1, so mid(0) keeps the whole name: "C:a.txt" passes
    // through here intact and loses its drive below.
    const qsizetype cut =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    QString last = path.mid(cut + 1);
    if (last.size() >= 2 && last[1] == QLatin1Char(':') && last[0].isLetter() &&
        last[0].unicode() < 0x80)
        last.remove(0, 2);
    return last;
}

} // namespace

UploadReceiver::UploadReceiver(const QString& workDir, std::uint64_t limit)
    : m_folder(QDir(workDir).filePath(QStringLiteral("upload-XXXXXX")))
    , m_limit(limit) {
    if (!m_folder.isValid())
        m_failure = std::make_exception_ptr(std::runtime_error("cannot create an upload folder"));
}

bool UploadReceiver::beginPart(std::string_view field, std::string_view filename) {
    endPart();
    if (m_failure)
        return true;
    if (field != "files") {
        // A repeated field name gets the same buffer, so its values are joined and share one
        // length limit. Map nodes don't move, so the pointer survives later insertions.
        if (filename.empty())
            m_field = &m_fields[QString::fromUtf8(field.data(), qsizetype(field.size()))];
        return true;
    }
    ReceivedFile file{senderFileName(filename),
                      m_folder.filePath(QStringLiteral("part-%1").arg(m_files.size()))};
    const disk::Outcome created = m_part.create(file.path);
    // Listed before the outcome is checked, so that fail() also removes a file whose creation went
    // wrong.
    m_files.push_back(std::move(file));
    failUnlessDone(created);
    return true;
}

bool UploadReceiver::append(const char* data, std::size_t size) {
    m_received += size;
    if (m_failure)
        return true;
    // Bytes of skipped parts count too. Exactly m_limit bytes still pass.
    if (m_received > m_limit)
        fail(std::make_exception_ptr(Refusal(413, QStringLiteral("The upload is too large"))));
    else if (m_field && m_field->size() + qsizetype(size) > qsizetype(kMaxFieldBytes))
        fail(std::make_exception_ptr(Refusal(400, QStringLiteral("A form field is too long"))));
    else if (m_field)
        m_field->append(data, qsizetype(size));
    else if (m_part.isOpen())
        failUnlessDone(m_part.write(data, size));
    return true;
}

ReceivedUpload UploadReceiver::finish() {
    // No beginPart follows the last part, so it is ended here, before the check, since ending it
    // can itself fail.
    endPart();
    if (m_failure)
        std::rethrow_exception(m_failure);
    ReceivedUpload upload{m_files, {}};
    for (const auto& [name, value] : m_fields)
        upload.fields.emplace(name, QString::fromUtf8(value));
    return upload;
}

void UploadReceiver::endPart() {
    m_field = nullptr;
    if (m_part.isOpen())
        failUnlessDone(m_part.finish());
}

void UploadReceiver::failUnlessDone(disk::Outcome outcome) {
    if (outcome == disk::Outcome::NoSpace)
        fail(std::make_exception_ptr(diskFull()));
    else if (outcome != disk::Outcome::Done)
        fail(std::make_exception_ptr(std::runtime_error("cannot write an uploaded file")));
}

void UploadReceiver::fail(std::exception_ptr failure) {
    if (!m_failure)
        m_failure = std::move(failure);
    // Closed before the removal below, as Windows can refuse to delete an open file.
    m_part.close();
    // Nothing of an upload that failed is kept while the rest of it is read past.
    for (const ReceivedFile& file : m_files)
        QFile::remove(file.path);
}
