// The name under which a PDF result from the hub is saved, and the token in its address: a name
// that is taken lands directly in the chosen folder, and a token stays one path segment.
#include "features/pdf_tools/result_download.h"
#include "fuzz_check.h"

#include <QUrl>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const QString name = ResultDownload::savedName(text);
        FUZZ_CHECK(!name.isEmpty() && name != QLatin1String(".") && name != QLatin1String(".."));
        FUZZ_CHECK(!name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')));
        for (const QChar c : name)
            FUZZ_CHECK(c.unicode() >= 0x20 && c.unicode() != 0x7f);
        FUZZ_CHECK(text.endsWith(name));
        const QString part = ResultDownload::partName(name);
        FUZZ_CHECK(part.startsWith(QLatin1Char('.')) && !part.contains(QLatin1Char('/')));
    } catch (const DownloadError&) {
    }
    try {
        const QByteArray segment = ResultDownload::tokenSegment(text);
        for (const char c : segment)
            FUZZ_CHECK(c != '/' && c != '?' && c != '#' && c != '\\' && uchar(c) > 0x20 &&
                       uchar(c) < 0x7f);
        FUZZ_CHECK(QUrl::fromPercentEncoding(segment) == text);
    } catch (const DownloadError&) {
    }
    return 0;
}
