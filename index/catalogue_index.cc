#include "index/catalogue_index.h"

#include <algorithm>

#include "page/grid_layout.h"
#include "page/page_format.h"
#include "platform/names/file_facts.h"
#include "platform/names/file_system.h"
#include "platform/names/replaced_file.h"

namespace vardomel {
namespace {

constexpr std::int32_t pixelsPerByte = 2;
constexpr std::int32_t labelRows = 8;

IconFinding findingOf(InspectionOutcome outcome) {
  switch (outcome) {
    case InspectionOutcome::sound:
      return IconFinding::sound;
    case InspectionOutcome::reported:
      return IconFinding::defective;
    case InspectionOutcome::repaired:
      return IconFinding::repaired;
    case InspectionOutcome::notRepairable:
      return IconFinding::notRepairable;
  }
  return IconFinding::notRead;
}

// The icon's square and its label, from the file rows (counted from the
// bottom) and row bytes the drawing uses, as picture pixels from the top.
CellArea cellArea(std::int32_t cellX, std::int32_t cellY, LabelBytes label) {
  std::int32_t iconTop = page::height - 1 - cellY;
  std::int32_t labelTop = page::height - 1 - grid::labelTopRow(cellY);
  CellArea area;
  area.left = pixelsPerByte * cellX;
  area.right = area.left + icon::iconSize;
  if (label.to > label.from) {
    area.left = std::min(area.left, pixelsPerByte * label.from);
    area.right = std::max(area.right, pixelsPerByte * label.to);
  }
  area.top = iconTop;
  area.bottom = labelTop + labelRows;
  return area;
}

}  // namespace

CatalogueIndex::CatalogueIndex(platform::FileSystem& fs, std::string_view pageBaseName)
    : fs_(fs), indexName_(indexFileName(pageBaseName)) {
  content_.pageBaseName = pageBaseName;
}

void CatalogueIndex::addPage(std::int32_t pageNumber, std::string_view pageName) {
  if (indexDirectory_.empty()) indexDirectory_ = platform::realDirectoryOf(fs_, pageName, FailSegment::pageFile);
  content_.pages.push_back({pageNumber, platform::ownRealName(fs_, pageName, FailSegment::pageFile)});
}

IndexedIcon CatalogueIndex::describe(const ListedIcon& icon) {
  platform::FileFacts facts = platform::lookAtFile(fs_, icon.path, FailSegment::iconFile);
  if (iconDirectory_ != facts.directory) {
    iconDirectory_ = facts.directory;
    iconWay_ = platform::wayBetween(fs_.access(), indexDirectory_.empty() ? "." : indexDirectory_, facts.directory);
  }
  IndexedIcon indexed;
  indexed.shortName = icon.baseName + ".ICO";
  indexed.realName = facts.name;
  if (iconWay_) indexed.link = *iconWay_ + facts.name;
  indexed.found = facts.found;
  indexed.size = facts.size;
  indexed.modified = std::move(facts.modified);
  indexed.finding = IconFinding::notRead;
  return indexed;
}

void CatalogueIndex::addIcon(const ListedIcon& icon, std::int32_t column, std::int32_t gridRow, LabelBytes label,
                             InspectionOutcome outcome) {
  IndexedIcon indexed = describe(icon);
  indexed.page = content_.pages.empty() ? 0 : content_.pages.back().number;
  indexed.row = grid::gridRows - gridRow + 1;
  indexed.column = column + 1;
  indexed.area = cellArea(grid::cellX(column), grid::cellY(gridRow), label);
  // A missing file was read as empty: nothing of it was checked.
  if (indexed.found) indexed.finding = findingOf(outcome);
  content_.icons.push_back(std::move(indexed));
}

void CatalogueIndex::addUndrawn(const ListedIcon& icon) { content_.icons.push_back(describe(icon)); }

void CatalogueIndex::write(const RunCounters& counters) {
  content_.counters = counters;
  platform::replaceWholeFile(
      fs_, indexName_, [&](const platform::TextSink& out) { writeIndexDocument(content_, out); },
      FailSegment::pageFile);
}

}  // namespace vardomel
