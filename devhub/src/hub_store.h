#pragma once

#include "database.h"
#include "disk.h"
#include "file_record.h"
#include "store_space.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

namespace store_detail {
class UncommittedFiles;
}

// The signed-in user on whose behalf a request runs.
struct Caller {
    std::int64_t id = 0;
    QString displayName;
    QByteArray tokenDigest; // the session in use, kept when the password changes
};

// A file that arrived in a request: the name the sender gave (without folders) and where its
// bytes wait, in the work folder.
struct ReceivedFile {
    QString name;
    QString path;
};
// What a multipart upload brought: its files in the order of their parts, and its short text
// fields by name.
struct ReceivedUpload {
    std::vector<ReceivedFile> files;
    std::map<QString, QString> fields;
};

// A stored file opened for sending back. The file stays readable while open even when the record
// is removed meanwhile.
struct OpenedFile {
    std::shared_ptr<QFile> file;
    QString filename;
    QString mimeType;
    // For a PDF result, which is spent once one download of it went out whole: told just before
    // its last bytes are written, and once the answer is over, whether they all were.
    std::function<void()> lastBytesGoing;
    std::function<void(bool whole)> sent;
};

// The current time, for every expiry and lock-out of the hub; tests move their own.
using HubClock = std::function<std::chrono::system_clock::time_point()>;

// The hub's records (SQLite) and files (a folder of generated names) under one data folder. Every
// public operation is a whole request's work, checks who may do it, and throws Refusal for a
// refusal. Operations run under one lock, except the slow password hashing.
class HubStore {
public:
    explicit HubStore(const QString& dataDir,
                      std::chrono::seconds downloadLifetime = std::chrono::minutes(10),
                      HubClock clock = std::chrono::system_clock::now);

    [[nodiscard]] bool isEmpty();
    // An office exists once it has an administrator.
    [[nodiscard]] bool isInitialized();
    // Stored files and results that no record named when the store opened (left by a run that
    // stopped between a file and its record), which were removed then.
    [[nodiscard]] int orphansRemoved() const { return m_orphansRemoved; }
    // Throws 507 when the disk has no room for a write that adds to the store.
    void requireRoom();

    // Sign-in.
    [[nodiscard]] QJsonObject lookupInvite(const QString& inviteCode);
    void setPassword(const QString& inviteCode, const QString& password);
    [[nodiscard]] QJsonObject login(const QString& inviteCode, const QString& password);
    // The caller behind a bearer token; throws 401 or 403.
    [[nodiscard]] Caller callerForToken(const QString& token);
    void changePassword(const Caller& caller, const QString& current, const QString& next);

    // Files and folders.
    [[nodiscard]] std::vector<FileRecord> myFiles(const Caller& caller);
    [[nodiscard]] std::vector<FileRecord> sharedWithMe(const Caller& caller);
    [[nodiscard]] QJsonArray search(const Caller& caller, const QString& query);
    [[nodiscard]] QJsonArray folderTree(const Caller& caller);
    [[nodiscard]] QJsonObject folderContents(const Caller& caller, std::int64_t folderId);
    [[nodiscard]] QJsonArray breadcrumb(const Caller& caller, std::int64_t folderId);
    [[nodiscard]] QJsonObject createFolder(const Caller& caller, const QString& name,
                                           std::optional<std::int64_t> parentId);
    [[nodiscard]] QJsonObject moveFile(const Caller& caller, std::int64_t fileId,
                                       std::optional<std::int64_t> folderId);
    void deleteFile(const Caller& caller, std::int64_t fileId);
    // Moves the received files into the store.
    // Files the files at the top of the caller's files, or in `folderId`, one of the caller's
    // folders.
    [[nodiscard]] QJsonArray upload(const Caller& caller, const std::vector<ReceivedFile>& files,
                                    std::optional<std::int64_t> folderId = std::nullopt);
    [[nodiscard]] OpenedFile fileContent(const Caller& caller, std::int64_t fileId);
    [[nodiscard]] QJsonObject setLocked(const Caller& caller, std::int64_t fileId, bool locked);

    // People and handing files on.
    // Every member, for finding the colleague to share with; nothing secret.
    [[nodiscard]] QJsonArray users();
    [[nodiscard]] QJsonObject share(const Caller& caller, std::int64_t fileId,
                                    std::int64_t targetUserId, const QString& permission);
    [[nodiscard]] QJsonObject sendByOfficeId(const Caller& caller, std::int64_t fileId,
                                             const QString& officeId);

    // Notifications.
    [[nodiscard]] QJsonObject notifications(const Caller& caller);
    void markRead(const Caller& caller, std::int64_t notificationId);
    [[nodiscard]] int markAllRead(const Caller& caller);
    void deleteNotification(const Caller& caller, std::int64_t notificationId);

