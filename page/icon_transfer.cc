/*
 * Draws one icon straight from its file, a line at a time: pixels and mask are read, merged in
 * memory and sent to the page in a single write.
 */
#include "page/icon_transfer.h"

#include <array>

#include "icon/icon_layout.h"
#include "page/page_format.h"

namespace vardomel {
namespace {
constexpr std::uint8_t leftPixelBit = 0x80;
}

void drawIcon(platform::ByteFile& iconFile, std::int32_t cellX, std::int32_t cellY, const ColourScheme& scheme,
              PageRows& page) {
  std::array<std::uint8_t, icon::pixelRowBytes> row{};
  std::array<std::uint8_t, icon::maskRowBytes> mask{};
  for (std::int32_t r = icon::iconSize - 1; r >= 0; --r) {
    iconFile.readAt(icon::pixelRowPosition(r), row.data(), icon::pixelRowBytes);
    iconFile.readAt(icon::maskRowPosition(r), mask.data(), icon::maskRowBytes);
    // A set mask bit ORs the background into that pixel; clear mask bytes
    // leave their pixels as they are.
    for (std::size_t k = 0; k < mask.size(); ++k) {
      if (mask[k] == 0) continue;
      // Each mask byte covers four pixel bytes, left pixel first: mask 0xAA on 0x99 over 0xCC
      // gives 0xD9.
      std::uint8_t testBit = leftPixelBit;
      for (std::size_t j = 0; j < 4; ++j) {
        std::uint8_t& p = row[4 * k + j];
        if (mask[k] & testBit) p |= scheme.highNibble();
        testBit >>= 1;
        if (mask[k] & testBit) p |= scheme.lowNibble();
        testBit >>= 1;
      }
    }
    page.writeAt(page::position(cellY - r, cellX), row.data(), icon::pixelRowBytes);
  }
}

}  // namespace vardomel
