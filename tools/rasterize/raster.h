#pragma once
// Turns expanded SVG text into RGBA pictures with SDL_image's SVG loader, and
// writes PNGs and preview sheets.

#include <string>
#include <vector>

struct SDL_Surface;

namespace vcart {

/// Renders svg at exactly width x height pixels (RGBA32, transparent background).
/// The SVG is drawn at twice the size and averaged down for smoother edges.
/// Returns null and fills error when the SVG cannot be parsed or its shape does not fit the size.
SDL_Surface* rasterizeSvg(const std::string& svg, int width, int height, std::string& error);

/// Writes surface as a PNG, creating parent folders. False plus error on failure.
bool savePng(SDL_Surface* surface, const std::string& path, std::string& error);

/// One picture placed on a preview: centred at (x, y) in design units, origin bottom-left.
struct Placement {
    std::string file;
    float x = 0, y = 0, scale = 1;
};

/// Composes pictures onto a width x height canvas (design units) and writes it at outScale.
bool composePreview(const std::vector<Placement>& items, int width, int height, float outScale,
                    const std::string& outPath, std::string& error);

/// Lays the given pictures out as a contact sheet: cells of cell x cell pixels, cols per row.
bool contactSheet(const std::vector<std::string>& files, int cell, int cols, const std::string& outPath,
                  std::string& error);

}  // namespace vcart
