// Fuzzes picture loading: the size check on the header and the decoding behind it. Pictures
// come from the asset tree and from promotion downloads, so whatever the bytes are, a load must
// end in nothing or in a picture within the size bound, and a header that declares more than
// the bound must never reach the decoder.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "engine/core/log.h"
#include "engine/render/image_bound.h"
#include "engine/render/texture_cache.h"

namespace {

[[noreturn]] void broken(const char* what, std::size_t size) {
    std::fprintf(stderr, "picture invariant broken: %s (input of %zu bytes)\n", what, size);
    std::abort();
}

std::string g_dir;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    cove::setLogSink([](cove::LogLevel, const std::string&, const std::string&) {});
    const char* tmp = std::getenv("TMPDIR");
    g_dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/vc-picture-fuzz-" + std::to_string(::getpid()) + "-";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (g_dir.empty()) LLVMFuzzerInitialize(nullptr, nullptr);
    const cove::PictureHeader h = cove::readPictureHeader(data, size);
    if (h.kind != cove::PictureHeader::Kind::Sized && (h.width != 0 || h.height != 0))
        broken("a size without a readable header", size);

    const std::string path = g_dir + "picture";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    {
        cove::TextureCache cache([&path](const std::string&) { return path; });
        cove::Texture* t = cache.get("picture");
        const bool overBound = h.kind == cove::PictureHeader::Kind::Sized &&
                               (h.width > cove::kMaxPictureSide || h.height > cove::kMaxPictureSide);
        if (t && (overBound || h.kind != cove::PictureHeader::Kind::Sized))
            broken("a picture the header check refuses was decoded", size);
        if (t && (t->width() <= 0 || t->height() <= 0 || t->width() > cove::kMaxPictureSide ||
                  t->height() > cove::kMaxPictureSide))
            broken("a decoded picture outside the bound", size);
        const bool png = size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0;
        if (t && png &&
            (static_cast<std::uint32_t>(t->width()) != h.width || static_cast<std::uint32_t>(t->height()) != h.height))
            broken("the header's size differs from the decoded one", size);
    }
    std::remove(path.c_str());
    return 0;
}
