// Handing files on: sharing with a member and sending a copy by Office ID.

#include "hub_store.h"
#include "hub_store_detail.h"
#include "refusal.h"

// Gives other members access to files in two ways: share records a permission on the same file,
// while sendByOfficeId makes a separate copy that belongs to the recipient. Both check the file
// and the recipient under m_mutex before they write, then put their rows and the recipient's
// notification into one transaction. addShare only inserts a share row, with no permission check,
// transaction or notification of its own.
QJsonObject HubStore::share(const Caller& caller, std::int64_t fileId, std::int64_t targetUserId,
                            const QString& permission) {
    if (permission != QStringLiteral("view") && permission != QStringLiteral("edit"))
        throw Refusal(400, QStringLiteral("permissionType must be \"view\" or \"edit\""));
    std::scoped_lock lock(m_mutex);
    const Visible file = visibleFile(caller, fileId);
    // Being able to see the file is not enough here: a member who holds an edit share still cannot
    // pass it on.
    if (!file.ownedBy(caller))
        throw Refusal(403, QStringLiteral("Only the file's owner can share it"));
    Statement target = m_db.prepare("SELECT display_name, is_approved FROM users WHERE id = ?");
    target.bindAll(targetUserId);
    if (!target.step())
        throw Refusal(404, QStringLiteral("User not found"));
    const QString targetName = target.text(0);
    if (target.integer(1) != 1)
        throw Refusal(400, QStringLiteral("%1 has not been approved yet").arg(targetName));
    if (targetUserId == caller.id)
        throw Refusal(400, QStringLiteral("You cannot share a file with yourself"));

    m_space.requireRoom();
    Database::Transaction transaction(m_db);
    // Sharing again with the same member updates the one row instead of adding a second: a "view"
    // share followed by "edit" leaves a single "edit" row with the newer time. The numbered
    // parameters let the five bound values serve both the insert and the update.
    m_db.prepare("INSERT INTO shares (file_id, user_id, permission_type, shared_by, created_at) "
                 "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT (file_id, user_id) "
                 "DO UPDATE SET permission_type = ?3, shared_by = ?4, created_at = ?5")
        .bindAll(fileId, targetUserId, permission, caller.id, now())
        .run();
    // Sent for a changed permission too, since the upsert does not tell a new share from an
    // updated one.
    notify(targetUserId, QStringLiteral("file_shared"),
           QStringLiteral("%1 shared \"%2\" with you").arg(caller.displayName, file.filename),
           permission == QStringLiteral("edit") ? QStringLiteral("You can view and edit it")
                                                : QStringLiteral("You can view it"),
           fileId);
    transaction.commit();
    return QJsonObject{
        {QStringLiteral("success"), true},
        {QStringLiteral("message"), QStringLiteral("Shared with %1").arg(targetName)},
        {QStringLiteral("share"), QJsonObject{{QStringLiteral("file_id"), qint64{fileId}},
                                              {QStringLiteral("user_id"), qint64{targetUserId}},
                                              {QStringLiteral("permission_type"), permission}}}};
}

QJsonObject HubStore::sendByOfficeId(const Caller& caller, std::int64_t fileId,
                                     const QString& officeId) {
    // Typed input such as " ab12 " is looked up as "AB12", and input of blanks alone is refused
    // before the lock is taken.
    const QString wanted = officeId.trimmed().toUpper();
    if (wanted.isEmpty())
        throw Refusal(400, QStringLiteral("Enter the recipient's Office ID"));
    std::scoped_lock lock(m_mutex);
    // There is no ownership check as in share: whoever visibleFile lets through may send a copy,
    // which leaves the original and its shares untouched.
    const Visible file = visibleFile(caller, fileId);
    Statement target =
        m_db.prepare("SELECT id, display_name, is_approved FROM users WHERE office_id = ?");
    target.bindAll(wanted);
    if (!target.step())
        throw Refusal(404, QStringLiteral("No one has the Office ID %1").arg(wanted));
    const std::int64_t targetId = target.integer(0);
    const QString targetName = target.text(1);
    if (target.integer(2) != 1)
        throw Refusal(400, QStringLiteral("%1 has not been approved yet").arg(targetName));
    if (targetId == caller.id)
        throw Refusal(400, QStringLiteral("You cannot send a file to yourself"));

    // The recipient gets a copy of their own, at the top of their files.
    const QString source = QDir(filesDir()).filePath(file.storedName);
    m_space.requireRoom();
    Database::Transaction transaction(m_db);
    store_detail::UncommittedFiles written(filesDir());
    // The new file belongs to targetId and keeps the original filename. storeFile hands the lambda
    // the path to fill; `source` is captured by reference, so the lambda must not outlive this
    // call.
    const std::int64_t copyId =
        storeFile(written, targetId, std::nullopt, file.filename, now(),
                  [&source](const QString& path) { return disk::copyFile(source, path); });
    // Points at the copy, not at fileId, because the recipient may have no access to the sender's
    // file.
    notify(targetId, QStringLiteral("file_received"),
           QStringLiteral("%1 sent you \"%2\"").arg(caller.displayName, file.filename),
           QStringLiteral("It is in your files"), copyId);
    // The commit goes through `written`, not straight to the transaction as in share, because this
    // path has put a file on disk as well as rows in the database.
    written.commit(transaction);
    return QJsonObject{
        {QStringLiteral("success"), true},
        {QStringLiteral("targetUser"), QJsonObject{{QStringLiteral("id"), qint64{targetId}},
                                                   {QStringLiteral("displayName"), targetName},
                                                   {QStringLiteral("officeId"), wanted}}},
        {QStringLiteral("file"), QJsonObject{{QStringLiteral("id"), qint64{copyId}},
                                             {QStringLiteral("filename"), file.filename}}}};
}

// The row is built from the files table, so shared_by is the file's owner and an unknown fileId
// inserts nothing. There is no ON CONFLICT clause as in share, so the pair of file and user must
// not be shared yet. The values are bound in the order of the placeholders, which puts fileId
// last.
void HubStore::addShare(std::int64_t fileId, std::int64_t userId, const QString& permission) {
    std::scoped_lock lock(m_mutex);
    m_db.prepare("INSERT INTO shares (file_id, user_id, permission_type, shared_by, created_at) "
                 "SELECT id, ?, ?, owner_id, ? FROM files WHERE id = ?")
        .bindAll(userId, permission, now(), fileId)
        .run();
}
