#pragma once
// Small real files for the promotion tests: a 400 x 400 sheet of four coloured cells, a
// banner picture, and plain text files that only pretend to be pictures.

#include <SDL.h>
#include <SDL_image.h>

#include <fstream>
#include <string>

namespace gametest {

/// Writes `text` to `path` as it is.
inline void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

/// Writes a PNG of `w` x `h` split into 2 x 2 cells of the given colours (0xRRGGBB, top-left first).
inline bool writePicture(const std::string& path, int w, int h, const Uint32 (&cells)[4]) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return false;
    for (int i = 0; i < 4; ++i) {
        SDL_Rect r{(i % 2) * w / 2, (i / 2) * h / 2, w / 2, h / 2};
        SDL_FillRect(s, &r, SDL_MapRGB(s->format, (cells[i] >> 16) & 0xff, (cells[i] >> 8) & 0xff, cells[i] & 0xff));
    }
    const bool ok = IMG_SavePNG(s, path.c_str()) == 0;
    SDL_FreeSurface(s);
    return ok;
}

/// The exit dialog's sheet: four 200 x 200 cells, red, green, blue, yellow.
inline bool writeSheet(const std::string& path) {
    const Uint32 cells[4] = {0xff0000, 0x00ff00, 0x0000ff, 0xffff00};
    return writePicture(path, 400, 400, cells);
}

}  // namespace gametest
