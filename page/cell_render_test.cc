#include "page/cell_render.h"

#include <gtest/gtest.h>

#include "tests/icon_builder.h"

namespace vardomel {
namespace {

using icon::DecodedImage;
using icon::Rgba;

DecodedImage imageOf(int width, int height, const testing::PixelAt& colour) {
  DecodedImage image;
  image.width = width, image.height = height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.pixels.push_back(colour(x, y));
  return image;
}

std::uint8_t at(const CellIndices& cell, int x, int y) { return cell[static_cast<std::size_t>(y * 32 + x)]; }

constexpr std::uint8_t background = 0x0C;  // blue

TEST(CellRender, NearestPaletteColours) {
  struct Case {
    Rgba colour;
    std::uint8_t index;
  };
  const Case cases[] = {
      {{0xBF, 0, 0, 255}, 1},        // a 0xBF red is the page's dark red
      {{0xC0, 0xC0, 0xC0, 255}, 8},  // light grey
      {{0x80, 0x80, 0x80, 255}, 7},  // dark grey
      {{64, 0, 0, 255}, 0},          // halfway between black and dark red: the lower index
      {{160, 160, 160, 255}, 7},     // halfway between the greys: the lower index
      {{255, 255, 250, 255}, 15},   {{10, 200, 20, 255}, 10},
  };
  for (const Case& c : cases)
    EXPECT_EQ(nearestPageColour<std::int32_t>(c.colour.red, c.colour.green, c.colour.blue), c.index)
        << int(c.colour.red) << "," << int(c.colour.green) << "," << int(c.colour.blue);
}

TEST(CellRender, ThirtyTwoSquareAsItIsClearAsBackground) {
  DecodedImage image = imageOf(32, 32, [](int x, int y) {
    return Rgba{std::uint8_t(x < 16 ? 255 : 0), 0, std::uint8_t(y < 16 ? 0 : 255), std::uint8_t(x == 3 ? 0 : 255)};
  });
  for (CellColours colours : {CellColours::nearest, CellColours::dithered}) {
    CellIndices cell = renderCell(image, background, colours);
    EXPECT_EQ(at(cell, 0, 0), 9);    // red
    EXPECT_EQ(at(cell, 20, 0), 0);   // black
    EXPECT_EQ(at(cell, 0, 20), 13);  // magenta
    EXPECT_EQ(at(cell, 20, 20), 12);
    EXPECT_EQ(at(cell, 3, 5), background);  // alpha 0
  }
  TrueColourCell colours = trueColourCell(image, background);
  EXPECT_FALSE(colours.drawn[cellAt(3, 5)]);
  EXPECT_TRUE(colours.drawn[cellAt(4, 5)]);
}

TEST(CellRender, SoftEdgesOverTheBackground) {
  // One pixel of a 32 x 32 image (so n = 1) over the page: per channel
  // (2 (a c + (255 - a) b) + 255) / 510, then the nearest colour.
  struct Case {
    Rgba pixel;
    std::uint8_t background;
    Rgb over;
    std::uint8_t nearest;
  };
  const Case cases[] = {
      {{10, 200, 20, 255}, 0x0C, {10, 200, 20}, 10},  // opaque: its own colour
      {{255, 0, 0, 128}, 0x0C, {128, 0, 127}, 5},     // 128.5 and 127.5 rounded down
      {{255, 0, 0, 127}, 0x0C, {127, 0, 128}, 5},     // below one half: still drawn
      {{255, 255, 255, 1}, 0x0C, {1, 1, 255}, 12},    // the faintest
      {{255, 0, 0, 64}, 0x0F, {255, 191, 191}, 8},    // pink over white
      {{0, 0, 0, 200}, 0x0F, {55, 55, 55}, 0},        // 55.5 rounded down
      {{0, 0, 255, 100}, 0x0E, {0, 155, 255}, 14},    // over cyan: 155.29, nearer cyan than blue
      {{255, 255, 0, 254}, 0x00, {254, 254, 0}, 11},  // almost opaque over black
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pixel.alpha) + " over " + std::to_string(c.background));
    DecodedImage image = imageOf(32, 32, [&](int x, int y) { return x == 5 && y == 7 ? c.pixel : Rgba{9, 9, 9, 0}; });
    TrueColourCell colours = trueColourCell(image, c.background);
    EXPECT_TRUE(colours.drawn[cellAt(5, 7)]);
    EXPECT_EQ(colours.colour[cellAt(5, 7)], c.over);
    CellIndices nearest = renderCell(image, c.background, CellColours::nearest);
    CellIndices dithered = renderCell(image, c.background, CellColours::dithered);
    EXPECT_EQ(at(nearest, 5, 7), c.nearest);
    for (std::size_t p = 0; p < cellSize; ++p) {
      if (p == cellAt(5, 7)) continue;
      ASSERT_FALSE(colours.drawn[p]) << p;
      ASSERT_EQ(nearest[p], c.background) << p;
      ASSERT_EQ(dithered[p], c.background) << p;
    }
  }
}

