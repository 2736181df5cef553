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
// Below the icon's top line: its label's last line, and the cell's share of
// the grid, which leaves the same room above the icon as below the label.
constexpr std::int32_t labelBottom = grid::labelGap + labelRows;
constexpr std::int32_t roomAbove = (grid::rowPitch - labelBottom) / 2;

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

// The cell's share of the grid, with its icon square and its label, from
// the file rows (counted from the bottom) and row bytes the drawing uses, as
// picture pixels from the top: a target as large as the grid gives, which
// neighbours the next cell's.
CellArea cellArea(std::int32_t column, std::int32_t cellY, LabelSpan label) {
  std::int32_t iconTop = page::height - 1 - cellY;
  CellArea area;
  area.left = pixelsPerByte * grid::cellBytes * column;
  area.right = area.left + pixelsPerByte * grid::cellBytes;
  if (label.to > label.from) {
    area.left = std::min(area.left, pixelsPerByte * label.from);
    area.right = std::max(area.right, pixelsPerByte * label.to);
  }
  area.top = iconTop - roomAbove;
  area.bottom = area.top + grid::rowPitch;
  return area;
}

IconDrawing drawingOf(std::optional<OwnColoursCell> ownColours) {
  if (!ownColours) return IconDrawing::classic;
  switch (*ownColours) {
    case OwnColoursCell::notDrawn:
      return IconDrawing::undecoded;
    case OwnColoursCell::shown:
      return IconDrawing::shown;
    case OwnColoursCell::pageColourOnly:
      return IconDrawing::pageColourOnly;
  }
  return IconDrawing::classic;
}

std::string codingName(icon::ImageFacts::Coding coding) {
  switch (coding) {
    case icon::ImageFacts::Coding::bmp:
      return "BMP";
    case icon::ImageFacts::Coding::png:
      return "PNG";
    case icon::ImageFacts::Coding::unknown:
      break;
  }
  return "unknown";
}

}  // namespace

CatalogueIndex::CatalogueIndex(platform::FileSystem& fs, std::string_view pageBaseName)
    : fs_(fs), indexName_(indexFileName(pageBaseName)) {
  content_.pageBaseName = pageBaseName;
}

void CatalogueIndex::addPage(std::int32_t pageNumber, const platform::OpenFacts& page) {
  if (indexDirectory_.empty()) indexDirectory_ = page.directory;
  content_.pages.push_back({pageNumber, page.name});
}

IndexedIcon CatalogueIndex::describe(const ListedIcon& icon, platform::FileFacts facts) {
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
  indexed.drawing = IconDrawing::notDrawn;
  return indexed;
}

void CatalogueIndex::addCheck(const icon::IconCheck& check) {
  checked_.findings.clear();
  checked_.images.clear();
  for (const icon::Finding& finding : check.findings)
    checked_.findings.push_back(
        {std::string(finding.code), std::string(icon::severityName(finding.severity)), finding.image, finding.what()});
  for (const icon::ImageFacts& image : check.images)
    checked_.images.push_back({image.entry, codingName(image.coding), image.width, image.height, image.depth,
                               image.claimedWidth, image.claimedHeight, image.claimedDepth, image.bytes});
}

void CatalogueIndex::addIcon(const ListedIcon& icon, const platform::OpenFacts& drawn, const platform::FileLook& look,
                             std::int32_t column, std::int32_t gridRow, LabelSpan label, InspectionOutcome outcome,
                             std::optional<OwnColoursCell> ownColours) {
  platform::FileFacts facts{drawn.directory, drawn.name, drawn.regular, 0, {}};
  if (drawn.regular) {
    facts.size = look.length;
    facts.modified = platform::modifiedText(look.modifiedSeconds);
  }
  IndexedIcon indexed = describe(icon, std::move(facts));
  indexed.page = content_.pages.empty() ? 0 : content_.pages.back().number;
  indexed.row = grid::gridRows - gridRow + 1;
  indexed.column = column + 1;
  indexed.area = cellArea(column, grid::cellY(gridRow), label);
  indexed.iconLeft = pixelsPerByte * grid::cellX(column);
  indexed.iconTop = page::height - 1 - grid::cellY(gridRow);
  indexed.drawing = drawingOf(ownColours);
  indexed.findings = std::move(checked_.findings);
  indexed.images = std::move(checked_.images);
  checked_ = {};
  // A missing file was read as empty: nothing of it was checked.
  if (indexed.found) indexed.finding = findingOf(outcome);
  content_.icons.push_back(std::move(indexed));
}

// Never opened: only a look at its name can tell.
void CatalogueIndex::addUndrawn(const ListedIcon& icon) {
  content_.icons.push_back(describe(icon, platform::lookAtFile(fs_, icon.path, FailSegment::iconFile)));
}

void CatalogueIndex::write(const RunCounters& counters) {
  content_.counters = counters;
  platform::replaceWholeFile(
      fs_, indexName_, [&](const platform::TextSink& out) { writeIndexDocument(content_, out); },
      FailSegment::pageFile);
}

}  // namespace vardomel
