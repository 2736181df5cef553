#include "icon/icon_decoder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "page/cell_render.h"
#include "tests/icon_builder.h"

namespace vardomel::icon {
namespace {

using testing::dib;
using testing::DibSpec;
using testing::ico;
using testing::IconBytes;
using testing::png;

constexpr Rgba red{255, 0, 0, 255};
constexpr Rgba blue{0, 0, 255, 255};
constexpr Rgba clear{0, 0, 0, 0};

// For an indexed depth the colour is table entry 0, the other entries are opaque black and every
// pixel has index 0, so a wrong lookup shows as black. The deeper lambda captures the colour by
// value because it outlives this call.
DibSpec solid(int width, int height, int bitCount, Rgba colour) {
  DibSpec s;
  s.width = width, s.height = height, s.bitCount = bitCount;
  if (bitCount <= 8) {
    s.table = {colour};
    s.table.resize(std::size_t{1} << bitCount, Rgba{0, 0, 0, 255});
    s.index = [](int, int) { return 0; };
  } else {
    s.colour = [colour](int, int) { return colour; };
  }
  return s;
}

// The chosen image, known by its place in the file's directory (0 for a
// file that is a PNG), since candidates may share their size and depth.
struct Chosen {
  std::int32_t width, height, depth;
  std::size_t entry;
  bool operator==(const Chosen&) const = default;
};

// Lets the test library print a failed comparison in words instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Chosen& c) {
  return out << c.width << " x " << c.height << ", " << c.depth << " bits, entry " << c.entry;
}

// Recovers the directory place from the offset, since OfferedImage does not carry it. If several
// entries share the offset, the first is reported.
std::optional<Chosen> choose(const IconBytes& file) {
  std::optional<OfferedImage> image = chooseImage(offeredImages(file));
  if (!image) return std::nullopt;
  std::size_t entry = 0;
  // Offset 0 occurs only for a file that is itself a PNG, because a directory's own first bytes
  // pass for no image; the loop is then skipped and entry stays 0.
  for (std::size_t i = 0; image->offset != 0; ++i) {
    std::size_t at = 6 + 16 * i + 12;
    if (at + 4 > file.size()) return std::nullopt;  // no entry points at it
    // The top byte is widened before its shift, since 0x80 or more shifted by 24 does not fit a
    // signed int.
    if ((file[at] | file[at + 1] << 8 | file[at + 2] << 16 | std::size_t{file[at + 3]} << 24) == image->offset) {
      entry = i;
      break;
    }
  }
  return Chosen{image->width, image->height, image->depth, entry};
}

// An icon file cut 12 bytes into the last of its three directory entries.
// Its first entry points at the PNG header that the second and third hold,
// so a directory bound one entry short would offer a 32 x 32 PNG, and read
// the third entry's offset from past the end.
IconBytes cutInsideItsLastEntry() {
  // The header's three 16-bit fields: reserved 0, type 1, three entries.
  IconBytes file{0, 0, 1, 0, 3, 0};
  file.resize(22, 0);
  // The first entry fills bytes 6 to 21, so its image offset, at 18, points just behind it to the
  // PNG header appended below. The third entry's offset would be at bytes 50 to 53, exactly where
  // the file stops.
  testing::putLe(file, 6 + 12, 22, 4);
  const std::uint8_t pngHeader[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0,  0, 13, 'I', 'H',
                                    'D',  'R', 0,   0,   0,    32,   0,    0,    0, 32, 8, 6,  0,   0};
  file.insert(file.end(), std::begin(pngHeader), std::end(pngHeader));
  return file;  // 50 bytes of the 54 its directory needs
}

// Covers offeredImages and chooseImage together, without decoding: an expected value of none means
// no image was admitted.
TEST(IconDecoder, WhichImage) {
  auto pngImage = [](int side) { return png(side, side, [](int, int) { return red; }); };
  struct Case {
    std::string what;
    IconBytes file;
    std::optional<Chosen> chosen;
  };
  DibSpec os2 = solid(32, 32, 8, red);
  // Twelve is not among the header sizes the decoder accepts.
  os2.headerBytes = 12;
  DibSpec compressed = solid(32, 32, 8, red);
  compressed.compression = 1;
  DibSpec sixteenBits = solid(32, 32, 24, red);
  // Built as 24 bits so that solid supplies a colour function, then relabelled with a depth the
  // decoder does not take.
  sixteenBits.bitCount = 16;
  IconBytes truncated = dib(solid(48, 48, 24, red));
  // Half is cut, not a few bytes, because an image's data is measured to the end of the file: the
  // small image placed after it must not be able to make up what is missing.
  truncated.resize(truncated.size() / 2);
  IconBytes oneByteShort = dib(solid(16, 16, 4, red));
  // The reader needs 40 + 64 + 128 + 64 = 296 bytes for this image. Its case puts it last in the
  // file, where no later bytes can stand in for the lost one.
  oneByteShort.pop_back();
  IconBytes alphaOnly = dib(solid(16, 16, 32, red));
  alphaOnly.resize(alphaOnly.size() - 16 * 4);  // no mask: a 32-bit image needs none
  // The sizes are picked so that rules disagree: 24 x 24 at 8 bits must beat 20 x 20 at 32 bits,
  // by an area of 576 to 400. Likewise 1025 x 1 would beat 2 x 2 on area if its side were
  // admitted, as 1024 x 1 does.
  const Case cases[] = {
      {"deepest 32 x 32", ico({dib(solid(32, 32, 4, red)), dib(solid(32, 32, 32, red)), dib(solid(32, 32, 8, red))}),
       Chosen{32, 32, 32, 1}},
      {"first of equal depth", ico({dib(solid(32, 32, 8, blue)), dib(solid(32, 32, 8, red))}), Chosen{32, 32, 8, 0}},
      {"a PNG counts as 32 bits, the first on a tie",
       ico({dib(solid(32, 32, 24, red)), pngImage(32), dib(solid(32, 32, 32, red))}), Chosen{32, 32, 32, 1}},
      {"smallest of at least 32 x 32",
       ico({dib(solid(16, 16, 32, red)), dib(solid(64, 64, 32, red)), dib(solid(48, 48, 8, red))}),
       Chosen{48, 48, 8, 2}},
      {"smallest of at least 32 x 32, the first on a tie",
       ico({dib(solid(64, 64, 32, red)), dib(solid(48, 48, 8, red)), dib(solid(48, 48, 8, blue))}),
       Chosen{48, 48, 8, 1}},
      {"else the largest", ico({dib(solid(16, 16, 32, red)), dib(solid(24, 24, 8, red)), dib(solid(20, 20, 32, red))}),
       Chosen{24, 24, 8, 1}},
      {"else the largest, the first on a tie",
       ico({dib(solid(16, 16, 32, red)), dib(solid(24, 24, 8, red)), dib(solid(24, 24, 8, blue))}),
       Chosen{24, 24, 8, 1}},
      {"a 256 x 256 PNG only", ico({pngImage(256)}), Chosen{256, 256, 32, 0}},
      {"sizes from the image's own header, not the directory", ico({dib(solid(48, 48, 4, red))}, 16, 12),
       Chosen{48, 48, 4, 0}},
      {"a file that is a PNG", pngImage(40), Chosen{40, 40, 32, 0}},
      {"OS/2 header, compression, 16 bits: passed over",
       ico({dib(os2), dib(compressed), dib(sixteenBits), dib(solid(16, 16, 1, red))}), Chosen{16, 16, 1, 3}},
      {"too large a side is passed over", ico({dib(solid(1025, 1, 1, red)), dib(solid(2, 2, 1, red))}),
       Chosen{2, 2, 1, 1}},
      {"a side of 1,024 is not too large", ico({dib(solid(2, 2, 1, red)), dib(solid(1024, 1, 1, red))}),
       Chosen{1024, 1, 1, 1}},
      {"a truncated image is passed over", ico({truncated, dib(solid(16, 16, 4, red))}), Chosen{16, 16, 4, 1}},
      {"an image one byte short of its mask is passed over", ico({dib(solid(8, 8, 4, red)), oneByteShort}),
       Chosen{8, 8, 4, 0}},
      {"a 32-bit image without its mask is taken", ico({dib(solid(8, 8, 4, red)), alphaOnly}), Chosen{16, 16, 32, 1}},
      {"nothing left", ico({truncated}), std::nullopt},
      {"not an icon", IconBytes(100, 0x41), std::nullopt},
      {"a broken directory", IconBytes{0, 0, 1, 0, 200, 0, 0, 0}, std::nullopt},
      {"a file cut inside its last directory entry", cutInsideItsLastEntry(), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(choose(c.file), c.chosen);
  }
}

// One picture is stored at each depth and must decode alike. It is asymmetric in both directions,
// so flipped rows, mirrored bits or a swapped red and blue would show.
TEST(IconDecoder, EveryBitCountWithItsTableAndMask) {
  // Left half red, right half blue; the top-left pixel transparent by the mask.
  for (int bitCount : {1, 4, 8, 24, 32}) {
    SCOPED_TRACE(bitCount);
    DibSpec s;
    s.width = 8, s.height = 4, s.bitCount = bitCount;
    // The grey entry in front moves red to index 1, so a decoder that ignored the index or
    // misplaced the table would give a colour found nowhere in the picture.
    s.table = {Rgba{9, 9, 9, 255}, red, blue};
    s.table.resize(bitCount == 1 ? 2 : 3);
    // One bit can address only two entries, so the grey one is left out.
    if (bitCount == 1) s.table = {red, blue};
    if (bitCount > 8) s.table.clear();
    int redIndex = bitCount == 1 ? 0 : 1;
    s.index = [&](int x, int) { return x < 4 ? redIndex : redIndex + 1; };
    // At 4 and 8 bits the table is declared with 3 entries, so the pixels start at 40 + 12 = 52.
    // Assuming a full table would put them at 104 for 4 bits.
    s.coloursUsed = bitCount <= 8 ? static_cast<std::uint32_t>(s.table.size()) : 0;
    s.colour = [](int x, int y) {
      Rgba c = x < 4 ? red : blue;
      // Matters at 32 bits, where the other pixels have alpha and the mask is therefore ignored;
      // the shallower depths get the same clear pixel from the mask.
      if (x == 0 && y == 0) c.alpha = 0;
      return c;
    };
    s.transparent = [](int x, int y) { return x == 0 && y == 0; };
    std::optional<DecodedImage> image = decodeIcon(ico({dib(s)}));
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, 8);
    ASSERT_EQ(image->height, 4);
    // Only the alpha is compared here, since the colour beneath a clear pixel is not seen.
    EXPECT_EQ(image->at(0, 0).alpha, 0);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x) {
        if (x == 0 && y == 0) continue;
        Rgba want = x < 4 ? red : blue;
        const Rgba& got = image->at(x, y);
        EXPECT_TRUE(got.red == want.red && got.green == want.green && got.blue == want.blue && got.alpha == 255)
            << x << "," << y;
      }
  }
}

