/*
 * Exercises a settings store on real files in temporary folders: typed values, grouped sets,
 * threads, damaged files, unusable places, failed writes, read-only files and racing first opens.
 * The usual path is to open a store, set values, let a block end so the store closes, then open
 * the same path again and see what the file itself holds. LogCapture objects are made before the
 * store they watch, because the lines that matter can be logged while it opens. Tests that change
 * a process-wide limit or the user id do so in a child made by EXPECT_EXIT, which reports through
 * its exit code and stderr, while the parent then inspects the file the child left.
 */
#include "engine/store/settings_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <thread>
#include <tuple>

#include "store_test_support.h"

namespace {

namespace fs = std::filesystem;
using cove::SettingsStore;
using store_test::LogCapture;
using store_test::readBytes;
using store_test::TempDir;
using store_test::writeBytes;
using testing::ElementsAre;
using testing::HasSubstr;
using Type = SettingsStore::Type;
using namespace std::string_literals;

// A value of any kind, written as entries() prints it.
struct Row {
    // May hold quotes, a NUL or text outside ASCII; it has to come back byte for byte.
    std::string key;
    Type type;
    // "true" or "false" for Bool, decimal digits with an optional minus for Int, the raw bytes for
    // String.
    std::string text;
};

// Turns the text back into a typed set. For Bool, anything but "true" counts as false; for Int,
// std::stoi throws on text that is no number or does not fit an int, so rows must stay within
// -2147483648 to 2147483647.
void put(SettingsStore& store, const Row& r) {
    switch (r.type) {
        case Type::Bool: store.setBool(r.key, r.text == "true"); break;
        case Type::Int: store.setInt(r.key, std::stoi(r.text)); break;
        case Type::String: store.setString(r.key, r.text); break;
    }
}

// The same n and seed give the same bytes on each call, as mt19937's sequence is fixed by the
// standard. Tests rely on this: they write randomBytes(32768, 9) and later call it again for the
// expected content.
std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string out(n, '\0');
    for (char& c : out) c = static_cast<char>(rng() & 0xff);
    return out;
}

// The bytes of a small, healthy store file, to cut up into damaged ones.
std::string healthyFileBytes() {
    TempDir dir;
    std::string path = dir.file("healthy.db");
    {
        // The store must be closed before the bytes are read: with a write-ahead log, sets may
        // still sit in the -wal file until the last connection closes, and readBytes is given the
        // main file alone. Fifty values of 200 bytes make 10,000 bytes of text, well beyond the
        // short cuts damageCases() makes.
        SettingsStore store(path);
        for (int i = 0; i < 50; ++i) store.setString("filler." + std::to_string(i), std::string(200, 'f'));
    }
    return readBytes(path);
}

// Compares a file with the bytes it should hold without dumping either on failure.
testing::AssertionResult holdsBytes(const std::string& path, const std::string& expected) {
    std::string actual = readBytes(path);
    if (actual == expected) return testing::AssertionSuccess();
    return testing::AssertionFailure() << path << " holds " << actual.size() << " bytes that differ from the "
                                       << expected.size() << " expected";
}

// ---- values ----------------------------------------------------------------

