#include "label/label_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "page/grid_layout.h"
#include "page/page_format.h"
#include "tests/page_fixture.h"

namespace vardomel {
namespace {

using testing::Bytes;

// The label drawn onto a white page in a font for another background, so
// that every byte of the label rectangle stands out from the page.
std::vector<std::pair<int, int>> labelRanges(const std::vector<std::pair<std::string, grid::Cell>>& labels) {
  testing::PageFixture fixture(0xFF);
  LabelFont font = LabelFont::build(0x77);
  for (const auto& [name, cell] : labels) LabelWriter().drawLabel(name, cell, font, fixture.page);
  return testing::differences(testing::PageFixture::blank(0xFF), fixture.finish());
}

std::vector<std::pair<int, int>> expectedRows(int cellY, int fromByte, int toByte) {
  std::vector<std::pair<int, int>> ranges;
  for (int t = 7; t >= 0; --t)  // ascending positions: bottom label line first
    ranges.push_back({page::position(cellY - 40 - t, fromByte), page::position(cellY - 40 - t, toByte)});
  return ranges;
}

TEST(LabelWriter, IconInTheFirstCell) {
  auto ranges = labelRanges({{"ICON", {0, 7}}});
  // W = 15 bytes; line 0 at position 133,892 (file row 418), line 7 at 131,652.
  ASSERT_EQ(ranges, expectedRows(458, 13, 28));
  EXPECT_EQ(ranges.back().first, 133892);
  EXPECT_EQ(ranges.front().first, 131652);
}

TEST(LabelWriter, PlacementByCharacterCount) {
  struct Case {
    std::string name;
    int fromOffset, toOffset;  // bytes relative to cellX
  };
  const Case cases[] = {
      {"ABCDEFGH", -8, 24},  // all 4 bytes wide: centred
      {"I", 6, 9},           // one pixel left of centre
      {"WWWWWWWW", -8, 32},  // eight pixels right of centre
      {"icon1", -2, 17},     // I C O N 1: 3 + 4 x 4 bytes from cellX + 8 - 10
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(labelRanges({{c.name, {3, 3}}}), expectedRows(202, 130 + c.fromOffset, 130 + c.toOffset));
  }
}

TEST(LabelWriter, LowerCaseAndOddCodesUseTheirGlyphs) {
  testing::PageFixture lower, upper;
  LabelFont font = LabelFont::build(0xFF);
  LabelWriter().drawLabel("icon1~", {1, 6}, font, lower.page);
  LabelWriter().drawLabel("ICON1~", {1, 6}, font, upper.page);
  EXPECT_EQ(lower.finish(), upper.finish());

  testing::PageFixture odd, fallback;
  LabelWriter().drawLabel(std::string("\x82\xe1.| \x01", 6), {1, 6}, font, odd.page);
  LabelWriter().drawLabel(std::string(6, '\0'), {1, 6}, font, fallback.page);
  EXPECT_EQ(odd.finish(), fallback.finish());
}

TEST(LabelWriter, NeighbouringWideLabelsShareOneByte) {
  // Column 0 and 1 of one grid row; the right one is drawn later and wins.
  testing::PageFixture fixture(0xFF);
  LabelFont left = LabelFont::build(0x00);
  LabelFont right = LabelFont::build(0x77);
  LabelWriter().drawLabel("%VWXY%VW", {0, 7}, left, fixture.page);
  LabelWriter().drawLabel("VVVVVVVV", {1, 7}, right, fixture.page);
  Bytes page = fixture.finish();
  int shared = page::position(418, 44);  // 13 - 8 + 40 - 1 = 52 - 8
  EXPECT_EQ(page[shared - 1], right.glyphRow(right.glyphFor('V'), 0)[0]);
  EXPECT_EQ(page[shared - 2], left.glyphRow(left.glyphFor('W'), 0)[3]);
}

TEST(LabelWriter, EmptyNameChangesNothing) { EXPECT_TRUE(labelRanges({{"", {0, 7}}}).empty()); }

TEST(LabelWriter, LongNamesAreClippedAtTheirRowEnds) {
  // 12 characters in column 0 would start 3 bytes left of the row; 12 wide
  // ones in column 7 would pass its end. Neither reaches a neighbouring row.
  EXPECT_EQ(labelRanges({{"ABCDEFGHABCD", {0, 7}}}), expectedRows(458, 0, 45));
  EXPECT_EQ(labelRanges({{"WWWWWWWWWWWW", {7, 1}}}), expectedRows(74, 286 + 8 - 24, 320));
}

// A page in memory, white, for drawing without a file.
struct MemoryPage final : PageRows {
  Bytes bytes = testing::PageFixture::blank(0xFF);
  void writeAt(std::int32_t position, const std::uint8_t* data, std::int32_t count) override {
    std::copy(data, data + count, bytes.begin() + (position - 1));
  }
};

// Every printable character, eight to a label as the listing's names are,
// drawn as it lands on a white page: '#' for ink, '.' for background.
std::string everyGlyphDrawn() {
  LabelFont font = LabelFont::build(0xFF);
  std::string drawn;
  for (int first = 33; first <= 126; first += 8) {
    std::string name;
    for (int c = first; c < first + 8 && c <= 126; ++c) name += static_cast<char>(c);
    MemoryPage page;
    LabelWriter().drawLabel(name, {0, 7}, font, page);
    drawn += name + "\n";
    for (int t = 0; t < LabelFont::glyphRows; ++t) {
      for (int b = 0; b < 60; ++b) {
        std::uint8_t byte = page.bytes[page::position(grid::cellY(7) - 40 - t, b) - 1];
        drawn += (byte >> 4) == 0 ? '#' : '.';
        drawn += (byte & 0x0F) == 0 ? '#' : '.';
      }
      drawn += "\n";
    }
  }
  return drawn;
}

TEST(LabelWriter, EveryGlyphAsDrawnMatchesTheFixture) {
  // The fixture was drawn by this writer and checked by eye against the font
  // table; any pixel of any glyph that moves shows here. To draw it anew:
  // VARDOMEL_UPDATE_FIXTURES=1.
  const std::string fixture = std::string(SOURCE_DIR) + "/label/testdata/every_glyph.txt";
  std::string drawn = everyGlyphDrawn();
  if (std::getenv("VARDOMEL_UPDATE_FIXTURES")) testing::writeText(fixture, drawn);
  EXPECT_EQ(drawn, testing::readText(fixture));
}

}  // namespace
}  // namespace vardomel
