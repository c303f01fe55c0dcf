// The name under which a PDF result from the hub is saved, and the token in its address: a name
// that is taken lands directly in the chosen folder, and a token stays one path segment.
#include "fuzz_check.h"
#include "services/result_download.h"

#include <QUrl>
#include <algorithm>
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
        // Whole characters only, and within the length a folder takes; a name that fits as it
        // is stays as it is.
        FUZZ_CHECK(QString::fromUtf8(name.toUtf8()) == name && name.toUtf8().size() <= 255);
        const qsizetype cut =
            std::max(text.lastIndexOf(QLatin1Char('/')), text.lastIndexOf(QLatin1Char('\\')));
        if (QStringView(text).mid(cut + 1).toUtf8().size() <= 255)
            FUZZ_CHECK(text.endsWith(name));
        const QString part = ResultDownload::partName(name);
        FUZZ_CHECK(part.startsWith(QLatin1Char('.')) && !part.contains(QLatin1Char('/')));
        FUZZ_CHECK(part != name && part.toUtf8().size() <= 255);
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
