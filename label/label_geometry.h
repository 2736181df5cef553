// Where a cell of the page and its label lie: the one account of the grid's
// rectangles, which the label's drawing and the index's areas both take.
#pragma once

#include <cstdint>
#include <string_view>

#include "label/label_font.h"
#include "page/grid_layout.h"

namespace vardomel {

// A rectangle of the page picture, in pixels from its top left corner; right
// and bottom lie just outside.
struct PictureRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  bool empty() const { return right <= left || bottom <= top; }
};

// Where a label's eight lines go in the page file: the byte of the row where
// the whole label would start, the bytes it covers (`from` up to, not
// including, `to`, clipped to the row), and the file row of its top line.
struct LabelPlace {
  std::int32_t start = 0;
  std::int32_t width = 0;  // bytes of the whole label
  std::int32_t from = 0;
  std::int32_t to = 0;
  std::int32_t topRow = 0;
};
LabelPlace labelPlace(std::string_view baseName, grid::Cell cell, const LabelFont& font);

// The rectangles of one cell in picture pixels.
struct CellRects {
  PictureRect share;  // the cell's share of the grid, as tall as a grid row
  PictureRect icon;   // the icon's 32 x 32 square
  PictureRect label;  // the label's text box as drawn (its bytes, not its ink); empty when clipped away
  PictureRect area;   // all three together: the index's link over the cell
};
CellRects cellRects(std::string_view baseName, grid::Cell cell, const LabelFont& font);

// The label's code for a byte of a name: printable ASCII in capitals, else 0
// (the fallback glyph).
int labelCode(unsigned char c);

}  // namespace vardomel
