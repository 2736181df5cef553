// A catalogue page: an uncompressed 640 x 480, 4-bit Windows bitmap with a
// fixed 16-colour palette, rows stored bottom-up, built in its file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vardomel::page {

constexpr std::int32_t width = 640;
constexpr std::int32_t height = 480;
constexpr std::int32_t rowBytes = width / 2;  // two pixels a byte, no padding needed
constexpr std::int32_t headerBytes = 118;
constexpr std::int32_t fileBytes = headerBytes + rowBytes * height;  // 153,718

// Byte b of file row R (counted from the bottom of the picture).
constexpr std::int32_t position(std::int32_t fileRow, std::int32_t byteInRow) {
  return rowBytes * fileRow + byteInRow + headerBytes + 1;
}

// The header, the same for every page: file header, information header, palette.
constexpr std::array<std::uint8_t, headerBytes> header = [] {
  std::array<std::uint8_t, headerBytes> h{};
  auto put16 = [&](std::size_t at, std::uint32_t v) {
    h[at] = static_cast<std::uint8_t>(v & 0xFF);
    h[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
  };
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
  };
  h[0] = 'B';
  h[1] = 'M';
  put32(2, fileBytes);     // bfSize
  put32(10, headerBytes);  // bfOffBits
  put32(14, 40);           // biSize
  put32(18, width);        // biWidth
  put32(22, height);       // biHeight: positive, bottom-up
  put16(26, 1);            // biPlanes
  put16(28, 4);            // biBitCount
  // biCompression, biSizeImage, resolutions and colour counts stay 0.
  // Palette entries as blue, green, red, 0.
  constexpr std::uint8_t palette[16][3] = {
      {0x00, 0x00, 0x00}, {0x00, 0x00, 0x80}, {0x00, 0x80, 0x00}, {0x00, 0x80, 0x80},
      {0x80, 0x00, 0x00}, {0x80, 0x00, 0x80}, {0x80, 0x80, 0x00}, {0x80, 0x80, 0x80},
      {0xC0, 0xC0, 0xC0}, {0x00, 0x00, 0xFF}, {0x00, 0xFF, 0x00}, {0x00, 0xFF, 0xFF},
      {0xFF, 0x00, 0x00}, {0xFF, 0x00, 0xFF}, {0xFF, 0xFF, 0x00}, {0xFF, 0xFF, 0xFF},
  };
  constexpr std::size_t paletteOffset = 54;
  for (std::size_t i = 0; i < 16; ++i)
    for (std::size_t c = 0; c < 3; ++c) h[paletteOffset + 4 * i + c] = palette[i][c];
  return h;
}();

// Base name, the page number (two digits up to 99, the whole number past
// it) and ".BMP".
std::string pageFileName(std::string_view baseName, std::int32_t pageNumber);

}  // namespace vardomel::page
