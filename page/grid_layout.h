// The 8 x 7 grid of a page: where each cell's icon stands (its label's place
// and the cell's rectangles are label/label_geometry.h's). Cells are
// addressed by the byte in a page row where the icon's lines start (cellX)
// and the file row of its top line (cellY).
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

// A cell by its column and grid row; cell k of a page (0 at the top left,
// row by row) is cellAt(k).
struct Cell {
  std::int32_t column = 0;
  std::int32_t gridRow = 0;
};
constexpr std::int32_t cellsPerPage = columns * gridRows;
constexpr Cell cellAt(std::int32_t k) { return {k % columns, gridRows - k / columns}; }

}  // namespace vardomel::grid
