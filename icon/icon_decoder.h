// Every icon form in its own colours: the images an icon file offers, the
// one chosen for a cell, and that one decoded to red, green, blue and alpha.
// Only bytes inside the file are ever read; nothing is allocated from a size
// before that size is checked.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vardomel::icon {

struct Rgba {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 0;
  bool operator==(const Rgba&) const = default;
};

// Rows from the top, pixels from the left.
struct DecodedImage {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<Rgba> pixels;
  bool operator==(const DecodedImage&) const = default;
  const Rgba& at(std::int32_t x, std::int32_t y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
};

// The sides an image may have, from its own header.
constexpr std::int32_t smallestSide = 1;
constexpr std::int32_t largestSide = 1024;

// A whole file longer than this is not decoded.
constexpr std::size_t largestDecodedFile = std::size_t{16} * 1024 * 1024;

// One image the file offers, as its own header describes it.
struct OfferedImage {
  enum class Coding { dib, png };
  Coding coding = Coding::dib;
  std::size_t offset = 0;  // of its header in the file
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t depth = 0;  // bits per pixel; a PNG counts as 32
};

// The images of an icon file (a directory of images) or of a PNG file that
// rules admit, in the file's order; none when the file is neither.
std::vector<OfferedImage> offeredImages(std::span<const std::uint8_t> file);

// The one for the cell: the 32 x 32 image of the greatest depth (the first
// on a tie); else the smallest of at least 32 x 32 by area; else the largest.
std::optional<OfferedImage> chooseImage(const std::vector<OfferedImage>& images);

// The chosen image decoded; none when no rule can decode the file. An image
// with no pixel of alpha above 0 is passed over, and the rule chooses again
// among the others.
std::optional<DecodedImage> decodeIcon(std::span<const std::uint8_t> file);

// Every image the rules admit, in the file's order, each decoded (none
// where it cannot be), once however many entries list its offset: the
// pixels a repair of the directory must leave as they were.
std::vector<std::optional<DecodedImage>> decodeEveryImage(std::span<const std::uint8_t> file);

}  // namespace vardomel::icon
