/*
 * Checks the font through its public getters: the colour bytes derived from a background, sample
 * glyph rows, glyph widths and the character table. Each test builds its own fonts, so none
 * depends on another's order. A byte holds two pixels, the left one in its high four bits, so the
 * expected rows can be read pixel by pixel.
 */
#include "label/label_font.h"

#include <gtest/gtest.h>

#include <map>

namespace vardomel {
namespace {

// Copies the row out of the span, so the result outlives a font built only for the call.
std::vector<std::uint8_t> row(const LabelFont& font, char c, int t) {
  auto bytes = font.glyphRow(font.glyphFor(c), t);
  return {bytes.begin(), bytes.end()};
}

TEST(LabelFont, RoleBytesFollowTheBackground) {
  LabelFont white = LabelFont::build(0xFF);
  EXPECT_EQ(white.backgroundPair(), 0xFF);
  EXPECT_EQ(white.inkPair(), 0x00);
  EXPECT_EQ(white.inkLeft(), 0x0F);
  EXPECT_EQ(white.inkRight(), 0xF0);
  EXPECT_EQ(row(white, 'A', 4), (std::vector<std::uint8_t>{0x00, 0x00, 0x00, 0x0F}));

  LabelFont black = LabelFont::build(0x00);  // white ink on black
  EXPECT_EQ(black.backgroundPair(), 0x00);
  EXPECT_EQ(black.inkPair(), 0xFF);
  EXPECT_EQ(black.inkLeft(), 0xF0);
  EXPECT_EQ(black.inkRight(), 0x0F);
  EXPECT_EQ(row(black, 'A', 4), (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xF0}));

  // Ink is 0 on this background: one background pixel, four of ink, one of background.
  EXPECT_EQ(row(LabelFont::build(0x77), 'I', 0), (std::vector<std::uint8_t>{0x70, 0x00, 0x07}));
  // Rows of T and the low line reach into the spacing column.
  EXPECT_EQ(row(white, 'T', 0), (std::vector<std::uint8_t>{0x00, 0x00, 0x00, 0x00}));
  EXPECT_EQ(row(white, '_', 7), (std::vector<std::uint8_t>{0x00, 0x00, 0x00, 0x00}));
  EXPECT_EQ(row(white, '_', 6), (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(LabelFont, GlyphWidths) {
  LabelFont font = LabelFont::build(0xFF);
  std::map<int, int> glyphsOfWidth;
  int total = 0;
  for (int g = 0; g < LabelFont::glyphCount; ++g) {
    int width = font.glyphWidth(g);
    ++glyphsOfWidth[width];
    total += width;
  }
  // 6 x 2 + 6 x 3 + 38 x 4 + 5 x 5 makes the 207 bytes, over all 55 glyphs.
  EXPECT_EQ(glyphsOfWidth, (std::map<int, int>{{2, 6}, {3, 6}, {4, 38}, {5, 5}}));
  EXPECT_EQ(total, 207);
  EXPECT_EQ(font.glyphWidth(font.glyphFor('W')), 5);
  EXPECT_EQ(font.glyphWidth(font.glyphFor('I')), 3);
  EXPECT_EQ(font.glyphWidth(font.glyphFor('!')), 2);
}

TEST(LabelFont, CharacterTable) {
  LabelFont font = LabelFont::build(0xFF);
  for (int code : {0, 1, 32, 34, 43, 44, 46, 47, 58, 59, 60, 61, 62, 91, 92, 93, 124, 127})
    EXPECT_EQ(font.glyphFor(code), 0) << code;
  // Small letters have no glyph here; labelCode turns them into capitals before the lookup.
  for (int code = 'a'; code <= 'z'; ++code) EXPECT_EQ(font.glyphFor(code), 0) << code;
  // Digits and capitals are sampled from unbroken runs: 48 to 57 give glyphs 11 to 20.
  const std::pair<int, int> mapped[] = {{33, 1},  {35, 2},  {37, 4},  {42, 9},   {45, 10},  {48, 11},
                                        {57, 20}, {63, 21}, {64, 22}, {65, 23},  {73, 31},  {90, 48},
                                        {94, 49}, {95, 50}, {96, 51}, {123, 52}, {125, 53}, {126, 54}};
  for (auto [code, glyph] : mapped) EXPECT_EQ(font.glyphFor(code), glyph) << code;
  // The fallback block.
  EXPECT_EQ(row(font, '.', 2), (std::vector<std::uint8_t>{0x00, 0x0F}));
  EXPECT_EQ(row(font, '.', 0), (std::vector<std::uint8_t>{0xFF, 0xFF}));
}

}  // namespace
}  // namespace vardomel
