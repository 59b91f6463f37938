#include "engine/render/image_bound.h"

#include <cstring>
#include <fstream>
#include <vector>

#include "engine/core/log.h"
#include "engine/platform/printable.h"

namespace cove {
namespace {

// How much of a file is read to find its size: a JPEG may carry large metadata before it.
constexpr std::size_t kHeaderWindow = 512 * 1024;
// Signature, IHDR length and type, width and height.
constexpr std::size_t kPngHeaderBytes = 24;

std::uint32_t be16(const unsigned char* p) { return static_cast<std::uint32_t>(p[0]) << 8 | p[1]; }
std::uint32_t be32(const unsigned char* p) { return be16(p) << 16 | be16(p + 2); }

PictureHeader sized(std::uint32_t w, std::uint32_t h) { return {PictureHeader::Kind::Sized, w, h}; }
PictureHeader unsized() { return {PictureHeader::Kind::Unsized, 0, 0}; }

// Walks the segments up to the first start-of-frame, which holds the size.
PictureHeader jpegSize(const unsigned char* d, std::size_t n) {
    std::size_t i = 2;
    while (i + 4 <= n) {
        if (d[i] != 0xFF) return unsized();
        unsigned marker = d[i + 1];
        if (marker == 0xFF) {  // fill byte
            ++i;
            continue;
        }
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
            i += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) return unsized();  // end, or scan data before any frame
        std::size_t length = be16(d + i + 2);
        if (length < 2) return unsized();
        bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (i + 9 > n || length < 7) return unsized();
            return sized(be16(d + i + 7), be16(d + i + 5));
        }
        i += 2 + length;
    }
    return unsized();
}

}  // namespace

PictureHeader readPictureHeader(const unsigned char* d, std::size_t n) {
    static const unsigned char kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (n >= sizeof kPng && std::memcmp(d, kPng, sizeof kPng) == 0) {
        // The first chunk must be IHDR: length 13, then width and height.
        PictureHeader h = n < 24 || std::memcmp(d + 12, "IHDR", 4) != 0 ? unsized() : sized(be32(d + 16), be32(d + 20));
        h.png = true;
        return h;
    }
    if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return jpegSize(d, n);
    return {};
}

bool pictureWithinBound(const std::string& path, const std::string& name, PictureHeader* header) {
    std::ifstream in(path, std::ios::binary);
    // A PNG's size is in its first bytes; only a JPEG needs the wider window.
    std::vector<unsigned char> head(kPngHeaderBytes);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    std::size_t got = static_cast<std::size_t>(in.gcount());
    if (got == head.size() && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) {
        head.resize(kHeaderWindow);
        in.read(reinterpret_cast<char*>(head.data() + got), static_cast<std::streamsize>(head.size() - got));
        got += static_cast<std::size_t>(in.gcount());
    }
    PictureHeader h = readPictureHeader(head.data(), got);
    if (header) *header = h;
    const std::string shown = printableExcerpt(name, 200);
    if (h.kind == PictureHeader::Kind::Unknown) {
        // The decoder would take other formats too (SVG, GIF, TGA, ...), whose size nothing here checks.
        COVE_WARN("render", "picture '%s' not loaded: it is not a PNG or JPEG picture", shown.c_str());
        return false;
    }
    if (h.kind == PictureHeader::Kind::Unsized) {
        COVE_WARN("render", "picture '%s' not loaded: its size cannot be read from its header", shown.c_str());
        return false;
    }
    if (h.kind == PictureHeader::Kind::Sized && (h.width > kMaxPictureSide || h.height > kMaxPictureSide)) {
        COVE_WARN("render", "picture '%s' not loaded: it is %u x %u, more than %d on a side", shown.c_str(),
                  static_cast<unsigned>(h.width), static_cast<unsigned>(h.height), kMaxPictureSide);
        return false;
    }
    return true;
}

}  // namespace cove