TEST(store_Values, EveryKindRoundTripsAcrossReopenAndOtherKindsReadAsDefault) {
    // Keys must differ from each other, since entries() is compared with exactly one entry per
    // row. The rows cover both ends of the int range, an empty string, and quotes and SQL that
    // must be kept as plain text. The s suffix matters for the NUL row: without it the literals
    // would end at the NUL.
    const std::vector<Row> rows = {
        {"sound.enabled", Type::Bool, "true"},
        {"music.enabled", Type::Bool, "false"},
        {"coins", Type::Int, "2147483647"},
        {"debt", Type::Int, "-2147483648"},
        {"tutorial.step", Type::Int, "0"},
        {"player.name", Type::String, "Mia"},
        {"player.motto", Type::String, ""},
        {"it's \"quoted\"", Type::String, "say 'hi' and \"bye\""},
        {"x'); DROP TABLE settings; --", Type::Int, "7"},
        {"salon.名前", Type::String, "Café ✂️💅"},
        {"nul\0inside"s, Type::String, "before\0after"s},
        {"retyped", Type::Int, "5"},
    };
    TempDir dir;
    const std::string path = dir.file("settings.db");
    {
        SettingsStore store(path);
        // Set as a String here and as an Int by its row below, so the later set has to replace the
        // type along with the value.
        store.setString("retyped", "was a string first");
        for (const Row& r : rows) put(store, r);
    }

    SettingsStore store(path);
    ASSERT_TRUE(store.isPersistent());
    for (const Row& r : rows) {
        SCOPED_TRACE(r.key);
        // Each default is one no row holds, so getting it back proves the default path.
        EXPECT_EQ(store.getBool(r.key, true), r.type == Type::Bool ? r.text == "true" : true);
        // A bool has no spare value to serve as a telltale default, so both are tried.
        // music.enabled must give false twice, while coins, an Int, must give true and then false.
        EXPECT_EQ(store.getBool(r.key, false), r.type == Type::Bool ? r.text == "true" : false);
        EXPECT_EQ(store.getInt(r.key, -99), r.type == Type::Int ? std::stoi(r.text) : -99);
        EXPECT_EQ(store.getString(r.key, "<none>"), r.type == Type::String ? r.text : "<none>");
    }
    EXPECT_TRUE(store.getBool("never.written", true));
    EXPECT_FALSE(store.getBool("never.written", false));
    EXPECT_EQ(store.getInt("never.written", 42), 42);
    EXPECT_EQ(store.getString("never.written", "fallback"), "fallback");

    std::vector<SettingsStore::Entry> expected;
    for (const Row& r : rows) expected.push_back({r.key, r.type, r.text});
    // The rows are grouped by theme, while entries() is expected in key order. std::string
    // compares byte by byte, so player.motto moves ahead of player.name.
    std::sort(expected.begin(), expected.end(), [](auto& a, auto& b) { return a.key < b.key; });
    EXPECT_EQ(store.entries(), expected);
}

TEST(store_Values, ObserverHearsEachSetAfterItIsStoredAsText) {
    TempDir dir;
    SettingsStore store(dir.file("settings.db"));
    using H = std::tuple<std::string, Type, std::string, std::string>;
    std::vector<H> heard;
    store.setWriteObserver([&](const std::string& key, Type type, const std::string& text) {
        // Reading back from inside the hook proves the value is in and the store is not locked.
        std::string stored = "<missing>";
        // The fourth field of each record is what the store held for the key at the moment the
        // hook ran; it stays "<missing>" if the value is not there yet.
        for (const auto& e : store.entries()) {
            if (e.key == key) stored = e.value;
        }
        heard.emplace_back(key, type, text, stored);
    });
    store.setBool("z.on", true);
    // Sets the same key again with another value. The records must show true stored for the first
    // call and false for the second, which a hook run only after both sets could not produce.
    store.setBool("z.on", false);
    store.setInt("z.count", -12);
    store.setString("z.name", "Ana");
    // Null takes the observer off, so the set of z.quiet must leave no record in heard.
    store.setWriteObserver(nullptr);
    store.setInt("z.quiet", 1);

    EXPECT_THAT(heard, ElementsAre(H{"z.on", Type::Bool, "true", "true"}, H{"z.on", Type::Bool, "false", "false"},
                                   H{"z.count", Type::Int, "-12", "-12"}, H{"z.name", Type::String, "Ana", "Ana"}));
}

