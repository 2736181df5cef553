// A cell of RENDER=ALL: 32 x 32 pixels, rows from the top, pixels from the
// left; the page palette it is drawn in; and the cell in true colour, before
// the palette.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "page/page_format.h"

namespace vardomel {

constexpr std::int32_t cellPixels = 32;
constexpr std::size_t cellSize = std::size_t{cellPixels} * cellPixels;
using CellIndices = std::array<std::uint8_t, cellSize>;

constexpr std::size_t cellAt(std::int32_t x, std::int32_t y) {
  return static_cast<std::size_t>(y) * cellPixels + static_cast<std::size_t>(x);
}

constexpr int paletteSize = 16;
constexpr int channels = 3;  // red, green, blue
using Rgb = std::array<std::int32_t, channels>;

// The page palette's colours as red, green, blue, read from the page header.
constexpr std::array<Rgb, paletteSize> pagePalette = [] {
  constexpr std::size_t paletteOffset = 54;  // blue, green, red, 0 per entry
  std::array<Rgb, paletteSize> p{};
  for (std::size_t i = 0; i < p.size(); ++i)
    p[i] = {page::header[paletteOffset + 4 * i + 2], page::header[paletteOffset + 4 * i + 1],
            page::header[paletteOffset + 4 * i]};
  return p;
}();

// The palette index nearest to a colour: the least squared distance, the
// lower index on a tie. In integers for 8-bit levels; in doubles for the
// mean of many pixels (DITHER=NO), where a level need not be whole. Small
// whole levels make the same squares either way, so both choose alike.
template <typename Level>
constexpr std::uint8_t nearestPageColour(Level red, Level green, Level blue) {
  std::size_t best = 0;
  Level bestDistance{};
  for (std::size_t i = 0; i < paletteSize; ++i) {
    const Rgb& p = pagePalette[i];
    const Level r = red - Level(p[0]), g = green - Level(p[1]), b = blue - Level(p[2]);
    const Level distance = r * r + g * g + b * b;
    if (i == 0 || distance < bestDistance) best = i, bestDistance = distance;
  }
  return static_cast<std::uint8_t>(best);
}

constexpr std::uint8_t nearestPageColour(const Rgb& colour) {
  return nearestPageColour<std::int32_t>(colour[0], colour[1], colour[2]);
}

// Each drawn pixel's colour in 8 bits, over the page background where it is
// partly clear; a pixel of no alpha is the page background and has none.
struct TrueColourCell {
  std::array<Rgb, cellSize> colour{};
  std::array<bool, cellSize> drawn{};
};

}  // namespace vardomel
