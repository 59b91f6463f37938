#include "engine/capture/png_file.h"

#include <zlib.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace cove {

namespace {

// Bands a frame is split into for compressing side by side. Each band is its own piece of the one
// deflate stream, so it costs a few hundred bytes of ratio at the band seams and nothing else.
constexpr int kMostBands = 8;
// Below this many rows a frame is compressed in one piece: threads would cost more than they save.
constexpr int kRowsPerBandAtLeast = 64;

using Bytes = std::vector<unsigned char>;

void putBigEndian(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<unsigned char>(v >> 24));
    out.push_back(static_cast<unsigned char>(v >> 16));
    out.push_back(static_cast<unsigned char>(v >> 8));
    out.push_back(static_cast<unsigned char>(v));
}

void putChunk(Bytes& out, const char type[4], const unsigned char* data, std::size_t size) {
    putBigEndian(out, static_cast<std::uint32_t>(size));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    if (size) out.insert(out.end(), data, data + size);
    uLong crc = crc32(0L, out.data() + typeAt, 4);
    if (size) crc = crc32(crc, data, static_cast<uInt>(size));
    putBigEndian(out, static_cast<std::uint32_t>(crc));
}

int paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// The five ways a row can be filtered, each as the byte left of, above and above-left give it.
enum Filter : unsigned char { None = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4 };

void filterRow(Filter f, const unsigned char* row, const unsigned char* above, std::size_t n, unsigned char* out) {
    constexpr std::size_t kPixel = 3;
    const std::size_t lead = std::min(kPixel, n);
    // The first pixel has nothing to its left; the first row (above == null) nothing above.
    switch (f) {
        case None: std::copy(row, row + n, out); break;
        case Sub:
            std::copy(row, row + lead, out);
            for (std::size_t i = kPixel; i < n; ++i) out[i] = static_cast<unsigned char>(row[i] - row[i - kPixel]);
            break;
        case Up:
            if (!above)
                std::copy(row, row + n, out);
            else
                for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(row[i] - above[i]);
            break;
        case Average:
            for (std::size_t i = 0; i < n; ++i) {
                const int a = i >= kPixel ? row[i - kPixel] : 0, b = above ? above[i] : 0;
                out[i] = static_cast<unsigned char>(row[i] - (a + b) / 2);
            }
            break;
        case Paeth:
            for (std::size_t i = 0; i < n; ++i) {
                const int a = i >= kPixel ? row[i - kPixel] : 0, b = above ? above[i] : 0;
                const int c = above && i >= kPixel ? above[i - kPixel] : 0;
                out[i] = static_cast<unsigned char>(row[i] - paeth(a, b, c));
            }
            break;
    }
}

// How far a filtered row is from zeros, the usual guess at which filter deflate likes best.
std::size_t roughness(const unsigned char* row, std::size_t n) {
    std::size_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += row[i] < 128 ? row[i] : 256 - row[i];
    return sum;
}

// Turns rows of the frame into the filtered bytes the PNG stream has (a filter byte, then the
// row), one row at a time, each filtered against the row above it.
class RowFilter {
public:
    RowFilter(PngPixels pixels, int w, PngEffort effort)
        : pixels_(pixels),
          w_(w),
          n_(static_cast<std::size_t>(w) * 3),
          effort_(effort),
          rgb_(n_),
          above_(n_),
          out_(n_ + 1) {
        if (effort_ == PngEffort::Small)
            for (Bytes& t : trial_) t.resize(n_);
    }
    // Row `y`'s filtered bytes; rows must come in order from the first one asked for.
    const Bytes& row(int y) {
        if (y > 0 && y != next_) toRgb(y - 1, above_);
        toRgb(y, rgb_);
        const unsigned char* above = y > 0 ? above_.data() : nullptr;
        if (effort_ == PngEffort::Fast) {
            // One cheap filter: a screenshot is written once and looked at once.
            out_[0] = Sub;
            filterRow(Sub, rgb_.data(), above, n_, out_.data() + 1);
        } else {
            Filter best = None;
            std::size_t bestScore = SIZE_MAX;
            for (Filter f : {None, Sub, Up, Average, Paeth}) {
                filterRow(f, rgb_.data(), above, n_, trial_[f].data());
                const std::size_t score = roughness(trial_[f].data(), n_);
                if (score < bestScore) bestScore = score, best = f;
            }
            out_[0] = best;
            std::copy(trial_[best].begin(), trial_[best].end(), out_.begin() + 1);
        }
        std::swap(rgb_, above_);
        next_ = y + 1;
        return out_;
    }

private:
    void toRgb(int y, Bytes& dst) const {
        const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(w_);
        if (pixels_.rgb) {
            std::copy_n(pixels_.rgb + at * 3, n_, dst.begin());
            return;
        }
        const std::uint32_t* src = pixels_.argb + at;
        for (int x = 0; x < w_; ++x) {
            dst[x * 3 + 0] = static_cast<unsigned char>(src[x] >> 16);
            dst[x * 3 + 1] = static_cast<unsigned char>(src[x] >> 8);
            dst[x * 3 + 2] = static_cast<unsigned char>(src[x]);
        }
    }

