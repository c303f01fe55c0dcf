// A request body of any bytes, read by the development hub as its handlers read every JSON body:
// the object, then ids and texts under the keys that the handlers ask for.
#include "fuzz_check.h"
#include "hub_http.h"
#include "refusal.h"

#include <QJsonObject>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QJsonObject body;
    try {
        body = hub_http::parseJsonBody(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const Refusal& refusal) {
        FUZZ_CHECK(refusal.status() == 400);
        return 0;
    }
    QStringList keys = body.keys();
    keys << QStringLiteral("fileId") << QStringLiteral("folderId") << QStringLiteral("name");
    for (const QString& key : keys) {
        try {
            const std::int64_t id = hub_http::requireId(body, key);
            FUZZ_CHECK(body.value(key).isDouble() && double(id) == body.value(key).toDouble());
        } catch (const Refusal& refusal) {
            FUZZ_CHECK(refusal.status() == 400);
        }
        try {
            static_cast<void>(hub_http::optionalId(body, key));
        } catch (const Refusal& refusal) {
            FUZZ_CHECK(refusal.status() == 400);
        }
        try {
            FUZZ_CHECK(hub_http::requireText(body, key) == body.value(key).toString());
        } catch (const Refusal& refusal) {
            FUZZ_CHECK(refusal.status() == 400);
        }
    }
    return 0;
}
