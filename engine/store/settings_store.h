#pragma once
// The player's settings and progress flags, kept in one SQLite file that
// survives crashes, kills and power loss. A damaged file is set aside, never
// lost, a file that may only be read gives its values to a session-only store,
// and an unusable location degrades to an empty session-only store.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cove {

/// Typed key-value settings on disk. Each set is one durable commit, made before the set returns
/// or, with writes behind, by the store's writer thread in the order of the sets while reads see the
/// new value at once. Safe to share between threads.
class SettingsStore {
public:
    /// When a set reaches the disk.
    enum class Writes {
        /// Committed and synced before the set returns.
        Immediate,
        /// Handed to the store's writer thread, which commits the sets one after another in the
        /// order they were made (a group as one commit); reads see a value from the moment it is
        /// set. A kill may lose the last sets not yet written, never one before a set that was
        /// kept. flush() and the destructor wait until everything is on disk. Only a file that
        /// is written through a write-ahead log writes behind; any other store writes at once.
        Behind,
    };

    /// Kind of value held under a key; a read asking for another kind gets its default.
    enum class Type { Bool, Int, String };

    /// One stored key with its kind and its value as text ("true"/"false", decimal, or the string itself).
    struct Entry {
        /// The key exactly as it was set.
        std::string key;
        /// The kind it was last set as.
        Type type = Type::String;
        /// The value as text, in the same form the write observer gets.
        std::string value;
        /// Field-by-field equality.
        bool operator==(const Entry&) const = default;
    };

    /// One row of a settings file exactly as it is stored, for looking into the file.
    struct StoredRow {
        /// The key.
        std::string key;
        /// The kind word as stored ("bool", "int", "string", or whatever else is there).
        std::string type;
        /// The value as text ("true"/"false" for a readable bool).
        std::string value;
        /// Why the game would not read this value (it would use its default), or "" when it would.
        std::string ignored;
        /// Field-by-field equality.
        bool operator==(const StoredRow&) const = default;
    };

    /// Every row of the file at `filePath`, sorted by key, read without changing, moving or creating
    /// anything (a missing file has no rows); nothing, with `problem` set, when it cannot be read.
    static std::optional<std::vector<StoredRow>> readRows(const std::string& filePath, std::string& problem);

    /// Hears about every set, with the value as text: with immediate writes after it is durable
    /// (a failed one is not told), with writes behind as soon as it is made (a group's at its end),
    /// before it reaches the disk.
    using WriteObserver = std::function<void(const std::string& key, Type type, const std::string& valueText)>;

    /// Opens or creates the store at `filePath`; never throws, and falls back to memory if the file is unusable.
    explicit SettingsStore(const std::string& filePath, Writes writes = Writes::Immediate);
    /// Closes the file once everything already set is on disk.
    ~SettingsStore();
    /// Not copyable: one store owns one open file.
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    /// The value stored under `key` as a bool, or `def` if absent or stored as another kind.
    bool getBool(const std::string& key, bool def) const;
    /// The value stored under `key` as an int, or `def` if absent or stored as another kind.
    int getInt(const std::string& key, int def) const;
    /// The value stored under `key` as a string, or `def` if absent or stored as another kind.
    std::string getString(const std::string& key, const std::string& def) const;

    /// Stores a bool under `key` (on disk before returning unless writes are behind); a failed write
    /// is logged and changes nothing (written behind, from the moment it fails).
    void setBool(const std::string& key, bool value);
    /// Stores an int under `key`, on disk as setBool() says; a failed write is logged and changes nothing.
    void setInt(const std::string& key, int value);
    /// Stores a string under `key`, on disk as setBool() says; a failed write is logged and changes nothing.
    void setString(const std::string& key, const std::string& value);
    /// Returns once every set made so far is on disk (or known to have failed); at once when writes
    /// are not behind. Call it before the process ends without running destructors.
    void flush();
    /// True when sets are written behind by the writer thread.
    bool writesBehind() const;

    /// Starts a group: every set from here to the matching endBatch() lands in one durable commit
    /// made by endBatch() (all of them or, if that commit fails, none; written behind, the writer
    /// makes it after), and the write observer hears of them then. Reads in between see the new
    /// values. Groups may nest; the outermost commits.
    void beginBatch();
    /// Ends a group begun with beginBatch(); the outermost end commits and tells the observer.
    void endBatch();
    /// A group for the lifetime of a scope.
    class Batch {
    public:
        /// Begins a group on `store`.
        explicit Batch(SettingsStore& store) : store_(store) { store_.beginBatch(); }
        /// Ends it.
        ~Batch() { store_.endBatch(); }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        SettingsStore& store_;
    };

    /// Every stored key, sorted by key (byte order).
    std::vector<Entry> entries() const;

    /// Installs the hook told about each successful set (on the setting thread, store unlocked); empty removes it.
    void setWriteObserver(WriteObserver observer);

    /// Where a damaged file found at open was moved to, if that happened.
    std::optional<std::string> setAsidePath() const;
    /// False when the store lives in memory only and nothing will outlast the session.
    bool isPersistent() const;
    /// True when the file could only be read: its values were read, and changes last the session only.
    bool isReadOnly() const;
    /// The file path this store was asked to open.
    const std::string& filePath() const;

    /// Lower-case name of a type, as the settings command prints it ("bool", "int", "string").
    static const char* typeName(Type type);

private:
    struct State;
    // Opens the file into `s`, setting a damaged one aside, or falls back to memory.
    static void open(State& s);
    std::unique_ptr<State> state_;
};

}  // namespace cove
