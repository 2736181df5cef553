#include "app/catalogue.h"

#include <algorithm>

#include "app/run_end.h"
#include "console/stop_question.h"
#include "icon/header_check.h"
#include "icon/icon_check.h"
#include "icon/icon_decoder.h"
#include "icon/icon_repair.h"
#include "icon/reader_verdicts.h"
#include "label/label_geometry.h"
#include "page/cell_render.h"
#include "page/grid_layout.h"
#include "page/icon_transfer.h"
#include "page/page_format.h"
#include "platform/names/file_open.h"

namespace vardomel {
namespace {
// On the line of an icon whose name is a link out of its folder to a file
// that is no icon: it was drawn as an empty icon, and this is why.
constexpr std::string_view linkOutNotice = "     Not read: a link out of the folder to no icon";

// A file past this is not read whole for the check.
constexpr std::size_t largestCheckedFile = icon::largestDecodedFile;

// A file out of the icon folder is an icon only when it is an icon file by
// the full check: a directory that holds. Beginning as one is not enough,
// since any file may (a private file with four bytes in front).
bool isIconFromOutside(platform::ByteFile& icon) {
  std::int64_t length = icon.length();
  if (length > static_cast<std::int64_t>(largestCheckedFile)) return false;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max<std::int64_t>(length, 0)));
  icon.readAt(1, bytes.data(), static_cast<std::int32_t>(bytes.size()));
  return icon::directoryHolds(icon::checkIcon(bytes));
}

// Under the icon's line: one line per finding (said repaired where it
// was), why a repair did not happen, and one line naming the readers that
// refuse the file as it is left.
void printCheck(const icon::IconCheck& check, const icon::RepairOutcome* repair,
                const std::vector<icon::ReaderVerdict>& verdicts, ConsoleWriter& console) {
  auto mended = [&](const icon::Finding& finding) {
    return repair && std::find(repair->mended.begin(), repair->mended.end(),
                               icon::FindingPlace{finding.code, finding.image}) != repair->mended.end();
  };
  for (const icon::Finding& finding : check.findings) {
    std::string where = finding.image == 0 ? "the file" : "image " + std::to_string(finding.image);
    console.print("     " + std::string(finding.code) + " " + std::string(icon::severityName(finding.severity)) +
                  " in " + where + ": " + finding.what() + (mended(finding) ? " (repaired)" : ""));
    console.endLine();
  }
  using Kind = icon::RepairOutcome::Kind;
  if (repair && repair->kind != Kind::repaired && repair->kind != Kind::nothingToMend) {
    console.print("     Not repaired: " + repair->why);
    console.endLine();
  }
  std::string refusing;
  for (const icon::ReaderVerdict& verdict : verdicts)
    if (verdict.verdict == icon::Verdict::refuses)
      refusing += (refusing.empty() ? "" : ", ") + std::string(icon::readerName(verdict.reader));
  if (refusing.empty()) return;
  console.print("     Refused by " + refusing);
  console.endLine();
}
}  // namespace

CatalogueRun::CatalogueRun(const RunOptions& options, const ColourScheme& scheme, const LabelFont& font,
                           ConsoleWriter& console, platform::FileSystem& fs, platform::Keyboard& keyboard,
                           ListingReader& listing)
    : options_(options),
      scheme_(scheme),
      font_(font),
      console_(console),
      fs_(fs),
      keyboard_(keyboard),
      listing_(listing),
      backgroundRow_(page::rowBytes, scheme.background),
      page_(fs, console) {
  if (options.indexHtml) index_.emplace(fs, options.pageBaseName);
  if (options.checkAll) {
    table_.emplace(fs, options.pageBaseName);
    counters_.checkedInFull = true;
  }
  counters_.repairedInFull = options.repairAll;
}

int CatalogueRun::run() {
  // A page is begun before it is known whether any icon is left for it.
  for (std::int32_t pageNumber = 1;; ++pageNumber) {
    page_.begin(options_.pageBaseName, pageNumber, backgroundRow_);
    if (index_) index_->addPage(pageNumber, page_.openFacts());
    if (fillPage() == Next::stop) break;
    page_.end();
    if (listing_.exhausted()) break;
  }
  finishRun(listing_, icon_, page_, counters_, console_, fs_, index_ ? &*index_ : nullptr, table_ ? &*table_ : nullptr);
  return reportedExitStatus(counters_);
}