TEST(CellRender, SmallerImagesEnlargedByAWholeFactorCentred) {
  struct Case {
    int width, height, factor, left, top;
  };
  const Case cases[] = {{24, 24, 1, 4, 4}, {16, 16, 2, 0, 0}, {10, 10, 3, 1, 1}, {16, 8, 2, 0, 8}, {1, 1, 32, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    // Each image pixel a colour of its own column parity, so the factor shows.
    DecodedImage image = imageOf(c.width, c.height, [](int x, int) {
      return x % 2 == 0 ? Rgba{255, 0, 0, 255} : Rgba{0, 255, 0, 255};
    });
    CellIndices cell = renderCell(image, background, CellColours::nearest);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        bool inside = x >= c.left && x < c.left + c.factor * c.width && y >= c.top && y < c.top + c.factor * c.height;
        std::uint8_t want = !inside ? background : ((x - c.left) / c.factor) % 2 == 0 ? 9 : 10;
        ASSERT_EQ(at(cell, x, y), want) << x << "," << y;
      }
  }
}

// Cell rows `first` to `last` as 32 palette indices in hex, written out by hand.
struct Rows {
  int first, last;
  std::string pixels;
};

void expectCell(const CellIndices& cell, const std::vector<Rows>& rows) {
  for (const Rows& band : rows)
    for (int y = band.first; y <= band.last; ++y) {
      std::string got;
      for (int x = 0; x < 32; ++x) got += "0123456789ABCDEF"[at(cell, x, y)];
      EXPECT_EQ(got, band.pixels) << "row " << y;
    }
}

