// ImageMagick 6.9.11.60 (Debian 12: imagemagick-6.q16
// 8:6.9.11.60+dfsg-1.6+deb12u17, with its backport of coders/icon.c from
// 6.9.13), asked as `identify PATH`, under Debian's policy.xml (16,384
// pixels a side). ReadICONImage (coders/icon.c) reads every image in the
// directory's order, a PNG through the PNG coder, and stops at the first it
// cannot read; every rule below is of ReadICONImage unless it says
// otherwise.
#include <algorithm>
#include <initializer_list>

#include "icon/readers/model_support.h"
#include "icon/readers/models.h"

namespace vardomel::icon::readers {
namespace {

constexpr std::uint32_t largestCount = 1024;    // MaxIcons
constexpr std::uint64_t largestSide = 16384;    // policy.xml: width and height "16KP"
constexpr std::uint32_t pngMagic = 0x474E5089;  // "\x89PNG" read as the header's size
constexpr std::uint16_t ihdrAsPlanes = 18505;   // "IH"
constexpr std::uint16_t ihdrAsBits = 21060;     // "DR"
constexpr std::uint64_t readHeaderBytes = 40;   // the fields read, whatever the header's size
constexpr std::uint64_t pngHeaderRebuilt = 16;  // the signature and IHDR's length and type, made anew
constexpr std::uint64_t largestTable = 256;

class ImagemagickModel {
 public:
  explicit ImagemagickModel(const IconCheck& check) : check_(check) {}

  ReaderVerdict run() {
    // Read by their own coders, found by content.
    for (std::string_view code : {"not-icon-png", "not-icon-bmp", "not-icon-gif", "not-icon-jpeg"})
      if (check_.has(code)) return verdict_.take();
    // "ImproperImageHeader": a first word other than 0 (or the 1.x forms),
    // a type other than 1 or 2, more than 1,024 entries; a directory of none
    // fails its allocation ("MemoryAllocationFailed"); a directory cut
    // short, or an entry's size past the file's, "UnexpectedEndOfFile".
    for (std::string_view code : {"file-cut", "not-icon", "file-reserved", "file-count-zero"})
      if (check_.has(code)) verdict_.raise(X, code);
    if (verdict_.now() == X) return verdict_.take();
    if (check_.images.size() > largestCount) return refuse({});
    for (const ImageFacts& image : check_.images)
      if (image.claimedBytes > check_.fileBytes) {
        image_ = &image;
        return refuse({"entry-bytes", "image-cut", "png-cut", "mask-missing"});
      }
    for (const ImageFacts& image : check_.images) {
      image_ = &image;
      first_ = &image == &check_.images.front();
      if (!readImage()) return verdict_.take();
    }
    return verdict_.take();
  }

 private:
  std::string_view reason(std::initializer_list<std::string_view> codes) const {
    return firstFinding(check_, image_ ? image_->entry : 0, codes);
  }
  ReaderVerdict refuse(std::initializer_list<std::string_view> codes) {
    verdict_.raise(X, reason(codes));
    return verdict_.take();
  }
  bool stop(std::initializer_list<std::string_view> codes) {
    verdict_.raise(X, reason(codes));
    return false;
  }
  bool imageHas(std::string_view code) const { return imageHasFinding(check_, image_->entry, code); }

  bool readImage() {
    const ImageFacts::AsBitmapHeader& header = image_->asBitmap;
    // The header's first fields, read at the entry's offset.
    if (!header.inFile) return stop({"image-missing", "image-cut", "entry-offset", "png-cut", "mask-missing"});
    if (header.size == pngMagic || (header.planes == ihdrAsPlanes && header.bits == ihdrAsBits)) return png();
    return bitmap();
  }

