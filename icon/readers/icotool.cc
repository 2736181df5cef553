// icotool of icoutils 0.32.3 (Debian 12: icoutils 0.32.3-4), asked as
// `icotool -x -o DIR PATH`. extract_icons (icotool/extract.c) reads the
// file once from the front: at each position it takes the entry whose
// image starts there, reads that image whole and goes on after it; what it
// says and goes on from is a warning, what it stops at a refusal.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <limits>

#include "icon/readers/model_support.h"
#include "icon/readers/models.h"

namespace vardomel::icon::readers {
namespace {

constexpr std::uint64_t headerBytes = 40;       // sizeof(Win32BitmapInfoHeader)
constexpr std::uint32_t pngMagic = 0x474E5089;  // ICO_PNG_MAGIC: "\x89PNG" as a little-endian size
constexpr std::uint64_t largestPalette = 256;
constexpr std::uint32_t pngUserLimit = 1000000;  // libpng's PNG_USER_WIDTH_MAX and PNG_USER_HEIGHT_MAX

std::uint64_t rowBytes(std::uint64_t bits) { return (bits + 31) >> 5 << 2; }  // ROW_BYTES

class IcotoolModel {
 public:
  explicit IcotoolModel(const IconCheck& check) : check_(check) {}

  ReaderVerdict run() {
    // "not an icon or cursor file", "premature end" in the directory; other
    // formats are none.
    for (std::string_view code :
         {"file-cut", "not-icon", "file-reserved", "not-icon-png", "not-icon-bmp", "not-icon-gif", "not-icon-jpeg"})
      if (check_.has(code)) verdict_.raise(X, code);
    if (verdict_.now() == X) return verdict_.take();
    // main: "no images matched", and no PNG written.
    if (check_.images.empty()) {
      verdict_.raise(X, "file-count-zero");
      return verdict_.take();
    }
    for (const Finding& finding : check_.findings)
      if (finding.code == "entry-reserved") verdict_.raise(W, finding.code);  // "reserved is not zero"

    std::uint64_t offset = 6 + 16 * std::uint64_t{check_.images.size()};
    std::size_t completed = 0;
    while (completed < check_.images.size()) {
      // The first entry in the directory whose image starts here.
      auto here = std::find_if(check_.images.begin(), check_.images.end(),
                               [&](const ImageFacts& image) { return image.offset == offset; });
      if (here == check_.images.end()) {
        // "skipping N bytes of garbage" up to the nearest image ahead;
        // with none ahead, "invalid data at expected offset".
        std::uint64_t next = std::numeric_limits<std::uint32_t>::max();
        for (const ImageFacts& image : check_.images)
          if (image.offset > offset) next = std::min<std::uint64_t>(next, image.offset);
        if (next == offset || offset == std::numeric_limits<std::uint32_t>::max())
          return refuse(0, {"image-overlap", "entry-offset", "duplicate-image", "entry-bytes", "image-missing"});
        verdict_.raise(W, reason(0, {"gap-bytes", "entry-offset", "image-overlap", "entry-bytes"}));
        offset = next;
        continue;
      }
      image_ = &*here;
      if (!(image_->asBitmap.size == pngMagic ? png(offset) : bitmap(offset))) return verdict_.take();
      ++completed;
    }
    return verdict_.take();
  }

 private:
  std::string_view reason(std::int32_t entry, std::initializer_list<std::string_view> codes) const {
    return firstFinding(check_, entry, codes);
  }
  ReaderVerdict refuse(std::int32_t entry, std::initializer_list<std::string_view> codes) {
    verdict_.raise(X, reason(entry, codes));
    return verdict_.take();
  }
  bool stop(std::initializer_list<std::string_view> codes) {
    verdict_.raise(X, reason(image_->entry, codes));
    return false;
  }
  bool imageHas(std::string_view code) const { return imageHasFinding(check_, image_->entry, code); }

