// INDEX=HTML: what a run learns of each icon as it draws it (its cell, its
// real name, size and time, what the check found), kept until the run's end
// and then written as the index document beside the pages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "icon/header_check.h"
#include "icon/icon_check.h"
#include "index/index_document.h"
#include "label/label_geometry.h"
#include "listing/listing_reader.h"
#include "page/cell_render.h"
#include "platform/io/byte_file.h"
#include "platform/names/file_facts.h"

namespace vardomel {
namespace platform {
class FileSystem;
}

class CatalogueIndex {
 public:
  CatalogueIndex(platform::FileSystem& fs, std::string_view pageBaseName);

  // Just after the page file was opened; `page` is what its open found.
  void addPage(std::int32_t pageNumber, const platform::OpenFacts& page);
  // CHECK=ALL: what the full check found of the icon added next.
  void addCheck(const icon::IconCheck& check);
  // An icon drawn in `cell`, whose rectangles with its label are `rects`;
  // `ownColours` says what RENDER=ALL made of it, none without RENDER=ALL.
  // `drawn` is what the open of the file drawn found, with `look` its look
  // as the run leaves it: the index describes that file, never one met
  // under its name later.
  void addIcon(const ListedIcon& icon, const platform::OpenFacts& drawn, const platform::FileLook& look,
               grid::Cell cell, const CellRects& rects, InspectionOutcome outcome,
               std::optional<OwnColoursCell> ownColours);
  // An icon the listing holds that the run was stopped before.
  void addUndrawn(const ListedIcon& icon);

  // Writes the index whole, with the report's counts.
  void write(const RunCounters& counters);

 private:
  IndexedIcon describe(const ListedIcon& icon, platform::FileFacts facts);

  platform::FileSystem& fs_;
  std::string indexName_;
  std::string indexDirectory_;  // real
  // The way from the index to the icons' directory, for the last one asked;
  // none when no sure way could be had.
  std::optional<std::string> iconDirectory_;
  std::optional<std::string> iconWay_;
  IndexContent content_;
  IndexedIcon checked_;  // the findings and images of addCheck, until addIcon
};

}  // namespace vardomel
