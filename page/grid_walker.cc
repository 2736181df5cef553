/*
 * Fills one page cell by cell, from the top grid row down and left to right within a row. The
 * listing hands over one icon at a time; its file is inspected, its lines are merged with the
 * background and written into the cell, and its label is then drawn for the same cell position.
 * The walker holds layout, options, scheme, font, counters and console by reference, so these must
 * outlive it.
 */
#include "page/grid_walker.h"

#include <array>

#include "icon/header_check.h"
#include "icon/icon_layout.h"
#include "label/label_writer.h"
#include "listing/listing_reader.h"
#include "page/page_format.h"

namespace vardomel {
namespace {
constexpr std::int32_t cellBytes = 39;
constexpr std::int32_t iconTopRowOffset = 10;  // file rows below a grid row's top icon line
constexpr std::int32_t iconIndent = 6;         // bytes left of the cell's middle
constexpr std::int32_t labelSpace = 32;        // file rows below the icon for its label
constexpr std::uint8_t leftPixelBit = 0x80;
}  // namespace

GridLayout GridLayout::compute() {
  GridLayout layout{};
  layout.cellWidth = cellBytes;
  // 320 bytes hold 8 whole cells of 39, so the columns are 0 to 7 and 8 bytes are left over.
  layout.lastColumn = page::rowBytes / layout.cellWidth - 1;
  layout.iconSize = icon::iconSize;
  layout.rowPitch = layout.iconSize + labelSpace;
  layout.lastGridRow = page::height / layout.rowPitch;
  return layout;
}

std::int32_t GridLayout::cellX(std::int32_t column) const {
  // The division drops the half byte: column 0 gives 19 - 6 = 13, column 7 gives 273 + 13 = 286.
  return cellWidth * column + cellWidth / 2 - iconIndent;
}

std::int32_t GridLayout::cellY(std::int32_t gridRow) const { return rowPitch * gridRow + iconTopRowOffset; }

void IconTransfer::drawIcon(ByteFile& iconFile, std::int32_t cellX, std::int32_t cellY, const ColourScheme& scheme,
                            PageWriter& page) {
  std::array<std::uint8_t, icon::pixelRowBytes> row{};
  std::array<std::uint8_t, icon::maskRowBytes> mask{};
  for (std::int32_t r = icon::iconSize - 1; r >= 0; --r) {
    iconFile.readAt(icon::pixelRowPosition(r), row.data(), icon::pixelRowBytes);
    iconFile.readAt(icon::maskRowPosition(r), mask.data(), icon::maskRowBytes);
    // A set mask bit ORs the background into that pixel; clear mask bytes
    // leave their pixels as they are.
    for (int k = 0; k < icon::maskRowBytes; ++k) {
      if (mask[k] == 0) continue;
      std::uint8_t testBit = leftPixelBit;
      for (int j = 0; j < 4; ++j) {
        std::uint8_t& p = row[4 * k + j];
        if (mask[k] & testBit) p |= scheme.highNibble;
        testBit >>= 1;
        if (mask[k] & testBit) p |= scheme.lowNibble;
        testBit >>= 1;
      }
    }
    page.writeAt(page::position(cellY - r, cellX), row.data(), icon::pixelRowBytes);
  }
}

PageOutcome GridWalker::fillPage(ListingReader& listing, PageWriter& page) {
  for (std::int32_t g = layout.lastGridRow; g >= 1; --g) {
    std::int32_t cellY = layout.cellY(g);
    for (std::int32_t c = 0; c <= layout.lastColumn; ++c) {
      NextIcon next = listing.nextIcon();
      // The cell stays as it is and the walk goes on, so nextIcon must bear further calls after
      // this answer, and a page with no icon at all still counts as filled.
      if (next.kind == NextIcon::Kind::exhausted) continue;
      // Cells drawn before the stop stay on the page.
      if (next.kind == NextIcon::Kind::stop) return PageOutcome::stopped;
      IconInspector::inspect(*next.file, next.path, options.repairIcons, counters, console);
      std::int32_t cellX = layout.cellX(c);
      IconTransfer::drawIcon(*next.file, cellX, cellY, scheme, page);
      labels.drawLabel(next.baseName, cellX, cellY, font, page);
    }
  }
  return PageOutcome::filled;
}

}  // namespace vardomel
