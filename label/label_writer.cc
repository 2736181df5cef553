/*
 * Joins the glyph rows of a name into eight full-width lines in memory, then writes each line's
 * visible part to the page in one piece.
 */
#include "label/label_writer.h"

#include <algorithm>

#include "label/label_geometry.h"
#include "page/page_format.h"

namespace vardomel {

void LabelWriter::drawLabel(std::string_view baseName, grid::Cell cell, const LabelFont& font, PageRows& page) {
  LabelPlace place = labelPlace(baseName, cell, font);
  std::int32_t width = place.width;  // W: the same for all eight lines
  lines_.resize(static_cast<std::size_t>(width) * LabelFont::glyphRows);
  std::int32_t at = 0;
  for (char c : baseName) {
    int glyph = font.glyphFor(labelCode(static_cast<unsigned char>(c)));
    for (int t = 0; t < LabelFont::glyphRows; ++t) {
      std::span<const std::uint8_t> row = font.glyphRow(glyph, t);
      std::copy(row.begin(), row.end(), lines_.begin() + std::ptrdiff_t{t} * width + at);
    }
    at += font.glyphWidth(glyph);
  }
  if (place.to <= place.from) return;
  // File rows count from the bottom, so line t goes t rows below topRow. A label starting at byte
  // -3 has from 0, so its first 3 bytes are skipped.
  for (int t = 0; t < LabelFont::glyphRows; ++t)
    page.writeAt(page::position(place.topRow - t, place.from),
                 lines_.data() + std::ptrdiff_t{t} * width + (place.from - place.start), place.to - place.from);
}

}  // namespace vardomel