icon::IconCheck CatalogueRun::checkInFull(InspectionOutcome classic, std::vector<std::uint8_t>& file) {
  icon::IconCheck check;
  std::int64_t length = icon_.length();
  bool read = false;
  if (icon_.linkOutToNoIcon()) {
    check.findings.push_back({"link-out", icon::Severity::warning, 0, "name", "an icon file",
                              "a link out of the folder to a file that is no icon, read as empty", false,
                              icon::Finding::Basis::bytes});
  } else if (length > static_cast<std::int64_t>(largestCheckedFile)) {
    check.findings.push_back({"file-large", icon::Severity::warning, 0, "file size", std::to_string(length) + " bytes",
                              "at most 16 MiB, as checked", false, icon::Finding::Basis::rule});
  } else {
    // The whole file in one read, also for the drawing.
    file.resize(static_cast<std::size_t>(length));
    icon_.readAt(1, file.data(), static_cast<std::int32_t>(length));
    check = icon::checkIcon(file);
    read = true;
  }
  std::optional<icon::RepairOutcome> repair;
  if (options_.repairAll && read) {
    repair = icon::repairInFull(icon_, file, check);
    using Kind = icon::RepairOutcome::Kind;
    if (repair->kind == Kind::repaired) {
      ++counters_.mended;
      // The classic defect is one of the mended: the report counts it so.
      if (classic == InspectionOutcome::reported &&
          std::find(repair->mended.begin(), repair->mended.end(), icon::FindingPlace{"entry-bytes", 1}) !=
              repair->mended.end())
        ++counters_.repaired;
    } else if (repair->kind != Kind::nothingToMend) {
      ++counters_.notMended;
    }
  }
  // The readers' verdicts and the counts are of the file as the run leaves it.
  const icon::IconCheck& now = repair ? repair->after : check;
  std::vector<icon::ReaderVerdict> verdicts = icon::readerVerdicts(now);
  printCheck(check, repair ? &*repair : nullptr, verdicts, console_);
  if (now.hasSeverity(icon::Severity::error)) ++counters_.withErrors;
  if (now.hasSeverity(icon::Severity::warning)) ++counters_.withWarnings;
  // Where the open found it: no second look-up.
  std::string name = icon_.openFacts().path;
  // "./" goes, unless the name would then begin as a spreadsheet's formula.
  if (name.starts_with("./") &&
      (name.size() == 2 || std::string_view("=+-@\t\r").find(name[2]) == std::string_view::npos))
    name.erase(0, 2);
  table_->addIcon(name, check, verdicts, repair ? repair->mended : std::vector<icon::FindingPlace>{});
  return check;
}

void CatalogueRun::indexUndrawn(const ListedIcon& stoppedAt) {
  index_->addUndrawn(stoppedAt);
  while (std::optional<ListedIcon> next = listing_.nextIcon()) index_->addUndrawn(*next);
}

CatalogueRun::Next CatalogueRun::fillPage() {
  for (std::int32_t gridRow = grid::gridRows; gridRow >= 1; --gridRow)
    for (std::int32_t column = 0; column < grid::columns; ++column)
      if (fillCell(column, gridRow) == Next::stop) return Next::stop;
  return Next::goOn;
}

CatalogueRun::Next CatalogueRun::fillCell(std::int32_t column, std::int32_t gridRow) {
  std::optional<ListedIcon> next = listing_.nextIcon();
  if (!next) return Next::goOn;  // the cell stays background
  icon_.close();
  // Just before the icon's file is opened, and only then, a key press counts.
  if (keyPressStopsRun(keyboard_, console_)) {
    if (index_) indexUndrawn(*next);
    return Next::stop;
  }
  using Purpose = platform::FilePurpose;
  // Without repairs nothing is written, so nothing needs write access.
  bool repairs = options_.repairIcons || options_.repairAll;
  icon_ =
      platform::openByteFile(fs_, next->path, repairs ? Purpose::iconToRepair : Purpose::icon, FailSegment::iconFile);
  if (icon_.linkOutOfFolder() && !icon_.linkOutToNoIcon() && !isIconFromOutside(icon_)) icon_.refuseAsNoIcon();
  InspectionOutcome outcome = inspectIcon(icon_, next->path, options_.repairIcons, counters_, console_,
                                          icon_.linkOutToNoIcon() ? linkOutNotice : std::string_view());
  std::vector<std::uint8_t> file;
  if (table_) {
    icon::IconCheck check = checkInFull(outcome, file);
    if (index_) index_->addCheck(check);
  }
  std::int32_t cellX = grid::cellX(column);
  std::int32_t cellY = grid::cellY(gridRow);
  CellColours colours = options_.dither ? CellColours::dithered : CellColours::nearest;
  OwnColoursCell drawn = OwnColoursCell::notDrawn;
  if (options_.renderAll)
    drawn = table_ ? drawInItsOwnColours(file, cellX, cellY, scheme_, colours, page_)
                   : drawInItsOwnColours(icon_, cellX, cellY, scheme_, colours, page_);
  if (drawn == OwnColoursCell::notDrawn) drawIcon(icon_, cellX, cellY, scheme_, page_);
  grid::Cell cell{column, gridRow};
  labels_.drawLabel(next->baseName, cell, font_, page_);
  if (index_) {
    platform::FileLook look = icon_.openFacts().regular ? icon_.currentLook() : platform::FileLook{};
    index_->addIcon(*next, icon_.openFacts(), look, cell, cellRects(next->baseName, cell, font_), outcome,
                    options_.renderAll ? std::optional(drawn) : std::nullopt);
  }
  return Next::goOn;
}

}  // namespace vardomel
