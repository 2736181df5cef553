#include "page/page_writer.h"

#include "page/page_format.h"
#include "platform/names/file_open.h"
#include "platform/names/file_system.h"

namespace vardomel {
namespace {
// Said once, under the page line that met the folder; two runs writing into
// it at once may then mix their pages.
constexpr std::string_view unlockedNotice = "Vardomel - Page folder cannot be locked: another run may mix its pages";
}  // namespace

void PageWriter::begin(std::string_view baseName, std::int32_t pageNumber,
                       const std::vector<std::uint8_t>& backgroundRow) {
  std::string name = page::pageFileName(baseName, pageNumber);
  // An existing page is reused in place: not emptied, not deleted first.
  file_ = platform::openByteFile(fs_, name, platform::FilePurpose::page, FailSegment::pageFile);
  console_.print("Vardomel - Building Bitmap ");
  console_.printName(name);
  console_.endLine();
  if (fs_.takeUnlockedNotice()) {
    console_.print(unlockedNotice);
    console_.endLine();
  }
  file_.writeAt(1, page::header.data(), page::headerBytes);
  // The top line first: it is the last row of the file, so a new file has its
  // full length at once.
  for (std::int32_t row = page::height - 1; row >= 0; --row)
    file_.writeAt(page::position(row, 0), backgroundRow.data(), page::rowBytes);
}

void PageWriter::writeAt(std::int32_t position, const std::uint8_t* bytes, std::int32_t count) {
  file_.writeAt(position, bytes, count);
}

void PageWriter::end() { file_.close(); }

}  // namespace vardomel
