/*
 * Gathers a record for each icon while a run goes on and hands the collection to the index
 * document at its end; until write() it all stays in memory. The calls have to follow the run:
 * addPage before the icons of that page, since addIcon takes the last page added as the icon's
 * own, and addCheck just before the addIcon it belongs to, which takes its findings over. Undrawn
 * icons come last, because the document walks the icons in page order and puts what is left over
 * under its own heading.
 */
#include "index/catalogue_index.h"

#include "page/grid_layout.h"
#include "platform/names/file_facts.h"
#include "platform/names/file_system.h"
#include "platform/names/replaced_file.h"

namespace vardomel {
namespace {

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
  // Reached by a value outside the enumerators; with no default label above, a compiler can warn
  // when one is added.
  return IconFinding::notRead;
}

// OwnColoursCell::notDrawn becomes undecoded, not IconDrawing::notDrawn: the latter is what
// describe() sets for an icon that no addIcon has completed.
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

// The file system is kept by reference and has to outlive the index.
CatalogueIndex::CatalogueIndex(platform::FileSystem& fs, std::string_view pageBaseName)
    : fs_(fs), indexName_(indexFileName(pageBaseName)) {
  content_.pageBaseName = pageBaseName;
}

void CatalogueIndex::addPage(std::int32_t pageNumber, const platform::OpenFacts& page) {
  // The first page with a directory decides where the index is taken to lie, and links are
  // reckoned from there; later pages do not move it.
  if (indexDirectory_.empty()) indexDirectory_ = page.directory;
  content_.pages.push_back({pageNumber, page.name});
}

IndexedIcon CatalogueIndex::describe(const ListedIcon& icon, platform::FileFacts facts) {
  // The way is worked out again only when the icons' directory changes. The index directory is no
  // part of that test, so a page has to be added before the first icon drawn, or a way reckoned
  // from "." would be kept.
  if (iconDirectory_ != facts.directory) {
    iconDirectory_ = facts.directory;
    iconWay_ = platform::wayBetween(fs_.access(), indexDirectory_.empty() ? "." : indexDirectory_, facts.directory);
  }
  IndexedIcon indexed;
  indexed.shortName = icon.baseName + ".ICO";
  indexed.realName = facts.name;
  // Joined with nothing between, so a separator has to come from the way itself. Without a way the
  // link stays unset and the name is shown as plain text.
  if (iconWay_) indexed.link = *iconWay_ + facts.name;
  indexed.found = facts.found;
  indexed.size = facts.size;
  indexed.modified = std::move(facts.modified);
  indexed.finding = IconFinding::notRead;
  indexed.drawing = IconDrawing::notDrawn;
  return indexed;
}

// Replaces what an earlier call left waiting, so two calls in a row do not add up.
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
                             grid::Cell cell, const CellRects& rects, InspectionOutcome outcome,
                             std::optional<OwnColoursCell> ownColours) {
  // A file that is not regular keeps size 0 and an empty time, whatever its look says.
  platform::FileFacts facts{drawn.directory, drawn.name, drawn.regular, 0, {}};
  if (drawn.regular) {
    facts.size = look.length;
    facts.modified = platform::modifiedText(look.modifiedSeconds);
  }
  IndexedIcon indexed = describe(icon, std::move(facts));
  // Without a page the number is 0, which the document shows as not drawn.
  indexed.page = content_.pages.empty() ? 0 : content_.pages.back().number;
  // Grid rows count the opposite way to the rows shown: gridRow equal to gridRows gives row 1, and
  // gridRow 1 gives the last row. Columns start at 0 and only shift by one.
  indexed.row = grid::gridRows - cell.gridRow + 1;
  indexed.column = cell.column + 1;
  indexed.area = rects.area;
  indexed.iconLeft = rects.icon.left;
  indexed.iconTop = rects.icon.top;
  indexed.drawing = drawingOf(ownColours);
  indexed.findings = std::move(checked_.findings);
  indexed.images = std::move(checked_.images);
  // Moved-from vectors have no promised content; the reset keeps an icon without a check of its
  // own from showing findings of the one before.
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
  // Set before the document is written: it prints these counts, and checkedInFull among them
  // decides whether the table has its findings columns.
  content_.counters = counters;
  platform::replaceWholeFile(
      fs_, indexName_, [&](const platform::TextSink& out) { writeIndexDocument(content_, out); },
      FailSegment::pageFile);
}

}  // namespace vardomel
