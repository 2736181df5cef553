#include "label/label_geometry.h"

#include <algorithm>

#include "common/text.h"
#include "page/page_format.h"

namespace vardomel {
namespace {

constexpr int firstPrintable = 33;
constexpr int lastPrintable = 126;
constexpr std::int32_t pixelsPerByte = 2;

// The label's eight lines start this many file rows below the icon's top
// line, and 4 pixels per character left of the icon's middle.
constexpr std::int32_t labelGap = 40;
constexpr std::int32_t labelCentreOffset = 8;
// The cell's share of the grid leaves the same room above the icon as below
// the label's last line.
constexpr std::int32_t labelBottom = labelGap + LabelFont::glyphRows;
constexpr std::int32_t roomAbove = (grid::rowPitch - labelBottom) / 2;

// File row R (counted from the bottom) as a picture row from the top.
constexpr std::int32_t pictureRow(std::int32_t fileRow) { return page::height - 1 - fileRow; }

PictureRect around(const PictureRect& a, const PictureRect& b) {
  if (b.empty()) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

}  // namespace

int labelCode(unsigned char c) {
  if (c < firstPrintable || c > lastPrintable) return 0;
  return static_cast<unsigned char>(upperLetter(static_cast<char>(c)));
}

LabelPlace labelPlace(std::string_view baseName, grid::Cell cell, const LabelFont& font) {
  LabelPlace place;
  for (char c : baseName) place.width += font.glyphWidth(font.glyphFor(labelCode(static_cast<unsigned char>(c))));
  auto characters = static_cast<std::int32_t>(baseName.size());
  place.start = grid::cellX(cell.column) + labelCentreOffset - 2 * characters;
  // A name longer than the listing gives is clipped at its row's ends.
  place.from = std::max(place.start, 0);
  place.to = std::min(place.start + place.width, page::rowBytes);
  place.topRow = grid::cellY(cell.gridRow) - labelGap;
  return place;
}

CellRects cellRects(std::string_view baseName, grid::Cell cell, const LabelFont& font) {
  CellRects rects;
  std::int32_t iconTop = pictureRow(grid::cellY(cell.gridRow));
  std::int32_t iconLeft = pixelsPerByte * grid::cellX(cell.column);
  rects.icon = {iconLeft, iconTop, iconLeft + icon::iconSize, iconTop + icon::iconSize};
  std::int32_t shareLeft = pixelsPerByte * grid::cellBytes * cell.column;
  std::int32_t shareTop = iconTop - roomAbove;
  rects.share = {shareLeft, shareTop, shareLeft + pixelsPerByte * grid::cellBytes, shareTop + grid::rowPitch};
  LabelPlace place = labelPlace(baseName, cell, font);
  std::int32_t labelTop = pictureRow(place.topRow);
  if (place.to > place.from)
    rects.label = {pixelsPerByte * place.from, labelTop, pixelsPerByte * place.to, labelTop + LabelFont::glyphRows};
  rects.area = around(around(rects.share, rects.icon), rects.label);
  return rects;
}

}  // namespace vardomel
