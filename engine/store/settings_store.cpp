#include "engine/store/settings_store.h"

#include <sqlite3.h>

#include <cassert>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

#include "engine/core/log.h"

namespace cove {
namespace {

namespace fs = std::filesystem;
using Type = SettingsStore::Type;

constexpr const char* kTag = "store";
// Long enough to ride out the settings command reading the file while the game runs.
constexpr int kBusyTimeoutMs = 2000;

// WITHOUT ROWID: the key is the only lookup there is, so the table is the index.
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS settings("
    "key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, value) WITHOUT ROWID";
constexpr const char* kReadSql = "SELECT type, value FROM settings WHERE key = ?1";
// A single statement in autocommit mode is its own transaction: committed, and
// with synchronous=FULL synced, before sqlite3_step returns.
constexpr const char* kWriteSql =
    "INSERT INTO settings(key, type, value) VALUES(?1, ?2, ?3) "
    "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value";
constexpr const char* kListSql = "SELECT key, type, value FROM settings ORDER BY key";

// Stored as words rather than enum numbers so the file reads plainly in a
// shell and survives reordering of the enum.
const char* typeWord(Type type) { return SettingsStore::typeName(type); }

std::optional<Type> typeFromColumn(sqlite3_stmt* stmt, int col) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
    if (!text) return std::nullopt;
    for (Type t : {Type::Bool, Type::Int, Type::String}) {
        if (std::strcmp(text, typeWord(t)) == 0) return t;
    }
    return std::nullopt;  // written by a newer game with a kind we do not know
}

std::string columnString(sqlite3_stmt* stmt, int col) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
    if (!text) return {};
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, col)));
}

