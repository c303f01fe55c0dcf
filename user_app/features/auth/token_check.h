#pragma once

#include <QString>
#include <chrono>
#include <qcoro/qcorotask.h>

class ApiService;

// What the hub said to a token kept from an earlier run.
struct TokenCheck {
    enum class Verdict {
        accepted,    // 200 with the member's files: still signed in
        refused,     // 401: the token is no longer good
        unreachable, // no answer within the limit, or no connection at all
        failed,      // any other answer; `failure` is its text as screens show it
    };
    Verdict verdict = Verdict::failed;
    QString failure;
};

// Asks the hub that `api` is aimed at for the member's files (GET /api/files/my) with `api`'s
// token, waiting at most `limit` for each part of the answer. Never throws.
[[nodiscard]] QCoro::Task<TokenCheck> checkToken(const ApiService& api,
                                                 std::chrono::milliseconds limit);
