// A hub answer of any bytes, decoded as the client decodes every answer, then every object and
// list in it read by every reader of hub records that the screens use, and the body read as the
// plain text of a list.
#include "features/my_files/file_actions_sheet.h"
#include "features/my_files/file_card.h"
#include "features/my_files/file_record.h"
#include "features/my_files/folder_chips_row.h"
#include "features/my_files/move_to_folder_sheet.h"
#include "features/notifications/notification_card.h"
#include "fuzz_check.h"
#include "services/health_probe.h"
#include "services/hub_errors.h"
#include "services/hub_json.h"
#include "widgets/share_modal.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

// A fixed time, so that an input gives the same notification texts on every run and a failure can
// be repeated.
const QDateTime now(QDate(2024, 3, 5), QTime(10, 30), Qt::UTC);

// Declared ahead because records and values read each other: a field may hold a list whose entries
// are records again.
void readValue(const QJsonValue& value);

void readRecord(const QJsonObject& record) {
    const FileRecord fileRecord = FileRecord::of(record);
    const FileCard::Content file = FileCard::contentOf(fileRecord);
    static_cast<void>(FileCard::detailText(file));
    FUZZ_CHECK(fileRecord.name == file.name);
    for (const bool own : {false, true})
        static_cast<void>(FileActionsSheet::actionsFor(fileRecord, own));
    static_cast<void>(FolderChipsRow::labelOf(record));
    static_cast<void>(NotificationCard::contentOf(record, now));
    static_cast<void>(NotificationCard::idOf(record));
    static_cast<void>(NotificationCard::isRead(record));
    static_cast<void>(reportsInitializedHub(record));
    for (auto it = record.begin(); it != record.end(); ++it) {
        const QJsonValue field = it.value();
        static_cast<void>(HubJson::integer(field));
        if (const std::optional<QString> text = HubJson::optionalText(field))
            static_cast<void>(UserRow::initialOf(*text));
        static_cast<void>(HubJson::isTrue(field));
        static_cast<void>(HubJson::object(field));
        if (const std::optional<QJsonArray> list = HubJson::list(field))
            static_cast<void>(MoveToFolderSheet::flatten(*list));
        readValue(field);
    }
}

// Plain values end the recursion. For {"a":[{"b":1}]} the outer record leads to the list, the list
// to the inner record, and the 1 stops there.
void readValue(const QJsonValue& value) {
    if (value.isObject()) {
        readRecord(value.toObject());
    } else if (value.isArray()) {
        for (const QJsonValue& entry : value.toArray())
            readValue(entry);
    }
}

// The plain reader of a list's text gives the records of the list's document, and takes no
// text that is not a list of JSON.
void readPlainList(const QByteArray& text) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    const bool list = error.error == QJsonParseError::NoError && document.isArray();
    const QJsonArray entries = document.array();
    const qsizetype mostEntries = list ? entries.size() : std::min<qsizetype>(text.count('{'), 16);
    QList<FileRecord> places(mostEntries + 1);
    for (qsizetype count = list ? entries.size() : 0; count <= mostEntries; ++count) {
        if (!FileRecord::readPlainInto(places.data(), count, text))
            continue;
        FUZZ_CHECK(list && count == entries.size());
        FUZZ_CHECK(places.first(count) == FileRecord::listOf(entries));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    // The first byte picks the status, so that error answers are read too.
    const int status = data[0] < 128 ? 200 : 400 + data[0] % 200;
    const QByteArray body(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    static_cast<void>(answersAsHub({.status = status, .body = body}));
    readPlainList(body);
    try {
        readRecord(decodeAnswer(status, body, QStringLiteral("Request failed")));
    } catch (const ApiException& error) {
        FUZZ_CHECK(status >= 400);
        static_cast<void>(errorText(error));
    } catch (const HubError& error) {
        FUZZ_CHECK(!error.text().isEmpty());
    }
    return 0;
}