    PngPixels pixels_;
    int w_;
    std::size_t n_;
    PngEffort effort_;
    Bytes rgb_, above_, out_;
    std::array<Bytes, 5> trial_;
    int next_ = -1;
};

// One band's share of the stream: its rows filtered and deflated, ending on a byte boundary
// (or closing the stream, for the last band), and the Adler-32 sum of its filtered bytes.
struct Band {
    int first = 0, last = 0;
    Bytes deflated;
    uLong adler = 1;
    std::size_t filteredSize = 0;
    bool ok = false;
};

void compressBand(PngPixels pixels, int w, PngEffort effort, bool closes, Band& band) {
    z_stream z{};
    const int level = effort == PngEffort::Fast ? 1 : 6;
    // Raw deflate: the zlib header and the checksum are written once, around all the bands.
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
    constexpr std::size_t kGrowth = 64 * 1024;
    std::size_t used = 0;
    // Feeds `data` (may be empty) with `flush`, growing the output as deflate asks.
    auto feed = [&](const unsigned char* data, std::size_t size, int flush) -> int {
        z.next_in = const_cast<unsigned char*>(data);
        z.avail_in = static_cast<uInt>(size);
        for (;;) {
            if (band.deflated.size() - used < kGrowth / 4) band.deflated.resize(band.deflated.size() + kGrowth);
            z.next_out = band.deflated.data() + used;
            z.avail_out = static_cast<uInt>(band.deflated.size() - used);
            const int rc = deflate(&z, flush);
            used = band.deflated.size() - z.avail_out;
            if (rc == Z_STREAM_END) return rc;
            if (rc != Z_OK && rc != Z_BUF_ERROR) return rc;
            // Done once the input is taken and deflate left output room unfilled.
            if (z.avail_in == 0 && z.avail_out > 0) return Z_OK;
        }
    };
    RowFilter rows(pixels, w, effort);
    int rc = Z_OK;
    for (int y = band.first; y < band.last && rc == Z_OK; ++y) {
        const Bytes& r = rows.row(y);
        band.adler = adler32(band.adler, r.data(), static_cast<uInt>(r.size()));
        band.filteredSize += r.size();
        rc = feed(r.data(), r.size(), Z_NO_FLUSH);
    }
    if (rc == Z_OK) rc = feed(nullptr, 0, closes ? Z_FINISH : Z_SYNC_FLUSH);
    band.ok = closes ? rc == Z_STREAM_END : rc == Z_OK;
    band.deflated.resize(used);
    deflateEnd(&z);
}

// The frame's rows compressed in bands side by side; false when compression failed.
bool compress(PngPixels pixels, int w, int h, PngEffort effort, int atOnce, std::vector<Band>& parts) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const int bands = std::clamp(std::min(h / kRowsPerBandAtLeast, static_cast<int>(cores)), 1, kMostBands);
    parts.assign(static_cast<std::size_t>(bands), Band{});
    for (int i = 0; i < bands; ++i) {
        parts[i].first = static_cast<int>(static_cast<long long>(h) * i / bands);
        parts[i].last = static_cast<int>(static_cast<long long>(h) * (i + 1) / bands);
    }
    // The bands taken in turn by the caller and a few helpers.
    std::atomic<int> next{0};
    auto work = [&] {
        for (int i; (i = next.fetch_add(1)) < bands;)
            compressBand(pixels, w, effort, i == bands - 1, parts[static_cast<std::size_t>(i)]);
    };
    std::vector<std::thread> helpers;
    const int threads = atOnce > 0 ? std::min(bands, atOnce) : bands;
    for (int k = 1; k < threads; ++k) helpers.emplace_back(work);
    work();
    for (std::thread& t : helpers) t.join();
    return std::all_of(parts.begin(), parts.end(), [](const Band& b) { return b.ok; });
}

