// The size text of file cards and the time text of notifications, for any size, any timestamp
// text and any current time.
#include "features/my_files/file_card.h"
#include "features/notifications/notification_card.h"
#include "fuzz_check.h"

#include <QDateTime>
#include <QRegularExpression>
#include <cstddef>
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const qint64 bytes = input.ConsumeIntegral<qint64>();
    static const QRegularExpression sizeText(QStringLiteral("^(-?\\d+ B|\\d+\\.\\d (KB|MB|GB))$"));
    const QString shown = FileCard::_formatSize(bytes);
    FUZZ_CHECK(sizeText.match(shown).hasMatch());

    // Now anywhere within the years that QDateTime holds, in UTC or as local time.
    const qint64 nowMs = input.ConsumeIntegralInRange<qint64>(-62135596800000, 253402300799000);
    const bool utc = input.ConsumeBool();
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowMs, utc ? Qt::UTC : Qt::LocalTime);
    const std::string timestamp = input.ConsumeRemainingBytesAsString();
    const QString text = QString::fromUtf8(timestamp.data(), qsizetype(timestamp.size()));
    const QString time = NotificationCard::formatTime(text, now);
    if (text.size() < 19)
        FUZZ_CHECK(time == text);
    return 0;
}
