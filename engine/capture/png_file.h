#pragma once
// Encoding a frame as a PNG file, at a chosen effort.

#include <cstdint>
#include <string>

namespace cove {

/// How hard the encoder works: a fast file for a script's screenshot, a small one for a photo kept.
enum class PngEffort { Fast, Small };

/// A frame's pixels, top row first, in one of two forms: 0xAARRGGBB values (alpha unread), or red,
/// green and blue bytes, three a pixel. Exactly one is set.
struct PngPixels {
    const std::uint32_t* argb = nullptr;
    const std::uint8_t* rgb = nullptr;
};

/// Writes `pixels` (`w` x `h` opaque 0xAARRGGBB values, top row first) to `path` as an RGB PNG.
/// False (with the reason in `error`) on failure; a failed write may leave a partial file.
bool writePngFile(const std::string& path, const std::uint32_t* pixels, int w, int h, PngEffort effort,
                  std::string& error);
/// The same, written to the open descriptor `fd`, which it takes over and closes in every case.
bool writePngFile(int fd, const std::uint32_t* pixels, int w, int h, PngEffort effort, std::string& error);
/// The same from pixels in either form; the file's bytes are alike for the same pixels. At most
/// `bandsAtOnce` bands of the frame (0: all) are compressed side by side, each holding a deflate
/// state of about 300 KiB; the bands' split, and so the file's bytes, does not depend on it.
bool writePngFile(int fd, PngPixels pixels, int w, int h, PngEffort effort, std::string& error, int bandsAtOnce = 0);

}  // namespace cove
