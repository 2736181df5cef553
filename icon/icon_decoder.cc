/*
 * Turns the bytes of an icon file, or of a bare PNG, into rows of red, green, blue and alpha.
 * offeredImages walks the directory and keeps the entries whose image passes offeredAt, which
 * reads the image's own header and not the directory's word for it. chooseImage ranks what is
 * left, and decodePng or decodeDib makes the pixels. decodeIcon repeats that choice while the
 * result is wholly clear; decodeEveryImage takes each distinct offset once. decodeDib does not
 * check the pixel bounds itself: it relies on offeredAt having measured the same bytes from the
 * same offset.
 */
#include "icon/icon_decoder.h"

#include <spng.h>

#include <algorithm>
#include <array>
#include <memory>
#include <set>

#include "icon/icon_layout.h"

namespace vardomel::icon {
namespace {

// The icon file's header and directory (icon_layout.h).
constexpr std::size_t directoryHeaderBytes = directory::headerBytes;
using directory::countOffset;
using directory::entryBytes;
using directory::iconType;
using directory::reservedOffset;
using directory::typeOffset;
constexpr std::size_t entryImageOffset = directory::entryOffset;

// The device-independent bitmap's information header.
constexpr std::size_t dibSizeOffset = 0;
constexpr std::size_t dibWidthOffset = 4;
constexpr std::size_t dibHeightOffset = 8;  // image and mask: twice the image's height
constexpr std::size_t dibBitCountOffset = 14;
constexpr std::size_t dibCompressionOffset = 16;
constexpr std::size_t dibColoursUsedOffset = 32;
constexpr std::size_t smallestDibHeader = 40;
// The two longer headers begin with the fields of the 40-byte one, so the offsets above serve all
// three.
constexpr std::array<std::uint32_t, 3> dibHeaderSizes{40, 108, 124};
constexpr std::uint32_t noCompression = 0;
// decodeDib has a case for each of these and takes whatever is left as 32, so a depth added here
// needs its own case there.
constexpr std::array<std::int32_t, 5> dibBitCounts{1, 4, 8, 24, 32};
constexpr std::size_t tableEntryBytes = 4;  // blue, green, red, unused

// The PNG file: its signature, then the IHDR chunk with the image's size.
constexpr std::size_t ihdrTypeOffset = 12;
constexpr std::size_t ihdrWidthOffset = 16;
constexpr std::size_t ihdrHeightOffset = 20;
// The end of the height field, not of the chunk: 20 + 4.
constexpr std::size_t ihdrEnd = 24;
constexpr std::int32_t pngDepth = 32;

constexpr std::int32_t cellSide = 32;
constexpr std::uint8_t opaque = 255;

// Takes 64 bits so that an unsigned PNG side and a negative DIB side both arrive unchanged and are
// refused.
bool sideAdmitted(std::int64_t side) { return side >= smallestSide && side <= largestSide; }

bool startsWithPng(std::span<const std::uint8_t> bytes) {
  // The length is tested first because std::equal reads as many bytes as the signature has.
  return bytes.size() >= pngSignature.size() && std::equal(pngSignature.begin(), pngSignature.end(), bytes.begin());
}

// Everything a DIB needs, laid out from its header's fields.
struct DibLayout {
  std::uint32_t headerBytes = 0;
  std::int32_t bitCount = 0;
  // May be more than the bit count can index: the header's claim is kept as it is.
  std::uint64_t tableEntries = 0;
  std::uint64_t pixelRowBytes = 0;  // rows padded to four bytes
  std::uint64_t maskRowBytes = 0;
  std::uint64_t pixelsAt = 0;  // from the header's start
  std::uint64_t maskAt = 0;
  std::uint64_t end = 0;  // of the mask
};

// The caller has made sure of 40 bytes, admitted sides and a known bit count. For 32 x 32 at 4
// bits with no colours-used count: 16 table entries, pixels at 40 + 64 = 104 in rows of 16 bytes,
// the mask at 104 + 512 = 616 in rows of 4, the end at 744.
DibLayout layoutOf(std::span<const std::uint8_t> dib, std::int32_t width, std::int32_t height) {
  DibLayout layout;
  layout.headerBytes = le32(dib, dibSizeOffset);
  layout.bitCount = static_cast<std::int32_t>(le16(dib, dibBitCountOffset));
  std::uint32_t coloursUsed = le32(dib, dibColoursUsedOffset);
  // Up to 8 bits, a count of 0 means the full table, 256 entries at 8 bits. Deeper pixels hold
  // their own colour, but a table the header claims still lies before them and must be stepped
  // over.
  if (layout.bitCount <= 8)
    layout.tableEntries = coloursUsed != 0 ? coloursUsed : std::uint64_t{1} << layout.bitCount;
  else
    layout.tableEntries = coloursUsed;
  auto w = static_cast<std::uint64_t>(width);
  auto h = static_cast<std::uint64_t>(height);
  // Rounds the bits up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, so 4 words or 16
  // bytes, the last byte padding.
  layout.pixelRowBytes = (w * static_cast<std::uint64_t>(layout.bitCount) + 31) / 32 * 4;
  layout.maskRowBytes = (w + 31) / 32 * 4;
  // Summed in 64 bits: a table count near the 32-bit limit gives a large offset that fails the
  // length check, not a small one that wrapped round.
  layout.pixelsAt = layout.headerBytes + layout.tableEntries * tableEntryBytes;
  layout.maskAt = layout.pixelsAt + layout.pixelRowBytes * h;
  layout.end = layout.maskAt + layout.maskRowBytes * h;
  return layout;
}

// The image whose header starts at `offset`, if the rules admit it.
std::optional<OfferedImage> offeredAt(std::span<const std::uint8_t> file, std::size_t offset) {
  // The offset comes straight from the directory, and subspan needs it to be inside the file.
  if (offset >= file.size()) return std::nullopt;
  std::span<const std::uint8_t> data = file.subspan(offset);
  OfferedImage image;
  image.offset = offset;
  if (startsWithPng(data)) {
    if (data.size() < ihdrEnd || !std::equal(data.begin() + ihdrTypeOffset, data.begin() + ihdrWidthOffset, "IHDR"))
      return std::nullopt;
    std::uint32_t width = be32(data, ihdrWidthOffset);
    std::uint32_t height = be32(data, ihdrHeightOffset);
    // Tested while still unsigned and before the casts below, which then cannot change the value.
    if (!sideAdmitted(width) || !sideAdmitted(height)) return std::nullopt;
    image.coding = OfferedImage::Coding::png;
    image.width = static_cast<std::int32_t>(width);
    image.height = static_cast<std::int32_t>(height);
    image.depth = pngDepth;
    return image;
  }
  if (data.size() < smallestDibHeader) return std::nullopt;
  std::uint32_t headerBytes = le32(data, dibSizeOffset);
  if (std::find(dibHeaderSizes.begin(), dibHeaderSizes.end(), headerBytes) == dibHeaderSizes.end()) return std::nullopt;
  auto width = static_cast<std::int32_t>(le32(data, dibWidthOffset));
  // A stored height of 64 gives 32. A negative one, which would mean top line first, ends as 0 or
  // less and is refused, so decodeDib can count on the bottom line coming first.
  auto height = static_cast<std::int32_t>(le32(data, dibHeightOffset)) / 2;
  if (!sideAdmitted(width) || !sideAdmitted(height)) return std::nullopt;
  if (le32(data, dibCompressionOffset) != noCompression) return std::nullopt;
  auto bitCount = static_cast<std::int32_t>(le16(data, dibBitCountOffset));
  if (std::find(dibBitCounts.begin(), dibBitCounts.end(), bitCount) == dibBitCounts.end()) return std::nullopt;
  DibLayout layout = layoutOf(data, width, height);
  // A 32-bit image brings its own alpha; it needs its mask only where every
  // alpha byte is 0, and then only if the mask is there.
  std::uint64_t needed = bitCount == 32 ? layout.maskAt : layout.end;
  // This is what lets decodeDib index without checks: past this line all pixel rows are there, and
  // for depths other than 32 the mask rows too.
  if (needed > data.size()) return std::nullopt;
  image.width = width;
  image.height = height;
  image.depth = bitCount;
  return image;
}

std::int64_t area(const OfferedImage& image) { return std::int64_t{image.width} * image.height; }

// Works in two passes: the first sets every colour, the second replaces the alpha from the mask
// where the mask counts. It has no failure of its own; the optional matches decodePng.
std::optional<DecodedImage> decodeDib(std::span<const std::uint8_t> dib, const OfferedImage& image) {
  DibLayout layout = layoutOf(dib, image.width, image.height);
  DecodedImage decoded;
  decoded.width = image.width;
  decoded.height = image.height;
  decoded.pixels.resize(static_cast<std::size_t>(area(image)));
  auto tableEntry = [&](std::uint64_t index) {
    Rgba colour{0, 0, 0, opaque};  // an index past the table is black
    if (index < layout.tableEntries) {
      std::size_t at = layout.headerBytes + static_cast<std::size_t>(index) * tableEntryBytes;
      // The table stores blue first, so the bytes are taken in reverse. Its fourth byte is not
      // alpha and is ignored.
      colour = {dib[at + 2], dib[at + 1], dib[at], opaque};
    }
    return colour;
  };
  bool anyAlpha = false;
  for (std::int32_t y = 0; y < image.height; ++y) {
    // Stored bottom line first.
    std::size_t row = static_cast<std::size_t>(layout.pixelsAt +
                                               layout.pixelRowBytes * static_cast<std::uint64_t>(image.height - 1 - y));
    for (std::int32_t x = 0; x < image.width; ++x) {
      auto ux = static_cast<std::size_t>(x);
      Rgba& out = decoded.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + ux];
      switch (layout.bitCount) {
        case 1:
          // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted down by 5.
          out = tableEntry((dib[row + ux / 8] >> (7 - ux % 8)) & 0x01);
          break;
        case 4:
          // The left pixel of a pair is the high half: x = 5 is the low half of byte 2.
          out = tableEntry((dib[row + ux / 2] >> (ux % 2 == 0 ? 4 : 0)) & 0x0F);
          break;
        case 8:
          out = tableEntry(dib[row + ux]);
          break;
        case 24:
          out = {dib[row + 3 * ux + 2], dib[row + 3 * ux + 1], dib[row + 3 * ux], opaque};
          break;
        default:  // 32
          out = {dib[row + 4 * ux + 2], dib[row + 4 * ux + 1], dib[row + 4 * ux], dib[row + 4 * ux + 3]};
          // One alpha byte above 0 anywhere makes the image's own alpha count, so this is known
          // only after the last pixel.
          anyAlpha = anyAlpha || out.alpha != 0;
          break;
      }
    }
  }
  // The AND mask: a set bit is transparent. A 32-bit image uses it only when
  // every alpha byte is 0; without one there, it is opaque.
  bool useMask = layout.bitCount != 32 || !anyAlpha;
  // False only at 32 bits, since offeredAt refuses other depths without a full mask. A mask cut
  // short counts as absent.
  bool maskThere = layout.end <= dib.size();
  for (std::int32_t y = 0; y < image.height && useMask; ++y) {
    std::size_t row = static_cast<std::size_t>(layout.maskAt +
                                               layout.maskRowBytes * static_cast<std::uint64_t>(image.height - 1 - y));
    for (std::int32_t x = 0; x < image.width; ++x) {
      auto ux = static_cast<std::size_t>(x);
      bool transparent = maskThere && ((dib[row + ux / 8] >> (7 - ux % 8)) & 0x01) != 0;
      // Only alpha is replaced; a transparent pixel keeps its colour.
      decoded.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + ux].alpha =
          transparent ? 0 : opaque;
    }
  }
  return decoded;
}

