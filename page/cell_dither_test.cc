#include "page/cell_dither.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "page/cell_render.h"

namespace vardomel {
namespace {

constexpr std::uint8_t background = 0x0C;  // blue

struct Pixel {
  std::int32_t x, y;
  Rgb colour;
};

TrueColourCell cellOf(const std::vector<Pixel>& pixels) {
  TrueColourCell cell;
  for (const Pixel& p : pixels) {
    cell.drawn[cellAt(p.x, p.y)] = true;
    cell.colour[cellAt(p.x, p.y)] = p.colour;
  }
  return cell;
}

Rgb grey(std::int32_t level) { return {level, level, level}; }

// A row of greys from x = 0 on row y.
std::vector<Pixel> greyRow(std::int32_t y, const std::vector<std::int32_t>& levels) {
  std::vector<Pixel> row;
  for (std::size_t x = 0; x < levels.size(); ++x) row.push_back({static_cast<std::int32_t>(x), y, grey(levels[x])});
  return row;
}

std::vector<std::uint8_t> rowOf(const CellIndices& cell, std::int32_t y, std::int32_t count) {
  return {cell.begin() + static_cast<std::ptrdiff_t>(cellAt(0, y)),
          cell.begin() + static_cast<std::ptrdiff_t>(cellAt(count, y))};
}

// The refinement's cost, from the rule as written: for each eye the blurred
// error's sum of squares times its weight, taps past an edge on the edge,
// the linear eye's levels from the sRGB curve; and each lone flat pixel.
long double refinementCost(const TrueColourCell& cell, const CellIndices& indices) {
  struct Eye {
    std::vector<std::int64_t> kernel;
    bool linear;
    long double weight;
  };
  const Eye eyes[] = {{{64, 23}, true, 1}, {{64, 9}, false, 600}};
  auto seen = [](std::int32_t level, bool linear) -> std::int64_t {
    if (!linear) return level;
    double v = level / 255.0;
    return std::llround(4095 * (v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4)));
  };
  long double cost = 0;
  for (const Eye& eye : eyes) {
    const std::int32_t reach = static_cast<std::int32_t>(eye.kernel.size()) - 1;
    auto g = [&](std::int32_t d) { return eye.kernel[static_cast<std::size_t>(std::abs(d))]; };
    for (std::int32_t ry = 0; ry < cellPixels; ++ry)
      for (std::int32_t rx = 0; rx < cellPixels; ++rx)
        for (std::size_t c = 0; c < channels; ++c) {
          std::int64_t e = 0;
          for (std::int32_t ty = ry - reach; ty <= ry + reach; ++ty)
            for (std::int32_t tx = rx - reach; tx <= rx + reach; ++tx) {
              std::size_t q = cellAt(std::clamp(tx, 0, 31), std::clamp(ty, 0, 31));
              if (cell.drawn[q])
                e += g(ry - ty) * g(rx - tx) *
                     (seen(pagePalette[indices[q]][c], eye.linear) - seen(cell.colour[q][c], eye.linear));
            }
          cost += eye.weight * static_cast<long double>(e) * static_cast<long double>(e);
        }
  }
  for (std::int32_t y = 1; y < 31; ++y)
    for (std::int32_t x = 1; x < 31; ++x) {
      bool flat = true;
      for (std::size_t c = 0; c < channels; ++c) {
        std::int32_t low = 255, high = 0;
        for (std::int32_t dy = -1; dy <= 1; ++dy)
          for (std::int32_t dx = -1; dx <= 1; ++dx) {
            std::size_t q = cellAt(x + dx, y + dy);
            flat = flat && cell.drawn[q];
            low = std::min(low, cell.colour[q][c]), high = std::max(high, cell.colour[q][c]);
          }
        flat = flat && high - low <= 2;
      }
      std::uint8_t own = indices[cellAt(x, y)];
      if (flat && indices[cellAt(x - 1, y)] != own && indices[cellAt(x + 1, y)] != own &&
          indices[cellAt(x, y - 1)] != own && indices[cellAt(x, y + 1)] != own)
        cost += std::pow(2.0L, 48);
    }
  return cost;
}

TEST(CellDither, DiffusionOfSmallCellsByHand) {
  // Levels in sixteenths: v = 16 * grey + carried; the colour nearest to
  // (v + 8) / 16; 7/16 of the error ahead, truncated, 3/16 behind below,
  // 1/16 ahead below, the rest below.
  struct Case {
    const char* what;
    std::vector<Pixel> pixels;
    std::int32_t row, count;
    std::vector<std::uint8_t> want;
  };
  std::vector<Pixel> holes = greyRow(0, {64, 0, 64, 0, 64});
  holes.erase(holes.begin() + 3), holes.erase(holes.begin() + 1);  // x = 1 and 3 transparent
  for (const Pixel& p : greyRow(1, {64, 64, 64, 64, 64})) holes.push_back(p);
  const Case cases[] = {
      // 64 lies halfway between black and dark grey: black, the lower index;
      // its error 1024 sends 448 ahead: 1472 is 92, dark grey; -576 sends
      // -252: 772 is 48, black; and so on.
      {"grey 64 alone on its row", greyRow(0, {64, 64, 64, 64, 64, 64}), 0, 6, {0, 7, 0, 7, 0, 7}},
      // 18: 288, black, 126 ahead; 37: 718 is 45, black, 314 ahead; 55: 1194
      // is 75, dark grey, -373 ahead; 73: 795 is 50, black; 91: 1803 is 113,
      // dark grey; 110: 1653 is 103; 128: 1876 is 117. Nearest colours would
      // be 0 0 0 0 7 7 7 7.
      {"a gradient from black to dark grey",
       greyRow(0, {0, 18, 37, 55, 73, 91, 110, 128}),
       0,
       8,
       {0, 0, 0, 7, 0, 7, 7, 7}},
      // Row 0: each grey after a hole starts afresh, black; the error sent
      // into a hole is lost. Row 1 receives 320 below and 64 or 192 from the
      // sides: 320 256 320 256 320, and goes right to left: 1344 is 84, dark
      // grey, -308 ahead; 972 is 61, black, 425 ahead; 1769 is 111; 1158 is
      // 72; 955 is 60.
      // 95: 1520, dark grey, -528 sends -231; 123: 1737, dark grey, -311
      // sends -136 (toward zero, not -137); 232: 3576 is 224, white.
      {"truncation toward zero", greyRow(0, {95, 123, 232}), 0, 3, {7, 7, 15}},
      {"holes in row 0", holes, 0, 5, {0, background, 0, background, 0}},
      {"holes in row 0, the row below", holes, 1, 5, {0, 7, 7, 0, 7}},
      // 160 ties between the greys: dark grey, 512 of error, 224 ahead: 2784
      // is 174, light grey; -288 sends -126: 2434 is 152, dark grey; 2728 is
      // 171, light grey.
      {"a flat mid-grey cell", {}, 0, 4, {7, 8, 7, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TrueColourCell cell = cellOf(c.pixels);
    if (c.pixels.empty()) {
      cell.drawn.fill(true);
      cell.colour.fill(grey(160));
    }
    CellIndices got = diffuseErrors(cell, background);
    EXPECT_EQ(rowOf(got, c.row, c.count), c.want);
    for (std::size_t p = 0; p < cellSize; ++p) {
      if (!cell.drawn[p]) {
        ASSERT_EQ(got[p], background) << p;
      }
    }
  }
}

TEST(CellDither, AFlatGreyKeepsItsMeanAndUsesTheTwoGreysAroundIt) {
  TrueColourCell cell;
  cell.drawn.fill(true);
  cell.colour.fill(grey(160));
  for (bool refined : {false, true}) {
    SCOPED_TRACE(refined ? "refined" : "diffused");
    CellIndices got = diffuseErrors(cell, background);
    if (refined) refineCell(cell, got);
    std::int64_t sum = 0;
    for (std::uint8_t i : got) {
      ASSERT_TRUE(i == 7 || i == 8) << int(i);
      sum += pagePalette[i][0];
    }
    EXPECT_NEAR(double(sum) / double(cellSize), 160.0, 1.5);
  }
}

TEST(CellDither, SerpentineOrder) {
  // Two greys of 160: the first one reached ties to dark grey and sends its
  // error on, so the second is light grey. Even rows go left to right, odd
  // rows right to left; a lone row keeps nothing from the rows above.
  struct Case {
    std::int32_t row;
    std::vector<std::uint8_t> want;
  };
  for (const Case& c : {Case{0, {7, 8}}, Case{1, {8, 7}}, Case{2, {7, 8}}, Case{17, {8, 7}}, Case{31, {8, 7}}}) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(rowOf(diffuseErrors(cellOf(greyRow(c.row, {160, 160})), background), c.row, 2), c.want);
  }
}

TEST(CellDither, ColoursAreDiffusedPerChannelAndClamped) {
  // A red-to-blue ramp, then a white pixel after a bright one: the level is
  // clamped to 255 and the error to 4080 sixteenths.
  CellIndices ramp = diffuseErrors(
      cellOf({{0, 0, {255, 0, 0}}, {1, 0, {192, 0, 64}}, {2, 0, {128, 0, 128}}, {3, 0, {64, 0, 192}}}), background);
  // (192, 0, 64) is nearer red than dark magenta; it sends (-441, 0, 448)
  // ahead: (1607, 0, 2496) is (100, 0, 156), dark magenta, sending
  // (-192, 0, 196): (832, 0, 3268) is (52, 0, 204), blue.
  EXPECT_EQ(rowOf(ramp, 0, 4), (std::vector<std::uint8_t>{9, 9, 5, 12}));
  // 255 then 255: white twice, no error. 200 then 255: light grey (200 is 8
  // from 192), error 128, 56 ahead; 4136 is 258.5 -> 255, white.
  CellIndices bright = diffuseErrors(cellOf(greyRow(0, {200, 255, 255})), background);
  EXPECT_EQ(rowOf(bright, 0, 3), (std::vector<std::uint8_t>{8, 15, 15}));
}

TEST(CellDither, ARefinedCellLowersTheBlurredErrorAndStops) {
  // A soft grey-green picture with a hole; the passes stop when one changes
  // nothing, and a refined cell is refined already.
  TrueColourCell cell;
  for (std::int32_t y = 0; y < cellPixels; ++y)
    for (std::int32_t x = 0; x < cellPixels; ++x) {
      if ((x - 20) * (x - 20) + (y - 12) * (y - 12) < 20) continue;
      cell.drawn[cellAt(x, y)] = true;
      cell.colour[cellAt(x, y)] = {40 + 5 * x, 90 + 3 * y, 60};
    }
  CellIndices diffused = diffuseErrors(cell, background);
  CellIndices refined = diffused;
  std::int32_t passes = refineCell(cell, refined);
  EXPECT_GE(passes, 2);
  EXPECT_LE(passes, refinementPassLimit);
  EXPECT_NE(refined, diffused);
  EXPECT_LT(refinementCost(cell, refined), refinementCost(cell, diffused));
  CellIndices again = refined;
  EXPECT_EQ(refineCell(cell, again), 1);
  EXPECT_EQ(again, refined);
  EXPECT_EQ(ditherCell(cell, background), refined);
  for (std::size_t p = 0; p < cellSize; ++p) {
    if (!cell.drawn[p]) {
      ASSERT_EQ(refined[p], background);
    }
  }

  // The limit: one pass leaves a cell that a next pass still changes, and
  // every pass lowers the error.
  CellIndices stepwise = diffused;
  long double energy = refinementCost(cell, stepwise);
  for (std::int32_t pass = 1; pass < passes; ++pass) {
    CellIndices before = stepwise;
    EXPECT_EQ(refineCell(cell, stepwise, 1), 1);
    EXPECT_NE(stepwise, before) << pass;
    long double now = refinementCost(cell, stepwise);
    EXPECT_LT(now, energy) << pass;
    energy = now;
  }
  EXPECT_EQ(stepwise, refined);
}

TEST(CellDither, FlatGreysMixTheTwoGreysWithoutLonePixels) {
  // A flat grey between the page's greys is mixed from those two alone, and
  // no pixel inside is alone in its colour among its four neighbours.
  for (std::int32_t level : {140, 160, 170, 180}) {
    SCOPED_TRACE(level);
    TrueColourCell cell;
    cell.drawn.fill(true);
    cell.colour.fill(grey(level));
    CellIndices got = ditherCell(cell, background);
    std::int32_t lone = 0, light = 0;
    for (std::int32_t y = 0; y < cellPixels; ++y)
      for (std::int32_t x = 0; x < cellPixels; ++x) {
        std::uint8_t own = got[cellAt(x, y)];
        ASSERT_TRUE(own == 7 || own == 8) << x << "," << y;
        light += own == 8;
        if (x > 0 && x < 31 && y > 0 && y < 31)
          lone += got[cellAt(x - 1, y)] != own && got[cellAt(x + 1, y)] != own && got[cellAt(x, y - 1)] != own &&
                  got[cellAt(x, y + 1)] != own;
      }
    EXPECT_EQ(lone, 0);
    EXPECT_GT(light, 0);
    EXPECT_LT(light, 1024);
  }
}

TEST(CellDither, ALonePixelTakesItsNearestColour) {
  // With one opaque pixel the blurred error is its own error blurred, so the
  // refinement wants the colour nearest to it, the lower index on a tie.
  for (Rgb colour : {Rgb{96, 96, 96}, Rgb{64, 0, 0}, Rgb{200, 30, 30}, Rgb{0, 0, 140}, Rgb{160, 160, 160}}) {
    SCOPED_TRACE(colour[0]);
    for (std::uint8_t start : {0, 7, 15}) {
      TrueColourCell cell = cellOf({{5, 30, colour}});
      CellIndices indices;
      indices.fill(background);
      indices[cellAt(5, 30)] = start;
      std::uint8_t nearest = nearestPageColour(colour);
      // A change only when the error falls: a tie (160 between the greys)
      // changes nothing.
      EXPECT_EQ(refineCell(cell, indices), start == nearest ? 1 : 2);
      EXPECT_EQ(indices[cellAt(5, 30)], nearest);
    }
  }
}

TEST(CellDither, PageColoursStayExact) {
  // Every page colour, in any arrangement, with holes: no error anywhere, and
  // any other colour only adds to the blurred error.
  TrueColourCell cell;
  for (std::size_t p = 0; p < cellSize; ++p) {
    if (p % 7 == 3) continue;
    cell.drawn[p] = true;
    cell.colour[p] = pagePalette[(p * 5 + p / 32) % paletteSize];
  }
  CellIndices got = ditherCell(cell, background);
  for (std::size_t p = 0; p < cellSize; ++p) {
    if (cell.drawn[p])
      ASSERT_EQ(pagePalette[got[p]], cell.colour[p]) << p;
    else
      ASSERT_EQ(got[p], background) << p;
  }
  CellIndices diffused = diffuseErrors(cell, background);
  EXPECT_EQ(refineCell(cell, diffused), 1);
}

TEST(CellDither, NearestIndexTiesToTheLowerIndex) {
  EXPECT_EQ(nearestPageColour({64, 64, 64}), 0);
  EXPECT_EQ(nearestPageColour({160, 160, 160}), 7);
  EXPECT_EQ(nearestPageColour({223, 223, 223}), 8);  // 192 and 255 lie 63 apart
  EXPECT_EQ(nearestPageColour({224, 224, 224}), 15);
  EXPECT_EQ(nearestPageColour({255, 255, 254}), 15);
  for (std::size_t i = 0; i < paletteSize; ++i) EXPECT_EQ(nearestPageColour(pagePalette[i]), i);
}

}  // namespace
}  // namespace vardomel
