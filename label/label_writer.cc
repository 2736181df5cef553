#include "label/label_writer.h"

#include <algorithm>

#include "common/text.h"
#include "page/grid_layout.h"
#include "page/page_format.h"

namespace vardomel {
namespace {

constexpr int firstPrintable = 33;
constexpr int lastPrintable = 126;

int labelCode(unsigned char c) {
  if (c < firstPrintable || c > lastPrintable) return 0;
  return static_cast<unsigned char>(upperLetter(static_cast<char>(c)));
}

}  // namespace

LabelSpan labelSpan(std::string_view baseName, std::int32_t cellX, const LabelFont& font) {
  std::int32_t width = 0;
  for (char c : baseName) width += font.glyphWidth(font.glyphFor(labelCode(static_cast<unsigned char>(c))));
  std::int32_t start = grid::labelStart(cellX, static_cast<std::int32_t>(baseName.size()));
  return {std::max(start, 0), std::min(start + width, page::rowBytes)};
}

void LabelWriter::drawLabel(std::string_view baseName, std::int32_t cellX, std::int32_t cellY, const LabelFont& font,
                            PageRows& page) {
  std::int32_t width = 0;  // W: the same for all eight lines
  for (char c : baseName) width += font.glyphWidth(font.glyphFor(labelCode(static_cast<unsigned char>(c))));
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
  auto n = static_cast<std::int32_t>(baseName.size());
  std::int32_t start = grid::labelStart(cellX, n);
  // A name longer than the listing gives is clipped at its row's ends.
  std::int32_t from = std::max(start, 0);
  std::int32_t to = std::min(start + width, page::rowBytes);
  if (to <= from) return;
  for (int t = 0; t < LabelFont::glyphRows; ++t)
    page.writeAt(page::position(grid::labelTopRow(cellY) - t, from),
                 lines_.data() + std::ptrdiff_t{t} * width + (from - start), to - from);
}

}  // namespace vardomel