// Lets unique_ptr free the context on every early return of decodePng.
struct SpngFree {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

std::optional<DecodedImage> decodePng(std::span<const std::uint8_t> png, const OfferedImage& image) {
  std::unique_ptr<spng_ctx, SpngFree> context(spng_ctx_new(0));
  if (!context) return std::nullopt;
  spng_ctx* ctx = context.get();
  // Nothing bigger than the largest admitted image, whatever the chunks say.
  if (spng_set_image_limits(ctx, largestSide, largestSide) != 0 ||
      spng_set_chunk_limits(ctx, largestDecodedFile, largestDecodedFile) != 0 ||
      spng_set_png_buffer(ctx, png.data(), png.size()) != 0)
    return std::nullopt;
  spng_ihdr header{};
  // The size libspng reads must be the one offeredAt admitted, as the buffer below is sized from
  // that.
  if (spng_get_ihdr(ctx, &header) != 0 || header.width != static_cast<std::uint32_t>(image.width) ||
      header.height != static_cast<std::uint32_t>(image.height))
    return std::nullopt;
  std::size_t bytes = 0;
  // Proves that the output fills the pixel vector exactly, 4,096 bytes for 32 x 32, before libspng
  // writes into it.
  if (spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &bytes) != 0 ||
      bytes != static_cast<std::size_t>(area(image)) * sizeof(Rgba))
    return std::nullopt;
  DecodedImage decoded;
  decoded.width = image.width;
  decoded.height = image.height;
  decoded.pixels.resize(static_cast<std::size_t>(area(image)));
  // Writes straight into the Rgba array, so that struct's members must stay four bytes in the
  // order red, green, blue, alpha. The TRNS flag brings a transparency chunk into the alpha.
  if (spng_decode_image(ctx, decoded.pixels.data(), bytes, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) != 0) return std::nullopt;
  return decoded;
}

}  // namespace

