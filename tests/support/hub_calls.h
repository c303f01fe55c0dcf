#pragma once

// The short forms of hub calls that the development hub's tests share, and the texts of its
// answers that they read.

#include "services/api_service.h"
#include "support/demo_members.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

inline const QString kApprovalPending =
    QStringLiteral("This invite code is waiting for the administrator's approval");
inline const QString kSessionEnded = QStringLiteral("Your session has expired. Sign in again.");

// The answer of a call that must succeed; a refusal fails the test through the exception.
QJsonObject call(QCoro::Task<QJsonObject> task);
// The hub's error text for a call that it must refuse, or "(accepted)".
[[nodiscard]] QString refusal(QCoro::Task<QJsonObject> task);

[[nodiscard]] QJsonObject credentials(const QString& inviteCode, const QString& password);
[[nodiscard]] ApiService clientOf(const QString& baseUrl);
// A client signed in as `member`.
[[nodiscard]] ApiService signedIn(const QString& baseUrl, const Member& member);
[[nodiscard]] QJsonArray myFiles(ApiService& api);

[[nodiscard]] QStringList namesOf(const QJsonArray& records,
                                  const QString& key = QStringLiteral("filename"));
// The first record whose `key` is `name`; empty when there is none.
[[nodiscard]] QJsonObject named(const QJsonArray& records, const QString& name,
                                const QString& key = QStringLiteral("filename"));
// The names of the files in a folder.
[[nodiscard]] QStringList filesIn(const QString& dir);

// Files on the test's side, for uploading; they go with the object.
class LocalFiles {
public:
    // Writes `bytes` as `name` and returns its path; a file that cannot be written ends the test.
    [[nodiscard]] QString write(const QString& name, const QByteArray& bytes);

private:
    QTemporaryDir m_dir;
};
