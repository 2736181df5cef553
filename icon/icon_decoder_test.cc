#include "icon/icon_decoder.h"

#include <gtest/gtest.h>

#include <string>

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

struct Chosen {
  std::int32_t width, height, depth;
  bool operator==(const Chosen&) const = default;
};

std::optional<Chosen> choose(const IconBytes& file) {
  std::optional<OfferedImage> image = chooseImage(offeredImages(file));
  if (!image) return std::nullopt;
  return Chosen{image->width, image->height, image->depth};
}

TEST(IconDecoder, WhichImage) {
  auto pngImage = [](int side) { return png(side, side, [](int, int) { return red; }); };
  struct Case {
    std::string what;
    IconBytes file;
    std::optional<Chosen> chosen;
  };
  DibSpec os2 = solid(32, 32, 8, red);
  os2.headerBytes = 12;
  DibSpec compressed = solid(32, 32, 8, red);
  compressed.compression = 1;
  DibSpec sixteenBits = solid(32, 32, 24, red);
  sixteenBits.bitCount = 16;
  IconBytes truncated = dib(solid(48, 48, 24, red));
  truncated.resize(truncated.size() / 2);
  const Case cases[] = {
      {"deepest 32 x 32", ico({dib(solid(32, 32, 4, red)), dib(solid(32, 32, 32, red)), dib(solid(32, 32, 8, red))}),
       Chosen{32, 32, 32}},
      {"first of equal depth", ico({dib(solid(32, 32, 8, blue)), dib(solid(32, 32, 8, red))}), Chosen{32, 32, 8}},
      {"a PNG counts as 32 bits, the first on a tie",
       ico({dib(solid(32, 32, 24, red)), pngImage(32), dib(solid(32, 32, 32, red))}), Chosen{32, 32, 32}},
      {"smallest of at least 32 x 32",
       ico({dib(solid(16, 16, 32, red)), dib(solid(64, 64, 32, red)), dib(solid(48, 48, 8, red))}), Chosen{48, 48, 8}},
      {"else the largest", ico({dib(solid(16, 16, 32, red)), dib(solid(24, 24, 8, red)), dib(solid(20, 20, 32, red))}),
       Chosen{24, 24, 8}},
      {"a 256 x 256 PNG only", ico({pngImage(256)}), Chosen{256, 256, 32}},
      {"sizes from the image's own header, not the directory", ico({dib(solid(48, 48, 4, red))}, 16, 12),
       Chosen{48, 48, 4}},
      {"a file that is a PNG", pngImage(40), Chosen{40, 40, 32}},
      {"OS/2 header, compression, 16 bits: passed over",
       ico({dib(os2), dib(compressed), dib(sixteenBits), dib(solid(16, 16, 1, red))}), Chosen{16, 16, 1}},
      {"too large a side is passed over", ico({dib(solid(1025, 1, 1, red)), dib(solid(2, 2, 1, red))}),
       Chosen{2, 2, 1}},
      {"a truncated image is passed over", ico({truncated, dib(solid(16, 16, 4, red))}), Chosen{16, 16, 4}},
      {"nothing left", ico({truncated}), std::nullopt},
      {"not an icon", IconBytes(100, 0x41), std::nullopt},
      {"a broken directory", IconBytes{0, 0, 1, 0, 200, 0, 0, 0}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(choose(c.file), c.chosen);
  }
}

TEST(IconDecoder, EveryBitCountWithItsTableAndMask) {
  // Left half red, right half blue; the top-left pixel transparent by the mask.
  for (int bitCount : {1, 4, 8, 24, 32}) {
    SCOPED_TRACE(bitCount);
    DibSpec s;
    s.width = 8, s.height = 4, s.bitCount = bitCount;
    s.table = {Rgba{9, 9, 9, 255}, red, blue};
    s.table.resize(bitCount == 1 ? 2 : 3);
    if (bitCount == 1) s.table = {red, blue};
    if (bitCount > 8) s.table.clear();
    int redIndex = bitCount == 1 ? 0 : 1;
    s.index = [&](int x, int) { return x < 4 ? redIndex : redIndex + 1; };
    s.coloursUsed = bitCount <= 8 ? static_cast<std::uint32_t>(s.table.size()) : 0;
    s.colour = [](int x, int y) {
      Rgba c = x < 4 ? red : blue;
      if (x == 0 && y == 0) c.alpha = 0;
      return c;
    };
    s.transparent = [](int x, int y) { return x == 0 && y == 0; };
    std::optional<DecodedImage> image = decodeIcon(ico({dib(s)}));
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, 8);
    ASSERT_EQ(image->height, 4);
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

TEST(IconDecoder, AThirtyTwoBitImageWithAllAlphaZeroUsesItsMask) {
  DibSpec s = solid(4, 4, 32, Rgba{10, 20, 30, 0});
  s.transparent = [](int x, int) { return x >= 2; };
  std::optional<DecodedImage> image = decodeIcon(ico({dib(s)}));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->at(0, 0).alpha, 255);
  EXPECT_EQ(image->at(3, 3).alpha, 0);
  // Without a mask there, it is opaque.
  s.withMask = false;
  image = decodeIcon(ico({dib(s)}));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->at(3, 3).alpha, 255);
}

TEST(IconDecoder, APngThatFailsOrPromisesTooMuchIsNotDecoded) {
  IconBytes broken = png(32, 32, [](int, int) { return red; });
  broken[broken.size() - 20] ^= 0xFF;  // inside the image data or its checksum
  EXPECT_FALSE(decodeIcon(ico({broken})));
  // A tiny file whose header promises a huge image costs nothing.
  IconBytes huge = png(1, 1, [](int, int) { return red; });
  testing::putLe(huge, 16, 0xA0860100, 4);  // 100,000 wide, big-endian
  EXPECT_FALSE(decodeIcon(huge));
}

}  // namespace
}  // namespace vardomel::icon
