// Pillow 9.4.0 (Debian 12: python3-pil 9.4.0-1.1+deb12u1), asked as
// `Image.open(path).load()` with its warnings recorded. IcoImagePlugin.py
// reads one image, the one IcoFile ranks first, through BmpImagePlugin.py
// or PngImagePlugin.py, and warns when that image's own size is not the
// directory's; CurImagePlugin.py reads a cursor's bitmap alone.
#include <algorithm>
#include <array>
#include <initializer_list>

#include "icon/readers/model_support.h"
#include "icon/readers/models.h"

namespace vardomel::icon::readers {
namespace {

// Image.py: MAX_IMAGE_PIXELS, and _decompression_bomb_check's error at twice
// as many.
constexpr std::int64_t bombPixels = 1024 * 1024 * 1024 / 4 / 3;

// IcoFile.__init__: "color_depth" is the bit count, else log2 of the colour
// count rounded up, else (0 being false) 256.
std::int32_t rankDepth(const ImageFacts& image) {
  constexpr std::int32_t noCount = 256;
  if (image.claimedDepth != 0) return image.claimedDepth;
  std::int32_t bits = 0;
  while ((1 << bits) < image.rawColours) ++bits;
  return bits == 0 ? noCount : bits;
}

// IcoFile.__init__ sorts by colour depth, then (stably) by width x height,
// then reverses: the largest first, the deepest of those, the last of equals.
const ImageFacts* chosenIcon(const IconCheck& check) {
  const ImageFacts* chosen = nullptr;
  auto area = [](const ImageFacts& i) { return std::int64_t{i.claimedWidth} * i.claimedHeight; };
  for (const ImageFacts& image : check.images)
    if (!chosen || area(image) > area(*chosen) ||
        (area(image) == area(*chosen) && rankDepth(image) >= rankDepth(*chosen)))
      chosen = &image;
  return chosen;
}

// CurImageFile._open: the first entry, unless a later one is larger in both
// sides by the directory's own bytes.
const ImageFacts* chosenCursor(const IconCheck& check) {
  const ImageFacts* chosen = nullptr;
  for (const ImageFacts& image : check.images)
    if (!chosen || (image.rawWidth > chosen->rawWidth && image.rawHeight > chosen->rawHeight)) chosen = &image;
  return chosen;
}

class PillowModel {
 public:
  explicit PillowModel(const IconCheck& check) : check_(check) {}

  ReaderVerdict run() {
    // Image.open finds no plugin whose magic matches (IcoImagePlugin._accept
    // wants 00 00 01 00, CurImagePlugin's 00 00 02 00), or IcoFile finds
    // no entry; other formats go to their own plugins.
    for (std::string_view code : {"file-cut", "not-icon", "file-reserved", "file-count-zero"})
      if (check_.has(code)) verdict_.raise(X, code);
    for (std::string_view code : {"not-icon-png", "not-icon-bmp", "not-icon-gif", "not-icon-jpeg"})
      if (check_.has(code)) return verdict_.take();
    if (verdict_.now() == X || check_.images.empty()) return verdict_.take();
    cursor_ = check_.has("file-type");
    image_ = cursor_ ? chosenCursor(check_) : chosenIcon(check_);
    if (image_->coding == ImageFacts::Coding::png && !cursor_)
      png();
    else
      bitmap();
    return verdict_.take();
  }

 private:
  // The first of `codes` the check gives the chosen image or the file; else
  // the reader's own limit.
  std::string_view reason(std::initializer_list<std::string_view> codes) const {
    return firstFinding(check_, image_ ? image_->entry : 0, codes);
  }
  void refuse(std::initializer_list<std::string_view> codes) { verdict_.raise(X, reason(codes)); }
  bool imageHas(std::string_view code) const { return imageHasFinding(check_, image_->entry, code); }

  // Image._decompression_bomb_check: past the limit a warning, past twice
  // it an error.
  bool bombChecked(std::int64_t width, std::int64_t height) {
    std::int64_t pixels = width * height;
    if (pixels > 2 * bombPixels) {
      refuse({"png-header", "dib-size"});
      return false;
    }
    if (pixels > bombPixels) verdict_.raise(W, readerLimitReason);
    return true;
  }

  // IcoImageFile.load: "Image was not the expected size".
  void sizeHeld(std::int64_t width, std::int64_t height) {
    if (cursor_) return;
    if (width != image_->claimedWidth || height != image_->claimedHeight)
      verdict_.raise(W, reason({"entry-size", "entry-255", "dib-height", "not-square", "png-small"}));
  }

  void png() {
    const ImageFacts& png = *image_;
    // PngImageFile._open: IHDR's mode, compression and filter, then every
    // chunk's CRC up to the first IDAT (ChunkStream.crc); "unknown PNG mode",
    // "broken PNG file".
    if (imageHas("png-header")) return refuse({"png-header"});
    if (png.badCrc != ImageFacts::BadCrc::none && png.badCrcBeforePixels) return refuse({"png-crc"});
    if (png.pngWidth == 0) return refuse({"png-cut", "png-header"});
    if (!bombChecked(png.pngWidth, png.pngHeight)) return;
    // ImageFile.load: "image file is truncated" when the pixels' chunks end
    // early; what follows them is read only as far as it goes (load_end).
    if (!png.pngPixelsWhole) return refuse({"png-cut", "image-cut", "entry-bytes", "png-no-iend"});
    sizeHeld(png.pngWidth, png.pngHeight);
  }

