// The store's members: invite codes, passwords, sessions and the member list.

#include "hub_store.h"
#include "hub_store_detail.h"
#include "refusal.h"
#include "secrets.h"

namespace {

// login converts this to seconds, 7 * 86400 = 604800, and adds it to the current time.
// callerForToken does not extend it, so a session ends then however much it is used.
constexpr auto kSessionLifetime = std::chrono::days(7);
// Counted in UTF-16 units. The refusals in setPassword and changePassword spell out the number 4
// and have to change with it.
constexpr int kMinimumPasswordLength = 4;

// passwordHash stays empty until the member has a password, which is how a first sign-in is told
// from a later one.
struct InvitedUser {
    std::int64_t id = 0;
    QString displayName;
    bool approved = false;
    std::optional<QString> passwordHash;
};

// The typed code is trimmed and put in upper case, so " ab12 " finds "AB12". The stored code is
// compared as it is and must therefore be in upper case already. The caller holds the store's
// lock.
std::optional<InvitedUser> findInvite(Database& db, const QString& inviteCode) {
    Statement query = db.prepare(
        "SELECT id, display_name, is_approved, password_hash FROM users WHERE invite_code = ?");
    query.bindAll(inviteCode.trimmed().toUpper());
    if (!query.step())
        return std::nullopt;
    return InvitedUser{query.integer(0), query.text(1), query.integer(2) == 1,
                       query.optionalText(3)};
}

// The common entry check of lookupInvite, setPassword and login: an unknown code gives 404, a
// known but unapproved one 403.
InvitedUser requireApprovedInvite(Database& db, const QString& inviteCode) {
    const std::optional<InvitedUser> user = findInvite(db, inviteCode);
    if (!user)
        throw Refusal(404, QStringLiteral("Invalid invite code"));
    if (!user->approved)
        throw Refusal(403, QStringLiteral("This invite code is waiting for the administrator's "
                                          "approval"));
    return *user;
}

} // namespace

// isFirstTime tells which step comes next: setPassword while there is no password, login
// afterwards.
QJsonObject HubStore::lookupInvite(const QString& inviteCode) {
    std::scoped_lock lock(m_mutex);
    const InvitedUser user = requireApprovedInvite(m_db, inviteCode);
    return QJsonObject{{QStringLiteral("valid"), true},
                       {QStringLiteral("displayName"), user.displayName},
                       {QStringLiteral("isFirstTime"), !user.passwordHash.has_value()}};
}

// Works in two spans of the lock with the hashing between them. The first refuses the clear cases
// early; the second has to check again, because another request may have set a password in the
// meantime.
void HubStore::setPassword(const QString& inviteCode, const QString& password) {
    if (password.size() < kMinimumPasswordLength)
        throw Refusal(400, QStringLiteral("Password must be at least 4 characters"));
    std::int64_t userId = 0;
    {
        std::scoped_lock lock(m_mutex);
        const InvitedUser user = requireApprovedInvite(m_db, inviteCode);
        if (user.passwordHash)
            throw Refusal(409, QStringLiteral("A password is already set. Sign in instead."));
        userId = user.id;
    }
    const QString hash = secrets::hashPassword(password); // slow on purpose: outside the lock
    std::scoped_lock lock(m_mutex);
    // The first sign-in of a member: it works on a full disk too.
    m_space.usingReserve([&] {
        // The condition on NULL is that second check: of two requests racing with the same code,
        // only the first to arrive here changes the row.
        m_db.prepare("UPDATE users SET password_hash = ?, password_is_seeded = 0 "
                     "WHERE id = ? AND password_hash IS NULL")
            .bindAll(hash, userId)
            .run();
    });
    // No changed row means the race was lost. The count is read under the same lock, before
    // another request can write.
    if (m_db.changes() == 0)
        throw Refusal(409, QStringLiteral("A password is already set. Sign in instead."));
}

// Copies the user out under the lock, verifies the password without it, then takes the lock again
// to write the session, so that a slow check does not hold up other requests.
QJsonObject HubStore::login(const QString& inviteCode, const QString& password) {
    InvitedUser user;
    {
        std::scoped_lock lock(m_mutex);
        user = requireApprovedInvite(m_db, inviteCode);
    }
    if (!user.passwordHash)
        throw Refusal(409, QStringLiteral("No password is set yet. Set one first."));
    if (!secrets::verifyPassword(password, *user.passwordHash))
        throw Refusal(401, QStringLiteral("Invalid password"));

    // Only the digest goes into the table. The token itself is handed out in this answer and
    // cannot be read back from the store.
    const QString token = secrets::newToken();
    std::scoped_lock lock(m_mutex);
    // A session is a row of under a hundred bytes: a full disk lets it in from the reserve.
    m_space.usingReserve([&] {
        Database::Transaction transaction(m_db);
        // Expired sessions are cleared at each sign-in. The <= matches the > in callerForToken: a
        // session whose time is exactly now is over in both.
        m_db.prepare("DELETE FROM sessions WHERE expires_at <= ?").bindAll(unixNow()).run();
        m_db.prepare("INSERT INTO sessions (token_digest, user_id, created_at, expires_at) "
                     "VALUES (?, ?, ?, ?)")
            .bindAll(secrets::tokenDigest(token), user.id, now(),
                     unixNow() + std::chrono::seconds(kSessionLifetime).count())
            .run();
        transaction.commit();
    });
    Statement query =
        m_db.prepare("SELECT username, display_name, role, office_id FROM users WHERE id = ?");
    query.bindAll(user.id).step();
    return QJsonObject{
        {QStringLiteral("token"), token},
        {QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), qint64{user.id}},
                                             {QStringLiteral("username"), query.text(0)},
                                             {QStringLiteral("displayName"), query.text(1)},
                                             {QStringLiteral("role"), query.text(2)},
                                             {QStringLiteral("officeId"), query.text(3)}}}};
}