TEST(store_Values, AGroupCommitsOnceAtItsEndAndTheObserverHearsThen) {
    TempDir dir;
    SettingsStore store(dir.file("settings.db"));
    std::vector<std::string> heard;
    store.setWriteObserver(
        [&](const std::string& key, Type, const std::string& text) { heard.push_back(key + "=" + text); });
    store.setString("before", "x");
    {
        // The outermost group decides when the commit happens: at the closing brace of this block,
        // where outer is destroyed.
        SettingsStore::Batch outer(store);
        store.setString("feed", "<link>a</link>");
        store.setBool("flag", true);
        {
            // A group inside a group joins the outer one. Its end commits nothing, so after it
            // heard still holds only before=x and a second connection still finds no feed.
            SettingsStore::Batch inner(store);
            store.setInt("count", 3);
        }
        EXPECT_EQ(store.getString("feed", ""), "<link>a</link>") << "reads see the group's values";
        EXPECT_EQ(store.getInt("count", 0), 3);
        EXPECT_EQ(heard, std::vector<std::string>{"before=x"}) << "nothing is told before the commit";
        // A separate connection sees committed data only, whereas store also sees its own open
        // group.
        SettingsStore other(dir.file("settings.db"));
        EXPECT_EQ(other.getString("feed", "<none>"), "<none>") << "all of the group or none of it";
        EXPECT_EQ(other.getString("before", ""), "x");
    }
    // The observer hears the held-back sets in the order they were made, with the inner group's
    // count last.
    EXPECT_EQ(heard, (std::vector<std::string>{"before=x", "feed=<link>a</link>", "flag=true", "count=3"}));
    SettingsStore reopened(dir.file("settings.db"));
    EXPECT_EQ(reopened.getString("feed", ""), "<link>a</link>");
    EXPECT_TRUE(reopened.getBool("flag", false));
    EXPECT_EQ(reopened.getInt("count", 0), 3);
    store.setString("after", "y");
    EXPECT_EQ(heard.back(), "after=y") << "outside a group each set is told at once again";
}

TEST(store_Values, ThreadsSettingAndReadingAtOnceLoseNothing) {
    TempDir dir;
    constexpr int kThreads = 4;
    constexpr int kPerThread = 50;
    for (auto writes : {SettingsStore::Writes::Immediate, SettingsStore::Writes::Behind}) {
        const bool behind = writes == SettingsStore::Writes::Behind;
        SCOPED_TRACE(behind ? "written behind" : "written at once");
        // Each mode gets its own file, so the entry count after the second pass is not mixed with
        // rows from the first.
        const std::string path = dir.file(behind ? "behind.db" : "settings.db");
        {
            SettingsStore store(path, writes);
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t) {
                // t is captured by value because the loop goes on changing it; store can be
                // captured by reference because the threads are joined before it is destroyed.
                threads.emplace_back([&store, t] {
                    for (int i = 0; i < kPerThread; ++i) {
                        std::string key = "t" + std::to_string(t) + "." + std::to_string(i);
                        // Values are unique across threads as long as kPerThread stays at or below
                        // 1000: thread 3 at i = 7 stores 3007 under t3.7.
                        store.setInt(key, t * 1000 + i);
                        // A read racing other threads' writes must see this thread's own value.
                        if (store.getInt(key, -1) != t * 1000 + i) ADD_FAILURE() << key << " not read back";
                    }
                });
            }
            // Joining has to come before the block ends. The store is destroyed there, and in the
            // Behind mode that is also when sets still queued reach the file, before it is
            // reopened below.
            for (auto& th : threads) th.join();
        }
        SettingsStore reopened(path);
        EXPECT_EQ(reopened.entries().size(), static_cast<std::size_t>(kThreads * kPerThread));
        for (int t = 0; t < kThreads; ++t) {
            for (int i = 0; i < kPerThread; ++i) {
                EXPECT_EQ(reopened.getInt("t" + std::to_string(t) + "." + std::to_string(i), -1), t * 1000 + i);
            }
        }
    }
}

// ---- damaged files -----------------------------------------------------------

