/*
 * Supports writing a file under a temporary name and clearing up what stays behind. A caller gets
 * a descriptor from createTempBeside, fills it through writeAll and does the closing and renaming
 * itself. Leftovers are found by name and age alone, with isTempNameFor able to serve as the name
 * test.
 */
#include "engine/platform/temp_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <random>

#include "engine/core/log.h"
#include "engine/platform/printable.h"

namespace cove {
namespace {

constexpr std::string_view kPart = ".part";
// Creation and recognition share this length and the suffix; changing either leaves files from
// earlier runs unrecognised.
constexpr std::size_t kTokenLength = 12;
constexpr int kTries = 32;

// 12 hex digits no one can guess ahead, so nothing can be planted at the name beforehand.
std::string randomToken() {
    std::uint64_t bits = 0;
    // With GRND_NONBLOCK the call fails rather than waits when the system's random pool is not
    // ready; a generator seeded once per thread then supplies the bits.
    if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
        static thread_local std::mt19937_64 fallback{std::random_device{}()};
        bits = fallback();
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string token(kTokenLength, '0');
    for (char& c : token) {
        c = kHex[bits & 0xf];
        bits >>= 4;
    }
    return token;
}

bool allOf(std::string_view s, std::string_view chars) {
    return !s.empty() && s.find_first_not_of(chars) == std::string_view::npos;
}

}  // namespace

int createTempBeside(const std::string& target, std::string& path) {
    for (int i = 0; i < kTries; ++i) {
        path = target + "." + randomToken() + std::string(kPart);
        // O_EXCL refuses any name already there, a link included, so nothing is written through one.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        // Only a taken name is worth another token; other errors, such as a missing folder, end
        // the loop at once.
        if (errno != EEXIST) break;
    }
    // Saved so that clearing the path cannot disturb the error the caller reads.
    const int err = errno;
    path.clear();
    errno = err;
    return -1;
}

bool isTempNameFor(std::string_view name, std::string_view ext) {
    if (name.size() <= kPart.size() || name.substr(name.size() - kPart.size()) != kPart) return false;
    const std::string_view base = name.substr(0, name.size() - kPart.size());
    const std::size_t dot = base.rfind('.');
    if (dot == std::string_view::npos) return false;
    const std::string_view token = base.substr(dot + 1);
    const bool ours = allOf(token, "0123456789") || (token.size() == kTokenLength && allOf(token, "0123456789abcdef"));
    // For "shot.png.0123456789ab.part" and ".png", dot is 8 and the four characters before it
    // match. The size test keeps the subtraction from wrapping.
    return ours && dot >= ext.size() && base.substr(dot - ext.size(), ext.size()) == ext;
}

void removeStaleTempFiles(const std::string& dir, const std::function<bool(std::string_view)>& ours, const char* tag,
                          std::chrono::seconds age) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const auto cutoff = fs::file_time_type::clock::now() - age;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Separate from ec, so trouble with one file skips that file and the scan goes on.
        std::error_code fileEc;
        // A link is never ours (we make none), whatever its name says.
        if (!ours(name) || !it->is_regular_file(fileEc) || it->is_symlink(fileEc)) continue;
        const auto written = it->last_write_time(fileEc);
        if (fileEc || written > cutoff) continue;
        if (fs::remove(it->path(), fileEc))
            COVE_LOG(tag, "removed %s, left half-written by an earlier run", printableExcerpt(name).c_str());
    }
}

bool writeAll(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so one is supplied for the caller.
            if (n == 0) errno = EIO;
            return false;
        }
        // A short write is continued: if 4 of 10 bytes went out, the next call offers the
        // remaining 6.
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace cove
