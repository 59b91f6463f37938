#include "engine/capture/png_file.h"

#include <png.h>
#include <zlib.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace cove {

namespace {
struct PngWrite {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngWrite() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};
}  // namespace

bool writePngFile(const std::string& path, const std::uint32_t* pixels, int w, int h, PngEffort effort,
                  std::string& error) {
    if (!pixels || w <= 0 || h <= 0) {
        error = "empty frame";
        return false;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file) {
        error = "cannot open for writing";
        return false;
    }
    PngWrite w8;
    w8.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!w8.png) {
        error = "no PNG encoder";
        return false;
    }
    w8.info = png_create_info_struct(w8.png);
    std::vector<png_byte> row(static_cast<std::size_t>(w) * 3);
    // libpng reports errors by jumping back here; nothing above holds state that a jump would skip.
    if (!w8.info || setjmp(png_jmpbuf(w8.png))) {
        error = "PNG encoding failed";
        return false;
    }
    png_init_io(w8.png, file.get());
    png_set_IHDR(w8.png, w8.info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (effort == PngEffort::Fast) {
        // One cheap filter and the quickest deflate: a screenshot is written once and looked at once.
        png_set_filter(w8.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
        png_set_compression_level(w8.png, 1);
    } else {
        png_set_compression_level(w8.png, 6);
    }
    png_write_info(w8.png, w8.info);
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* src = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        for (int x = 0; x < w; ++x) {
            row[x * 3 + 0] = static_cast<png_byte>(src[x] >> 16);
            row[x * 3 + 1] = static_cast<png_byte>(src[x] >> 8);
            row[x * 3 + 2] = static_cast<png_byte>(src[x]);
        }
        png_write_row(w8.png, row.data());
    }
    png_write_end(w8.png, nullptr);
    // Every byte must be on the disk before the caller renames the file over an earlier one.
    if (std::fflush(file.get()) != 0 || std::ferror(file.get()) || ::fsync(::fileno(file.get())) != 0) {
        error = "write failed";
        return false;
    }
    if (std::fclose(file.release()) != 0) {
        error = "write failed";
        return false;
    }
    return true;
}

}  // namespace cove