struct DamageCase {
    // Becomes part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores, and must be unique in the list.
    const char* name;
    // Written as the main file and expected back unchanged under the set-aside name.
    std::string bytes;
    std::string walBytes;  // empty: no companion files
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// DamageCase. It makes messages show the case's name in place of its raw content.
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class store_DamagedFile : public testing::TestWithParam<DamageCase> {};

TEST_P(store_DamagedFile, IsReportedSetAsideByteForByteAndReplacedByAWorkingStore) {
    const DamageCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file("settings.db");
    writeBytes(path, c.bytes);
    if (!c.walBytes.empty()) {
        writeBytes(path + "-wal", c.walBytes);
        writeBytes(path + "-shm", randomBytes(32768, 9));
    }

    // Declared outside the block because the set-aside files are checked only after the store has
    // closed, which shows that neither using nor closing the new store touched them.
    std::optional<std::string> aside;
    {
        LogCapture logs;
        SettingsStore store(path);
        aside = store.setAsidePath();
        ASSERT_TRUE(aside.has_value());
        EXPECT_THAT(*aside, testing::StartsWith(path + ".damaged-"));
        ASSERT_EQ(logs.errors().size(), 1u);
        EXPECT_THAT(logs.errors()[0], HasSubstr(path));
        EXPECT_THAT(logs.errors()[0], HasSubstr("damaged"));
        EXPECT_TRUE(store.isPersistent());
        // The damaged file yields the default 7. The 12 set below differs from it, so reading 12
        // after the reopen proves the value came from the new file.
        EXPECT_EQ(store.getInt("coins", 7), 7);
        EXPECT_TRUE(store.entries().empty());
        store.setInt("coins", 12);
    }
    EXPECT_TRUE(holdsBytes(*aside, c.bytes));
    if (!c.walBytes.empty()) {
        // The companions must move along with the main file and keep their suffixes. SQLite finds
        // a log by the database's name, so one left at the old path would be taken for the new
        // file's log.
        EXPECT_TRUE(holdsBytes(*aside + "-wal", c.walBytes));
        EXPECT_TRUE(holdsBytes(*aside + "-shm", randomBytes(32768, 9)));
    }

    // A fresh capture: the second open finds a healthy file and must log no error.
    LogCapture logs;
    SettingsStore reopened(path);
    EXPECT_EQ(reopened.getInt("coins", 7), 12);
    EXPECT_FALSE(reopened.setAsidePath().has_value());
    EXPECT_TRUE(logs.errors().empty());
}

// Called while GoogleTest registers the parameterized tests, before any test body runs, so
// healthyFileBytes() opens a real store even when a filter leaves these cases out.
std::vector<DamageCase> damageCases() {
    const std::string healthy = healthyFileBytes();
    // Keeps the 100-byte SQLite header and fills the rest with noise, so the file passes for a
    // database until its pages are read. healthy must hold at least 100 bytes, or the unsigned
    // subtraction would wrap.
    std::string badPages = healthy.substr(0, 100) + randomBytes(healthy.size() - 100, 5);
    // Ends inside a page whatever the page size: SQLite's pages are powers of two from 512 bytes
    // up, so half the file is a multiple of 256, and 1000 is not. A 16384-byte file would be cut
    // at 9192.
    std::string halfGone = healthy.substr(0, healthy.size() / 2 + 1000);
    return {
        {"RandomBytes", randomBytes(8192, 1), ""},
        {"ShortRandomBytes", randomBytes(37, 2), ""},
        {"TruncatedHeader", healthy.substr(0, 60), ""},
        {"HeaderButNoFullPage", healthy.substr(0, 1000), ""},
        {"HeaderThenGarbagePages", badPages, ""},
        {"CutOffMidway", halfGone, ""},
        {"RandomBytesWithCompanions", randomBytes(8192, 3), randomBytes(5000, 4)},
    };
}

INSTANTIATE_TEST_SUITE_P(Files, store_DamagedFile, testing::ValuesIn(damageCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(store_DamageNaming, ASecondDamagedFileNeverReplacesTheFirstSetAside) {
    TempDir dir;
    const std::string path = dir.file("settings.db");
    LogCapture quiet;
    std::vector<std::string> asides;
    for (unsigned round = 0; round < 3; ++round) {
        // Overwrites the working file left by the round before. Seeds 100, 101 and 102 give each
        // round its own content, which tells later which round a set-aside file came from.
        writeBytes(path, randomBytes(4096, 100 + round));
        SettingsStore store(path);
        ASSERT_TRUE(store.setAsidePath());
        asides.push_back(*store.setAsidePath());
    }
    // Checked only after the last round, so a later file that had replaced an earlier one would
    // show as wrong content.
    for (unsigned round = 0; round < 3; ++round) EXPECT_TRUE(holdsBytes(asides[round], randomBytes(4096, 100 + round)));
    EXPECT_NE(asides[0], asides[1]);
    EXPECT_NE(asides[1], asides[2]);
}

// ---- unusable locations --------------------------------------------------------

struct PlaceCase {
    const char* name;
    // A plain function pointer, so only lambdas without captures fit. It gets the test's own
    // folder and may create what the case needs in it.
    std::string (*makePath)(const TempDir&);  // returns the path to open
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

class store_UnusablePlace : public testing::TestWithParam<PlaceCase> {};

TEST_P(store_UnusablePlace, FallsBackToMemoryThatKeepsWritesForTheSession) {
    TempDir dir;
    const std::string path = GetParam().makePath(dir);
    LogCapture logs;
    SettingsStore store(path);

    EXPECT_FALSE(store.isPersistent());
    // A place that cannot be used is not a damaged file, so nothing may be moved away.
    EXPECT_FALSE(store.setAsidePath().has_value());
    ASSERT_EQ(logs.errors().size(), 1u);
    EXPECT_THAT(logs.errors()[0], HasSubstr(path));
    EXPECT_EQ(store.getInt("coins", 3), 3);
    store.setInt("coins", 30);
    store.setBool("sound", false);
    EXPECT_EQ(store.getInt("coins", 3), 30);
    EXPECT_THAT(store.entries(), ElementsAre(SettingsStore::Entry{"coins", Type::Int, "30"},
                                             SettingsStore::Entry{"sound", Type::Bool, "false"}));
    // False when nothing is at the path and also when a folder is, so one check serves all the
    // cases: no settings file was made.
    EXPECT_FALSE(fs::is_regular_file(path));
}

// None of these places depends on permissions, so they behave the same when the tests run as root.
INSTANTIATE_TEST_SUITE_P(Places, store_UnusablePlace,
                         testing::Values(PlaceCase{"ParentIsAFile",
                                                   [](const TempDir& d) {
                                                       writeBytes(d.file("plain"), "x");
                                                       return d.file("plain/settings.db");
                                                   }},
                                         PlaceCase{"ParentMissing",
                                                   [](const TempDir& d) { return d.file("missing/settings.db"); }},
                                         PlaceCase{"PathIsAFolder",
                                                   [](const TempDir& d) {
                                                       fs::create_directory(d.file("settings.db"));
                                                       return d.file("settings.db");
                                                   }}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- failed writes -------------------------------------------------------------

// A file size limit makes the kernel refuse to grow the log, as a full disk would.
// It runs in a child so the limit cannot reach the rest of the test run.
TEST(store_WriteFailure, FullDiskIsLoggedLosesOnlyThatWriteAndTheStoreCarriesOn) {
    TempDir dir;
    const std::string path = dir.file("settings.db");
    // Going past RLIMIT_FSIZE raises SIGXFSZ, which kills by default; with the signal ignored the
    // write fails with EFBIG instead. The limit is set to the log's size at that moment, so the
    // two large sets cannot make it longer, and restoring the old limit lets the last set through.
    // The child ends with _exit, which runs no destructors, so the parent finds the files as a
    // sudden stop would leave them.
    EXPECT_EXIT(
        {
            signal(SIGXFSZ, SIG_IGN);
            std::string problems;
            auto check = [&](bool ok, const char* what) {
                // A failed EXPECT in the child would not reach the parent, so findings are
                // collected as text and sent through stderr, where the match on "all good" fails
                // and they are shown.
                if (!ok) problems += std::string(what) + "; ";
            };
            LogCapture logs;
            SettingsStore store(path);
            store.setString("player.name", "Mia");
            int heard = 0;
            store.setWriteObserver([&](const std::string&, Type, const std::string&) { ++heard; });

            rlimit old{};
            getrlimit(RLIMIT_FSIZE, &old);
            rlimit tight = old;
            tight.rlim_cur = static_cast<rlim_t>(fs::file_size(path + "-wal"));
            setrlimit(RLIMIT_FSIZE, &tight);
            store.setString("player.bio", std::string(256 * 1024, 'b'));
            store.setString("player.bio", std::string(300 * 1024, 'c'));
            check(logs.errors().size() == 1, "one error line per failing streak");
            check(!logs.errors().empty() && logs.errors()[0].find(path) != std::string::npos, "error names the file");
            check(heard == 0, "observer silent on failure");
            check(store.getString("player.bio", "none") == "none", "failed value not visible");
            check(store.getString("player.name", "") == "Mia", "earlier value intact");

            setrlimit(RLIMIT_FSIZE, &old);
            store.setInt("after", 1);
            check(heard == 1, "observer hears the recovered write");
            std::fprintf(stderr, "%s\n", problems.empty() ? "all good" : problems.c_str());
            _exit(problems.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "all good");

    SettingsStore reopened(path);
    EXPECT_EQ(reopened.getString("player.name", ""), "Mia");
    EXPECT_EQ(reopened.getInt("after", 0), 1);
    // Part of a failed value may have reached the log. Without its commit it must not appear when
    // the log is read back.
    EXPECT_EQ(reopened.getString("player.bio", "none"), "none");
    EXPECT_EQ(store_test::integrityVerdict(path), "ok");
}

// ---- read-only files and first launches -----------------------------------------

struct ReadOnlyCase {
    const char* name;
    // Matters because SQLite keeps the -wal and -shm files beside the database and needs write
    // permission on the folder to create them.
    fs::perms dirPerms;   // the folder the file is in
    fs::perms filePerms;  // the file itself
};

void PrintTo(const ReadOnlyCase& c, std::ostream* os) { *os << c.name; }

class store_ReadOnly : public testing::TestWithParam<ReadOnlyCase> {};

// A file the player may read but not write keeps its values: the game reads them, keeps changes
// for the session, and says once that they will not be kept. Root may write anything, so the
// check runs in a child that gives up root first.
TEST_P(store_ReadOnly, FileKeepsItsValuesAndChangesLastTheSession) {
    TempDir dir;
    const std::string path = dir.file("settings.db");
    {
        SettingsStore store(path);
        store.setBool("sound", false);
        store.setString("player.name", "Mia");
    }
    // Taken after the store has closed and before the modes change, as the reference for the
    // comparison at the end.
    const std::string before = readBytes(path);
    fs::permissions(path, GetParam().filePerms);
    fs::permissions(dir.path(), GetParam().dirPerms);
    // The group is given up before the user, because a process that is no longer root may not
    // change its group. If either call fails the child exits with 2, which fails the test rather
    // than letting root's powers hide the read-only case.
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
            std::string problems;
            auto check = [&](bool ok, const char* what) {
                if (!ok) problems += std::string(what) + "; ";
            };
            LogCapture logs;
            SettingsStore store(path);
            check(!store.getBool("sound", true), "stored sound off is read");
            check(store.getString("player.name", "") == "Mia", "stored name is read");
            check(store.isReadOnly() && !store.isPersistent(), "reported read-only");
            check(logs.errors().empty(), "no error");
            int warned = 0;
            for (const auto& w : logs.warnings())
                if (w.find(path) != std::string::npos && w.find("not be kept") != std::string::npos) ++warned;
            check(warned == 1, "one warning naming the file");
            store.setBool("sound", true);
            store.setInt("coins", 5);
            check(store.getBool("sound", false) && store.getInt("coins", 0) == 5, "changes last the session");
            check(logs.errors().empty() && logs.warnings().size() == 1, "changes are not warned about again");
            for (const auto& e : logs.errors()) problems += "error: " + e + "; ";
            std::fprintf(stderr, "%s\n", problems.empty() ? "all good" : problems.c_str());
            _exit(problems.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "all good");
    // Runs even if the check above failed, as EXPECT_EXIT does not leave the test. Entries cannot
    // be removed from a folder without write permission, so it is given back before dir goes out
    // of scope.
    fs::permissions(dir.path(), fs::perms::owner_all);
    EXPECT_TRUE(holdsBytes(path, before));
    // An empty log is accepted, since SQLite may create one merely by opening the database where
    // the folder allows it.
    EXPECT_TRUE(!fs::exists(path + "-wal") || fs::file_size(path + "-wal") == 0) << "nothing was written";
}

// The file has the same read-only mode in both cases; only the folder differs. The execute bits on
// the read-only folder are needed to reach the file by its path at all.
INSTANTIATE_TEST_SUITE_P(
    Modes, store_ReadOnly,
    testing::Values(ReadOnlyCase{"FileReadOnly", fs::perms::all,
                                 fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read},
                    ReadOnlyCase{"FolderReadOnly",
                                 fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec,
                                 fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read}),
    [](const auto& info) { return std::string(info.param.name); });

// Several copies of the game started at once on an empty folder all get the one file, and
// every write of each of them is in it afterwards. Rounds repeat the race.
TEST(store_FirstLaunch, SimultaneousFirstOpensAllPersist) {
    constexpr int kCopies = 6, kRounds = 8;
    for (int round = 0; round < kRounds; ++round) {
        TempDir dir;
        const std::string path = dir.file("settings.db");
        int gate[2];
        ASSERT_EQ(pipe(gate), 0);
        std::vector<pid_t> children;
        for (int i = 0; i < kCopies; ++i) {
            pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                // The read below ends only when no write end of the pipe is open any more. A child
                // that kept its inherited copy would wait for itself for ever.
                close(gate[1]);
                char c;
                (void)!read(gate[0], &c, 1);  // returns when the parent closes the gate: all start at once
                SettingsStore store(path);
                // Exit code 1 means this copy fell back to memory, 2 that its own value did not
                // read back.
                if (!store.isPersistent()) _exit(1);
                store.setInt("copy." + std::to_string(i), i);
                // _exit skips destructors, so the value has to be in the file from setInt alone,
                // and the child's copy of dir does nothing to the folder its siblings are using.
                _exit(store.getInt("copy." + std::to_string(i), -1) == i ? 0 : 2);
            }
            children.push_back(child);
        }
        close(gate[0]);
        // The starting signal: this is the parent's write end, held open until all the children
        // have been forked.
        close(gate[1]);
        int persisted = 0;
        for (pid_t c : children) {
            int status = 0;
            waitpid(c, &status, 0);
            // A child ended by a signal counts as not persisted, just like one with a nonzero exit
            // code.
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) ++persisted;
        }
        EXPECT_EQ(persisted, kCopies) << "round " << round;
        SettingsStore after(path);
        // The keys run from copy.0 to copy.5, so six entries are due. Fewer would mean that a copy
        // wrote to a file the others did not end up with.
        EXPECT_EQ(after.entries().size(), static_cast<std::size_t>(kCopies)) << "round " << round;
        if (HasFailure()) break;
    }
}

}  // namespace
