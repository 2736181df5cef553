// The life of one page file: created or reused in place, its console line,
// the header and the background, the positioned writes of the icons and
// labels, and closing.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "console/console_writer.h"
#include "page/page_rows.h"
#include "platform/io/byte_file.h"

namespace vardomel {
namespace platform {
class FileSystem;
}

class PageWriter final : public PageRows {
 public:
  PageWriter(platform::FileSystem& fs, ConsoleWriter& console) : fs_(fs), console_(console) {}

  void begin(std::string_view baseName, std::int32_t pageNumber, const std::vector<std::uint8_t>& backgroundRow);
  void writeAt(std::int32_t position, const std::uint8_t* bytes, std::int32_t count) override;
  void end();
  bool isOpen() const { return file_.isOpen(); }
  // Where the open of the page begun last found its name.
  const platform::OpenFacts& openFacts() const { return file_.openFacts(); }

 private:
  platform::FileSystem& fs_;
  ConsoleWriter& console_;
  platform::ByteFile file_;
};

}  // namespace vardomel
