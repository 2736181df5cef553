#include "page/cell_dither.h"

#include <algorithm>

namespace vardomel {
namespace {

// Diffusion works in sixteenths of a colour step.
constexpr std::int32_t steps = 16;
constexpr std::int32_t largestError = 255 * steps;
constexpr std::int32_t largestLevel = 255;

using Table = std::array<std::array<std::int64_t, cellPixels>, cellPixels>;

// Light mixes in linear light, not in sRGB: the refinement weighs errors of
// light. Each 8-bit sRGB level in linear light on a scale of 4,095, the sRGB
// curve rounded to the nearest: 4095 v / 255 / 12.92 up to v / 255 =
// 0.04045, else 4095 ((v / 255 + 0.055) / 1.055)^2.4.
constexpr std::int32_t levelCount = 256;
constexpr std::array<std::int32_t, levelCount> linearLight = {
    0,    1,    2,    4,    5,    6,    7,    9,    10,   11,   12,   14,   15,   16,   18,   20,   21,   23,   25,
    27,   29,   31,   33,   35,   37,   40,   42,   45,   48,   50,   53,   56,   59,   62,   66,   69,   72,   76,
    79,   83,   87,   91,   95,   99,   103,  107,  112,  116,  121,  126,  131,  136,  141,  146,  151,  156,  162,
    168,  173,  179,  185,  191,  197,  204,  210,  216,  223,  230,  237,  244,  251,  258,  265,  273,  280,  288,
    296,  304,  312,  320,  329,  337,  346,  354,  363,  372,  381,  390,  400,  409,  419,  428,  438,  448,  458,
    469,  479,  490,  500,  511,  522,  533,  544,  555,  567,  578,  590,  602,  614,  626,  639,  651,  664,  676,
    689,  702,  715,  728,  742,  755,  769,  783,  797,  811,  825,  840,  854,  869,  884,  899,  914,  929,  945,
    960,  976,  992,  1008, 1024, 1041, 1057, 1074, 1091, 1108, 1125, 1142, 1159, 1177, 1195, 1213, 1231, 1249, 1267,
    1286, 1304, 1323, 1342, 1361, 1381, 1400, 1420, 1440, 1459, 1480, 1500, 1520, 1541, 1562, 1582, 1603, 1625, 1646,
    1668, 1689, 1711, 1733, 1755, 1778, 1800, 1823, 1846, 1869, 1892, 1916, 1939, 1963, 1987, 2011, 2035, 2059, 2084,
    2109, 2133, 2159, 2184, 2209, 2235, 2260, 2286, 2312, 2339, 2365, 2392, 2419, 2446, 2473, 2500, 2527, 2555, 2583,
    2611, 2639, 2668, 2696, 2725, 2754, 2783, 2812, 2841, 2871, 2901, 2931, 2961, 2991, 3022, 3052, 3083, 3114, 3146,
    3177, 3209, 3240, 3272, 3304, 3337, 3369, 3402, 3435, 3468, 3501, 3535, 3568, 3602, 3636, 3670, 3705, 3739, 3774,
    3809, 3844, 3879, 3915, 3950, 3986, 4022, 4059, 4095,
};

constexpr std::int64_t light(std::int32_t level) { return linearLight[static_cast<std::size_t>(level)]; }

// How the refinement looks at a cell: with two eyes at once, and the cost it
// lowers is the sum of each eye's squared blurred error times its weight.
// One sees light as it mixes, in linear light, blurred by a Gaussian of
// sigma 0.7 pixels ({64, 23} in 64ths for distances 0 and 1; its tap at 2
// would be 1, and leaving it out makes each change reach a 5 x 5 block
// instead of a 9 x 9 one, for colours about as good by every measure), so the
// mixed colours are right in the large; the other sees sRGB levels through
// a Gaussian of sigma 0.5 ({64, 9}), nearly the pixels themselves, so each
// pixel stays near its own colour and flat areas keep few foreign pixels.
constexpr std::int32_t kernelTaps = 2;
struct Eye {
  std::array<std::int64_t, kernelTaps> kernel;
  std::int32_t reach;  // the last tap that is not 0
  bool linear;
  std::int64_t weight;
};
// The weights: an error of light is 4,095 / 255 times the level's, squared,
// and the wider kernel's blurred values are larger too; the sRGB eye's
// weight sets it at about a third of the linear one for the same error.
constexpr std::int64_t linearWeight = 1;
constexpr std::int64_t levelWeight = 600;
constexpr std::array<Eye, 2> eyes = {{{{64, 23}, 1, true, linearWeight}, {{64, 9}, 1, false, levelWeight}}};
constexpr std::size_t eyeCount = eyes.size();

constexpr std::int32_t distance(std::int32_t a, std::int32_t b) { return a > b ? a - b : b - a; }

// blurWeight[e][r][q]: the weight of cell column (or row) q on eye e's
// blurred output r, the edges replicated: every tap past an edge lands on it.
constexpr std::array<Table, eyeCount> blurWeight = [] {
  std::array<Table, eyeCount> all{};
  for (std::size_t e = 0; e < eyeCount; ++e)
    for (std::int32_t r = 0; r < cellPixels; ++r)
      for (std::int32_t t = r - eyes[e].reach; t <= r + eyes[e].reach; ++t)
        all[e][static_cast<std::size_t>(r)][static_cast<std::size_t>(std::clamp(t, 0, cellPixels - 1))] +=
            eyes[e].kernel[static_cast<std::size_t>(distance(r, t))];
  return all;
}();

// shared[e][a][b]: the sum over outputs r of blurWeight[e][r][a] *
// blurWeight[e][r][b]; by it the blurred error's correlation with a pixel's
// blur follows each change without the blurred error itself. Two pixels
// share outputs when at most twice the reach apart.
constexpr std::array<Table, eyeCount> shared = [] {
  std::array<Table, eyeCount> all{};
  // Only outputs within reach of a weigh a, which keeps the work within what
  // a compiler evaluates at compile time.
  for (std::size_t e = 0; e < eyeCount; ++e)
    for (std::int32_t a = 0; a < cellPixels; ++a)
      for (std::int32_t r = std::max(0, a - eyes[e].reach); r <= std::min(cellPixels - 1, a + eyes[e].reach); ++r)
        for (std::int32_t b = std::max(0, r - eyes[e].reach); b <= std::min(cellPixels - 1, r + eyes[e].reach); ++b)
          all[e][static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] +=
              blurWeight[e][static_cast<std::size_t>(r)][static_cast<std::size_t>(a)] *
              blurWeight[e][static_cast<std::size_t>(r)][static_cast<std::size_t>(b)];
  return all;
}();

// A channel's level as eye e sees it.
constexpr std::int64_t seen(std::size_t e, std::int32_t level) { return eyes[e].linear ? light(level) : level; }

// The palette's few levels per channel (0, 128, 192 and 255) as each eye
// sees them, and each entry's level in each channel: a pixel's choice then
// costs a handful of products per channel rather than per entry.
struct Levels {
  std::array<std::array<std::array<std::int64_t, paletteSize>, channels>, eyeCount> level{};
  std::array<std::size_t, channels> count{};
  std::size_t most = 0;  // the largest count
  std::array<std::array<std::size_t, channels>, paletteSize> of{};
  // Each level times the eye's weight, and its square times the weight.
  std::array<std::array<std::array<std::int64_t, paletteSize>, channels>, eyeCount> weighted{};
  std::array<std::array<std::array<std::int64_t, paletteSize>, channels>, eyeCount> weightedSquare{};
};
constexpr Levels levels = [] {
  Levels l{};
  std::array<std::array<std::int32_t, paletteSize>, channels> found{};
  for (std::size_t i = 0; i < paletteSize; ++i)
    for (std::size_t c = 0; c < channels; ++c) {
      std::size_t k = 0;
      while (k < l.count[c] && found[c][k] != pagePalette[i][c]) ++k;
      if (k == l.count[c]) {
        found[c][k] = pagePalette[i][c];
        for (std::size_t e = 0; e < eyeCount; ++e) {
          l.level[e][c][k] = seen(e, pagePalette[i][c]);
          l.weighted[e][c][k] = eyes[e].weight * l.level[e][c][k];
          l.weightedSquare[e][c][k] = l.weighted[e][c][k] * l.level[e][c][k];
        }
        ++l.count[c];
      }
      l.of[i][c] = k;
      l.most = std::max(l.most, l.count[c]);
    }
  return l;
}();
// Every channel has its four levels, so a look's loops are of fixed length.
constexpr std::size_t levelsPerChannel = 4;
static_assert(levels.most == levelsPerChannel && levels.count[0] == levelsPerChannel &&
              levels.count[1] == levelsPerChannel && levels.count[2] == levelsPerChannel);

// selfShared[e][x]: shared[e][x][x], a pixel's own share along one axis.
constexpr std::array<std::array<std::int64_t, cellPixels>, eyeCount> selfShared = [] {
  std::array<std::array<std::int64_t, cellPixels>, eyeCount> all{};
  for (std::size_t e = 0; e < eyeCount; ++e)
    for (std::size_t x = 0; x < cellPixels; ++x) all[e][x] = shared[e][x][x];
  return all;
}();

std::size_t at(std::int32_t x, std::int32_t y) { return cellAt(x, y); }
std::size_t index(std::int32_t v) { return static_cast<std::size_t>(v); }

using Carried = std::array<Rgb, cellPixels>;

// Error for pixel (x, y), if it is in the cell and drawn.
void carry(const TrueColourCell& cell, Carried& row, std::int32_t x, std::int32_t y, const Rgb& error) {
  if (x < 0 || x >= cellPixels || y >= cellPixels || !cell.drawn[at(x, y)]) return;
  for (std::size_t c = 0; c < channels; ++c) row[index(x)][c] += error[c];
}

// Salt: a lone pixel, one of a flat area whose colour none of its four
// neighbours has (a pixel alone in its colour, or a colour foreign to the
// area). A flat pixel is one whose 3 x 3 neighbourhood lies in the cell, is
// drawn, and varies in true colour by at most flatSpread in each channel;
// each lone flat pixel costs loneCost.
constexpr std::int32_t flatSpread = 2;
constexpr std::int64_t loneCost = std::int64_t{1} << 48;

using Flat = std::array<bool, cellSize>;

Flat flatPixels(const TrueColourCell& cell) {
  Flat flat{};
  for (std::int32_t y = 1; y < cellPixels - 1; ++y)
    for (std::int32_t x = 1; x < cellPixels - 1; ++x) {
      bool is = true;
      for (std::size_t c = 0; c < channels && is; ++c) {
        std::int32_t low = largestLevel, high = 0;
        for (std::int32_t dy = -1; dy <= 1; ++dy)
          for (std::int32_t dx = -1; dx <= 1; ++dx) {
            const std::size_t q = at(x + dx, y + dy);
            is = is && cell.drawn[q];
            low = std::min(low, cell.colour[q][c]), high = std::max(high, cell.colour[q][c]);
          }
        is = is && high - low <= flatSpread;
      }
      flat[at(x, y)] = is;
    }
  return flat;
}

// The lone flat pixels among p and its four neighbours, for each colour p
// might take: p is lone when none of its neighbours has that colour; a
// neighbour q is lone when none of its other three has its own colour and p
// would not have it either. Kept as a count common to every colour, which
// the choice may leave out, and each colour's own part.
struct Salt {
  std::int64_t common = 0;
  std::array<std::int64_t, paletteSize> own{};
};

bool inCell(std::int32_t x, std::int32_t y) { return x >= 0 && x < cellPixels && y >= 0 && y < cellPixels; }

constexpr std::array<std::array<std::int32_t, 2>, 4> neighbours = {{{0, -1}, {0, 1}, {-1, 0}, {1, 0}}};

std::uint32_t colourBit(std::uint8_t index) { return std::uint32_t{1} << index; }

bool saltAround(const Flat& flat, const CellIndices& indices, std::int32_t x, std::int32_t y, Salt& salt) {
  salt = {};
  bool any = false;
  if (flat[at(x, y)]) {
    any = true;
    // A flat pixel's neighbours all lie in the cell.
    std::uint32_t taken = 0;
    for (const auto& n : neighbours) taken |= colourBit(indices[at(x + n[0], y + n[1])]);
    for (std::size_t i = 0; i < paletteSize; ++i) salt.own[i] = (taken >> i & 1) == 0;
  }
  for (const auto& n : neighbours) {
    const std::int32_t qx = x + n[0], qy = y + n[1];
    if (!inCell(qx, qy) || !flat[at(qx, qy)]) continue;
    any = true;
    const std::uint8_t own = indices[at(qx, qy)];
    bool taken = false;
    for (const auto& m : neighbours) {
      const std::int32_t rx = qx + m[0], ry = qy + m[1];
      if (rx != x || ry != y) taken = taken || indices[at(rx, ry)] == own;
    }
    if (taken) continue;
    // Lone unless p takes its colour.
    ++salt.common;
    --salt.own[own];
  }
  return any;
}

using Correlation = std::array<std::array<std::int64_t, channels>, cellSize>;
using Correlations = std::array<Correlation, eyeCount>;

// correlation[e][p] = sum over outputs r of p's blur weight at r times the
// blurred error at r, per channel, as eye e sees the errors now drawn: the
// errors correlated along the rows, then along the columns, rows without
// error passed over.
void correlate(const TrueColourCell& cell, const CellIndices& indices, std::size_t e, Correlation& correlation) {
  // Along the rows every value fits 32 bits: a share is below 2^14, the
  // shares of one pixel sum to below 2^14 too, and an error is below 2^12.
  using Plane = std::array<std::array<std::int32_t, channels>, cellSize>;
  const std::int32_t sharedReach = 2 * eyes[e].reach;
  Plane error{};
  std::array<bool, cellPixels> rowWithError{};
  for (std::int32_t y = 0; y < cellPixels; ++y)
    for (std::int32_t x = 0; x < cellPixels; ++x) {
      const std::size_t q = at(x, y);
      if (!cell.drawn[q]) continue;
      rowWithError[index(y)] = true;
      for (std::size_t c = 0; c < channels; ++c)
        error[q][c] = static_cast<std::int32_t>(seen(e, pagePalette[indices[q]][c]) - seen(e, cell.colour[q][c]));
    }
  Plane alongRows;  // only rows with error are written, and only they are read
  for (std::int32_t y = 0; y < cellPixels; ++y) {
    if (!rowWithError[index(y)]) continue;
    for (std::int32_t x = 0; x < cellPixels; ++x) {
      std::array<std::int32_t, channels> sum{};
      for (std::int32_t qx = std::max(0, x - sharedReach); qx <= std::min(cellPixels - 1, x + sharedReach); ++qx) {
        const auto w = static_cast<std::int32_t>(shared[e][index(x)][index(qx)]);
        for (std::size_t c = 0; c < channels; ++c) sum[c] += w * error[at(qx, y)][c];
      }
      alongRows[at(x, y)] = sum;
    }
  }
  correlation = {};
  for (std::int32_t y = 0; y < cellPixels; ++y)
    for (std::int32_t qy = std::max(0, y - sharedReach); qy <= std::min(cellPixels - 1, y + sharedReach); ++qy) {
      if (!rowWithError[index(qy)]) continue;
      const auto w = static_cast<std::int32_t>(shared[e][index(y)][index(qy)]);
      std::int64_t* out = correlation[at(0, y)].data();
      const std::int32_t* in = alongRows[at(0, qy)].data();
      for (std::size_t n = 0; n < std::size_t{cellPixels} * channels; ++n) out[n] += std::int64_t{w} * in[n];
    }
}

// Stamps of the latest change of each pixel's correlations and of its latest
// look: a pixel whose correlations and colour are as at its last look would
// choose as then, nothing, so a pass passes it over.
struct Stamps {
  std::array<std::uint32_t, cellSize> changed{};
  std::array<std::uint32_t, cellSize> looked{};
  std::uint32_t now = 1;
};

// Whether a pixel has salt at all: when it or one of its four neighbours
// is flat.
using Salted = std::array<bool, cellSize>;

Salted saltedPixels(const Flat& flat) {
  Salted salted{};
  for (std::int32_t y = 0; y < cellPixels; ++y)
    for (std::int32_t x = 0; x < cellPixels; ++x) {
      bool is = flat[at(x, y)];
      for (const auto& n : neighbours) is = is || (inCell(x + n[0], y + n[1]) && flat[at(x + n[0], y + n[1])]);
      salted[at(x, y)] = is;
    }
  return salted;
}

// The first of `width` rows (or columns) about p's that lie in the cell:
// shares past the reach are 0, so a block of fixed size about p, moved
// into the cell at its edges, holds every change.
constexpr std::int32_t blockStart(std::int32_t p, std::int32_t reach) {
  return std::clamp(p - reach, 0, cellPixels - 1 - 2 * reach);
}

template <std::int32_t sharedReach>
void followBlock(Correlation& correlation, std::size_t e, std::int32_t px, std::int32_t py,
                 const std::array<std::int64_t, channels>& step) {
  constexpr std::int32_t width = 2 * sharedReach + 1;
  const std::int32_t left = blockStart(px, sharedReach), top = blockStart(py, sharedReach);
  // Along a row, each pixel's change before the row's own weight.
  std::array<std::int64_t, std::size_t{width} * channels> rowStep{};
  for (std::int32_t n = 0; n < width; ++n)
    for (std::size_t c = 0; c < channels; ++c)
      rowStep[index(n) * channels + c] = shared[e][index(left + n)][index(px)] * step[c];
  for (std::int32_t m = 0; m < width; ++m) {
    const std::int64_t wy = shared[e][index(top + m)][index(py)];
    std::int64_t* row = correlation[at(left, top + m)].data();
    for (std::size_t n = 0; n < rowStep.size(); ++n) row[n] += wy * rowStep[n];
  }
}

// The change of p's colour from palette entry j to i seen by every pixel
// within reach, by each eye.
void follow(Correlations& correlations, Stamps& stamps, std::int32_t px, std::int32_t py, std::size_t j,
            std::size_t i) {
  ++stamps.now;
  std::array<std::array<std::int64_t, channels>, eyeCount> step{};
  for (std::size_t e = 0; e < eyeCount; ++e)
    for (std::size_t c = 0; c < channels; ++c) step[e][c] = seen(e, pagePalette[i][c]) - seen(e, pagePalette[j][c]);
  // Each eye's block of its own fixed size.
  static_assert(eyeCount == 2);
  followBlock<2 * eyes[0].reach>(correlations[0], 0, px, py, step[0]);
  followBlock<2 * eyes[1].reach>(correlations[1], 1, px, py, step[1]);
  // The widest eye's reach holds every other's, and the salt's too: a
  // pixel's salt looks at the colours of its neighbours' neighbours, two
  // steps away.
  static_assert(eyes[0].reach >= eyes[1].reach);
  constexpr std::int32_t saltReach = 2;
  constexpr std::int32_t reach = 2 * eyes[0].reach;
  static_assert(reach >= saltReach);
  for (std::int32_t qy = std::max(0, py - reach); qy <= std::min(cellPixels - 1, py + reach); ++qy)
    for (std::int32_t qx = std::max(0, px - reach); qx <= std::min(cellPixels - 1, px + reach); ++qx)
      stamps.changed[at(qx, qy)] = stamps.now;
}

bool exactlyInPalette(const TrueColourCell& cell, const CellIndices& indices) {
  for (std::size_t p = 0; p < cellSize; ++p)
    if (cell.drawn[p] && pagePalette[indices[p]] != cell.colour[p]) return false;
  return true;
}

bool withoutError(const Correlations& correlations, std::size_t p) {
  for (const Correlation& correlation : correlations)
    for (std::int64_t v : correlation[p])
      if (v != 0) return false;
  return true;
}

}  // namespace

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
      const std::uint8_t chosen = nearestPageColour(level);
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
  // The change of an eye's blurred error's sum of squares when pixel p goes
  // from colour j to i, with D = P[i] - P[j] as it sees them:
  // 2 D . correlation[p] + |D|^2 S(p), S(p) the sum of p's squared blur
  // weights; the cost's change is the weighted sum over the eyes.
  // A cell whose every pixel has its own colour in the palette has no
  // error and no salt (a flat area's pixels all take one colour): nothing is
  // cheaper, and the first pass would change nothing.
  if (passLimit > 0 && exactlyInPalette(cell, indices)) return 1;
  Correlations correlations;
  for (std::size_t e = 0; e < eyeCount; ++e) correlate(cell, indices, e, correlations[e]);
  const Flat flat = flatPixels(cell);
  const Salted saltedNear = saltedPixels(flat);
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
        // With no error within reach and no salt, every other colour only
        // adds its own error: p keeps its colour.
        if (!saltedNear[p] && withoutError(correlations, p)) continue;
        const std::size_t j = indices[p];
        // For D = P[i] - P[j]: 2 D . C + |D|^2 S = f(i) - f(j), with
        // f(i) = the sum over channels of P[i] (S P[i] + 2 (C - S P[j])),
        // each eye's f times its weight.
        std::array<std::array<std::int64_t, levelsPerChannel>, channels> part{};
        for (std::size_t e = 0; e < eyeCount; ++e) {
          const std::int64_t selfWeight = selfShared[e][index(y)] * selfShared[e][index(x)];
          for (std::size_t c = 0; c < channels; ++c) {
            const std::int64_t w = 2 * (correlations[e][p][c] - selfWeight * levels.level[e][c][levels.of[j][c]]);
            // weight L (S L + w), as weight L^2 S + weight L w.
            for (std::size_t k = 0; k < levelsPerChannel; ++k)
              part[c][k] += levels.weightedSquare[e][c][k] * selfWeight + levels.weighted[e][c][k] * w;
          }
        }
        // Each colour's cost, with the salt near p if p took it; the part of
        // the salt every colour shares is left out.
        std::array<std::int64_t, paletteSize> cost{};
        for (std::size_t i = 0; i < paletteSize; ++i)
          cost[i] = part[0][levels.of[i][0]] + part[1][levels.of[i][1]] + part[2][levels.of[i][2]];
        if (saltedNear[p]) {
          Salt salt;
          saltAround(flat, indices, x, y, salt);
          for (std::size_t i = 0; i < paletteSize; ++i) cost[i] += loneCost * salt.own[i];
        }
        // The first of the cheapest colours, if cheaper than p's own.
        std::size_t best = j;
        std::int64_t bestCost = cost[j];
        for (std::size_t i = 0; i < paletteSize; ++i) {
          const bool cheaper = cost[i] < bestCost;
          best = cheaper ? i : best;
          bestCost = cheaper ? cost[i] : bestCost;
        }
        if (best == j) continue;
        follow(correlations, stamps, x, y, j, best);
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
