// The 8 x 7 grid of a page: where each cell's icon stands, and where its
// label stands under it. Cells are addressed by the byte in a page row where
// the icon's lines start (cellX) and the file row of its top line (cellY).
#pragma once

#include <cstdint>

#include "icon/icon_layout.h"
#include "page/page_format.h"

namespace vardomel::grid {

constexpr std::int32_t cellBytes = 39;  // bytes of a page row per cell
constexpr std::int32_t columns = page::rowBytes / cellBytes;
constexpr std::int32_t labelSpace = 32;  // file rows under an icon for its label
constexpr std::int32_t rowPitch = icon::iconSize + labelSpace;
constexpr std::int32_t gridRows = page::height / rowPitch;
constexpr std::int32_t iconTopRowOffset = 10;  // file rows below a grid row's top icon line
constexpr std::int32_t iconIndent = 6;         // bytes left of the cell's middle

// Columns 0 to columns - 1, left to right; grid rows gridRows (top) down to 1.
constexpr std::int32_t cellX(std::int32_t column) { return cellBytes * column + cellBytes / 2 - iconIndent; }
constexpr std::int32_t cellY(std::int32_t gridRow) { return rowPitch * gridRow + iconTopRowOffset; }

// The label's eight lines start this many file rows below the icon's top
// line, and 4 pixels per character left of the icon's middle.
constexpr std::int32_t labelGap = 40;
constexpr std::int32_t labelCentreOffset = 8;
constexpr std::int32_t labelTopRow(std::int32_t iconTop) { return iconTop - labelGap; }
constexpr std::int32_t labelStart(std::int32_t iconX, std::int32_t characters) {
  return iconX + labelCentreOffset - 2 * characters;
}

}  // namespace vardomel::grid
