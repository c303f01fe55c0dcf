// The form encoding of a search query: only the kept characters travel as they are, and the
// hub decodes every pair back to what the user typed.
#include "fuzz_check.h"
#include "services/api_service.h"

#include <cstddef>
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>

namespace {

// Form decoding as a hub does it.
QString formDecoded(QByteArray text) {
    text.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    ApiService::Query query;
    while (input.remaining_bytes() > 0 && query.size() < 8) {
        const std::string key = input.ConsumeRandomLengthString(64);
        const std::string value = input.ConsumeRandomLengthString(256);
        query.append({QString::fromUtf8(key.data(), qsizetype(key.size())),
                      QString::fromUtf8(value.data(), qsizetype(value.size()))});
    }
    const QByteArray encoded = ApiService::encodeQuery(query);
    for (const char c : encoded) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || QByteArrayView("-._~+%=&").contains(c);
        FUZZ_CHECK(kept);
    }
    const QList<QByteArray> pairs = encoded.isEmpty() ? QList<QByteArray>() : encoded.split('&');
    FUZZ_CHECK(pairs.size() == query.size());
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        const QList<QByteArray> parts = pairs[i].split('=');
        FUZZ_CHECK(parts.size() == 2);
        FUZZ_CHECK(formDecoded(parts[0]) == query[i].first);
        FUZZ_CHECK(formDecoded(parts[1]) == query[i].second);
    }
    return 0;
}
