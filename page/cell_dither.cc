#include "page/cell_dither.h"

#include <algorithm>
#include <limits>

namespace vardomel {
namespace {

// Diffusion works in sixteenths of a colour step.
constexpr std::int32_t steps = 16;
constexpr std::int32_t largestError = 255 * steps;
constexpr std::int32_t largestLevel = 255;

// The blur: a Gaussian of sigma one pixel, in 64ths, for distances 0 to 3.
constexpr std::array<std::int64_t, 4> kernel = {64, 39, 9, 1};
constexpr std::int32_t reach = 3;
// Two pixels share blurred outputs when they are at most twice that apart.
constexpr std::int32_t sharedReach = 2 * reach;

using Table = std::array<std::array<std::int64_t, cellPixels>, cellPixels>;

constexpr std::int32_t distance(std::int32_t a, std::int32_t b) { return a > b ? a - b : b - a; }

// blurWeight[r][q]: the weight of cell column (or row) q on blurred output r,
// the edges replicated: every kernel tap past an edge lands on the edge.
constexpr Table blurWeight = [] {
  Table m{};
  for (std::int32_t r = 0; r < cellPixels; ++r)
    for (std::int32_t t = r - reach; t <= r + reach; ++t)
      m[static_cast<std::size_t>(r)][static_cast<std::size_t>(std::clamp(t, 0, cellPixels - 1))] +=
          kernel[static_cast<std::size_t>(distance(r, t))];
  return m;
}();

// shared[a][b]: the sum over outputs r of blurWeight[r][a] * blurWeight[r][b]; by it
// the blurred error's correlation with a pixel's blur follows each change
// without the blurred error itself.
constexpr Table shared = [] {
  Table s{};
  for (std::size_t a = 0; a < cellPixels; ++a)
    for (std::size_t b = 0; b < cellPixels; ++b)
      for (std::size_t r = 0; r < cellPixels; ++r) s[a][b] += blurWeight[r][a] * blurWeight[r][b];
  return s;
}();

// The palette's few levels per channel (0, 128, 192 and 255), and each
// entry's level in each channel: a pixel's choice then costs a handful of
// products per channel rather than per entry.
struct Levels {
  std::array<std::array<std::int64_t, paletteSize>, channels> level{};
  std::array<std::size_t, channels> count{};
  std::size_t most = 0;  // the largest count
  std::array<std::array<std::size_t, channels>, paletteSize> of{};
};
constexpr Levels levels = [] {
  Levels l{};
  for (std::size_t i = 0; i < paletteSize; ++i)
    for (std::size_t c = 0; c < channels; ++c) {
      std::size_t k = 0;
      while (k < l.count[c] && l.level[c][k] != pagePalette[i][c]) ++k;
      if (k == l.count[c]) l.level[c][l.count[c]++] = pagePalette[i][c];
      l.of[i][c] = k;
      l.most = std::max(l.most, l.count[c]);
    }
  return l;
}();

std::size_t at(std::int32_t x, std::int32_t y) { return cellAt(x, y); }
std::size_t index(std::int32_t v) { return static_cast<std::size_t>(v); }

using Carried = std::array<Rgb, cellPixels>;

// Error for pixel (x, y), if it is in the cell and drawn.
void carry(const TrueColourCell& cell, Carried& row, std::int32_t x, std::int32_t y, const Rgb& error) {
  if (x < 0 || x >= cellPixels || y >= cellPixels || !cell.drawn[at(x, y)]) return;
  for (std::size_t c = 0; c < channels; ++c) row[index(x)][c] += error[c];
}

using Correlation = std::array<std::array<std::int64_t, channels>, cellSize>;

// correlation[p] = sum over outputs r of p's blur weight at r times the
// blurred error at r, per channel, for the errors now drawn: the errors
// correlated along the rows, then along the columns, rows without error
// passed over.
void correlate(const TrueColourCell& cell, const CellIndices& indices, Correlation& correlation) {
  using Plane = std::array<std::int64_t, cellSize>;
  std::array<Plane, channels> alongRows{};
  std::array<bool, cellPixels> rowWithError{};
  for (std::int32_t y = 0; y < cellPixels; ++y)
    for (std::int32_t qx = 0; qx < cellPixels; ++qx) {
      const std::size_t q = at(qx, y);
      if (!cell.drawn[q]) continue;
      rowWithError[index(y)] = true;
      for (std::size_t c = 0; c < channels; ++c) {
        const std::int64_t error = pagePalette[indices[q]][c] - cell.colour[q][c];
        for (std::int32_t x = std::max(0, qx - sharedReach); x <= std::min(cellPixels - 1, qx + sharedReach); ++x)
          alongRows[c][at(x, y)] += shared[index(x)][index(qx)] * error;
      }
    }
  correlation = {};
  for (std::int32_t y = 0; y < cellPixels; ++y)
    for (std::int32_t qy = std::max(0, y - sharedReach); qy <= std::min(cellPixels - 1, y + sharedReach); ++qy) {
      if (!rowWithError[index(qy)]) continue;
      const std::int64_t w = shared[index(y)][index(qy)];
      for (std::int32_t x = 0; x < cellPixels; ++x)
        for (std::size_t c = 0; c < channels; ++c) correlation[at(x, y)][c] += w * alongRows[c][at(x, qy)];
    }
}

// Stamps of the latest change of each pixel's correlation and of its latest
// look: a pixel whose correlation and colour are as at its last look would
// choose as then, nothing, so a pass passes it over.
struct Stamps {
  std::array<std::uint32_t, cellSize> changed{};
  std::array<std::uint32_t, cellSize> looked{};
  std::uint32_t now = 1;
};

// The change of p's colour by `step` seen by every pixel within reach.
void follow(Correlation& correlation, Stamps& stamps, std::int32_t px, std::int32_t py, const Rgb& step) {
  ++stamps.now;
  for (std::int32_t qy = std::max(0, py - sharedReach); qy <= std::min(cellPixels - 1, py + sharedReach); ++qy) {
    std::int64_t wy = shared[index(qy)][index(py)];
    for (std::int32_t qx = std::max(0, px - sharedReach); qx <= std::min(cellPixels - 1, px + sharedReach); ++qx) {
      std::int64_t w = wy * shared[index(qx)][index(px)];
      std::size_t q = at(qx, qy);
      for (std::size_t c = 0; c < channels; ++c) correlation[q][c] += w * step[c];
      stamps.changed[q] = stamps.now;
    }
  }
}

}  // namespace

std::uint8_t nearestIndex(const Rgb& colour) {
  std::size_t best = 0;
  std::int32_t bestDistance = std::numeric_limits<std::int32_t>::max();
  for (std::size_t i = 0; i < paletteSize; ++i) {
    std::int32_t d = 0;
    for (std::size_t c = 0; c < channels; ++c) d += (colour[c] - pagePalette[i][c]) * (colour[c] - pagePalette[i][c]);
    if (d < bestDistance) best = i, bestDistance = d;
  }
  return static_cast<std::uint8_t>(best);
}

CellIndices diffuseErrors(const TrueColourCell& cell, std::uint8_t backgroundIndex) {
  CellIndices indices;
  indices.fill(backgroundIndex);
  Carried thisRow{}, nextRow{};
  for (std::int32_t y = 0; y < cellPixels; ++y) {
    const std::int32_t ahead = y % 2 == 0 ? 1 : -1;
    for (std::int32_t n = 0; n < cellPixels; ++n) {
      const std::int32_t x = ahead > 0 ? n : cellPixels - 1 - n;
      const std::size_t p = at(x, y);
      if (!cell.drawn[p]) continue;
      Rgb value{}, level{};
      for (std::size_t c = 0; c < channels; ++c) {
        value[c] = steps * cell.colour[p][c] + thisRow[index(x)][c];
        level[c] = value[c] < 0 ? 0 : std::min(largestLevel, (value[c] + steps / 2) / steps);
      }
      const std::uint8_t chosen = nearestIndex(level);
      indices[p] = chosen;
      Rgb toAhead{}, toBehindBelow{}, toAheadBelow{}, toBelow{};
      for (std::size_t c = 0; c < channels; ++c) {
        std::int32_t error = std::clamp(value[c] - steps * pagePalette[chosen][c], -largestError, largestError);
        toAhead[c] = 7 * error / steps;
        toBehindBelow[c] = 3 * error / steps;
        toAheadBelow[c] = error / steps;
        toBelow[c] = error - toAhead[c] - toBehindBelow[c] - toAheadBelow[c];
      }
      carry(cell, thisRow, x + ahead, y, toAhead);
      carry(cell, nextRow, x - ahead, y + 1, toBehindBelow);
      carry(cell, nextRow, x + ahead, y + 1, toAheadBelow);
      carry(cell, nextRow, x, y + 1, toBelow);
    }
    thisRow = nextRow;
    nextRow = Carried{};
  }
  return indices;
}

std::int32_t refineCell(const TrueColourCell& cell, CellIndices& indices, std::int32_t passLimit) {
  // The change of the blurred error's sum of squares when pixel p goes from
  // colour j to i, with D = P[i] - P[j]: 2 D . correlation[p] + |D|^2 S(p),
  // S(p) the sum of p's squared blur weights.
  Correlation correlation;
  correlate(cell, indices, correlation);
  Stamps stamps;
  stamps.changed.fill(stamps.now);
  std::int32_t passes = 0;
  bool changed = true;
  while (changed && passes < passLimit) {
    changed = false;
    ++passes;
    for (std::int32_t y = 0; y < cellPixels; ++y)
      for (std::int32_t x = 0; x < cellPixels; ++x) {
        const std::size_t p = at(x, y);
        if (!cell.drawn[p] || stamps.looked[p] >= stamps.changed[p]) continue;
        stamps.looked[p] = stamps.now;
        const std::size_t j = indices[p];
        const std::int64_t selfWeight = shared[index(y)][index(y)] * shared[index(x)][index(x)];
        // For D = P[i] - P[j]: 2 D . C + |D|^2 S = f(i) - f(j), with
        // f(i) = the sum over channels of P[i] (S P[i] + 2 (C - S P[j])).
        std::array<std::array<std::int64_t, levels.most>, channels> part;
        for (std::size_t c = 0; c < channels; ++c) {
          const std::int64_t w = 2 * (correlation[p][c] - selfWeight * pagePalette[j][c]);
          for (std::size_t k = 0; k < levels.count[c]; ++k)
            part[c][k] = levels.level[c][k] * (selfWeight * levels.level[c][k] + w);
        }
        auto f = [&](std::size_t i) {
          return part[0][levels.of[i][0]] + part[1][levels.of[i][1]] + part[2][levels.of[i][2]];
        };
        std::int64_t bestValue = f(j);
        std::size_t best = j;
        for (std::size_t i = 0; i < paletteSize; ++i) {
          std::int64_t value = f(i);
          if (value < bestValue) bestValue = value, best = i;
        }
        if (best == j) continue;
        Rgb step{};
        for (std::size_t c = 0; c < channels; ++c) step[c] = pagePalette[best][c] - pagePalette[j][c];
        follow(correlation, stamps, x, y, step);
        indices[p] = static_cast<std::uint8_t>(best);
        changed = true;
      }
  }
  return passes;
}

CellIndices ditherCell(const TrueColourCell& cell, std::uint8_t backgroundIndex) {
  CellIndices indices = diffuseErrors(cell, backgroundIndex);
  refineCell(cell, indices);
  return indices;
}

}  // namespace vardomel
