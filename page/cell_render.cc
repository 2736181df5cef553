#include "page/cell_render.h"

#include <algorithm>
#include <vector>

#include "page/cell_dither.h"
#include "page/page_format.h"

namespace vardomel {
namespace {

constexpr std::int64_t fullAlpha = 255;
// Units of the reduction: a cell pixel is M units wide, M the image's larger
// side, and an image pixel cellPixels units, so every edge falls on a unit.
constexpr std::int64_t imagePixelUnits = cellPixels;

// Icons repeat few colours: a direct-mapped memory of exact colours spares
// the search for most pixels.
class NearestColours {
 public:
  std::uint8_t of(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    std::uint32_t key = std::uint32_t{red} << 16 | std::uint32_t{green} << 8 | blue;
    Slot& slot = slots_[(key * 2654435761u) >> (32 - slotBits)];
    if (!slot.used || slot.key != key) slot = {key, nearestPageColour<std::int32_t>(red, green, blue), true};
    return slot.index;
  }

 private:
  static constexpr int slotBits = 8;
  struct Slot {
    std::uint32_t key = 0;
    std::uint8_t index = 0;
    bool used = false;
  };
  std::array<Slot, 1 << slotBits> slots_{};
};

// The overlap of [a, b) and [c, d).
std::int64_t overlap(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d) {
  return std::max<std::int64_t>(0, std::min(b, d) - std::max(a, c));
}

// A cell pixel before the palette: the alpha-weighted sums of the colours it
// covers, their alpha sum (the weight; 0 for a transparent pixel) and the
// count of units covered, in which a fully opaque pixel weighs 255 each.
struct PixelSums {
  std::int64_t red = 0, green = 0, blue = 0, weight = 0, covered = 0;
  bool fullyOpaque() const { return weight == fullAlpha * covered; }
};
using CellSums = std::array<PixelSums, cellSize>;

void enlarge(const icon::DecodedImage& image, CellSums& cell) {
  std::int32_t factor = std::min(cellPixels / image.width, cellPixels / image.height);
  std::int32_t left = (cellPixels - factor * image.width) / 2;
  std::int32_t top = (cellPixels - factor * image.height) / 2;
  for (std::int32_t y = 0; y < factor * image.height; ++y)
    for (std::int32_t x = 0; x < factor * image.width; ++x) {
      const icon::Rgba& p = image.at(x / factor, y / factor);
      // One image pixel covers the cell pixel wholly: one unit.
      const std::int64_t alpha = p.alpha;
      if (alpha > 0) cell[cellAt(left + x, top + y)] = {alpha * p.red, alpha * p.green, alpha * p.blue, alpha, 1};
    }
}

void reduce(const icon::DecodedImage& image, CellSums& cell) {
  const std::int64_t units = std::max(image.width, image.height);  // of one cell pixel
  // The image centred: its left and top edges in units.
  const std::int64_t left = imagePixelUnits * (units - image.width) / 2;
  const std::int64_t top = imagePixelUnits * (units - image.height) / 2;
  for (std::int32_t cy = 0; cy < cellPixels; ++cy) {
    for (std::int32_t cx = 0; cx < cellPixels; ++cx) {
      const std::int64_t x0 = cx * units, x1 = x0 + units, y0 = cy * units, y1 = y0 + units;
      // The image pixels that can reach this cell pixel.
      auto firstX = static_cast<std::int32_t>(std::max<std::int64_t>(0, (x0 - left) / imagePixelUnits));
      auto lastX = static_cast<std::int32_t>(std::min<std::int64_t>(image.width - 1, (x1 - left) / imagePixelUnits));
      auto firstY = static_cast<std::int32_t>(std::max<std::int64_t>(0, (y0 - top) / imagePixelUnits));
      auto lastY = static_cast<std::int32_t>(std::min<std::int64_t>(image.height - 1, (y1 - top) / imagePixelUnits));
      std::int64_t covered = 0;
      PixelSums sums;
      for (std::int32_t iy = firstY; iy <= lastY; ++iy) {
        std::int64_t h = overlap(y0, y1, top + iy * imagePixelUnits, top + (iy + 1) * imagePixelUnits);
        for (std::int32_t ix = firstX; ix <= lastX && h > 0; ++ix) {
          std::int64_t weight = h * overlap(x0, x1, left + ix * imagePixelUnits, left + (ix + 1) * imagePixelUnits);
          const icon::Rgba& p = image.at(ix, iy);
          covered += weight;
          sums.weight += weight * p.alpha;
          sums.red += weight * p.alpha * p.red;
          sums.green += weight * p.alpha * p.green;
          sums.blue += weight * p.alpha * p.blue;
        }
      }
      // Left as the page when nothing with alpha covers it; colours are
      // weighted by alpha.
      sums.covered = covered;
      if (sums.weight > 0) cell[cellAt(cx, cy)] = sums;
    }
  }
}

CellSums cellSums(const icon::DecodedImage& image) {
  CellSums cell{};
  if (image.width > cellPixels || image.height > cellPixels)
    reduce(image, cell);
  else
    enlarge(image, cell);
  return cell;
}

// A pixel's colour over the background b, rounded to 8 bits: per channel
// (2 (S + (255 n - A) b) + 255 n) / (2 * 255 n), the share of the units its
// alpha leaves clear taking the background. A fully opaque pixel's is its
// mean rounded, (2S + A) / (2A).
Rgb overBackground(const PixelSums& s, const Rgb& background) {
  const std::int64_t whole = fullAlpha * s.covered;
  const std::int64_t clear = whole - s.weight;
  auto round = [&](std::int64_t sum, std::int32_t b) {
    return static_cast<std::int32_t>((2 * (sum + clear * b) + whole) / (2 * whole));
  };
  return {round(s.red, background[0]), round(s.green, background[1]), round(s.blue, background[2])};
}

CellIndices nearestColours(const CellSums& sums, std::uint8_t backgroundIndex) {
  CellIndices cell;
  NearestColours colours;
  const Rgb& background = pagePalette[backgroundIndex];
  for (std::size_t p = 0; p < cellSize; ++p) {
    const PixelSums& s = sums[p];
    if (s.weight == 0) {
      cell[p] = backgroundIndex;
    } else if (!s.fullyOpaque() || s.covered == 1) {
      // A pixel of the image as it is, or one over the background: 8 bits.
      Rgb c = overBackground(s, background);
      cell[p] =
          colours.of(static_cast<std::uint8_t>(c[0]), static_cast<std::uint8_t>(c[1]), static_cast<std::uint8_t>(c[2]));
    } else {
      cell[p] = nearestPageColour(double(s.red) / double(s.weight), double(s.green) / double(s.weight),
                                  double(s.blue) / double(s.weight));
    }
  }
  return cell;
}

// Every pixel with some alpha in 8 bits over the background; the others are
// the background itself and have no colour.
TrueColourCell rounded(const CellSums& sums, std::uint8_t backgroundIndex) {
  TrueColourCell cell;
  const Rgb& background = pagePalette[backgroundIndex];
  for (std::size_t p = 0; p < cellSize; ++p) {
    if (sums[p].weight == 0) continue;
    cell.drawn[p] = true;
    cell.colour[p] = overBackground(sums[p], background);
  }
  return cell;
}

}  // namespace

TrueColourCell trueColourCell(const icon::DecodedImage& image, std::uint8_t backgroundIndex) {
  return rounded(cellSums(image), backgroundIndex);
}

CellIndices renderCell(const icon::DecodedImage& image, std::uint8_t backgroundIndex, CellColours colours) {
  CellSums sums = cellSums(image);
  if (colours == CellColours::nearest) return nearestColours(sums, backgroundIndex);
  return ditherCell(rounded(sums, backgroundIndex), backgroundIndex);
}

void drawCell(const CellIndices& cell, std::int32_t cellX, std::int32_t cellY, PageRows& page) {
  std::array<std::uint8_t, cellPixels / 2> row{};
  // Line r from the top lands on file row cellY - r; the bottom line first,
  // as the classic transfer goes.
  for (std::int32_t r = cellPixels - 1; r >= 0; --r) {
    for (std::size_t b = 0; b < row.size(); ++b) {
      std::size_t at = cellAt(0, r) + 2 * b;
      row[b] = static_cast<std::uint8_t>(cell[at] << 4 | cell[at + 1]);
    }
    page.writeAt(page::position(cellY - r, cellX), row.data(), static_cast<std::int32_t>(row.size()));
  }
}

OwnColoursCell drawInItsOwnColours(platform::ByteFile& iconFile, std::int32_t cellX, std::int32_t cellY,
                                   const ColourScheme& scheme, CellColours colours, PageRows& page) {
  std::int64_t length = iconFile.length();
  if (length <= 0 || static_cast<std::uint64_t>(length) > icon::largestDecodedFile) return OwnColoursCell::notDrawn;
  std::vector<std::uint8_t> file(static_cast<std::size_t>(length));
  iconFile.readAt(1, file.data(), static_cast<std::int32_t>(length));
  return drawInItsOwnColours(file, cellX, cellY, scheme, colours, page);
}

OwnColoursCell drawInItsOwnColours(std::span<const std::uint8_t> file, std::int32_t cellX, std::int32_t cellY,
                                   const ColourScheme& scheme, CellColours colours, PageRows& page) {
  if (file.empty() || file.size() > icon::largestDecodedFile) return OwnColoursCell::notDrawn;
  std::optional<icon::DecodedImage> image = icon::decodeIcon(file);
  if (!image) return OwnColoursCell::notDrawn;
  CellIndices cell = renderCell(*image, scheme.lowNibble(), colours);
  drawCell(cell, cellX, cellY, page);
  if (std::any_of(cell.begin(), cell.end(), [&](std::uint8_t index) { return index != scheme.lowNibble(); }))
    return OwnColoursCell::shown;
  // The image decoded has a pixel of some alpha (a wholly clear one is
  // passed over), and every such pixel is drawn over the page: a cell all in
  // the page's colour shows that colour, never nothing.
  return OwnColoursCell::pageColourOnly;
}

}  // namespace vardomel
