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

// Each drawn pixel's colour in 8 bits, over the page background where it is
// partly clear; a pixel of no alpha is the page background and has none.
struct TrueColourCell {
  std::array<Rgb, cellSize> colour{};
  std::array<bool, cellSize> drawn{};
};

}  // namespace vardomel
