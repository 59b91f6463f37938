#pragma once
// The size bound on pictures, checked from the file's header before anything is decoded: a small
// file can declare a picture that would take gigabytes once decoded.

#include <cstddef>
#include <cstdint>
#include <string>

namespace cove {

/// Largest width or height of a picture the game will decode.
constexpr int kMaxPictureSide = 4096;

/// What a picture's first bytes say about its size.
struct PictureHeader {
    /// How far the header could be read.
    enum class Kind {
        Unknown,  ///< Not a PNG or JPEG header: nothing known.
        Sized,    ///< A known format whose size was read into width and height.
        Unsized,  ///< A known format whose size is not in the bytes given (cut short or malformed).
    };
    /// How far the header could be read.
    Kind kind = Kind::Unknown;
    /// Declared width in pixels (Sized only).
    std::uint32_t width = 0;
    /// Declared height in pixels (Sized only).
    std::uint32_t height = 0;
    /// The bytes begin as a PNG file does.
    bool png = false;
};

/// Reads the declared size from the first `size` bytes of a PNG or JPEG file.
PictureHeader readPictureHeader(const unsigned char* data, std::size_t size);

/// True when the picture file at `path` may be decoded. False, logged with `name`, when its header
/// declares more than kMaxPictureSide on a side, is of a known format whose size cannot be read, or
/// is neither PNG nor JPEG (the game's pictures and its downloads are one or the other).
/// The header read is left in `header` when one is given.
bool pictureWithinBound(const std::string& path, const std::string& name, PictureHeader* header = nullptr);

}  // namespace cove
