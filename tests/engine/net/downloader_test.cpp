/*
 * Downloads files from a local HTTP server into scratch folders and checks both the callbacks and
 * what is left on disk. Creating a task returns at once, and its result is later posted to a
 * MainQueue. Callbacks run when the test runs that queue, so a test has to pump it to see a
 * result, and can also act between posting and delivery. A Recorder keeps what was delivered, and
 * a folder listing shows whether a temporary file stayed behind.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/main_queue.h"
#include "engine/net/downloader.h"
#include "local_http_server.h"
#include "net_test_support.h"

namespace {

using namespace std::chrono_literals;
using cove::test::quickConfig;
using cove::test::waitForPosted;
namespace fs = std::filesystem;
using cove::Downloader;
using cove::DownloadTask;
using cove::MainQueue;
using cove::NetError;
using cove::test::LocalHttpServer;
using cove::test::pumpFor;
using cove::test::pumpUntil;

// A fresh directory per test, so "nothing else was left behind" is a plain listing.
class ScratchDir {
public:
    // mkdtemp overwrites the X characters in place, so the pattern has to be a writable string,
    // and it holds the real path afterwards.
    ScratchDir() {
        std::string pattern = (fs::temp_directory_path() / "cove_net_XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~ScratchDir() {
        // The error code overload keeps a failed clean-up from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // Returns bare names in a sorted set, so a comparison does not depend on the order in which
    // the file system lists them.
    std::set<std::string> listing() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(path_)) names.insert(e.path().filename().string());
        return names;
    }

private:
    fs::path path_;
};

// Reads raw bytes with no newline translation. A file that can't be opened gives an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

struct Failure {
    DownloadTask task;
    int errorCode;
    int internalCode;
    std::string message;
};

// One callback pair recording what reached it.
struct Recorder {
    std::vector<DownloadTask> successes;
    std::vector<Failure> failures;
    // Replaces whatever pair the downloader had. The lambdas write into this object, so it has to
    // stay in place for as long as results can be delivered to it.
    void install(Downloader& d) {
        d.setCallbacks([this](const DownloadTask& t) { successes.push_back(t); },
                       [this](const DownloadTask& t, int code, int internal, const std::string& msg) {
                           failures.push_back({t, code, internal, msg});
                       });
    }
    std::size_t total() const { return successes.size() + failures.size(); }
};

TEST(net_DownloaderFiles, SuccessPutsTheExactBytesAtTheFinalPathOnly) {
    LocalHttpServer server;
    ScratchDir dir;
    const std::string target = dir.file("gameName0.jpg");
    writeFile(target, "an older picture");  // a later batch downloads to the same names
    MainQueue queue;
    Downloader downloader(queue, quickConfig<Downloader::Config>());
    Recorder rec;
    rec.install(downloader);

    // The returned task echoes the address, path and identifier, and the success callback later
    // receives the same path and identifier, which lets a caller match results to requests.
    const DownloadTask made = downloader.createDownloadFileTask(server.url("/bytes/60000"), target, "portrait1");
    EXPECT_EQ(made.url, server.url("/bytes/60000"));
    EXPECT_EQ(made.localPath, target);
    EXPECT_EQ(made.identifier, "portrait1");
    ASSERT_TRUE(pumpUntil(queue, [&] { return rec.total() == 1; }));

    ASSERT_EQ(rec.successes.size(), 1u) << (rec.failures.empty() ? "" : rec.failures[0].message);
    EXPECT_EQ(rec.successes[0].localPath, target);
    EXPECT_EQ(rec.successes[0].identifier, "portrait1");
    // Compared inside EXPECT_TRUE so that a mismatch does not print 60000 bytes.
    EXPECT_TRUE(readFile(target) == LocalHttpServer::patternBytes(60000));
    EXPECT_EQ(dir.listing(), std::set<std::string>{"gameName0.jpg"});
}

TEST(net_DownloaderFiles, WithoutTheTransferLibraryATaskFailsAsTransferAndWritesNothing) {
    ScratchDir dir;
    MainQueue queue;
    auto config = quickConfig<Downloader::Config>();
    // A library name that can't be loaded stands for a system without the transfer library. No
    // server is needed, as the task fails before any transfer.
    config.transferLibrary = "libvelvetcove-no-downloads.so.4";
    Downloader downloader(queue, config);
    Recorder rec;
    rec.install(downloader);

    downloader.createDownloadFileTask("http://127.0.0.1:9/file", dir.file("gameName0.jpg"), "portrait1");
    // One pass without waiting is enough: the failure is already in the queue when the create call
    // returns.
    queue.runPending();

    ASSERT_EQ(rec.failures.size(), 1u);
    EXPECT_TRUE(rec.successes.empty());
    EXPECT_EQ(rec.failures[0].errorCode, static_cast<int>(NetError::Transfer));
    EXPECT_NE(rec.failures[0].message.find("networking is unavailable"), std::string::npos) << rec.failures[0].message;
    EXPECT_FALSE(downloader.workerRunning());
    EXPECT_TRUE(dir.listing().empty());
}

// A link that keeps moving is not cut by the clock: a file that takes longer than the
// whole-request limit to arrive still completes, because that limit is raised to fit the cap.
TEST(net_DownloaderFiles, ASlowLinkStillDeliversAFileWithinTheCap) {
    LocalHttpServer server;
    ScratchDir dir;
    MainQueue queue;
    auto config = quickConfig<Downloader::Config>();
    config.maxBodyBytes = 256 * 1024;
    config.requestTimeout = 1s;  // the file takes about 2 s at the server's 100 KB/s
    // The cap is 256 KiB, so 16 s on top of the connect time leaves room for a link of 16 KiB/s,
    // far beyond the 1 s request timeout.
    EXPECT_GE(config.wholeFileLimit(), config.connectTimeout + 16s);
    Downloader downloader(queue, config);
    Recorder rec;
    rec.install(downloader);

    downloader.createDownloadFileTask(server.url("/slow/200000"), dir.file("promo.png"));
    ASSERT_TRUE(pumpUntil(
        queue, [&] { return rec.total() == 1; }, 30s));
    // Exactly one result has arrived, so if it is not a success then failures[0] exists and its
    // message can be printed.
    ASSERT_EQ(rec.successes.size(), 1u) << rec.failures[0].message;
    EXPECT_TRUE(readFile(dir.file("promo.png")) == LocalHttpServer::patternBytes(200000));

    // With the defaults, a file of the full cap completes at 100 KiB/s.
    Downloader::Config defaults;
    EXPECT_GE(defaults.wholeFileLimit(), std::chrono::milliseconds(defaults.maxBodyBytes / (100 * 1024) * 1000));
}

// One row of the failure table. `target` comes last and has a default, so a row names it only when
// the place to write to is itself the cause of the failure.
struct FailureCase {
    const char* name;
    const char* path;
    NetError error;
    int internalCode;  // checked when not 0
    const char* target = "picture.jpg";
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class net_DownloaderFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(net_DownloaderFailure, LeavesNeitherTheFileNorATemporary) {
    const FailureCase& c = GetParam();
    LocalHttpServer server;
    ScratchDir dir;
    MainQueue queue;
    Downloader downloader(queue, quickConfig<Downloader::Config>());
    Recorder rec;
    rec.install(downloader);

    // The case name doubles as the identifier, which shows that the failure callback receives the
    // task it belongs to.
    downloader.createDownloadFileTask(server.url(c.path), dir.file(c.target), c.name);
    ASSERT_TRUE(pumpUntil(queue, [&] { return rec.total() == 1; }));

    ASSERT_EQ(rec.failures.size(), 1u);
    const Failure& f = rec.failures[0];
    EXPECT_EQ(f.task.identifier, c.name);
    EXPECT_EQ(f.errorCode, static_cast<int>(c.error)) << f.message;
    if (c.internalCode) {
        EXPECT_EQ(f.internalCode, c.internalCode);
    }
    EXPECT_FALSE(f.message.empty());
    // The name is read only when the check fails, and then the listing has at least one entry.
    EXPECT_TRUE(dir.listing().empty()) << *dir.listing().begin();
}

// The internal code depends on the kind of error: a Status failure carries the HTTP status, here
// 404, and a File failure carries errno, here ENOENT because the folder does not exist. Rows with
// 0 leave it unchecked.
INSTANTIATE_TEST_SUITE_P(Cases, net_DownloaderFailure,
                         testing::Values(FailureCase{"not_found", "/missing", NetError::Status, 404},
                                         FailureCase{"cut_mid_body", "/cut", NetError::Transfer, 0},
                                         FailureCase{"over_cap", "/huge", NetError::TooLarge, 0},
                                         FailureCase{"redirect_to_file", "/to-file", NetError::BadAddress, 0},
                                         FailureCase{"unwritable_target", "/bytes/100", NetError::File, ENOENT,
                                                     "no-such-folder/picture.jpg"}),
                         [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST(net_DownloaderFiles, FailedDownloadLeavesAnEarlierFileUntouched) {
    LocalHttpServer server;
    ScratchDir dir;
    const std::string target = dir.file("moregameName3.jpg");
    writeFile(target, "the picture from last time");
    MainQueue queue;
    Downloader downloader(queue, quickConfig<Downloader::Config>());
    Recorder rec;
    rec.install(downloader);

    // The server breaks off in the middle of the body. The old picture has to survive, so a
    // partial body must not be written straight over the target.
    downloader.createDownloadFileTask(server.url("/cut"), target);
    ASSERT_TRUE(pumpUntil(queue, [&] { return rec.total() == 1; }));
    ASSERT_EQ(rec.failures.size(), 1u);
    EXPECT_EQ(readFile(target), "the picture from last time");
    EXPECT_EQ(dir.listing(), std::set<std::string>{"moregameName3.jpg"});
}

// Links planted at the names the temporary files used to have ("<file>.<n>.part", n counting up
// from 0 in the process) must not get the download written into their targets, nor end up in
// the picture's place.
TEST(net_DownloaderFiles, LinksPlantedBesideThePictureAreNeverWrittenThrough) {
    LocalHttpServer server;
    ScratchDir dir;
    ScratchDir elsewhere;
    const std::string victim = elsewhere.file("victim.txt");
    writeFile(victim, "keep me");
    const std::string target = dir.file("gameName0.jpg");
    std::set<std::string> planted;
    // The count depends on how many downloads this process has already made, so a whole range of
    // names is planted instead of just the first.
    for (int n = 0; n < 256; ++n) {
        const std::string name = "gameName0.jpg." + std::to_string(n) + ".part";
        fs::create_symlink(victim, dir.file(name));
        planted.insert(name);
    }
    MainQueue queue;
    Downloader downloader(queue, quickConfig<Downloader::Config>());
    Recorder rec;
    rec.install(downloader);

    downloader.createDownloadFileTask(server.url("/bytes/5000"), target);
    ASSERT_TRUE(pumpUntil(queue, [&] { return rec.total() == 1; }));
    ASSERT_EQ(rec.successes.size(), 1u) << (rec.failures.empty() ? "" : rec.failures[0].message);
    // Checked separately because readFile follows links: the right bytes could also be read
    // through a link left in the picture's place.
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_TRUE(readFile(target) == LocalHttpServer::patternBytes(5000));
    EXPECT_EQ(readFile(victim), "keep me");
    planted.insert("gameName0.jpg");
    EXPECT_EQ(dir.listing(), planted) << "the links are left alone and nothing else stays";
}

TEST(net_DownloaderCallbacks, ReplacingThePairRoutesEveryLaterResultToTheNewPairOnly) {
    LocalHttpServer server;
    ScratchDir dir;
    MainQueue queue;
    Downloader downloader(queue, quickConfig<Downloader::Config>());
    Recorder first, second;
    first.install(downloader);

    // Both results are already posted, but not delivered, when the pair changes.
    downloader.createDownloadFileTask(server.url("/bytes/100"), dir.file("a.jpg"));
    downloader.createDownloadFileTask(server.url("/missing"), dir.file("b.jpg"));
    // Waits until both results are in the queue without running them, so the pair can be replaced
    // in between. Both then go to `second`, so the pair is chosen at delivery and not when the
    // task is created or finished.
    ASSERT_TRUE(waitForPosted(queue, 2));
    second.install(downloader);
    queue.runPending();
    EXPECT_EQ(first.total(), 0u);
    EXPECT_EQ(second.successes.size(), 1u);
    EXPECT_EQ(second.failures.size(), 1u);

    // A pair without an error callback still replaces the old error callback.
    int thirdSuccesses = 0;
    downloader.setCallbacks([&](const DownloadTask&) { ++thirdSuccesses; }, nullptr);
    downloader.createDownloadFileTask(server.url("/missing"), dir.file("c.jpg"));
    downloader.createDownloadFileTask(server.url("/bytes/100"), dir.file("d.jpg"));
    ASSERT_TRUE(pumpUntil(queue, [&] { return thirdSuccesses == 1 && fs::exists(dir.file("d.jpg")); }));
    // The success and the failure may arrive in either order. The extra time lets a late failure
    // come through, which must reach neither of the older recorders.
    pumpFor(queue, 100ms);
    EXPECT_EQ(first.total(), 0u);
    EXPECT_EQ(second.total(), 2u);
}

TEST(net_DownloaderShutdown, DestroyingDropsPendingTasksWithoutCallbacksOrFiles) {
    LocalHttpServer server;
    ScratchDir dir;
    MainQueue queue;
    auto config = quickConfig<Downloader::Config>();
    // With one transfer at a time the three tasks are caught in three states: finished but not
    // delivered, stuck half way, and still waiting in line.
    config.maxParallel = 1;
    auto downloader = std::make_unique<Downloader>(queue, config);
    Recorder rec;
    rec.install(*downloader);

    downloader->createDownloadFileTask(server.url("/bytes/100"), dir.file("done.jpg"));    // posted, not run
    downloader->createDownloadFileTask(server.url("/stall"), dir.file("stalled.jpg"));     // part written
    downloader->createDownloadFileTask(server.url("/bytes/100"), dir.file("queued.jpg"));  // never started
    ASSERT_TRUE(waitForPosted(queue, 1));
    // The stalled request has reached the server, so the downloader is destroyed during a transfer
    // and not before it.
    ASSERT_TRUE(server.waitForRequests("/stall", 1));

    downloader.reset();
    // The first result was already in the queue when the downloader went away. Running the queue
    // now must drop it without calling the recorder.
    pumpFor(queue, 300ms);
    EXPECT_EQ(rec.total(), 0u);
    // The finished file may stay; nothing of the others may.
    std::set<std::string> left = dir.listing();
    left.erase("done.jpg");
    EXPECT_TRUE(left.empty()) << *left.begin();
}

}  // namespace