// Writes a file's bytes piece by piece, remembering whether every write went through.
struct FileOut {
    FILE* file;
    bool ok = true;
    void put(const unsigned char* data, std::size_t size) {
        if (ok && size && std::fwrite(data, 1, size, file) != size) ok = false;
    }
    void putBigEndian(std::uint32_t v) {
        Bytes b;
        cove::putBigEndian(b, v);
        put(b.data(), b.size());
    }
};

// The PNG file: signature, header, the bands as one zlib stream in one data chunk, end.
void writeFile(FileOut& out, int w, int h, PngEffort effort, const std::vector<Band>& parts) {
    static constexpr unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    out.put(kSignature, sizeof kSignature);
    Bytes header;
    putBigEndian(header, static_cast<std::uint32_t>(w));
    putBigEndian(header, static_cast<std::uint32_t>(h));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits a channel, RGB, deflate, filtered rows, not interlaced
    Bytes chunk;
    putChunk(chunk, "IHDR", header.data(), header.size());
    out.put(chunk.data(), chunk.size());

    // deflate with a 32 KiB window, then the bands as they are, then the sum of every filtered byte.
    const unsigned char zlibHeader[2] = {0x78, static_cast<unsigned char>(effort == PngEffort::Fast ? 0x01 : 0x9c)};
    uLong adler = 1;
    std::size_t size = sizeof zlibHeader + 4;
    for (const Band& b : parts) {
        adler = adler32_combine(adler, b.adler, static_cast<z_off_t>(b.filteredSize));
        size += b.deflated.size();
    }
    Bytes sum;
    putBigEndian(sum, static_cast<std::uint32_t>(adler));
    static constexpr unsigned char kData[4] = {'I', 'D', 'A', 'T'};
    out.putBigEndian(static_cast<std::uint32_t>(size));
    out.put(kData, 4);
    uLong crc = crc32(0L, kData, 4);
    auto body = [&](const unsigned char* data, std::size_t n) {
        out.put(data, n);
        crc = crc32(crc, data, static_cast<uInt>(n));
    };
    body(zlibHeader, sizeof zlibHeader);
    for (const Band& b : parts) body(b.deflated.data(), b.deflated.size());
    body(sum.data(), sum.size());
    out.putBigEndian(static_cast<std::uint32_t>(crc));

    chunk.clear();
    putChunk(chunk, "IEND", nullptr, 0);
    out.put(chunk.data(), chunk.size());
}

}  // namespace

namespace {

// Encodes and writes the whole file, then closes it; every byte is on the disk before it returns
// true, so the caller may rename the file over an earlier one.
bool writeAndClose(FILE* raw, PngPixels pixels, int w, int h, PngEffort effort, int atOnce, std::string& error) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(raw, &std::fclose);
    std::vector<Band> parts;
    if (!compress(pixels, w, h, effort, atOnce, parts)) {
        error = "PNG encoding failed";
        return false;
    }
    FileOut out{file.get()};
    writeFile(out, w, h, effort, parts);
    if (!out.ok || std::fflush(file.get()) != 0 || std::ferror(file.get()) || ::fsync(::fileno(file.get())) != 0) {
        error = "write failed";
        return false;
    }
    if (std::fclose(file.release()) != 0) {
        error = "write failed";
        return false;
    }
    return true;
}

}  // namespace

bool writePngFile(const std::string& path, const std::uint32_t* pixels, int w, int h, PngEffort effort,
                  std::string& error) {
    if (!pixels || w <= 0 || h <= 0) {
        error = "empty frame";
        return false;
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = "cannot open for writing";
        return false;
    }
    return writeAndClose(file, {pixels, nullptr}, w, h, effort, 0, error);
}

bool writePngFile(int fd, PngPixels pixels, int w, int h, PngEffort effort, std::string& error, int bandsAtOnce) {
    FILE* file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!file) {
        if (fd >= 0) ::close(fd);
        error = "cannot open for writing";
        return false;
    }
    if ((!pixels.argb && !pixels.rgb) || w <= 0 || h <= 0) {
        std::fclose(file);
        error = "empty frame";
        return false;
    }
    return writeAndClose(file, pixels, w, h, effort, bandsAtOnce, error);
}

bool writePngFile(int fd, const std::uint32_t* pixels, int w, int h, PngEffort effort, std::string& error) {
    return writePngFile(fd, PngPixels{pixels, nullptr}, w, h, effort, error);
}

}  // namespace cove
