#pragma once

#include <QString>

// Fixed values of the application.
namespace AppInfo {
// The program's name where the system shows it: the tray icon, desktop notifications.
inline const QString name = QStringLiteral("Tarnel");
// The name of its desktop entry and icon on Linux.
inline const QString desktopEntry = QStringLiteral("tarnel");
// The name shown after "Developed by " on the splash screen and in the developer info.
inline const QString developerName = QStringLiteral("Tarnel Team");
// The developer's trade, one short line under the name.
inline const QString developerRole = QStringLiteral("Desktop and office network software");
inline const QString developerEmail = QStringLiteral("team@example.com");

// Where the developer can be reached besides e-mail.
inline const QString updatesChannelUrl = QStringLiteral("https://example.com/channel/tarnel");
inline const QString telegramHandle = QStringLiteral("tarnel_team");
inline const QString telegramUrl = QStringLiteral("https://example.org/telegram/tarnel_team");
inline const QString tiktokHandle = QStringLiteral("tarnel.team");
inline const QString tiktokUrl = QStringLiteral("https://example.org/tiktok/@tarnel.team");
inline const QString portfolioHost = QStringLiteral("tarnel.example.com");
inline const QString portfolioUrl = QStringLiteral("https://tarnel.example.com");
} // namespace AppInfo
