// A page file built in a scratch directory, for tests of what is drawn on it.
#pragma once

#include <string>
#include <vector>

#include "page/page_format.h"
#include "page/page_writer.h"
#include "platform/names/file_system.h"
#include "tests/test_support.h"

namespace vardomel::testing {

struct PageFixture {
  TempDir dir;
  platform::FileSystem fs;
  std::string console;
  ConsoleWriter writer{[this](std::string_view b) { console += b; }};
  PageWriter page{fs, writer};

  explicit PageFixture(std::uint8_t background = 0xFF) {
    page.begin(dir.path() + "/P", 1, std::vector<std::uint8_t>(page::rowBytes, background));
  }
  Bytes finish() {
    page.end();
    return readFile(dir.path() + "/P01.BMP");
  }
  // The page as it stands after begin, for comparing.
  static Bytes blank(std::uint8_t background) {
    Bytes bytes(page::header.begin(), page::header.end());
    bytes.resize(page::fileBytes, background);
    return bytes;
  }
};

// The ranges [from, to) of file positions where two pages differ.
inline std::vector<std::pair<int, int>> differences(const Bytes& a, const Bytes& b) {
  std::vector<std::pair<int, int>> ranges;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] == b[i]) continue;
    int position = static_cast<int>(i) + 1;
    if (!ranges.empty() && ranges.back().second == position)
      ranges.back().second = position + 1;
    else
      ranges.push_back({position, position + 1});
  }
  return ranges;
}

}  // namespace vardomel::testing