    // Results of the PDF tools. A file produced under workDir() moves into the store and is handed
    // out under a token for the same user, until it expires or one download of it went out whole
    // (a download cut short can be made again).
    [[nodiscard]] QString workDir() const { return m_dir.filePath(QStringLiteral("work")); }
    [[nodiscard]] QString issueDownload(const Caller& caller, const QString& producedPath,
                                        const QString& filename);
    [[nodiscard]] OpenedFile openDownload(const Caller& caller, const QString& token);
    [[nodiscard]] std::chrono::seconds downloadLifetime() const { return m_downloadLifetime; }
    void sweepExpiredDownloads();

    // Building an office (the demo seed). Times are ISO 8601 UTC texts.
    struct NewUser {
        QString username;
        QString displayName;
        QString role; // "admin" or "user"
        bool approved = true;
        QString inviteCode;
        QString officeId;
        std::optional<QString> password;
    };
    std::int64_t addUser(const NewUser& user);
    std::int64_t addFolder(std::int64_t ownerId, std::optional<std::int64_t> parentId,
                           const QString& name);
    std::int64_t addFile(std::int64_t ownerId, std::optional<std::int64_t> folderId,
                         const QString& filename, const QByteArray& bytes,
                         const QString& createdAt);
    void addShare(std::int64_t fileId, std::int64_t userId, const QString& permission);
    void addNotification(std::int64_t userId, const QString& type, const QString& title,
                         const std::optional<QString>& body, std::optional<std::int64_t> fileId,
                         bool read, const QString& createdAt);
    void lockFile(std::int64_t fileId, std::int64_t userId);

    // Where each user's password stands, by username: none yet, the one that the seed gave,
    // or one of their own.
    enum class PasswordState { None, Seeded, Own };
    [[nodiscard]] QHash<QString, PasswordState> passwordStates();

    [[nodiscard]] const HubClock& clock() const { return m_clock; }
    // The time as records keep it: ISO 8601 UTC text, and seconds since 1970 for expiries.
    [[nodiscard]] QString now() const;
    [[nodiscard]] std::int64_t unixNow() const;

private:
    struct Visible; // a file as one caller may see it
    [[nodiscard]] Visible visibleFile(const Caller& caller, std::int64_t fileId);
    // The records of the files that `caller` may see and that match `where`, a condition written
    // in this class over ?1 (the caller) and ?2 (`argument`), newest first, at most `limit` of
    // them (all when it is negative).
    using FileArgument = std::variant<std::monostate, std::int64_t, QString>;
    [[nodiscard]] std::vector<FileRecord> fileRecords(const Caller& caller, const char* where,
                                                      const FileArgument& argument = {},
                                                      int limit = -1);
    // Adds what an older database lacks: the folded names that the search reads.
    void migrate();
    [[nodiscard]] QJsonObject folderRecord(std::int64_t ownerId, std::int64_t folderId);
    [[nodiscard]] QJsonArray breadcrumbOf(const Caller& caller, std::int64_t folderId);
    // Writes a stored file under a new name with `write`, which leaves its bytes on the device,
    // and adds its record. The file joins `written`, which removes it again unless the
    // transaction commits through it.
    [[nodiscard]] std::int64_t
    storeFile(store_detail::UncommittedFiles& written, std::int64_t ownerId,
              std::optional<std::int64_t> folderId, const QString& filename,
              const QString& createdAt,
              const std::function<disk::Outcome(const QString& path)>& write);
    void notify(std::int64_t userId, const QString& type, const QString& title,
                const std::optional<QString>& body, std::optional<std::int64_t> fileId);
    [[nodiscard]] QString filesDir() const { return m_dir.filePath(QStringLiteral("files")); }
    [[nodiscard]] QString resultsDir() const { return m_dir.filePath(QStringLiteral("results")); }
    // Removes the files of `folder` that `namedIn` (a query of stored names) does not name.
    [[nodiscard]] int removeUnnamed(const QString& folder, const char* namedIn);
    // The end of a download of the result under `digest` (see OpenedFile); `wasEnding` once its
    // last bytes were going.
    void resultLastBytesGoing(const QByteArray& digest);
    void resultSent(const QByteArray& digest, bool wasEnding, bool whole);

    QDir m_dir;
    std::chrono::seconds m_downloadLifetime;
    HubClock m_clock;
    std::mutex m_mutex;
    StoreSpace m_space;
    Database m_db;
    int m_orphansRemoved = 0;
    // Results whose last bytes are being written, by token digest (counted: two downloads of one
    // result may end at once). A request for one waits to learn whether they went out.
    std::map<QByteArray, int> m_resultsEnding;
    std::condition_variable m_resultEnded;
};