  // A PNG: its entry's bytes read whole, then libpng reads its header and
  // the chunks before the pixels (read_png).
  bool png(std::uint64_t& offset) {
    std::uint64_t size = image_->claimedBytes;
    if (size == 0 || offset + size > check_.fileBytes) return stop({"entry-bytes", "image-cut", "png-cut"});
    // png_read_info: the whole signature ("PNG file corrupted by ASCII
    // conversion"), a valid IHDR, and sides within libpng's own limit.
    if (image_->coding != ImageFacts::Coding::png) return stop({"dib-header-unknown", "png-cut"});
    if (imageHas("png-header")) return stop({"png-header"});
    if (image_->pngWidth > pngUserLimit || image_->pngHeight > pngUserLimit) return stop({});
    if (image_->badCrc != ImageFacts::BadCrc::none && image_->badCrcBeforePixels) {
      // libpng: a critical chunk's CRC is an error, an ancillary one's a
      // warning, and the chunk is passed over.
      if (image_->badCrc == ImageFacts::BadCrc::ancillary)
        verdict_.raise(W, "png-crc");
      else
        return stop({"png-crc"});
    }
    offset += size;
    return true;
  }

  bool bitmap(std::uint64_t& offset) {
    const ImageFacts::AsBitmapHeader& header = image_->asBitmap;
    std::int32_t n = image_->entry;
    if (!header.inFile) return stop({"image-missing", "image-cut", "entry-offset"});
    if (header.size < headerBytes) return stop({"dib-header-unknown", "dib-header-size", "entry-offset"});
    if (header.compression != 0) return stop({"dib-compressed", "entry-offset"});
    if (header.xPelsPerMeter != 0 || header.yPelsPerMeter != 0 || header.coloursImportant != 0)
      verdict_.raise(W, reason(n, {"dib-fields", "entry-offset"}));
    if (header.planes != 1) verdict_.raise(W, reason(n, {"dib-planes", "entry-offset"}));
    if (header.size != headerBytes) verdict_.raise(W, reason(n, {"dib-header-size", "dib-header-unknown"}));
    std::uint64_t at = offset + header.size;
    std::uint64_t paletteCount = 0;
    if (header.coloursUsed != 0 || header.bits < 24) {
      paletteCount = header.coloursUsed != 0 ? header.coloursUsed : std::uint64_t{1} << (header.bits & 31);
      if (paletteCount > largestPalette) return stop({"dib-bits-16", "dib-colours-used", "dib-bits", "entry-offset"});
      at += 4 * paletteCount;
      if (at > check_.fileBytes) return stop({"image-cut", "mask-missing", "entry-bytes"});
    }
    // "invalid bitmap width", "bitmap width too large".
    constexpr std::int64_t largestSide = std::numeric_limits<std::int32_t>::max();
    if (header.width <= 0 || header.width > largestSide / std::max<std::int64_t>(4, header.bits))
      return stop({"dib-size", "entry-offset"});
    std::uint64_t width = static_cast<std::uint64_t>(header.width);
    std::uint64_t height = static_cast<std::uint64_t>(std::abs(std::int64_t{header.height})) / 2;
    std::uint64_t image = height * rowBytes(width * header.bits);
    std::uint64_t mask = height * rowBytes(width);
    // "incorrect total size of bitmap (N specified; M real)".
    if (image_->claimedBytes != header.size + image + mask + 4 * paletteCount)
      return stop({"entry-bytes", "dib-height", "dib-colours-used", "dib-header-size", "dib-header-unknown",
                   "mask-missing", "image-cut", "entry-offset", "dib-size"});
    if (at + image + mask > check_.fileBytes) return stop({"image-cut", "mask-missing", "entry-bytes"});
    // png_set_IHDR of a height of 0 ends the program; an index past the
    // palette is "color out of range in image data".
    if (height == 0) return stop({"dib-height", "dib-size"});
    if (header.bits <= 16 && imageHas("pixel-index")) return stop({"pixel-index"});
    offset = at + image + mask;
    return true;
  }

  const IconCheck& check_;
  VerdictBuilder verdict_{Reader::icotool};
  const ImageFacts* image_ = nullptr;
};

}  // namespace

ReaderVerdict icotoolVerdict(const IconCheck& check) { return IcotoolModel(check).run(); }

}  // namespace vardomel::icon::readers