bool isDamageCode(int rc) {
    int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// Leaves a cached statement ready for the next call however the caller leaves,
// and ends its read transaction so checkpoints are not held back.
class StatementUse {
public:
    explicit StatementUse(sqlite3_stmt* stmt) : stmt_(stmt) {}
    ~StatementUse() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;

private:
    sqlite3_stmt* stmt_;
};

enum class OpenOutcome { Ready, ReadOnly, Damaged, Unusable };

struct OpenResult {
    OpenOutcome outcome = OpenOutcome::Ready;
    std::string problem;
};

OpenResult ready() { return {}; }
OpenResult damaged(std::string problem) { return {OpenOutcome::Damaged, std::move(problem)}; }
OpenResult unusable(std::string problem) { return {OpenOutcome::Unusable, std::move(problem)}; }

bool isBusyCode(int rc) {
    int primary = rc & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// A file that does not even start like a database is judged without SQLite,
// which would otherwise rebuild the file's -shm while finding out.
bool startsLikeDatabase(const std::string& path) {
    static constexpr char kMagic[] = "SQLite format 3";  // the terminating NUL is part of it
    char head[sizeof kMagic] = {};
    std::ifstream in(path, std::ios::binary);
    in.read(head, sizeof head);
    return in.gcount() == static_cast<std::streamsize>(sizeof head) && std::memcmp(head, kMagic, sizeof head) == 0;
}

// Judges an existing file over a read-only connection first: a read-write
// connection that gives up on a damaged file deletes its -wal and -shm on
// close, and those bytes are part of what has to be kept.
std::optional<std::string> probeProblem(const std::string& path) {
    sqlite3* db = nullptr;
    std::optional<std::string> problem;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &stmt, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            std::string verdict = columnString(stmt, 0);
            if (verdict != "ok") problem = "integrity check failed: " + verdict;
        } else if (isDamageCode(rc)) {
            problem = sqlite3_errmsg(db);
        }
        // Anything else (a lock, a journal only a writer may roll back) is
        // left for the read-write open to deal with.
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return problem;
}

// `path` as the path part of a file: URI, with the characters URIs give a meaning escaped.
std::string uriPath(const std::string& path) {
    std::string out;
    for (unsigned char c : path) {
        if (c == '%' || c == '?' || c == '#' || c <= 0x20 || c >= 0x7f) {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool nonEmptyFile(const std::string& path) {
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    return !ec && size > 0;
}

bool pathTaken(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

std::string timeStamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &local);
    return buf;
}

// Companions travel with the damaged file: left behind, a stale journal or
// log would be replayed into the fresh store that takes the original name.
constexpr const char* kCompanions[] = {"-wal", "-shm", "-journal"};

struct MoveResult {
    std::optional<std::string> movedTo;  // where the damaged file itself now is
    std::string trouble;                 // set when anything stayed behind
};

// Moves the damaged file and its companions to a name nobody uses yet.
MoveResult moveAside(const std::string& path) {
    const std::string base = path + ".damaged-" + timeStamp();
    std::string target = base;
    auto taken = [](const std::string& t) {
        if (pathTaken(t)) return true;
        for (const char* c : kCompanions) {
            if (pathTaken(t + c)) return true;
        }
        return false;
    };
    for (int n = 2; taken(target); ++n) target = base + "-" + std::to_string(n);

    MoveResult result;
    std::error_code ec;
    fs::rename(path, target, ec);
    if (ec) {
        result.trouble = "cannot rename it to " + target + ": " + ec.message();
        return result;
    }
    result.movedTo = target;
    for (const char* c : kCompanions) {
        if (!pathTaken(path + c)) continue;
        fs::rename(path + c, target + c, ec);
        if (ec) {
            result.trouble = "cannot move " + path + c + ": " + ec.message();
            return result;
        }
    }
    return result;
}

}  // namespace

struct SettingsStore::State {
    explicit State(std::string path) : path_(std::move(path)) {}
    ~State() {
        stopWriter();
        close();
    }

    std::string path_;
    mutable std::mutex mutex_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* read_ = nullptr;
    sqlite3_stmt* write_ = nullptr;
    sqlite3_stmt* list_ = nullptr;
    bool persistent_ = false;
    bool readOnly_ = false;
    std::optional<std::string> setAside_;
    std::shared_ptr<const WriteObserver> observer_;
    // Failures come in streaks (a full disk stays full); one line per streak
    // keeps the log readable when the game reads and writes on every touch.
    int failedWrites_ = 0;
    mutable bool readFailureLogged_ = false;

    void close() {
        for (sqlite3_stmt** s : {&read_, &write_, &list_}) {
            sqlite3_finalize(*s);
            *s = nullptr;
        }
        sqlite3_close(db_);
        db_ = nullptr;
    }

    std::string lastError() const { return db_ ? sqlite3_errmsg(db_) : "out of memory"; }

    // run() that tries again while another connection holds the file: several
    // copies of the game opening a new file at once all want to set it up, and
    // some of those steps (switching the journal mode) get "busy" at once
    // instead of waiting through the busy timeout.
    int runPatiently(const char* sql, std::string* firstText = nullptr) {
        auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
        int rc;
        while (isBusyCode(rc = run(sql, firstText)) && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return rc;
    }

    // Runs a statement that needs no parameters; `firstText` gets the first
    // column of the first row when asked for.
    int run(const char* sql, std::string* firstText = nullptr) {
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr);
        if (rc != SQLITE_OK) return rc;
        bool first = true;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            if (first && firstText) *firstText = columnString(stmt, 0);
            first = false;
        }
        sqlite3_finalize(stmt);
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    }

    OpenResult failed(int rc, const std::string& what) {
        std::string problem = what + ": " + lastError();
        return isDamageCode(rc) ? damaged(problem) : unusable(problem);
    }

    int prepareCached() {
        int rc = SQLITE_OK;
        for (auto [sql, slot] : {std::pair{kReadSql, &read_}, {kWriteSql, &write_}, {kListSql, &list_}}) {
            rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, slot, nullptr);
            if (rc != SQLITE_OK) break;
        }
        return rc;
    }

    OpenResult openFile() {
        std::error_code ec;
        auto status = fs::status(path_, ec);
        if (fs::exists(status) && !fs::is_regular_file(status)) return unusable("not a regular file");
        if (nonEmptyFile(path_)) {
            if (!startsLikeDatabase(path_)) return damaged("not a SQLite database");
            if (auto problem = probeProblem(path_)) return damaged(*problem);
        }
        int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
        if (rc != SQLITE_OK) return failed(rc, "cannot open");
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);

        // Also rolls back a journal left by a kill, which the read-only probe may not do.
        rc = runPatiently("SELECT count(*) FROM sqlite_master");
        if ((rc & 0xff) == SQLITE_READONLY || (rc == SQLITE_OK && sqlite3_db_readonly(db_, "main") == 1))
            return openReadOnly();
        if (rc != SQLITE_OK) return failed(rc, "cannot read schema");

        std::string mode;
        rc = runPatiently("PRAGMA journal_mode=WAL", &mode);
        if (rc != SQLITE_OK) return failed(rc, "cannot switch to write-ahead logging");
        wal_ = mode == "wal";
        if (!wal_) {
            // Still durable with a rollback journal, only slower.
            COVE_WARN(kTag, "settings file %s stays in journal mode '%s' (write-ahead log unavailable)", path_.c_str(),
                      mode.c_str());
        }
        // The default for WAL (NORMAL) can drop the last commits on power loss.
        rc = runPatiently("PRAGMA synchronous=FULL");
        if (rc != SQLITE_OK) return failed(rc, "cannot set synchronous=FULL");
        rc = runPatiently(kCreateTable);
        if (rc != SQLITE_OK) return failed(rc, "cannot create the settings table");

        // The file is a few pages, so checking it costs nothing, and damage found
        // now is set aside instead of surfacing as odd values mid-game.
        std::string verdict;
        rc = runPatiently("PRAGMA quick_check(1)", &verdict);
        if (rc != SQLITE_OK) return failed(rc, "cannot check integrity");
        if (verdict != "ok") return damaged("integrity check failed: " + verdict);

        rc = prepareCached();
        if (rc != SQLITE_OK) return failed(rc, "cannot prepare statements");
        persistent_ = true;
        return ready();
    }

    // Opens the file for reading only, creating nothing beside it. A log or
    // journal left beside it is read through a normal read-only connection; with
    // none (a clean exit), the main file holds everything and is read as it is,
    // which needs no shared-memory companion a read-only folder could not hold.
    OpenResult openReadOnly() {
        close();
        int rc;
        if (pathTaken(path_ + "-wal") || pathTaken(path_ + "-journal")) {
            rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
        } else {
            std::string uri = "file:" + uriPath(path_) + "?immutable=1";
            rc = sqlite3_open_v2(uri.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
        }
        if (rc == SQLITE_OK) rc = runPatiently("SELECT count(*) FROM sqlite_master");
        if (rc != SQLITE_OK) return failed(rc, "cannot read it");
        return {OpenOutcome::ReadOnly, "read-only"};
    }

    // Copies the read-only file open in db_ into memory, which then serves the
    // session: the stored values are read, and changes last until the game ends.
    OpenResult copyReadOnlyFile() {
        sqlite3* file = db_;
        db_ = nullptr;
        int rc = sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_backup* copy = sqlite3_backup_init(db_, "main", file, "main");
            if (!copy) {
                rc = sqlite3_errcode(db_);
            } else {
                rc = sqlite3_backup_step(copy, -1);
                sqlite3_backup_finish(copy);
                if (rc == SQLITE_DONE) rc = SQLITE_OK;
            }
        }
        std::string problem = rc == SQLITE_OK ? "" : sqlite3_errmsg(file);
        sqlite3_close(file);
        if (rc != SQLITE_OK)
            return isDamageCode(rc) ? damaged("cannot read it: " + problem) : unusable("cannot read it: " + problem);
        std::string verdict;
        rc = run("PRAGMA quick_check(1)", &verdict);
        if (rc != SQLITE_OK) return failed(rc, "cannot check integrity");
        if (verdict != "ok") return damaged("integrity check failed: " + verdict);
        rc = run(kCreateTable);
        if (rc == SQLITE_OK) rc = prepareCached();
        if (rc != SQLITE_OK) return failed(rc, "cannot prepare statements");
        readOnly_ = true;
        return ready();
    }

    void openMemory() {
        close();
        persistent_ = false;
        if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK ||
            run(kCreateTable) != SQLITE_OK || prepareCached() != SQLITE_OK) {
            // Only reachable when memory itself runs out; every call then gives defaults.
            COVE_ERROR(kTag, "cannot create the in-memory settings store: %s", lastError().c_str());
            close();
        }
    }

    void logReadFailure(int rc) const {
        if (readFailureLogged_) return;
        readFailureLogged_ = true;
        COVE_ERROR(kTag, "cannot read settings from %s: %s (code %d); using defaults", path_.c_str(),
                   sqlite3_errmsg(db_), rc);
    }

    // Steps the read statement for `key`; true when a row of kind `want` is
    // current. The caller holds the lock and a StatementUse on read_.
    bool findRow(const std::string& key, Type want) const {
        sqlite3_bind_text(read_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        int rc = sqlite3_step(read_);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            logReadFailure(rc);
            return false;
        }
        readFailureLogged_ = false;
        return rc == SQLITE_ROW && typeFromColumn(read_, 0) == want;
    }

    // Binds the value into parameter 3 of write_ and commits; returns the
    // observer to tell, or null when the write failed or nobody listens.
    // A set made inside a group, told to the observer once the group's commit is durable.
    struct Notice {
        std::string key;
        Type type;
        std::string value;
    };

    template <class BindValue>
    std::shared_ptr<const WriteObserver> store(const std::string& key, Type type, const std::string& valueText,
                                               BindValue bindValue) {
        std::lock_guard lock(mutex_);
        if (!db_) return nullptr;
        StatementUse use(write_);
        sqlite3_bind_text(write_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        sqlite3_bind_text(write_, 2, typeWord(type), -1, SQLITE_STATIC);
        bindValue(write_);
        int rc = sqlite3_step(write_);
        if (rc != SQLITE_DONE) {
            if (failedWrites_++ == 0) {
                COVE_ERROR(kTag, "cannot save setting '%s' to %s: %s (code %d); the value is lost", key.c_str(),
                           path_.c_str(), sqlite3_errmsg(db_), rc);
            }
            return nullptr;
        }
        if (failedWrites_ > 0) {
            COVE_LOG(kTag, "saving to %s works again after %d failed writes", path_.c_str(), failedWrites_);
            failedWrites_ = 0;
        }
        if (batchDepth_ > 0) {
            held_.push_back({key, type, valueText});
            return nullptr;
        }
        return observer_;
    }

    int batchDepth_ = 0;
    bool batchOpen_ = false;
    std::vector<Notice> held_;

    // Every row of the file of a kind we know, in key order, to `add`. The caller holds the lock.
    void listRows(const std::function<void(Entry)>& add) const {
        sqlite3_stmt* stmt = list_;
        StatementUse use(stmt);
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            auto type = typeFromColumn(stmt, 1);
            if (!type) continue;
            Entry e{columnString(stmt, 0), *type, {}};
            if (*type == Type::Bool) {
                e.value = sqlite3_column_int64(stmt, 2) != 0 ? "true" : "false";
            } else {
                e.value = columnString(stmt, 2);  // SQLite renders integers in decimal
            }
            add(std::move(e));
        }
        if (rc != SQLITE_DONE) logReadFailure(rc);
    }

    // ---- writes behind: the sets queue up in order and the writer thread commits them on a
    // connection of its own, so a read on the main connection never waits for a commit's sync
    // (with a write-ahead log, readers and the one writer do not block each other).

    // One set on its way to the disk; `seq` orders every set of the store.
    struct Row {
        std::string key;
        Type type = Type::String;
        std::int64_t number = 0;  // a bool or an int
        std::string text;         // the value as text (a string's value itself)
        std::uint64_t seq = 0;
    };
    struct Job {
        std::vector<Row> rows;  // more than one: a group, committed as one
        std::uint64_t seq = 0;  // of its last row
    };

    bool wal_ = false;
    bool behind_ = false;
    sqlite3* writerDb_ = nullptr;  // the writer thread's alone once it runs
    sqlite3_stmt* writerStmt_ = nullptr;
    std::thread writer_;
    std::condition_variable wake_, written_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::uint64_t lastSeq_ = 0, queuedSeq_ = 0, writtenSeq_ = 0;
    // Sets not written yet, by key: the latest of each, which reads see before the file's.
    std::unordered_map<std::string, Row> unwritten_;
    std::vector<Row> groupRows_;

    // Opens the writer's connection and starts it; false (nothing started) when it cannot.
    bool startWriter() {
        int rc = sqlite3_open_v2(path_.c_str(), &writerDb_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_extended_result_codes(writerDb_, 1);
            sqlite3_busy_timeout(writerDb_, kBusyTimeoutMs);
            // Per connection: the writer syncs every commit, as the main connection does.
            rc = sqlite3_exec(writerDb_, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
        }
        if (rc == SQLITE_OK)
            rc = sqlite3_prepare_v3(writerDb_, kWriteSql, -1, SQLITE_PREPARE_PERSISTENT, &writerStmt_, nullptr);
        if (rc != SQLITE_OK) {
            COVE_WARN(kTag, "cannot write %s from a writer thread (%s); each set is written at once", path_.c_str(),
                      writerDb_ ? sqlite3_errmsg(writerDb_) : "out of memory");
            closeWriter();
            return false;
        }
        behind_ = true;
        writer_ = std::thread([this] { writeLoop(); });
        return true;
    }

    void closeWriter() {
        sqlite3_finalize(writerStmt_);
        writerStmt_ = nullptr;
        sqlite3_close(writerDb_);
        writerDb_ = nullptr;
    }

    // Writes whatever is queued, then ends the writer.
    void stopWriter() {
        if (!writer_.joinable()) return;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        writer_.join();
        closeWriter();
    }

    // The set of `key` not written yet, or null. The caller holds the lock.
    const Row* unwritten(const std::string& key) const {
        if (!behind_) return nullptr;
        auto it = unwritten_.find(key);
        return it == unwritten_.end() ? nullptr : &it->second;
    }

    // Takes a set made with writes behind: reads see it from now on, and it is queued (or kept
    // for its group's commit). Returns the observer to tell, or null. The caller holds the lock.
    std::shared_ptr<const WriteObserver> setBehind(Row row) {
        row.seq = ++lastSeq_;
        unwritten_[row.key] = row;
        if (batchDepth_ > 0) {
            held_.push_back({row.key, row.type, row.text});
            groupRows_.push_back(std::move(row));
            return nullptr;
        }
        Job job;
        job.seq = row.seq;
        job.rows.push_back(std::move(row));
        queue(std::move(job));
        return observer_;
    }

    // The caller holds the lock.
    void queue(Job job) {
        queuedSeq_ = job.seq;
        jobs_.push_back(std::move(job));
        wake_.notify_one();
    }

    void flush() {
        std::unique_lock lock(mutex_);
        if (!behind_) return;
        const std::uint64_t target = queuedSeq_;
        written_.wait(lock, [&] { return writtenSeq_ >= target; });
    }

    void writeLoop() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
                if (jobs_.empty()) break;  // stopping, and everything is written
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            commit(job.rows);
            {
                std::lock_guard lock(mutex_);
                // Reads now find these in the file (or, for a failed write, what it held before),
                // unless a later set of the same key is still on its way.
                for (const Row& r : job.rows) {
                    auto it = unwritten_.find(r.key);
                    if (it != unwritten_.end() && it->second.seq == r.seq) unwritten_.erase(it);
                }
                writtenSeq_ = job.seq;
            }
            written_.notify_all();
        }
    }

    // Writes `row` with the writer's statement; the SQLite result code.
    int writeRow(const Row& row) {
        StatementUse use(writerStmt_);
        sqlite3_bind_text(writerStmt_, 1, row.key.data(), static_cast<int>(row.key.size()), SQLITE_STATIC);
        sqlite3_bind_text(writerStmt_, 2, typeWord(row.type), -1, SQLITE_STATIC);
        if (row.type == Type::String)
            sqlite3_bind_text(writerStmt_, 3, row.text.data(), static_cast<int>(row.text.size()), SQLITE_STATIC);
        else
            sqlite3_bind_int64(writerStmt_, 3, row.number);
        int rc = sqlite3_step(writerStmt_);
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    }

    // One durable commit of `rows`, all of them or none; on the writer thread, unlocked.
    void commit(const std::vector<Row>& rows) {
        const bool group = rows.size() > 1;
        int rc = group ? sqlite3_exec(writerDb_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) : SQLITE_OK;
        for (std::size_t i = 0; rc == SQLITE_OK && i < rows.size(); ++i) rc = writeRow(rows[i]);
        if (group && rc == SQLITE_OK) rc = sqlite3_exec(writerDb_, "COMMIT", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            if (failedWrites_++ == 0) {
                const std::string what =
                    group ? std::to_string(rows.size()) + " grouped settings" : "setting '" + rows[0].key + "'";
                COVE_ERROR(kTag, "cannot save %s to %s: %s (code %d); %s lost", what.c_str(), path_.c_str(),
                           sqlite3_errmsg(writerDb_), rc, group ? "the values are" : "the value is");
            }
            if (group && !sqlite3_get_autocommit(writerDb_))
                sqlite3_exec(writerDb_, "ROLLBACK", nullptr, nullptr, nullptr);
            return;
        }
        if (failedWrites_ > 0) {
            COVE_LOG(kTag, "saving to %s works again after %d failed writes", path_.c_str(), failedWrites_);
            failedWrites_ = 0;
        }
    }
};