std::vector<OfferedImage> offeredImages(std::span<const std::uint8_t> file) {
  std::vector<OfferedImage> images;
  if (startsWithPng(file)) {
    if (std::optional<OfferedImage> image = offeredAt(file, 0)) images.push_back(*image);
    return images;
  }
  if (file.size() < directoryHeaderBytes || le16(file, reservedOffset) != 0 || le16(file, typeOffset) != iconType)
    return images;
  std::size_t count = le16(file, countOffset);
  // The whole directory must fit, so the loop can read each entry's offset unchecked: 3 entries
  // need 6 + 48 = 54 bytes.
  if (directoryHeaderBytes + count * entryBytes > file.size()) return images;  // a broken directory
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t entry = directoryHeaderBytes + i * entryBytes;
    // An entry that is refused is skipped without ending the walk. Entries that share an offset
    // each give an image here; the callers deal with the repeats.
    if (std::optional<OfferedImage> image = offeredAt(file, le32(file, entry + entryImageOffset)))
      images.push_back(*image);
  }
  return images;
}

// Three passes, each run only if the one before found nothing. The strict comparisons keep the
// first image on a tie.
std::optional<OfferedImage> chooseImage(const std::vector<OfferedImage>& images) {
  const OfferedImage* chosen = nullptr;
  for (const OfferedImage& image : images)
    if (image.width == cellSide && image.height == cellSide && (!chosen || image.depth > chosen->depth))
      chosen = &image;
  // Both sides must reach 32, but the area decides: 64 x 64 (4,096) is taken before 32 x 200
  // (6,400).
  if (!chosen)
    for (const OfferedImage& image : images)
      if (image.width >= cellSide && image.height >= cellSide && (!chosen || area(image) < area(*chosen)))
        chosen = &image;
  if (!chosen)
    for (const OfferedImage& image : images)
      if (!chosen || area(image) > area(*chosen)) chosen = &image;
  if (!chosen) return std::nullopt;
  // A copy, so it stays valid when decodeIcon erases from the list.
  return *chosen;
}