// With every alpha byte 0 the mask decides: columns 2 and 3 are clear, the rest opaque.
TEST(IconDecoder, AThirtyTwoBitImageWithAllAlphaZeroUsesItsMask) {
  DibSpec s = solid(4, 4, 32, Rgba{10, 20, 30, 0});
  s.transparent = [](int x, int) { return x >= 2; };
  std::optional<DecodedImage> image = decodeIcon(ico({dib(s)}));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->at(0, 0).alpha, 255);
  EXPECT_EQ(image->at(3, 3).alpha, 0);
  // Without a mask there, it is opaque.
  s.withMask = false;
  // Without the mask the layout ends beyond the file, so decodeDib takes every pixel as opaque
  // instead of reading past the data.
  image = decodeIcon(ico({dib(s)}));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->at(3, 3).alpha, 255);
}

TEST(IconDecoder, AWhollyClearImageIsPassedOver) {
  // An image with no pixel of alpha above 0 would draw an empty cell: the
  // rule chooses again among the others. Known by its size and first pixel.
  auto cleared = [](DibSpec s) {
    s.transparent = [](int, int) { return true; };
    return dib(s);
  };
  DibSpec faint = solid(32, 32, 32, clear);
  // The one visible pixel is the last in the image, so the content check has to reach the end to
  // find it. Its alpha of 1 also turns the mask off, which is why pixel (0, 0) is expected to stay
  // clear.
  faint.colour = [](int x, int y) { return x == 31 && y == 31 ? Rgba{9, 9, 9, 1} : clear; };
  DibSpec alphaZeroMaskClear = solid(32, 32, 32, Rgba{10, 20, 30, 0});  // the mask makes it opaque
  IconBytes clearPng = png(32, 32, [](int, int) { return clear; });
  struct Case {
    std::string what;
    IconBytes file;
    std::optional<std::pair<std::int32_t, Rgba>> drawn;  // side and pixel (0, 0)
  };
  // Each file holds a clear image that the size and depth rules prefer, sometimes two in turn: in
  // the second case the 32-bit and then the 8-bit image are dropped before the 4-bit one is drawn.
  const Case cases[] = {
      {"a clear 32 x 32 of 4 bits, then a 16 x 16", ico({cleared(solid(32, 32, 4, red)), dib(solid(16, 16, 4, blue))}),
       std::pair{16, blue}},
      {"the next 32 x 32 by depth",
       ico({cleared(solid(32, 32, 8, red)), dib(solid(32, 32, 4, blue)), cleared(solid(32, 32, 32, clear))}),
       std::pair{32, blue}},
      {"then the smallest of at least 32 x 32",
       ico({dib(solid(16, 16, 4, red)), cleared(solid(32, 32, 4, red)), dib(solid(48, 48, 8, blue))}),
       std::pair{48, blue}},
      {"a clear PNG too", ico({clearPng, dib(solid(24, 24, 8, blue))}), std::pair{24, blue}},
      {"one pixel of alpha 1 is content", ico({dib(faint), dib(solid(16, 16, 4, blue))}), std::pair{32, clear}},
      {"every alpha byte 0 but a clear mask: opaque", ico({dib(alphaZeroMaskClear), dib(solid(16, 16, 4, blue))}),
       std::pair{32, Rgba{10, 20, 30, 255}}},
      {"every image clear", ico({cleared(solid(32, 32, 4, red)), cleared(solid(16, 16, 1, red))}), std::nullopt},
      {"a file that is a clear PNG", clearPng, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<DecodedImage> image = decodeIcon(c.file);
    // Must stop the test on a mismatch, because the lines below read both values.
    ASSERT_EQ(image.has_value(), c.drawn.has_value());
    if (!image) continue;
    EXPECT_EQ(image->width, c.drawn->first);
    EXPECT_EQ(image->height, c.drawn->first);
    const Rgba& p = image->at(0, 0);
    // Widened to int so that a failure prints the channels as plain numbers.
    EXPECT_EQ(
        (std::array<int, 4>{p.red, p.green, p.blue, p.alpha}),
        (std::array<int, 4>{c.drawn->second.red, c.drawn->second.green, c.drawn->second.blue, c.drawn->second.alpha}));
  }
}

TEST(IconDecoder, AFileOfUpTo16MiBIsDecoded) {
  IconBytes file = ico({dib(solid(2, 2, 1, red))});
  // Zeros after the image do no harm, since an image needs only enough bytes, not an exact count.
  // The limit itself is allowed; one byte more is refused before the directory is read.
  file.resize(largestDecodedFile, 0);
  EXPECT_TRUE(decodeIcon(file));
  file.push_back(0);
  EXPECT_FALSE(decodeIcon(file));
}

TEST(IconDecoder, APngThatFailsOrPromisesTooMuchIsNotDecoded) {
  IconBytes broken = png(32, 32, [](int, int) { return red; });
  // The header stays intact, so the image is still offered and chosen; the failure comes from
  // decodePng, and decodeIcon returns it as none.
  broken[broken.size() - 20] ^= 0xFF;  // inside the image data or its checksum
  EXPECT_FALSE(decodeIcon(ico({broken})));
  // A tiny file whose header promises a huge image costs nothing.
  IconBytes huge = png(1, 1, [](int, int) { return red; });
  // Written low byte first, the value gives the bytes 00 01 86 A0, which a PNG reader takes as
  // 100,000. offeredAt refuses that side from the header alone, before any pixel buffer is sized.
  testing::putLe(huge, 16, 0xA0860100, 4);  // 100,000 wide, big-endian
  EXPECT_FALSE(decodeIcon(huge));
}

// An image is what its own header says, wherever the directory lists it: a
// directory that lists one offset many times makes one image to decode and
// to compare, not as many as it has entries.
TEST(IconDecoder, AnImageListedAgainAndAgainIsDecodedOnce) {
  constexpr std::uint32_t entries = 4096;
  IconBytes image = png(64, 64, [](int, int) { return Rgba{}; });
  IconBytes file(6 + 16 * entries, 0);
  testing::putLe(file, 2, 1, 2);
  testing::putLe(file, 4, entries, 2);
  for (std::uint32_t i = 0; i < entries; ++i) {
    testing::putLe(file, 6 + 16 * i + 8, static_cast<std::uint32_t>(image.size()), 4);
    testing::putLe(file, 6 + 16 * i + 12, static_cast<std::uint32_t>(6 + 16 * entries), 4);
  }
  file.insert(file.end(), image.begin(), image.end());
  std::vector<std::optional<DecodedImage>> every = decodeEveryImage(file);
  ASSERT_EQ(every.size(), 1U);
  EXPECT_TRUE(every[0].has_value());
  // Wholly clear: none is drawn, after one decode of it.
  EXPECT_FALSE(decodeIcon(file).has_value());
}

}  // namespace
}  // namespace vardomel::icon
