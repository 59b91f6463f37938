#pragma once
// Scratch folders, environment overrides and log capture for the platform tests.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/log.h"

namespace vctest {

/// A fresh folder under the test temp dir, removed with everything in it at scope end.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = ::testing::TempDir() + "vc_platform_XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed for " << pattern;
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    /// Absolute path of rel inside the folder (the folder itself for "").
    std::string at(const std::string& rel = "") const { return rel.empty() ? path_ : path_ + "/" + rel; }

    /// Writes content to rel, creating parent folders; returns the absolute path.
    std::string write(const std::string& rel, const std::string& content) const {
        const std::string p = at(rel);
        std::filesystem::create_directories(std::filesystem::path(p).parent_path());
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }

private:
    std::string path_;
};

/// Sets (or with nullopt, unsets) an environment variable and restores it at scope end.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = getenv(name)) old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

/// Collects log lines instead of printing them, while in scope.
class LogCapture {
public:
    LogCapture() {
        previous_ = cove::setLogSink([this](cove::LogLevel, const std::string& tag, const std::string& msg) {
            lines_.push_back(tag + ": " + msg);
        });
    }
    ~LogCapture() { cove::setLogSink(std::move(previous_)); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    /// Lines logged so far.
    const std::vector<std::string>& lines() const { return lines_; }
    /// Forgets the lines logged so far.
    void clear() { lines_.clear(); }

private:
    cove::LogSink previous_;
    std::vector<std::string> lines_;
};

/// Whole file as a string ("" when it cannot be opened).
inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace vctest
