// The index of a run as one self-contained HTML5 document: every page as its
// image with a link over each cell to the icon's row, a table of every icon
// with its real name, its picture cut from its page, how it was drawn and
// what the check found, and the report's counts. A small inline script
// finds icons as a name is typed; the document reads the same without it,
// on a phone and on paper.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/run_records.h"
#include "label/label_geometry.h"

namespace vardomel {

// What the check found of one icon; `notRead`: its file was missing, or the
// run was stopped before it.
enum class IconFinding { sound, defective, repaired, notRepairable, notRead };

// A cell on the page picture, in pixels from its top left corner: its share
// of the grid, and all of its icon square and label; right and bottom lie
// just outside (label/label_geometry.h gives it).
using CellArea = PictureRect;

// How the cell was drawn: the check's outcome alone cannot tell a cell
// that shows its icon from one that looks empty.
enum class IconDrawing {
  classic,         // from the fixed positions: a run without RENDER=ALL
  undecoded,       // RENDER=ALL, but no rule decodes the file: the classic way
  shown,           // in its own colours
  pageColourOnly,  // in its own colours, every opaque pixel the page colour
  notDrawn,        // the run was stopped first
};

// CHECK=ALL: one finding as the console says it.
struct IndexedFinding {
  std::string code;        // "entry-bytes"
  std::string severity;    // "error", "warning", "note"
  std::int32_t image = 0;  // from 1; 0 for the file
  std::string what;
};

// CHECK=ALL: one image the file's directory lists.
struct IndexedImage {
  std::int32_t entry = 0;  // from 1
  std::string coding;      // "BMP", "PNG" or "unknown"
  std::int32_t width = 0;  // its own header's; 0 where unknown
  std::int32_t height = 0;
  std::int32_t depth = 0;
  std::int32_t claimedWidth = 0;  // its directory entry's
  std::int32_t claimedHeight = 0;
  std::int32_t claimedDepth = 0;
  std::uint64_t bytes = 0;  // its real extent; 0 where unknown
};

struct IndexedIcon {
  std::int32_t page = 0;    // 0: never drawn, the run was stopped first
  std::int32_t row = 0;     // 1 (top) to 7
  std::int32_t column = 0;  // 1 (left) to 8
  CellArea area;
  std::int32_t iconLeft = 0;  // the icon square's top left on the page picture
  std::int32_t iconTop = 0;
  std::string shortName;  // as the listing gives it, e.g. "FOLDER~1.ICO"
  std::string realName;   // the bytes of the directory entry
  // The icon file's path relative to the index, not yet encoded; none when
  // its folder could not be linked.
  std::optional<std::string> link;
  bool found = false;  // size and modified are known
  std::int64_t size = 0;
  std::string modified;
  IconFinding finding = IconFinding::sound;
  IconDrawing drawing = IconDrawing::classic;
  // CHECK=ALL only (the counters say whether it ran).
  std::vector<IndexedFinding> findings;
  std::vector<IndexedImage> images;
};

struct IndexedPage {
  std::int32_t number = 0;
  std::string fileName;  // the page file's real name, beside the index
};

struct IndexContent {
  std::string pageBaseName;
  std::vector<IndexedPage> pages;
  std::vector<IndexedIcon> icons;  // in listing order
  RunCounters counters;
};

// "VARDOM.HTM" for the base "VARDOM".
std::string indexFileName(std::string_view pageBaseName);

// Hands the document out in pieces of about 64 KiB.
void writeIndexDocument(const IndexContent& content, const std::function<void(std::string_view)>& out);

// The inline script, and the Content-Security-Policy hash that lets it,
// and nothing else, run.
extern const std::string_view indexScript;
extern const std::string_view indexScriptHash;

}  // namespace vardomel
