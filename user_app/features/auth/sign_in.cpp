/*
 * Posts the invite code and the password to the login endpoint and completes with the token from
 * the answer. It leaves the client's own token alone and passes failures to the caller as
 * exceptions.
 */
#include "features/auth/sign_in.h"

#include "services/api_service.h"
#include "services/hub_json.h"

#include <QJsonObject>

// The strings are taken by value, so the coroutine's frame owns them across the wait.
QCoro::Task<QString> signIn(ApiService& api, QString inviteCode, QString password) {
    // `api` is read only here, before the request is on its way.
    QCoro::Task<QJsonObject> request = api.post(
        QStringLiteral("/api/auth/login"), QJsonObject{{QStringLiteral("inviteCode"), inviteCode},
                                                       {QStringLiteral("password"), password}});
    const QJsonObject answer = co_await std::move(request);
    const std::optional<QString> token =
        HubJson::optionalText(answer.value(QStringLiteral("token")));
    if (!token)
        throw TypeError(QStringLiteral("The hub's sign-in answer carries no token."));
    co_return *token;
}
