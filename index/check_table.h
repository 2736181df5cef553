// CHECK=ALL: every finding and every reader's verdict of every icon, as one
// tab-separated table beside the pages (BASE.TSV), written as the run goes
// into a temporary file and put in place at its end, as the HTML index is.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "icon/icon_check.h"
#include "icon/icon_repair.h"
#include "icon/reader_verdicts.h"
#include "platform/names/replaced_file.h"

namespace vardomel {
namespace platform {
class FileSystem;
}

// "VARDOM.TSV" for the page base name "VARDOM".
std::string checkTableName(std::string_view pageBaseName);

// A name as a field: UTF-8 as it is where it is printable, tab, line feed
// and backslash as \t, \n and \\, and every other byte (controls, C1
// controls, the line and paragraph separators U+2028 and U+2029, the double
// quote, bytes that are not UTF-8) as \xHH, so that no name can end a field
// or a row, for a line splitter or a CSV reader that quotes, and each comes
// back exactly.
std::string tsvField(std::string_view bytes);

class CheckTable {
 public:
  CheckTable(platform::FileSystem& fs, std::string_view pageBaseName);

  // An icon's rows: one per finding, then one per reader. `name` is its
  // path from the current directory with its real file name; `mended` the
  // findings a repair in full mended.
  void addIcon(std::string_view name, const icon::IconCheck& check, const std::vector<icon::ReaderVerdict>& verdicts,
               const std::vector<icon::FindingPlace>& mended = {});

  // Puts the table in place of an old one.
  void write();

 private:
  // Made at the first icon, once the page directory is locked.
  platform::ReplacingFile& file();

  platform::FileSystem& fs_;
  std::string tableName_;
  std::optional<platform::ReplacingFile> file_;
};

}  // namespace vardomel
