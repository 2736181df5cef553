// Writes an icon's name in the label font under its icon: eight lines of
// joined glyph rows, placed by the number of characters, written whole.
#pragma once

#include <cstdint>
#include <string_view>

#include "label/label_font.h"
#include "page/page_writer.h"

namespace vardomel {

struct LabelWriter {
  static void drawLabel(std::string_view baseName, std::int32_t cellX, std::int32_t cellY, const LabelFont& font,
                        PageWriter& page);
};

}  // namespace vardomel
