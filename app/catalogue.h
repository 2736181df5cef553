// The run itself: page after page, and in each of a page's 56 cells the
// icon the listing yields next, inspected, drawn and labelled.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/run_records.h"
#include "console/console_writer.h"
#include "index/catalogue_index.h"
#include "index/check_table.h"
#include "label/label_font.h"
#include "label/label_writer.h"
#include "listing/listing_reader.h"
#include "page/page_writer.h"
#include "platform/io/byte_file.h"
#include "platform/names/file_system.h"
#include "platform/process/terminal.h"

namespace vardomel {

class CatalogueRun {
 public:
  CatalogueRun(const RunOptions& options, const ColourScheme& scheme, const LabelFont& font, ConsoleWriter& console,
               platform::FileSystem& fs, platform::Keyboard& keyboard, ListingReader& listing);

  // Every page until the listing is exhausted or the user stops the run,
  // then the run's end with its report. Gives the exit status.
  int run();

 private:
  // After a cell or a page: the run goes on, or the answer to the question stops it.
  enum class Next { goOn, stop };
  Next fillCell(std::int32_t column, std::int32_t gridRow);
  Next fillPage();
  void indexUndrawn(const ListedIcon& stoppedAt);
  // CHECK=ALL: the whole file, checked (with REPAIR=ALL, repaired), its
  // findings and the readers' verdicts said under its line; `file` holds its
  // bytes for the drawing. `classic` is what the classic check found.
  // Gives the check of the file as it was read.
  icon::IconCheck checkInFull(InspectionOutcome classic, std::vector<std::uint8_t>& file);

  const RunOptions& options_;
  const ColourScheme& scheme_;
  const LabelFont& font_;
  ConsoleWriter& console_;
  platform::FileSystem& fs_;
  platform::Keyboard& keyboard_;
  ListingReader& listing_;
  std::vector<std::uint8_t> backgroundRow_;
  PageWriter page_;
  LabelWriter labels_;
  // The file of the icon last yielded; at most one is open at any time.
  platform::ByteFile icon_;
  RunCounters counters_;
  // INDEX=HTML only: what the index needs of every page and icon.
  std::optional<CatalogueIndex> index_;
  // CHECK=ALL only: the table of every finding and verdict.
  std::optional<CheckTable> table_;
};

}  // namespace vardomel
