// Writes an icon's name in the label font under its icon: eight lines of
// joined glyph rows, placed by the number of characters, written whole.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "label/label_font.h"
#include "page/page_rows.h"

namespace vardomel {

// The bytes of its page row that the label of `baseName` covers when its
// icon stands at `cellX`: from `from` up to, not including, `to`, clipped to
// the row as the label is.
struct LabelSpan {
  std::int32_t from = 0;
  std::int32_t to = 0;
};
LabelSpan labelSpan(std::string_view baseName, std::int32_t cellX, const LabelFont& font);

class LabelWriter {
 public:
  void drawLabel(std::string_view baseName, std::int32_t cellX, std::int32_t cellY, const LabelFont& font,
                 PageRows& page);

 private:
  // The eight label lines, one after the other: scratch that outlives one
  // label only to spare an allocation per label.
  std::vector<std::uint8_t> lines_;
};

}  // namespace vardomel
