#pragma once

// The members of the demo office that the development hub seeds on its first start.

#include <QString>

struct Member {
    QString inviteCode;
    QString password;
};
inline const Member kAna{QStringLiteral("VELTO-ANA234"), QStringLiteral("ana-demo")};
inline const Member kBen{QStringLiteral("VELTO-BEN567"), QStringLiteral("ben-demo")};
inline const QString kChenCode = QStringLiteral("VELTO-CHEN89"); // no password yet
inline const QString kDanaCode = QStringLiteral("VELTO-DANA42"); // waiting for approval
