// Icon files made byte by byte for the decoder's tests: DIB images of any bit
// count with their colour table and AND mask, PNG images through libspng's
// encoder, and the icon directory around them.
#pragma once

#include <spng.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <vector>

#include "icon/icon_decoder.h"

namespace vardomel::testing {

using IconBytes = std::vector<std::uint8_t>;
using PixelAt = std::function<icon::Rgba(int x, int y)>;  // y from the top

inline void putLe(IconBytes& bytes, std::size_t at, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

struct DibSpec {
  int width = 32;
  int height = 32;
  int bitCount = 32;
  std::vector<icon::Rgba> table;           // for bit counts up to 8: index i's colour
  std::function<int(int x, int y)> index;  // the table index, up to 8 bits
  PixelAt colour;                          // 24 and 32 bits; alpha for 32
  std::function<bool(int x, int y)> transparent = [](int, int) { return false; };
  std::uint32_t headerBytes = 40;
  std::uint32_t compression = 0;
  std::uint32_t coloursUsed = 0;
  bool withMask = true;
};

inline IconBytes dib(const DibSpec& s) {
  IconBytes out(std::max<std::uint32_t>(s.headerBytes, 40), 0);  // an OS/2 header keeps the rest, unread
  putLe(out, 0, s.headerBytes, 4);
  putLe(out, 4, static_cast<std::uint32_t>(s.width), 4);
  putLe(out, 8, static_cast<std::uint32_t>(2 * s.height), 4);
  putLe(out, 12, 1, 2);
  putLe(out, 14, static_cast<std::uint32_t>(s.bitCount), 2);
  putLe(out, 16, s.compression, 4);
  putLe(out, 32, s.coloursUsed, 4);
  for (const icon::Rgba& c : s.table) out.insert(out.end(), {c.blue, c.green, c.red, 0});
  std::size_t rowBytes = (static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.bitCount) + 31) / 32 * 4;
  for (int y = s.height - 1; y >= 0; --y) {
    IconBytes row(rowBytes, 0);
    for (int x = 0; x < s.width; ++x) {
      auto ux = static_cast<std::size_t>(x);
      if (s.bitCount <= 8) {
        auto index = static_cast<unsigned>(s.index(x, y));
        auto perByte = static_cast<std::size_t>(8 / s.bitCount);
        unsigned shift = static_cast<unsigned>(8 - s.bitCount) -
                         static_cast<unsigned>(ux % perByte) * static_cast<unsigned>(s.bitCount);
        row[ux / perByte] = static_cast<std::uint8_t>(row[ux / perByte] | index << shift);
      } else {
        icon::Rgba c = s.colour(x, y);
        auto bytes = static_cast<std::size_t>(s.bitCount / 8);  // 16 bits too, for images to pass over
        std::size_t at = ux * bytes;
        const std::uint8_t channels[] = {c.blue, c.green, c.red, c.alpha};
        for (std::size_t k = 0; k < bytes; ++k) row[at + k] = channels[k];
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  if (s.withMask) {
    std::size_t maskRow = (static_cast<std::size_t>(s.width) + 31) / 32 * 4;
    for (int y = s.height - 1; y >= 0; --y) {
      IconBytes row(maskRow, 0);
      for (int x = 0; x < s.width; ++x)
        if (s.transparent(x, y)) row[static_cast<std::size_t>(x) / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      out.insert(out.end(), row.begin(), row.end());
    }
  }
  return out;
}

inline IconBytes png(int width, int height, const PixelAt& colour) {
  std::vector<std::uint8_t> pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      icon::Rgba c = colour(x, y);
      pixels.insert(pixels.end(), {c.red, c.green, c.blue, c.alpha});
    }
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr header{};
  header.width = static_cast<std::uint32_t>(width);
  header.height = static_cast<std::uint32_t>(height);
  header.bit_depth = 8;
  header.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  spng_set_ihdr(ctx, &header);
  if (spng_encode_image(ctx, pixels.data(), pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) != 0)
    throw std::runtime_error("png encoding failed");
  std::size_t size = 0;
  int error = 0;
  auto* buffer = static_cast<std::uint8_t*>(spng_get_png_buffer(ctx, &size, &error));
  IconBytes out(buffer, buffer + size);
  std::free(buffer);
  spng_ctx_free(ctx);
  return out;
}

// The directory around the images; its own size bytes say `directorySide`
// and `bytesInRes` where given (they are sometimes wrong in real files).
inline IconBytes ico(const std::vector<IconBytes>& images, int directorySide = 0, std::uint32_t bytesInRes = 0) {
  IconBytes out(6 + 16 * images.size(), 0);
  putLe(out, 2, 1, 2);
  putLe(out, 4, static_cast<std::uint32_t>(images.size()), 2);
  for (std::size_t i = 0; i < images.size(); ++i) {
    std::size_t entry = 6 + 16 * i;
    out[entry] = out[entry + 1] = static_cast<std::uint8_t>(directorySide);
    putLe(out, entry + 8, bytesInRes != 0 ? bytesInRes : static_cast<std::uint32_t>(images[i].size()), 4);
    putLe(out, entry + 12, static_cast<std::uint32_t>(out.size()), 4);
    out.insert(out.end(), images[i].begin(), images[i].end());
  }
  return out;
}

}  // namespace vardomel::testing
