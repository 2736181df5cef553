// The one icon file form the program knows: a single 32 x 32, 16-colour
// image, 766 bytes. Positions are 1-based (offset + 1).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vardomel::icon {

constexpr std::int32_t acceptedLength = 766;

constexpr std::int32_t headerPosition = 1;
constexpr std::array<std::uint8_t, 12> iconHeaderSignature{
    0x00, 0x00,  // reserved
    0x01, 0x00,  // resource type: icon
    0x01, 0x00,  // one image
    0x20, 0x20,  // 32 x 32 pixels
    0x10,        // 16 colours
    0x00,        // reserved
    0x00, 0x00,  // colour planes: 0 in this form
};

constexpr std::int32_t sizeWordPosition = 15;
constexpr std::array<std::uint8_t, 2> goodSizeWord{0xE8, 0x02};    // 744
constexpr std::array<std::uint8_t, 2> defectSizeWord{0xD8, 0x02};  // 728

constexpr std::int32_t infoPosition = 17;
constexpr std::array<std::uint8_t, 48> iconInfoSignature{
    0x00, 0x00,              // image size, high word
    0x16, 0x00, 0x00, 0x00,  // image offset 22
    0x28, 0x00, 0x00, 0x00,  // information header size 40
    0x20, 0x00, 0x00, 0x00,  // width 32
    0x40, 0x00, 0x00, 0x00,  // height 64: image and mask
    0x01, 0x00,              // planes
    0x04, 0x00,              // bits per pixel
    0x00, 0x00, 0x00, 0x00,  // no compression
    0x80, 0x02, 0x00, 0x00,  // image data size 640
    0x00, 0x00, 0x00, 0x00,  // horizontal resolution
    0x00, 0x00, 0x00, 0x00,  // vertical resolution
    0x00, 0x00, 0x00, 0x00,  // colours used
    0x00, 0x00, 0x00, 0x00,  // important colours
    0x00, 0x00,              // colour 0: blue and green
};

// The image and its mask are stored bottom line first; line r counts from the top.
constexpr std::int32_t iconSize = 32;
constexpr std::int32_t pixelRowBytes = 16;
constexpr std::int32_t maskRowBytes = 4;
constexpr std::int32_t topPixelRowPosition = 623;
constexpr std::int32_t topMaskRowPosition = 763;

constexpr std::int32_t pixelRowPosition(std::int32_t r) { return topPixelRowPosition - pixelRowBytes * r; }
constexpr std::int32_t maskRowPosition(std::int32_t r) { return topMaskRowPosition - maskRowBytes * r; }

// Every icon file: a 6-byte header (reserved word, type, image count), then
// one 16-byte directory entry per image.
namespace directory {
constexpr std::size_t headerBytes = 6;
constexpr std::size_t reservedOffset = 0;
constexpr std::size_t typeOffset = 2;
constexpr std::size_t countOffset = 4;
constexpr std::uint32_t iconType = 1;
constexpr std::uint32_t cursorType = 2;
constexpr std::size_t entryBytes = 16;
// Within an entry.
constexpr std::size_t entryWidth = 0;
constexpr std::size_t entryHeight = 1;
constexpr std::size_t entryColours = 2;
constexpr std::size_t entryReserved = 3;
constexpr std::size_t entryPlanes = 4;
constexpr std::size_t entryBitCount = 6;
constexpr std::size_t entryBytesInResource = 8;
constexpr std::size_t entryOffset = 12;   // where the image's data starts
constexpr std::int32_t sideOfZero = 256;  // an entry's 0 stands for 256

constexpr std::size_t entryAt(std::size_t index) { return headerBytes + index * entryBytes; }
}  // namespace directory

// A PNG file, or a PNG-coded image in an icon, begins so.
constexpr std::array<std::uint8_t, 8> pngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Little- and big-endian numbers at `at`, which the caller has checked to lie
// inside `bytes`.
inline std::uint32_t le16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8;
}
inline std::uint32_t le32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return le16(bytes, at) | le16(bytes, at + 2) << 16;
}
inline std::uint32_t be32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 |
         std::uint32_t{bytes[at + 3]};
}

}  // namespace vardomel::icon
