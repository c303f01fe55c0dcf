// The reader of every answer of the hub, fed whatever a hub may send, in two pieces split where the
// first input byte says: it never holds more than its limits, the split does not matter, and a
// body taken as it arrives (a download's) is the body read whole, which the limit refuses only
// when it is over it.
#include "fuzz_check.h"
#include "services/http_answer.h"

#include <cstddef>
#include <cstdint>
#include <limits>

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

    HttpAnswer taken(std::numeric_limits<qint64>::max());
    taken.feed(wire.first(split));
    QByteArray body = taken.takeBody();
    taken.feed(wire.sliced(split));
    body += taken.takeBody();
    taken.endOfStream();
    body += taken.takeBody();
    FUZZ_CHECK(taken.body().isEmpty());
    if (whole.isDone())
        FUZZ_CHECK(taken.isDone() && taken.status() == whole.status() && body == whole.body());
    if (taken.isDone() && body.size() <= maxBody)
        FUZZ_CHECK(whole.isDone());
    return 0;
}