  void bitmap() {
    const ImageFacts& image = *image_;
    const ImageFacts::AsBitmapHeader& header = image.asBitmap;
    // BmpImageFile._bitmap reads the header's size, then that many bytes.
    constexpr std::uint32_t sizeBytes = 4;
    if (std::uint64_t{image.offset} + sizeBytes > check_.fileBytes)
      return refuse({"image-missing", "entry-offset", "image-cut"});
    bool core = image.headerBytes == coreHeaderBytes;
    constexpr std::array<std::uint32_t, 4> known{40, 64, 108, 124};
    if (!core && (!header.inFile || std::find(known.begin(), known.end(), header.size) == known.end()))
      return refuse({"dib-header-unknown", "dib-header-size", "entry-offset", "image-missing", "image-cut"});
    if (!core && std::uint64_t{image.offset} + header.size > check_.fileBytes)
      return refuse({"image-missing", "image-cut"});
    // The sides: unsigned, the height taken from the top when its high byte
    // is FF.
    std::int64_t width = core ? image.headerWidth : std::int64_t{static_cast<std::uint32_t>(header.width)};
    std::int64_t height = core ? image.headerHeight : std::int64_t{static_cast<std::uint32_t>(header.height)};
    constexpr std::uint32_t topDownByte = 0xFF000000;
    if (!core && (static_cast<std::uint32_t>(header.height) & topDownByte) == topDownByte)
      height = (std::int64_t{1} << 32) - height;
    std::uint32_t bits = core ? static_cast<std::uint32_t>(image.headerBits) : header.bits;
    std::uint32_t compression = core ? 0 : header.compression;
    // "Unsupported BMP pixel depth": BIT2MODE has 1, 4, 8, 16, 24 and 32.
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
      return refuse({"dib-bits", "entry-offset", "dib-header-size"});
    // Run lengths of their own depth only; bit fields of 16, 24 or 32 bits;
    // "Unsupported BMP compression" for the rest.
    bool knownCompression = compression == 0 || (compression == rle8 && bits == 8) ||
                            (compression == rle4 && bits == 4) ||
                            (compression == bitFields && (bits == 16 || bits == 24 || bits == 32));
    if (!knownCompression) return refuse({"dib-compressed", "entry-offset"});
    // The colour table of an indexed image: colours-used entries, else the
    // full table; "Unsupported BMP Palette size" past 65,536, "invalid
    // palette size" past 256 once decoded, and a grey table taken as an "L"
    // image, which its decoder cannot fill from fewer than 8 bits a pixel.
    std::uint64_t tableBytes = 0;
    if (bits <= 8) {
      std::uint64_t colours = !core && header.coloursUsed != 0 ? header.coloursUsed : std::uint64_t{1} << bits;
      constexpr std::uint64_t largestPalette = 65536;
      constexpr std::uint64_t largestDecoded = 256;
      if (colours > largestPalette) return refuse({"dib-colours-used"});
      tableBytes = colours * (core ? 3 : 4);
      bool grey = image.tableGreyRamp && colours <= largestDecoded;
      if (grey && colours != 2 && bits < 8) return refuse({"dib-table-short", "dib-colours-used", "pixel-index"});
      if (!grey && colours > largestDecoded) return refuse({"dib-colours-used"});
    } else if (compression == bitFields && header.size == 40) {
      tableBytes = 12;  // the three masks after the header
    }
    if (!bombChecked(width, height)) return;
    // IcoFile.frame keeps the top half for the picture.
    std::int64_t shown = height / 2;
    std::uint64_t stride = ((static_cast<std::uint64_t>(width) * bits + 31) >> 3) & ~std::uint64_t{3};
    std::uint64_t pixelsAt = std::uint64_t{image.offset} + (core ? coreHeaderBytes : header.size) + tableBytes;
    std::uint64_t pixelsEnd = pixelsAt + stride * static_cast<std::uint64_t>(shown);
    if (width == 0 || shown == 0) return refuse({"dib-size", "dib-height"});
    // ImageFile.load: "image file is truncated".
    if (compression == 0 && pixelsEnd > check_.fileBytes)
      return refuse({"image-cut", "mask-missing", "dib-colours-used", "entry-offset", "dib-header-size"});
    if (!cursor_) {
      auto area = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(shown);
      if (image.claimedDepth == trueColourDepth) {
        // IcoFile.frame: a 32-bit entry's alpha from every fourth byte of
        // the pixels; Image.frombuffer wants one for each pixel.
        if (pixelsAt + 4 * area - 1 > check_.fileBytes) return refuse({"image-cut", "entry-bits", "mask-missing"});
      } else {
        // The mask from the end the entry's size gives: past the file's
        // end, or before its start, it is refused.
        std::uint64_t maskBytes = (static_cast<std::uint64_t>(width) + 31) / 32 * 4 * static_cast<std::uint64_t>(shown);
        std::int64_t maskAt = std::int64_t{image.offset} + image.claimedBytes - static_cast<std::int64_t>(maskBytes);
        if (maskAt < 0 || static_cast<std::uint64_t>(maskAt) + maskBytes > check_.fileBytes)
          return refuse({"entry-bytes", "mask-missing", "image-cut"});
      }
    }
    sizeHeld(width, shown);
  }

  const IconCheck& check_;
  VerdictBuilder verdict_{Reader::pillow};
  const ImageFacts* image_ = nullptr;
  bool cursor_ = false;
};

}  // namespace

ReaderVerdict pillowVerdict(const IconCheck& check) { return PillowModel(check).run(); }

}  // namespace vardomel::icon::readers
