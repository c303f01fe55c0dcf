// The reader of an upload's answer, fed whatever a hub may send, in two pieces split where the
// first input byte says: it never holds more than its limits, and the split does not matter.
#include "fuzz_check.h"
#include "services/http_answer.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const QByteArrayView wire(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const qsizetype split = wire.isEmpty() ? 0 : data[0] % (wire.size() + 1);
    constexpr qint64 maxBody = 4096;
    HttpAnswer whole(maxBody);
    whole.feed(wire);
    HttpAnswer pieces(maxBody);
    pieces.feed(wire.first(split));
    pieces.feed(wire.sliced(split));
    for (HttpAnswer* answer : {&whole, &pieces}) {
        FUZZ_CHECK(answer->body().size() <= maxBody);
        answer->endOfStream();
        FUZZ_CHECK(answer->isDone() || answer->hasFailed());
        FUZZ_CHECK(!answer->isDone() || (answer->status() >= 200 && answer->status() <= 599) ||
                   answer->status() == 101);
    }
    FUZZ_CHECK(whole.state() == pieces.state() && whole.status() == pieces.status());
    FUZZ_CHECK(!whole.isDone() || whole.body() == pieces.body());
    return 0;
}
