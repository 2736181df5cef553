// Writes an icon's name in the label font under its icon: eight lines of
// joined glyph rows, placed by the number of characters, written whole.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "label/label_font.h"
#include "page/grid_layout.h"
#include "page/page_rows.h"

namespace vardomel {

class LabelWriter {
 public:
  void drawLabel(std::string_view baseName, grid::Cell cell, const LabelFont& font, PageRows& page);

 private:
  // The eight label lines, one after the other: scratch that outlives one
  // label only to spare an allocation per label.
  std::vector<std::uint8_t> lines_;
};

}  // namespace vardomel