// Turns a token into the caller that the other methods expect. An unknown token and an expired one
// answer alike. Approval is read anew on each call, so withdrawing it stops a session that is
// still running. The digest travels in Caller so that changePassword can recognise the current
// session.
Caller HubStore::callerForToken(const QString& token) {
    const QByteArray digest = secrets::tokenDigest(token);
    std::scoped_lock lock(m_mutex);
    Statement query = m_db.prepare("SELECT u.id, u.display_name, u.is_approved FROM sessions s "
                                   "JOIN users u ON u.id = s.user_id "
                                   "WHERE s.token_digest = ? AND s.expires_at > ?");
    query.bindAll(digest, unixNow());
    if (!query.step())
        throw Refusal(401, QStringLiteral("Your session has expired. Sign in again."));
    if (query.integer(2) != 1)
        throw Refusal(403, QStringLiteral("Your account is waiting for approval"));
    return Caller{query.integer(0), query.text(1), digest};
}

void HubStore::changePassword(const Caller& caller, const QString& current, const QString& next) {
    if (next.size() < kMinimumPasswordLength)
        throw Refusal(400, QStringLiteral("New password must be at least 4 characters"));
    QString stored;
    {
        std::scoped_lock lock(m_mutex);
        Statement query = m_db.prepare("SELECT password_hash FROM users WHERE id = ?");
        query.bindAll(caller.id);
        if (query.step())
            stored = query.text(0);
    }
    // Verifying and hashing both run between the two spans of the lock, as in setPassword.
    if (!secrets::verifyPassword(current, stored))
        throw Refusal(400, QStringLiteral("Current password is incorrect"));
    const QString hash = secrets::hashPassword(next);
    std::scoped_lock lock(m_mutex);
    m_space.requireRoom();
    // One transaction for both statements, so that the new password is not stored while the
    // sessions of the old one live on.
    Database::Transaction transaction(m_db);
    m_db.prepare("UPDATE users SET password_hash = ?, password_is_seeded = 0 WHERE id = ?")
        .bindAll(hash, caller.id)
        .run();
    // Other sessions of the old password end; the one that made the change goes on.
    m_db.prepare("DELETE FROM sessions WHERE user_id = ? AND token_digest <> ?")
        .bindAll(caller.id, caller.tokenDigest)
        .run();
    transaction.commit();
}

// Every member, for finding the colleague to share with; nothing secret.
QJsonArray HubStore::users() {
    std::scoped_lock lock(m_mutex);
    // Members still waiting for approval are listed too; is_approved is passed on as the stored
    // number, not as true or false.
    Statement query = m_db.prepare("SELECT id, username, display_name, role, is_approved, "
                                   "office_id FROM users ORDER BY display_name COLLATE NOCASE, id");
    QJsonArray list;
    while (query.step()) {
        list.append(QJsonObject{{QStringLiteral("id"), qint64{query.integer(0)}},
                                {QStringLiteral("username"), query.text(1)},
                                {QStringLiteral("display_name"), query.text(2)},
                                {QStringLiteral("role"), query.text(3)},
                                {QStringLiteral("is_approved"), qint64{query.integer(4)}},
                                {QStringLiteral("office_id"), query.text(5)}});
    }
    return list;
}

// A password given here is marked as seeded until setPassword or changePassword clears the mark.
// Without one the hash stays NULL, and the member sets a password on first sign-in. The hashing is
// done before the lock is taken.
std::int64_t HubStore::addUser(const NewUser& user) {
    const std::optional<QString> hash =
        user.password ? std::optional<QString>(secrets::hashPassword(*user.password))
                      : std::nullopt;
    std::scoped_lock lock(m_mutex);
    m_db.prepare("INSERT INTO users (username, display_name, role, is_approved, invite_code, "
                 "office_id, password_hash, password_is_seeded, created_at) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .bindAll(user.username, user.displayName, user.role, user.approved ? 1 : 0, user.inviteCode,
                 user.officeId, hash, hash ? 1 : 0, now())
        .run();
    return m_db.lastInsertId();
}

QHash<QString, HubStore::PasswordState> HubStore::passwordStates() {
    std::scoped_lock lock(m_mutex);
    Statement query =
        m_db.prepare("SELECT username, password_hash IS NOT NULL, password_is_seeded FROM users");
    QHash<QString, PasswordState> states;
    while (query.step()) {
        // The missing hash is tested first, so the seeded mark counts only where there is a
        // password: no hash gives None, a hash with mark 1 gives Seeded, and a hash with mark 0
        // gives Own.
        states.insert(query.text(0), query.integer(1) == 0   ? PasswordState::None
                                     : query.integer(2) == 1 ? PasswordState::Seeded
                                                             : PasswordState::Own);
    }
    return states;
}