TEST(CellRender, OddMarginsRoundedAsTheRulesSay) {
  // Red images with a white top-left pixel, on blue (C). An enlargement's
  // left and top margins are rounded down to whole cell pixels; a
  // reduction's margins are exact, in fractions of a cell pixel, so that a
  // partly covered cell pixel mixes the image pixels it covers (2/3 white
  // and 1/3 red is light grey, 8) and the image stands in the middle.
  const Rgba red{255, 0, 0, 255};
  const Rgba white{255, 255, 255, 255};
  auto cornered = [&](int width, int height) {
    return imageOf(width, height, [&](int x, int y) { return x == 0 && y == 0 ? white : red; });
  };
  const std::string blank(32, 'C');
  struct Case {
    int width, height;
    std::vector<Rows> rows;
  };
  const Case cases[] = {
      // Enlarged by 3 to 27 x 27: 5 cell pixels of margin, 2 before and 3 after.
      {9,
       9,
       {{0, 1, blank},
        {2, 4, "CCFFF999999999999999999999999CCC"},
        {5, 28, "CC999999999999999999999999999CCC"},
        {29, 31, blank}}},
      // As it is: the one pixel of margin after the image.
      {31,
       31,
       {{0, 0, "F999999999999999999999999999999C"}, {1, 30, "9999999999999999999999999999999C"}, {31, 31, blank}}},
      // Reduced by 2/3 to 20 2/3 x 32, centred: 5 2/3 cell pixels of margin
      // each side, so columns 5 and 26 are a third covered; (5, 0) holds
      // 2/3 white and 1/3 red.
      {31, 48, {{0, 0, "CCCCC8999999999999999999999CCCCC"}, {1, 31, "CCCCC9999999999999999999999CCCCC"}}},
      {48,
       31,
       {{0, 4, blank}, {5, 5, "89999999999999999999999999999999"}, {6, 26, std::string(32, '9')}, {27, 31, blank}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    expectCell(renderCell(cornered(c.width, c.height), background, CellColours::nearest), c.rows);
  }
}

TEST(CellRender, LargerImagesReducedByAreaAveraging) {
  // 64 x 64: every cell pixel the alpha-weighted mean of a 2 x 2 block, over
  // the blue background by the share of its alpha left clear.
  DecodedImage squares = imageOf(64, 64, [](int x, int y) {
    int block = (x / 2) % 6;
    if (block == 0) return Rgba{255, 255, 255, 255};
    if (block == 1) return x % 2 == 0 ? Rgba{255, 0, 0, 255} : Rgba{0, 255, 0, 0};  // the clear half carries no colour
    if (block == 2) return y % 2 == 0 && x % 2 == 0 ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 0, 0};  // a quarter opaque
    if (block == 3) return Rgba{0, 255, 0, 0};                                                  // all clear
    if (block == 4) return Rgba{255, 255, 255, std::uint8_t(x % 2 == 0 ? 1 : 0)};               // one pixel of alpha 1
    return Rgba{std::uint8_t(y % 2 == 0 ? 255 : 0), 0, 0, std::uint8_t(y % 2 == 0 ? 200 : 100)};  // two alphas
  });
  struct Pixel {
    int x;
    bool drawn;
    Rgb colour;
    std::uint8_t nearest;
  };
  const Pixel pixels[] = {
      {0, true, {255, 255, 255}, 15},
      {1, true, {128, 0, 128}, 5},  // 127.5 and 127.5, both rounded up
      {2, true, {64, 0, 191}, 4},   // 64.25, 191.75; dark blue and dark magenta tie: the lower
      {3, false, {0, 0, 0}, background},
      {4, true, {1, 1, 255}, 12},   // alpha 2 of 1020: (2 * 510 + 1020) / 2040 = 1; blue 255.5
      {5, true, {100, 0, 105}, 5},  // alpha 600 of 1020: red 2 * 200 * 255 / 1020 = 100.0, blue 420 / 4 = 105.0
  };
  TrueColourCell colours = trueColourCell(squares, background);
  CellIndices cell = renderCell(squares, background, CellColours::nearest);
  for (const Pixel& p : pixels) {
    SCOPED_TRACE(p.x);
    EXPECT_EQ(colours.drawn[cellAt(p.x, 0)], p.drawn);
    if (p.drawn) {
      EXPECT_EQ(colours.colour[cellAt(p.x, 0)], p.colour);
    }
    EXPECT_EQ(at(cell, p.x, 0), p.nearest);
  }
  // 48 x 24 keeps its aspect: 32 x 16, rows 8 to 23, centred.
  DecodedImage wide = imageOf(48, 24, [](int, int) { return Rgba{0, 255, 0, 255}; });
  cell = renderCell(wide, background, CellColours::nearest);
  for (int y = 0; y < 32; ++y) EXPECT_EQ(at(cell, 16, y), y >= 8 && y < 24 ? 10 : background) << y;
  // 48 x 48 to 32 x 32: a pixel two thirds red and one third white covers
  // more red than white.
  DecodedImage stripes = imageOf(48, 48, [](int x, int) {
    return x % 3 == 2 ? Rgba{255, 255, 255, 255} : Rgba{255, 0, 0, 255};
  });
  cell = renderCell(stripes, background, CellColours::nearest);
  EXPECT_EQ(at(cell, 0, 0), 9);  // 2/3 of pixel 0, 1/3 of pixel 1: red
}

TEST(CellRender, OneLineAWriteBottomLineFirst) {
  struct Rows final : PageRows {
    std::vector<std::int32_t> positions;
    void writeAt(std::int32_t position, const std::uint8_t* bytes, std::int32_t count) override {
      EXPECT_EQ(count, 16);
      if (positions.empty()) {
        EXPECT_EQ(bytes[0], 0x9C);  // the bottom line's first two pixels
      }
      positions.push_back(position);
    }
  } rows;
  CellIndices cell;
  cell.fill(0);
  cell[31 * 32] = 9, cell[31 * 32 + 1] = 12;
  drawCell(cell, 13, 458, rows);
  ASSERT_EQ(rows.positions.size(), 32u);
  EXPECT_EQ(rows.positions.front(), 320 * (458 - 31) + 13 + 119);
  EXPECT_EQ(rows.positions.back(), 320 * 458 + 13 + 119);
}

TEST(CellRender, SaysWhatTheCellShowsOnThePage) {
  struct Rows final : PageRows {
    int writes = 0;
    void writeAt(std::int32_t, const std::uint8_t*, std::int32_t) override { ++writes; }
  };
  const ColourScheme white{0xFF};
  const Rgba opaqueWhite{255, 255, 255, 255};
  struct Case {
    const char* what;
    testing::PixelAt colour;
    OwnColoursCell shows;
  };
  const Case cases[] = {
      {"red",
       [](int, int) {
         return Rgba{255, 0, 0, 255};
       },
       OwnColoursCell::shown},
      // One pixel not the page colour is enough to be seen.
      {"one red pixel on white",
       [&](int x, int y) {
         return x == 31 && y == 31 ? Rgba{255, 0, 0, 255} : opaqueWhite;
       },
       OwnColoursCell::shown},
      // A wholly clear image is passed over: nothing is drawn of it here,
      // and the cell is left to the classic drawing.
      {"transparent",
       [](int, int) {
         return Rgba{255, 0, 0, 0};
       },
       OwnColoursCell::notDrawn},
      // Soft edges: black at alpha 127 over white, drawn as its mix.
      {"all but opaque",
       [](int, int) {
         return Rgba{0, 0, 0, 127};
       },
       OwnColoursCell::shown},
      {"white on white", [&](int, int) { return opaqueWhite; }, OwnColoursCell::pageColourOnly},
  };
  for (const Case& c : cases) {
    for (CellColours colours : {CellColours::nearest, CellColours::dithered}) {
      SCOPED_TRACE(c.what);
      Rows rows;
      testing::IconBytes file = testing::ico({testing::png(32, 32, c.colour)});
      EXPECT_EQ(drawInItsOwnColours(file, 13, 458, white, colours, rows), c.shows);
      EXPECT_EQ(rows.writes, c.shows == OwnColoursCell::notDrawn ? 0 : 32);  // drawn all the same
    }
  }
  // On another page colour the white icon is seen.
  Rows onBlue;
  testing::IconBytes whiteIcon = testing::ico({testing::png(32, 32, [&](int, int) { return opaqueWhite; })});
  EXPECT_EQ(drawInItsOwnColours(whiteIcon, 13, 458, ColourScheme{0xCC}, CellColours::nearest, onBlue),
            OwnColoursCell::shown);
  // What no rule decodes is not drawn at all.
  Rows none;
  const std::vector<std::uint8_t> noIcon(766, 0x55);
  EXPECT_EQ(drawInItsOwnColours(noIcon, 13, 458, white, CellColours::nearest, none), OwnColoursCell::notDrawn);
  EXPECT_EQ(none.writes, 0);
}

}  // namespace
}  // namespace vardomel