  // The entry's bytes handed to the PNG coder (coders/png.c, through
  // libpng) with their first 16 made anew; it reads no pixels for identify.
  bool png() {
    std::uint64_t length = image_->claimedBytes;
    if (length < pngHeaderRebuilt) return stop({"entry-bytes"});  // "MemoryAllocationFailed"
    if (image_->offset + length > check_.fileBytes) return stop({"entry-bytes", "image-cut", "png-cut"});
    if (image_->coding != ImageFacts::Coding::png) return true;  // its signature made whole again
    if (imageHas("png-header")) return stop({"png-header"});
    // ReadOnePNGImage: sides past the policy's limit.
    if (image_->pngWidth > largestSide || image_->pngHeight > largestSide) return stop({});
    // libpng: a critical chunk's wrong CRC is an error; an ancillary one's
    // a warning, which reaches identify only from the file's first image.
    if (image_->badCrc != ImageFacts::BadCrc::none && image_->badCrcBeforePixels) {
      if (image_->badCrc != ImageFacts::BadCrc::ancillary) return stop({"png-crc"});
      if (first_) verdict_.raise(W, "png-crc");
    }
    return true;
  }

  bool bitmap() {
    const ImageFacts::AsBitmapHeader& header = image_->asBitmap;
    std::uint32_t bits = header.bits;
    if (bits > 32) return stop({"dib-bits", "dib-header-unknown", "entry-offset"});  // "ImproperImageHeader"
    std::uint64_t colours = header.coloursUsed;
    if (colours > check_.fileBytes) return stop({"dib-colours-used", "entry-offset", "dib-header-unknown"});
    // GetICONSize: the header's side, else the entry's, else 256; the
    // height halved for the mask. A negative side is past every limit.
    auto sideOf = [](std::int64_t fromHeader, std::uint8_t fromEntry) -> std::int64_t {
      if (fromHeader != 0) return fromHeader;
      return fromEntry != 0 ? fromEntry : 256;
    };
    std::int64_t columns = sideOf(header.width, image_->rawWidth);
    std::int64_t rows = sideOf(header.height / 2, image_->rawHeight);
    // The colour table: colours-used entries up to 256, else the full one,
    // for up to 16 bits; colours-used entries passed over beyond.
    std::uint64_t tableBytes = 0;
    if (bits <= 16) {
      std::uint64_t entries = colours == 0 || colours > largestTable ? std::uint64_t{1} << bits : colours;
      if (entries > check_.fileBytes) return stop({"dib-bits-16", "dib-colours-used", "entry-offset"});
      tableBytes = 4 * entries;
    } else {
      tableBytes = 4 * colours;
    }
    std::uint64_t at = std::uint64_t{image_->offset} + readHeaderBytes;
    if (at + tableBytes > check_.fileBytes)
      return stop({"image-cut", "dib-colours-used", "dib-bits-16", "mask-missing", "entry-offset"});
    // SetImageExtent: sides past the policy's limit ("width or height
    // exceeds limit").
    if (columns < 0 || rows < 0 || static_cast<std::uint64_t>(columns) > largestSide ||
        static_cast<std::uint64_t>(rows) > largestSide)
      return stop({"dib-top-down", "dib-size", "entry-offset", "dib-header-unknown", "dib-header-size"});
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
      return stop({"dib-bits", "entry-offset", "dib-header-unknown", "dib-header-size"});
    // The pixels from there, rows of whole 32-bit words, then for fewer than
    // 32 bits the mask; reading past the file's end is
    // "UnexpectedEndOfFile".
    auto w = static_cast<std::uint64_t>(columns);
    auto h = static_cast<std::uint64_t>(rows);
    std::uint64_t pixels = h * (((w * bits + 31) & ~std::uint64_t{31}) >> 3);
    std::uint64_t mask = bits == 32 ? 0 : h * ((w + 31) / 32 * 4);
    if (at + tableBytes + pixels + mask > check_.fileBytes)
      return stop({"image-cut", "mask-missing", "dib-compressed", "dib-header-size", "dib-colours-used", "dib-height",
                   "entry-size", "dib-size", "entry-offset", "dib-header-unknown", "dib-bits-16", "image-overlap"});
    return true;
  }

  const IconCheck& check_;
  VerdictBuilder verdict_{Reader::imagemagick};
  const ImageFacts* image_ = nullptr;
  bool first_ = false;
};

}  // namespace

ReaderVerdict imagemagickVerdict(const IconCheck& check) { return ImagemagickModel(check).run(); }

}  // namespace vardomel::icon::readers
