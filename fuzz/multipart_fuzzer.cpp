// File names of any bytes (quotes, CR, LF, NUL, very long, not UTF-8) in the multipart body of an
// upload: the header cannot be broken out of, and the body read from disk is the size it says.
#include "fuzz_check.h"
#include "services/hub_errors.h"
#include "services/multipart_body.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>
#include <unistd.h>

namespace {

const QByteArray boundary = QByteArrayLiteral("boundary1700000000000");

// A part's header: four lines, the name between its quotes holding no quote, CR or LF.
void checkHeader(const QString& name) {
    const QByteArray header = MultipartBody::partHeader(boundary, name);
    FUZZ_CHECK(header.count("\r\n") == 4);
    FUZZ_CHECK(header.count('\r') == 4 && header.count('\n') == 4);
    FUZZ_CHECK(header.endsWith("\r\n\r\n"));
    const QByteArray quoted = MultipartBody::quotedFileName(name);
    FUZZ_CHECK(!quoted.contains('"') && !quoted.contains('\r') && !quoted.contains('\n'));
    FUZZ_CHECK(header.count('"') == 4); // around "files" and around the name
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir folder;
    FuzzedDataProvider input(data, size);
    const std::string rawName = input.ConsumeRandomLengthString(600);
    const std::string content = input.ConsumeRandomLengthString(4096);
    const std::string rawPath = input.ConsumeRemainingBytesAsString();

    // Any text as a path or a name, as the file dialogs could hand it over.
    const QString path = QString::fromUtf8(rawPath.data(), qsizetype(rawPath.size()));
    const QString sent = MultipartBody::fileName(path);
    FUZZ_CHECK(!sent.contains(QLatin1Char('\\')));
    FUZZ_CHECK(path.contains(QLatin1Char('\\')) || !sent.contains(QLatin1Char('/')));
    checkHeader(sent);
    checkHeader(QString::fromUtf8(rawName.data(), qsizetype(rawName.size())));

    // A real file whose name is the raw bytes, as far as a file system takes them.
    std::string onDisk;
    for (const char c : rawName)
        if (c != '/' && c != '\0')
            onDisk += c;
    if (onDisk.empty() || onDisk == "." || onDisk == ".." || onDisk.size() > 255)
        return 0;
    const QByteArray filePath = QFile::encodeName(folder.path()) + '/' +
                                QByteArray(onDisk.data(), qsizetype(onDisk.size()));
    const int fd = ::open(filePath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return 0;
    const bool written = ::write(fd, content.data(), content.size()) == ssize_t(content.size());
    ::close(fd);
    if (written) {
        try {
            const std::unique_ptr<MultipartBody> body =
                MultipartBody::open({QFile::decodeName(filePath)}, boundary);
            const QByteArray bytes = body->readAll();
            FUZZ_CHECK(bytes.size() == body->size());
            FUZZ_CHECK(bytes.startsWith("--" + boundary + "\r\n"));
            FUZZ_CHECK(bytes.endsWith("\r\n--" + boundary + "--\r\n"));
            FUZZ_CHECK(bytes.contains(QByteArray(content.data(), qsizetype(content.size()))));
            FUZZ_CHECK(body->seek(0) && body->readAll() == bytes);
        } catch (const FileError&) {
            // A name that is not UTF-8 does not come back the same way: the file is not found.
        }
    }
    ::unlink(filePath.constData());
    return 0;
}