// An empty result means no image was offered or the file is too long; an image that was offered
// but failed to decode stands as an empty optional in its place.
std::vector<std::optional<DecodedImage>> decodeEveryImage(std::span<const std::uint8_t> file) {
  std::vector<std::optional<DecodedImage>> decoded;
  if (file.size() > largestDecodedFile) return decoded;
  // An image is all its own header says of it: one the directory lists
  // again at the same offset is decoded once, and counted once.
  std::set<std::size_t> seen;
  for (const OfferedImage& image : offeredImages(file)) {
    if (!seen.insert(image.offset).second) continue;
    std::span<const std::uint8_t> data = file.subspan(image.offset);
    decoded.push_back(image.coding == OfferedImage::Coding::png ? decodePng(data, image) : decodeDib(data, image));
  }
  return decoded;
}

bool hasContent(const DecodedImage& image) {
  return std::any_of(image.pixels.begin(), image.pixels.end(), [](const Rgba& p) { return p.alpha > 0; });
}

std::optional<DecodedImage> decodeIcon(std::span<const std::uint8_t> file) {
  if (file.size() > largestDecodedFile) return std::nullopt;
  std::vector<OfferedImage> images = offeredImages(file);
  // An image wholly clear would draw an empty cell: it is passed over like
  // one the rules do not admit, and the rule chooses among the rest.
  while (std::optional<OfferedImage> image = chooseImage(images)) {
    std::span<const std::uint8_t> data = file.subspan(image->offset);
    std::optional<DecodedImage> decoded =
        image->coding == OfferedImage::Coding::png ? decodePng(data, *image) : decodeDib(data, *image);
    // A failed decode ends the search with none; only a clear image leads to another choice. Each
    // further round erases at least the image just tried, so the loop ends.
    if (!decoded || hasContent(*decoded)) return decoded;
    // Every entry of that offset is that image: none is decoded again.
    std::erase_if(images, [&](const OfferedImage& offered) { return offered.offset == image->offset; });
  }
  return std::nullopt;
}

}  // namespace vardomel::icon
