#pragma once
// Scratch layout files found by bare name, captured log lines, and made-up image sizes.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/layout/layout.h"
#include "engine/scene/sprite.h"
#include "tests/harness/image_sizes.h"

namespace layouttest {

/// A temporary folder the layout loader resolves names in, for one test.
class LayoutFiles {
public:
    LayoutFiles() {
        std::string pattern = (std::filesystem::temp_directory_path() / "cove-layout-test-XXXXXX").string();
        if (mkdtemp(pattern.data())) dir_ = pattern;
        std::string dir = dir_;
        previous_ = cove::setLayoutResolver([dir](const std::string& name) {
            std::filesystem::path p = std::filesystem::path(dir) / name;
            std::error_code ec;
            return std::filesystem::is_regular_file(p, ec) ? p.string() : std::string();
        });
    }
    ~LayoutFiles() {
        cove::setLayoutResolver(previous_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    LayoutFiles(const LayoutFiles&) = delete;
    LayoutFiles& operator=(const LayoutFiles&) = delete;

    /// Writes (or overwrites) a file in the folder.
    void write(const std::string& name, const std::string& text) {
        std::ofstream(std::filesystem::path(dir_) / name, std::ios::binary) << text;
    }

private:
    std::string dir_;
    cove::LayoutResolver previous_;
};

/// One captured log line.
struct LogLine {
    cove::LogLevel level;
    std::string tag, message;
};

/// Collects log lines while it lives.
class LogCapture {
public:
    LogCapture() {
        previous_ = cove::setLogSink([this](cove::LogLevel l, const std::string& tag, const std::string& msg) {
            lines_.push_back({l, tag, msg});
        });
    }
    ~LogCapture() { cove::setLogSink(previous_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    /// Lines of `level` from the layout module.
    std::vector<std::string> layoutLines(cove::LogLevel level) const {
        std::vector<std::string> out;
        for (const auto& l : lines_)
            if (l.level == level && l.tag == "layout") out.push_back(l.message);
        return out;
    }

private:
    std::vector<LogLine> lines_;
    cove::LogSink previous_;
};

/// Image sizes for sprites, as the renderer's texture cache would report them.
using FakeImages = vctest::ImageSizes;

}  // namespace layouttest
