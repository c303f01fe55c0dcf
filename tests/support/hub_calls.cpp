/*
 * Turns the asynchronous ApiService into calls that a test can make one after the other, each
 * waited for until its answer or exception is there. signedIn builds on clientOf, logs in and
 * stores the token, and myFiles asks with whatever token its client holds. The record helpers then
 * pick from the returned lists.
 */
#include "support/hub_calls.h"

#include "support/wait_for.h"

#include <QDir>
#include <QFile>
#include <QUrl>

QJsonObject call(QCoro::Task<QJsonObject> task) {
    return waitForTask(std::move(task));
}

// Only an ApiException becomes text; another exception goes on to the caller.
QString refusal(QCoro::Task<QJsonObject> task) {
    try {
        waitForTask(std::move(task));
    } catch (const ApiException& e) {
        return e.message();
    }
    return QStringLiteral("(accepted)");
}

QJsonObject credentials(const QString& inviteCode, const QString& password) {
    return {{QStringLiteral("inviteCode"), inviteCode}, {QStringLiteral("password"), password}};
}

ApiService clientOf(const QString& baseUrl) {
    ApiService api;
    api.setHub(QUrl(baseUrl));
    return api;
}

ApiService signedIn(const QString& baseUrl, const Member& member) {
    ApiService api = clientOf(baseUrl);
    const QJsonObject answer = call(api.post(QStringLiteral("/api/auth/login"),
                                             credentials(member.inviteCode, member.password)));
    api.setToken(answer.value(QStringLiteral("token")).toString());
    return api;
}

QJsonArray myFiles(ApiService& api) {
    return call(api.get(QStringLiteral("/api/files/my")))[QStringLiteral("files")].toArray();
}

QStringList namesOf(const QJsonArray& records, const QString& key) {
    QStringList names;
    for (const QJsonValue& record : records)
        names << record[key].toString();
    return names;
}

QJsonObject named(const QJsonArray& records, const QString& name, const QString& key) {
    for (const QJsonValue& record : records) {
        if (record[key].toString() == name)
            return record.toObject();
    }
    return {};
}

// Sorted by name, so that the result compares with a fixed list; subfolders and hidden files are
// left out.
QStringList filesIn(const QString& dir) {
    return QDir(dir).entryList(QDir::Files, QDir::Name);
}

QString LocalFiles::write(const QString& name, const QByteArray& bytes) {
    const QString path = m_dir.filePath(name);
    QFile file(path);
    // A short write counts as a failure too. qFatal ends the process, so callers need not check
    // the returned path.
    if (!m_dir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}