SettingsStore::SettingsStore(const std::string& filePath, Writes writes) : state_(std::make_unique<State>(filePath)) {
    State& s = *state_;
    open(s);
    // Memory and a read-only file's copy write at memory speed; without a write-ahead log a
    // commit would keep the main connection's reads waiting anyway.
    if (writes == Writes::Behind && s.db_ && s.persistent_ && !s.readOnly_ && s.wal_) s.startWriter();
}

void SettingsStore::open(State& s) {
    OpenResult result = s.openFile();
    if (result.outcome == OpenOutcome::Damaged) {
        s.close();
        MoveResult moved = moveAside(s.path_);
        s.setAside_ = moved.movedTo;
        if (!moved.trouble.empty()) {
            // Starting fresh beside a leftover companion would replay it into the new file.
            std::string done = moved.movedTo ? "moved it to " + *moved.movedTo + " but " : "";
            COVE_ERROR(kTag, "settings file %s is damaged (%s); %s%s; settings last for this session only",
                       s.path_.c_str(), result.problem.c_str(), done.c_str(), moved.trouble.c_str());
            s.openMemory();
            return;
        }
        COVE_ERROR(kTag, "settings file %s is damaged (%s); moved it to %s and starting from defaults", s.path_.c_str(),
                   result.problem.c_str(), moved.movedTo->c_str());
        result = s.openFile();
    }
    if (result.outcome == OpenOutcome::ReadOnly) {
        result = s.copyReadOnlyFile();
        if (result.outcome == OpenOutcome::Ready) {
            COVE_WARN(kTag, "settings file %s can only be read; its settings are used, but changes will not be kept",
                      s.path_.c_str());
            return;
        }
    }
    if (result.outcome != OpenOutcome::Ready) {
        COVE_ERROR(kTag, "cannot use settings file %s (%s); settings last for this session only", s.path_.c_str(),
                   result.problem.c_str());
        s.openMemory();
    }
}

