/*
 * Checks the page from its fixed bytes up to icons drawn on it. Header, file names and grid
 * positions are compared with values written out by hand. The drawing tests build icon bytes, pass
 * them through a real file in a temporary directory and compare the finished page with a blank one
 * of the same background. Positions in page and icon files count from 1, so the helpers subtract 1
 * before they index a byte vector.
 */
#include <gtest/gtest.h>

#include "icon/icon_layout.h"
#include "page/grid_layout.h"
#include "page/icon_transfer.h"
#include "page/page_format.h"
#include "platform/names/file_open.h"
#include "tests/page_fixture.h"

namespace vardomel {
namespace {

using testing::Bytes;

// Turns pairs of hex digits into bytes, skipping blanks between pairs. Joined string literals need
// no blank at the seam, since "00" followed by "28" still splits into two pairs. A lone last
// character is ignored.
Bytes hex(const std::string& text) {
  Bytes bytes;
  for (std::size_t i = 0; i + 1 < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return bytes;
}

TEST(PageFormat, HeaderBytes) {
  Bytes expected =
      hex("42 4D 76 58 02 00 00 00 00 00 76 00 00 00"        // file header
          "28 00 00 00 80 02 00 00 E0 01 00 00 01 00 04 00"  // size, 640, 480, planes, bits
          "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
          "00 00 00 00 00 00 80 00 00 80 00 00 00 80 80 00 80 00 00 00 80 00 80 00 80 80 00 00 80 80 80 00"
          "C0 C0 C0 00 00 00 FF 00 00 FF 00 00 00 FF FF 00 FF 00 00 00 FF 00 FF 00 FF FF 00 00 FF FF FF 00");
  EXPECT_EQ(Bytes(page::header.begin(), page::header.end()), expected);
  EXPECT_EQ(page::fileBytes, 153718);
  EXPECT_EQ(page::position(0, 0), 119);
  // The start of the top row: 320 * 479 + 118 + 1.
  EXPECT_EQ(page::position(479, 0), 153399);
}

TEST(PageFormat, FileNames) {
  EXPECT_EQ(page::pageFileName("VARDOM", 1), "VARDOM01.BMP");
  EXPECT_EQ(page::pageFileName("VARDOM", 10), "VARDOM10.BMP");
  EXPECT_EQ(page::pageFileName("VARDOM", 99), "VARDOM99.BMP");
  EXPECT_EQ(page::pageFileName("VARDOM", 100), "VARDOM100.BMP");  // the whole number past 99
  EXPECT_EQ(page::pageFileName("AB", 2), "AB02.BMP");
  EXPECT_EQ(page::pageFileName("", 2), "02.BMP");
}

TEST(PageWriter, FreshPageIsHeaderAndBackground) {
  for (std::uint8_t background : {0xFF, 0x00, 0x44}) {
    testing::PageFixture fixture(background);
    EXPECT_EQ(fixture.console, testing::consoleLine({"Vardomel - Building Bitmap ", fixture.dir.path() + "/P01.BMP"}));
    EXPECT_EQ(fixture.finish(), testing::PageFixture::blank(background));
  }
}

TEST(PageWriter, ExistingPagesAreReusedInPlace) {
  testing::TempDir dir;
  // Longer than a page's 153,718 bytes, while the second file is shorter, so one run must leave a
  // tail and the other must grow the file.
  Bytes longer(200000, 0xAB);
  testing::writeFile(dir / "p01.bmp", longer);  // found whatever its letter case
  testing::writeFile(dir / "P02.BMP", Bytes(1000, 0xAB));
  platform::FileSystem fs;
  ConsoleWriter console([](std::string_view) {});
  PageWriter page(fs, console);
  std::vector<std::uint8_t> row(page::rowBytes, 0xCC);
  for (int n : {1, 2}) {
    page.begin(dir.path() + "/P", n, row);
    page.end();
  }
  Bytes first = testing::readFile(dir / "p01.bmp");
  Bytes expected = testing::PageFixture::blank(0xCC);
  expected.resize(longer.size(), 0xAB);  // the older tail stays
  EXPECT_EQ(first, expected);
  EXPECT_EQ(testing::readFile(dir / "P02.BMP"), testing::PageFixture::blank(0xCC));
  // Still two names: the lower-case file was written to, with no P01.BMP made beside it.
  EXPECT_EQ(testing::directoryNames(dir.path()), (std::vector<std::string>{"P02.BMP", "p01.bmp"}));
}

TEST(GridLayout, CellsOfTheEightBySevenGrid) {
  // The worked positions of the grid: 8 columns, 7 rows.
  ASSERT_EQ(grid::columns, 8);
  ASSERT_EQ(grid::gridRows, 7);
  const int cellX[] = {13, 52, 91, 130, 169, 208, 247, 286};
  for (int c = 0; c < 8; ++c) EXPECT_EQ(grid::cellX(c), cellX[c]);
  // Grid rows start at 1, so entry 0 only fills the place and is not checked.
  const int cellY[] = {0, 74, 138, 202, 266, 330, 394, 458};
  for (int g = 1; g <= 7; ++g) EXPECT_EQ(grid::cellY(g), cellY[g]);
}

// An icon whose line r has pixel bytes `pixel(r, i)` and mask bytes `mask(r, k)`.
template <typename Pixel, typename Mask>
Bytes iconWith(Pixel pixel, Mask mask) {
  // Starts from an accepted icon so that the header and colour table are sound, then overwrites
  // just the pixel and mask lines.
  Bytes icon = testing::acceptedIcon();
  for (int r = 0; r < 32; ++r) {
    for (int i = 0; i < 16; ++i) icon[icon::pixelRowPosition(r) - 1 + i] = pixel(r, i);
    for (int k = 0; k < 4; ++k) icon[icon::maskRowPosition(r) - 1 + k] = mask(r, k);
  }
  return icon;
}

struct Drawn {
  Bytes page;
  Bytes blank;
};

// Draws one icon on a fresh page and returns that page with an untouched one to compare it with.
// The scheme takes the same background byte as the page, so masked pixels blend with what
// surrounds them.
Drawn drawOne(const Bytes& iconBytes, std::uint8_t background, int cellX, int cellY) {
  testing::PageFixture fixture(background);
  testing::writeFile(fixture.dir / "i.ico", iconBytes);
  platform::ByteFile icon =
      platform::openByteFile(fixture.fs, fixture.dir / "i.ico", platform::FilePurpose::icon, FailSegment::iconFile);
  drawIcon(icon, cellX, cellY, ColourScheme{background}, fixture.page);
  return {fixture.finish(), testing::PageFixture::blank(background)};
}

// The 16 bytes of icon line r as they stand on the page.
Bytes pageLine(const Bytes& page, int cellX, int cellY, int r) {
  int at = page::position(cellY - r, cellX) - 1;
  return Bytes(page.begin() + at, page.begin() + at + 16);
}

TEST(IconTransfer, WorkedPositionsOfTheFirstAndLastCell) {
  // Every line distinct, so a line in the wrong place shows.
  Bytes icon = iconWith([](int r, int i) { return std::uint8_t(r * 7 + i + 1); }, [](int, int) { return 0; });
  for (auto [cellX, cellY, line31, line0] : {std::tuple{13, 458, 136772, 146692}, std::tuple{286, 74, 14165, 24085}}) {
    Drawn drawn = drawOne(icon, 0xFF, cellX, cellY);
    EXPECT_EQ(page::position(cellY - 31, cellX), line31);
    EXPECT_EQ(page::position(cellY, cellX), line0);
    for (int r = 0; r < 32; ++r)
      EXPECT_EQ(pageLine(drawn.page, cellX, cellY, r),
                Bytes(icon.begin() + icon::pixelRowPosition(r) - 1, icon.begin() + icon::pixelRowPosition(r) + 15));
    // Nothing else on the page changed.
    for (int r = 0; r < 32; ++r) {
      int at = page::position(cellY - r, cellX) - 1;
      // Blanks the icon's own bytes, already checked above, so that comparing whole pages tests
      // just what lies outside them.
      std::copy(drawn.blank.begin() + at, drawn.blank.begin() + at + 16, drawn.page.begin() + at);
    }
    EXPECT_EQ(drawn.page, drawn.blank);
  }
}

TEST(IconTransfer, MaskMerge) {
  struct Case {
    const char* what;
    std::uint8_t pixels, mask, background, expected;
  };
  // The merge is an OR on each 4-bit index, not a replacement: 9 over C is 1001 | 1100 = 1101, or
  // D. Only a pixel of index 0 therefore shows any background exactly.
  const Case cases[] = {
      {"clear mask copies", 0x9C, 0x00, 0xFF, 0x9C},
      {"set mask over index 0 is background", 0x00, 0xFF, 0xCC, 0xCC},
      {"red over blue is magenta", 0x99, 0xFF, 0xCC, 0xDD},
      {"black background changes nothing", 0x35, 0xFF, 0x00, 0x35},
      {"white background whitens", 0x12, 0xFF, 0xFF, 0xFF},
      {"left pixels only", 0x99, 0xAA, 0xCC, 0xD9},
      {"right pixels only", 0x99, 0x55, 0xCC, 0x9D},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Drawn drawn =
        drawOne(iconWith([&](int, int) { return c.pixels; }, [&](int, int) { return c.mask; }), c.background, 52, 394);
    for (int r = 0; r < 32; ++r) EXPECT_EQ(pageLine(drawn.page, 52, 394, r), Bytes(16, c.expected));
  }
  // One transparent pixel: line 5, pixel 8 k + i with k = 2, i = 3 (the right pixel of byte 9).
  Drawn one = drawOne(iconWith([](int, int) { return 0x11; }, [](int r, int k) { return r == 5 && k == 2 ? 0x10 : 0; }),
                      0xCC, 13, 458);
  Bytes line5(16, 0x11);
  // Mask byte 2 covers pixel bytes 8 to 11, and 0x10 is its fourth bit from the left, the right
  // pixel of byte 9. There 1 | C gives D, while the left pixel keeps its 1.
  line5[9] = 0x1D;
  EXPECT_EQ(pageLine(one.page, 13, 458, 5), line5);
  EXPECT_EQ(pageLine(one.page, 13, 458, 4), Bytes(16, 0x11));
}

TEST(IconTransfer, DefectiveAndOtherFormsAreDrawnFromTheSamePositions) {
  // Larger values wrap to a byte, which does no harm: the three drawings need only share the same
  // pixel and mask bytes.
  Bytes sound =
      iconWith([](int r, int i) { return std::uint8_t(r + 16 * i); }, [](int r, int) { return std::uint8_t(r * 9); });
  Bytes defective = sound;
  defective[14] = 0xD8;  // the size word
  Bytes otherForm = sound;
  // Stops short of the first pixel line, so the pixels and mask stay those of the sound icon.
  std::fill(otherForm.begin(), otherForm.begin() + 126, 0x5A);  // any header and colour table
  otherForm.resize(5000, 0x33);                                 // and longer
  Drawn reference = drawOne(sound, 0xCC, 130, 202);
  EXPECT_EQ(drawOne(defective, 0xCC, 130, 202).page, reference.page);
  EXPECT_EQ(drawOne(otherForm, 0xCC, 130, 202).page, reference.page);
}

TEST(IconTransfer, ShortAndEmptyFilesReadAsZero) {
  // On a white page the black lines prove that the cell was written, not skipped.
  Drawn empty = drawOne({}, 0xFF, 13, 458);
  for (int r = 0; r < 32; ++r) EXPECT_EQ(pageLine(empty.page, 13, 458, r), Bytes(16, 0x00));
  // Ends part way through the pixels: the missing lines are black, and with
  // no mask there is no transparency at all.
  Bytes icon = iconWith([](int, int) { return 0x00; }, [](int, int) { return 0xFF; });
  icon.resize(icon::pixelRowPosition(10) - 1 + 16);  // lines 31 to 10 present
  Drawn partial = drawOne(icon, 0xFF, 13, 458);
  for (int r = 0; r < 32; ++r) EXPECT_EQ(pageLine(partial.page, 13, 458, r), Bytes(16, 0x00)) << r;
}

}  // namespace
}  // namespace vardomel
