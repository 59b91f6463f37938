#pragma once
// Scratch folders, captured log lines and raw file bytes for the settings store tests.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/log.h"

namespace store_test {

// A fresh folder under the test temp dir, removed with everything in it afterwards.
class TempDir {
public:
    TempDir() {
        std::string pattern = testing::TempDir() + "cove-store-XXXXXX";
        if (mkdtemp(pattern.data())) path_ = pattern;
        EXPECT_FALSE(path_.empty()) << "mkdtemp failed for " << pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

struct LogLine {
    cove::LogLevel level;
    std::string tag;
    std::string message;
};

// Collects every log line for as long as it lives, then puts the previous sink back.
class LogCapture {
public:
    LogCapture()
        : previous_(cove::setLogSink([this](cove::LogLevel level, const std::string& tag, const std::string& msg) {
              lines_.push_back({level, tag, msg});
          })) {}
    ~LogCapture() { cove::setLogSink(std::move(previous_)); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> warnings() const {
        std::vector<std::string> out;
        for (const auto& l : lines_) {
            if (l.level == cove::LogLevel::Warn) out.push_back(l.message);
        }
        return out;
    }

    std::vector<std::string> errors() const {
        std::vector<std::string> out;
        for (const auto& l : lines_) {
            if (l.level == cove::LogLevel::Error) out.push_back(l.message);
        }
        return out;
    }

private:
    cove::LogSink previous_;
    std::vector<LogLine> lines_;
};

inline std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// What SQLite's full integrity check says about the file, read over a connection of its own.
inline std::string integrityVerdict(const std::string& path) {
    sqlite3* db = nullptr;
    std::string verdict = "cannot open";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        verdict = "cannot run the check";
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW) {
            verdict = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return verdict;
}

}  // namespace store_test
