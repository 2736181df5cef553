// The 8 x 7 grid of a page: the cells in their order, and the transfer of
// each icon's 32 lines into its cell with the mask merged onto the background.
#pragma once

#include <cstdint>

#include "common/byte_file.h"
#include "common/run_records.h"
#include "console/console_writer.h"
#include "label/label_font.h"
#include "label/label_writer.h"
#include "page/page_writer.h"

namespace vardomel {

class ListingReader;

struct GridLayout {
  std::int32_t cellWidth;    // bytes of a page row per cell
  std::int32_t lastColumn;
  std::int32_t iconSize;
  std::int32_t rowPitch;     // file rows from one grid row to the next
  std::int32_t lastGridRow;  // grid rows lastGridRow down to 1 are used

  static GridLayout compute();
  std::int32_t cellX(std::int32_t column) const;
  std::int32_t cellY(std::int32_t gridRow) const;
};

struct IconTransfer {
  static void drawIcon(ByteFile& iconFile, std::int32_t cellX, std::int32_t cellY, const ColourScheme& scheme,
                       PageWriter& page);
};

enum class PageOutcome { filled, stopped };

struct GridWalker {
  const GridLayout& layout;
  const RunOptions& options;
  const ColourScheme& scheme;
  const LabelFont& font;
  RunCounters& counters;
  ConsoleWriter& console;
  LabelWriter labels{};

  // Visits the 56 cells, asking the listing for an icon in each.
  PageOutcome fillPage(ListingReader& listing, PageWriter& page);
};

}  // namespace vardomel
