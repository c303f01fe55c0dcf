#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

class ApiService;

// POST /api/auth/login with the invite code and the password as typed; completes with the
// answer's token and fails when the answer carries none (or not as text). The caller stores the
// token: only it knows whether the answer still counts.
[[nodiscard]] QCoro::Task<QString> signIn(ApiService& api, QString inviteCode, QString password);