SettingsStore::~SettingsStore() = default;

bool SettingsStore::getBool(const std::string& key, bool def) const {
    std::lock_guard lock(state_->mutex_);
    if (const State::Row* r = state_->unwritten(key)) return r->type == Type::Bool ? r->number != 0 : def;
    if (!state_->db_) return def;
    StatementUse use(state_->read_);
    if (!state_->findRow(key, Type::Bool) || sqlite3_column_type(state_->read_, 1) != SQLITE_INTEGER) return def;
    return sqlite3_column_int64(state_->read_, 1) != 0;
}

int SettingsStore::getInt(const std::string& key, int def) const {
    std::lock_guard lock(state_->mutex_);
    if (const State::Row* r = state_->unwritten(key)) return r->type == Type::Int ? static_cast<int>(r->number) : def;
    if (!state_->db_) return def;
    StatementUse use(state_->read_);
    if (!state_->findRow(key, Type::Int) || sqlite3_column_type(state_->read_, 1) != SQLITE_INTEGER) return def;
    sqlite3_int64 v = sqlite3_column_int64(state_->read_, 1);
    return (v < INT_MIN || v > INT_MAX) ? def : static_cast<int>(v);
}

std::string SettingsStore::getString(const std::string& key, const std::string& def) const {
    std::lock_guard lock(state_->mutex_);
    if (const State::Row* r = state_->unwritten(key)) return r->type == Type::String ? r->text : def;
    if (!state_->db_) return def;
    StatementUse use(state_->read_);
    if (!state_->findRow(key, Type::String) || sqlite3_column_type(state_->read_, 1) != SQLITE_TEXT) return def;
    return columnString(state_->read_, 1);
}

