/*
 * Wraps an SQLite connection, its prepared statements and its transactions in objects that release
 * them on destruction, and turns SQLite's errors into exceptions. A Statement is prepared on
 * construction, bound from index 1, stepped, and read from column 0 while a row is current. A
 * Transaction rolls back unless commit succeeded.
 */
#include "database.h"

#include "disk.h"
#include "refusal.h"

#include <sqlite3.h>
#include <stdexcept>
#include <string>

namespace {

// A write that found the disk full is answered as such; SQLite reports a full quota as an I/O
// error.
[[noreturn]] void fail(sqlite3* db, const char* what) {
    // The low byte of an extended code is its primary code: SQLITE_IOERR_WRITE, 778, becomes 10,
    // SQLITE_IOERR.
    const int code = sqlite3_extended_errcode(db) & 0xff;
    if (code == SQLITE_FULL || (code == SQLITE_IOERR && disk::isNoSpace(sqlite3_system_errno(db))))
        throw diskFull();
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

} // namespace

Statement::Statement(sqlite3* db, const char* sql)
    : m_db(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK)
        fail(db, "preparing a statement");
}

Statement::~Statement() {
    sqlite3_finalize(m_statement);
}

Statement& Statement::bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(m_statement, index, value) != SQLITE_OK)
        fail(m_db, "binding a value");
    return *this;
}

Statement& Statement::bind(int index, const QString& value) {
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since utf8 is gone when this returns.
    if (sqlite3_bind_text(m_statement, index, utf8.constData(), static_cast<int>(utf8.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK)
        fail(m_db, "binding a value");
    return *this;
}

Statement& Statement::bind(int index, const QByteArray& blob) {
    if (sqlite3_bind_blob(m_statement, index, blob.constData(), static_cast<int>(blob.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK)
        fail(m_db, "binding a value");
    return *this;
}

Statement& Statement::bind(int index, std::nullopt_t) {
    if (sqlite3_bind_null(m_statement, index) != SQLITE_OK)
        fail(m_db, "binding a value");
    return *this;
}

bool Statement::step() {
    switch (sqlite3_step(m_statement)) {
    case SQLITE_ROW:
        return true;
    case SQLITE_DONE:
        return false;
    default:
        fail(m_db, "running a statement");
    }
}

// Steps to the end and discards the rows, so that the statement completes.
void Statement::run() {
    while (step()) {
    }
}

bool Statement::isNull(int column) const {
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

std::int64_t Statement::integer(int column) const {
    return sqlite3_column_int64(m_statement, column);
}

// SQLite reads NULL as 0, so NULL has to be told apart before the value is read.
std::optional<std::int64_t> Statement::optionalInteger(int column) const {
    if (isNull(column))
        return std::nullopt;
    return integer(column);
}

QString Statement::text(int column) const {
    // The text is fetched before its length, because fetching may convert the value to UTF-8 and
    // change its size. NULL gives an empty string.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    return QString::fromUtf8(data, sqlite3_column_bytes(m_statement, column));
}

std::optional<QString> Statement::optionalText(int column) const {
    if (isNull(column))
        return std::nullopt;
    return text(column);
}

Database::Database(const QString& path) {
    if (sqlite3_open_v2(path.toUtf8().constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // The message belongs to the handle, so it is copied before closing; a null handle means
        // that SQLite could not allocate one.
        const std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close(m_db);
        throw std::runtime_error("opening " + path.toStdString() + ": " + message);
    }
    // A statement that meets another connection's lock retries for up to 5 seconds before it
    // fails.
    sqlite3_busy_timeout(m_db, 5000);
    try {
        // A commit is on the device before it returns (FULL: the log is flushed at every commit,
        // which NORMAL leaves to the next checkpoint), and a read never needs room on the disk.
        execute("PRAGMA foreign_keys = ON; PRAGMA synchronous = FULL; PRAGMA temp_store = MEMORY;");
        Statement mode(m_db, "PRAGMA journal_mode = WAL");
        if (!mode.step() || mode.text(0) != QStringLiteral("wal"))
            throw std::runtime_error("opening " + path.toStdString() + ": no write-ahead log");
    } catch (...) {
        // The destructor does not run when the constructor throws, so the connection is closed
        // here.
        sqlite3_close_v2(m_db);
        throw;
    }
}

Database::~Database() {
    // Statements must be gone by now: sqlite3_close refuses while one is not finalized.
    sqlite3_close(m_db);
}

void Database::execute(const char* sql) {
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(m_db, "running SQL");
}

std::int64_t Database::lastInsertId() const {
    return sqlite3_last_insert_rowid(m_db);
}

int Database::changes() const {
    return sqlite3_changes(m_db);
}

Database::Transaction::Transaction(Database& db)
    : m_db(db) {
    // IMMEDIATE takes the write lock at once, so waiting for another writer happens here and not
    // at a write halfway through.
    m_db.execute("BEGIN IMMEDIATE");
}

Database::Transaction::~Transaction() {
    // Calls SQLite directly and ignores the result, because execute could throw from a destructor.
    if (!m_done)
        sqlite3_exec(m_db.m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Database::Transaction::commit() {
    m_db.execute("COMMIT");
    // Reached only when COMMIT succeeded; if it throws, the destructor still rolls back.
    m_done = true;
}
