// The index of a run as one self-contained HTML5 document: every page as its
// image with an image map whose areas lead to the icon files, a table of
// every icon with its real name, and the report's counts. A small inline
// script filters the table; the document reads the same without it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/run_records.h"

namespace vardomel {

// What the check found of one icon; `notRead`: its file was missing, or the
// run was stopped before it.
enum class IconFinding { sound, defective, repaired, notRepairable, notRead };

// A cell's icon square and label on the page picture, in pixels from its
// top left corner; right and bottom lie just outside.
struct CellArea {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
};

struct IndexedIcon {
  std::int32_t page = 0;    // 0: never drawn, the run was stopped first
  std::int32_t row = 0;     // 1 (top) to 7
  std::int32_t column = 0;  // 1 (left) to 8
  CellArea area;
  std::string shortName;  // as the listing gives it, e.g. "FOLDER~1.ICO"
  std::string realName;   // the bytes of the directory entry
  // The icon file's path relative to the index, not yet encoded; none when
  // its folder could not be linked.
  std::optional<std::string> link;
  bool found = false;  // size and modified are known
  std::int64_t size = 0;
  std::string modified;
  IconFinding finding = IconFinding::sound;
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