namespace {
// With writes behind, hands the set to the writer and gives the observer to tell; nothing when the
// store writes at once.
template <class State, class Observer>
bool setBehind(State& s, const std::string& key, Type type, std::int64_t number, const std::string& text,
               Observer& observer) {
    std::lock_guard lock(s.mutex_);
    if (!s.behind_) return false;
    typename State::Row row;
    row.key = key;
    row.type = type;
    row.number = number;
    row.text = text;
    observer = s.setBehind(std::move(row));
    return true;
}
}  // namespace

void SettingsStore::setBool(const std::string& key, bool value) {
    const std::string text = value ? "true" : "false";
    std::shared_ptr<const WriteObserver> observer;
    if (setBehind(*state_, key, Type::Bool, value ? 1 : 0, text, observer)) {
        if (observer && *observer) (*observer)(key, Type::Bool, text);
        return;
    }
    observer = state_->store(key, Type::Bool, text, [&](sqlite3_stmt* s) { sqlite3_bind_int(s, 3, value ? 1 : 0); });
    if (observer && *observer) (*observer)(key, Type::Bool, text);
}

void SettingsStore::setInt(const std::string& key, int value) {
    const std::string text = std::to_string(value);
    std::shared_ptr<const WriteObserver> observer;
    if (setBehind(*state_, key, Type::Int, value, text, observer)) {
        if (observer && *observer) (*observer)(key, Type::Int, text);
        return;
    }
    observer = state_->store(key, Type::Int, text, [&](sqlite3_stmt* s) { sqlite3_bind_int(s, 3, value); });
    if (observer && *observer) (*observer)(key, Type::Int, text);
}

