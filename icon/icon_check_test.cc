#include "icon/icon_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vardomel::icon {
namespace {

// A PNG file of one empty chunk of the given type, its CRC 0.
std::vector<std::uint8_t> pngOfOneChunk(std::string_view type) {
  std::vector<std::uint8_t> file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 0};
  file.insert(file.end(), type.begin(), type.end());
  file.insert(file.end(), {0, 0, 0, 0});
  return file;
}

const Finding* findingOf(const IconCheck& check, std::string_view code) {
  for (const Finding& finding : check.findings)
    if (finding.code == code) return &finding;
  return nullptr;
}

// A damaged PNG's chunk type may be any four bytes, and a finding's text
// goes into a console line as it is: a control byte there would end or steer
// the line, so the type is named in printable text.
TEST(IconCheck, ChunkTypesOfAnyBytesAreNamedInPrintableText) {
  struct Case {
    std::string type;
    std::string named;
  };
  const Case cases[] = {
      {"IEND", "IEND"},
      {std::string("I\n\0\\", 4), "I\\x0A\\x00\\x5C"},
      {"\t\r \x7F", "\\x09\\x0D\\x20\\x7F"},
      {std::string("\x89\xFF") + "a1", "\\x89\\xFFa1"},  // no ASCII, then a letter and a digit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    IconCheck check = checkIcon(pngOfOneChunk(c.type));
    const Finding* crc = findingOf(check, "png-crc");
    const Finding* cut = findingOf(check, "png-cut");
    ASSERT_NE(crc, nullptr);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(crc->field, "PNG chunk " + c.named);
    EXPECT_EQ(cut->actual, c.named);
  }
}

}  // namespace
}  // namespace vardomel::icon
