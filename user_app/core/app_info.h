#pragma once

#include <QString>

// Fixed values of the application.
namespace AppInfo {
// The name shown after "Developed by " on the splash screen.
inline const QString developerName = QStringLiteral("Tarnel Team");
} // namespace AppInfo