void SettingsStore::setString(const std::string& key, const std::string& value) {
    std::shared_ptr<const WriteObserver> observer;
    if (setBehind(*state_, key, Type::String, 0, value, observer)) {
        if (observer && *observer) (*observer)(key, Type::String, value);
        return;
    }
    observer = state_->store(key, Type::String, value, [&](sqlite3_stmt* s) {
        sqlite3_bind_text(s, 3, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
    });
    if (observer && *observer) (*observer)(key, Type::String, value);
}

void SettingsStore::beginBatch() {
    std::lock_guard lock(state_->mutex_);
    State& s = *state_;
    if (s.batchDepth_++ > 0 || !s.db_ || s.behind_) return;
    char* why = nullptr;
    s.batchOpen_ = sqlite3_exec(s.db_, "BEGIN IMMEDIATE", nullptr, nullptr, &why) == SQLITE_OK;
    if (!s.batchOpen_)
        COVE_WARN(kTag, "cannot group settings writes in %s (%s); each commits alone", s.path_.c_str(),
                  why ? why : "?");
    sqlite3_free(why);
}

void SettingsStore::endBatch() {
    std::vector<State::Notice> told;
    std::shared_ptr<const WriteObserver> observer;
    {
        std::lock_guard lock(state_->mutex_);
        State& s = *state_;
        assert(s.batchDepth_ > 0);
        if (s.batchDepth_ == 0 || --s.batchDepth_ > 0) return;
        told.swap(s.held_);
        if (s.behind_ && !s.groupRows_.empty()) {
            State::Job job;
            job.rows.swap(s.groupRows_);
            job.seq = job.rows.back().seq;
            s.queue(std::move(job));
        }
        if (s.batchOpen_ && s.db_) {
            s.batchOpen_ = false;
            char* why = nullptr;
            if (sqlite3_exec(s.db_, "COMMIT", nullptr, nullptr, &why) != SQLITE_OK) {
                COVE_ERROR(kTag, "cannot save %zu grouped settings to %s: %s; the values are lost", told.size(),
                           s.path_.c_str(), why ? why : "?");
                sqlite3_exec(s.db_, "ROLLBACK", nullptr, nullptr, nullptr);
                told.clear();
            }
            sqlite3_free(why);
        }
        observer = s.observer_;
    }
    if (observer && *observer)
        for (const State::Notice& n : told) (*observer)(n.key, n.type, n.value);
}

std::vector<SettingsStore::Entry> SettingsStore::entries() const {
    std::lock_guard lock(state_->mutex_);
    std::vector<Entry> out;
    if (!state_->db_) return out;
    if (state_->behind_ && !state_->unwritten_.empty()) {
        // The file's rows with the sets still on their way in place of theirs.
        std::map<std::string, Entry> merged;
        for (const auto& [key, row] : state_->unwritten_) merged[key] = {key, row.type, row.text};
        state_->listRows([&](Entry e) { merged.try_emplace(e.key, std::move(e)); });
        for (auto& [key, e] : merged) out.push_back(std::move(e));
        return out;
    }
    state_->listRows([&](Entry e) { out.push_back(std::move(e)); });
    return out;
}

void SettingsStore::flush() { state_->flush(); }

bool SettingsStore::writesBehind() const {
    std::lock_guard lock(state_->mutex_);
    return state_->behind_;
}

namespace {

const char* storageName(int columnType) {
    switch (columnType) {
        case SQLITE_INTEGER: return "a number";
        case SQLITE_FLOAT: return "a fraction";
        case SQLITE_TEXT: return "text";
        case SQLITE_BLOB: return "bytes";
        default: return "nothing";
    }
}

// Why a read of this row's kind would give the default instead of the value; mirrors the getters.
std::string ignoredBecause(sqlite3_stmt* stmt, std::optional<Type> type, const std::string& typeText) {
    if (!type) return "unknown kind '" + typeText + "'";
    int stored = sqlite3_column_type(stmt, 2);
    int wanted = *type == Type::String ? SQLITE_TEXT : SQLITE_INTEGER;
    if (stored != wanted) return std::string("stored as ") + storageName(stored) + ", not as " + typeWord(*type);
    sqlite3_int64 v = sqlite3_column_int64(stmt, 2);
    if (*type == Type::Int && (v < INT_MIN || v > INT_MAX)) return "outside the 32-bit range";
    return "";
}

}  // namespace

std::optional<std::vector<SettingsStore::StoredRow>> SettingsStore::readRows(const std::string& filePath,
                                                                             std::string& problem) {
    std::error_code ec;
    auto status = fs::status(filePath, ec);
    if (!fs::exists(status)) return std::vector<StoredRow>{};
    if (!fs::is_regular_file(status)) {
        problem = "not a regular file";
        return std::nullopt;
    }
    if (!nonEmptyFile(filePath)) return std::vector<StoredRow>{};
    if (!startsLikeDatabase(filePath)) {
        problem = "not a SQLite database";
        return std::nullopt;
    }
    // The read-only open of the store itself, without the copy into memory.
    State reader(filePath);
    OpenResult opened = reader.openReadOnly();
    if (opened.outcome != OpenOutcome::ReadOnly) {
        problem = opened.problem;
        return std::nullopt;
    }
    std::string verdict;
    int rc = reader.run("PRAGMA quick_check(1)", &verdict);
    if (rc == SQLITE_OK && verdict != "ok") {
        problem = "integrity check failed: " + verdict;
        return std::nullopt;
    }
    std::string tables;
    if (rc == SQLITE_OK)
        rc = reader.run("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'settings'", &tables);
    if (rc == SQLITE_OK && tables == "0") return std::vector<StoredRow>{};
    sqlite3_stmt* stmt = nullptr;
    if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(reader.db_, kListSql, -1, &stmt, nullptr);
    std::vector<StoredRow> rows;
    while (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        rc = SQLITE_OK;
        // The value's storage class is judged before reading it as text, which may convert it.
        StoredRow row{columnString(stmt, 0), columnString(stmt, 1), {}, {}};
        auto type = typeFromColumn(stmt, 1);
        row.ignored = ignoredBecause(stmt, type, row.type);
        row.value = columnString(stmt, 2);
        if (type == Type::Bool && row.ignored.empty())
            row.value = sqlite3_column_int64(stmt, 2) != 0 ? "true" : "false";
        rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) {
        problem = reader.lastError();
        rows.clear();
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) return std::nullopt;
    return rows;
}

void SettingsStore::setWriteObserver(WriteObserver observer) {
    auto shared = observer ? std::make_shared<const WriteObserver>(std::move(observer)) : nullptr;
    std::lock_guard lock(state_->mutex_);
    state_->observer_ = std::move(shared);
}

std::optional<std::string> SettingsStore::setAsidePath() const {
    std::lock_guard lock(state_->mutex_);
    return state_->setAside_;
}

bool SettingsStore::isPersistent() const {
    std::lock_guard lock(state_->mutex_);
    return state_->persistent_;
}

bool SettingsStore::isReadOnly() const {
    std::lock_guard lock(state_->mutex_);
    return state_->readOnly_;
}

const std::string& SettingsStore::filePath() const { return state_->path_; }

const char* SettingsStore::typeName(Type type) {
    switch (type) {
        case Type::Bool: return "bool";
        case Type::Int: return "int";
        case Type::String: return "string";
    }
    return "string";
}

}  // namespace cove
