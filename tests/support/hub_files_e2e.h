#pragma once

// What the end-to-end tests of the Files screen share: reading the development hub's files
// beside the program, and reaching a card's actions through the accessibility tree.

#include "support/accessible_program.h"
#include "support/demo_members.h"
#include "support/hub_process.h"
#include "support/x11_display.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>
#include <QString>
#include <optional>

// A node named `name` that is on the screen, waiting for one to show.
inline std::optional<Node> waitForShowing(AccessibilityTree& tree, const QString& name,
                                          int timeoutMs = 20000) {
    std::optional<Node> shown;
    pollTree(
        [&] {
            for (const Node& node : tree.nodes())
                if (node.name == name && tree.isShowing(node)) {
                    shown = node;
                    return true;
                }
            return false;
        },
        timeoutMs);
    return shown;
}

// A session of the member's own, beside the program's, for reading what the hub holds.
inline QString tokenOf(const QString& baseUrl, const Member& member) {
    const QJsonObject credentials{{QStringLiteral("inviteCode"), member.inviteCode},
                                  {QStringLiteral("password"), member.password}};
    const RawAnswer answer = rawPost(baseUrl + QStringLiteral("/api/auth/login"), QString(),
                                     QJsonDocument(credentials).toJson(QJsonDocument::Compact));
    return QJsonDocument::fromJson(answer.body)[QStringLiteral("token")].toString();
}

// The list `key` of the hub's answer to GET `path`.
inline QJsonArray listOf(const QString& baseUrl, const QString& token, const QString& path,
                         const QString& key) {
    const RawAnswer answer = rawGet(baseUrl + path, token);
    return QJsonDocument::fromJson(answer.body)[key].toArray();
}

inline QJsonArray filesOf(const QString& baseUrl, const QString& token) {
    return listOf(baseUrl, token, QStringLiteral("/api/files/my"), QStringLiteral("files"));
}

inline QJsonObject named(const QJsonArray& records, const QString& name,
                         const QString& key = QStringLiteral("filename")) {
    for (const QJsonValue& record : records)
        if (record[key].toString() == name)
            return record.toObject();
    return {};
}

// Clicks the card of `name` in the list `listName` (the member's own files unless named), which
// opens its actions.
inline bool openActions(AccessibilityTree& tree, const X11Display& display, const QString& name,
                        const QString& listName = QStringLiteral("My files")) {
    const auto mine = tree.find(listName);
    const auto card = mine ? tree.find(name, *mine) : std::nullopt;
    const std::optional<QRect> where = card ? tree.extents(*card) : std::nullopt;
    const std::optional<QRect> list = mine ? tree.extents(*mine) : std::nullopt;
    // A card the list cuts off is clicked where it shows.
    const QRect shown = where && list ? where->intersected(*list) : QRect();
    if (shown.isEmpty())
        return false;
    display.click(shown.center());
    return waitForShowing(tree, QStringLiteral("Move to folder"), 10000).has_value();
}

// Presses the entry `title` once it shows.
inline bool pressWhenShowing(AccessibilityTree& tree, const QString& title) {
    const auto entry = waitForShowing(tree, title, 10000);
    return entry && tree.press(*entry);
}
