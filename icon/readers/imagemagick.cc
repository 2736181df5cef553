// ImageMagick 6.9.11.60 (Debian 12: imagemagick-6.q16
// 8:6.9.11.60+dfsg-1.6+deb12u17, with its backport of coders/icon.c), asked
// as `identify PATH`. ReadICONImage (coders/icon.c) reads every image of the
// file in turn, PNG-coded ones through the PNG coder, and fails the file on
// the first it cannot read.
#include "icon/readers/model_support.h"
#include "icon/readers/models.h"

namespace vardomel::icon::readers {
namespace {

constexpr CodeVerdict table[] = {
    {"file-cut", X},
    {"not-icon", X},
    {"file-reserved", X},
    // ReadICONImage: a directory of no entries fails its allocation
    // ("memory allocation failed").
    {"file-count-zero", X},
    // Read by their own coders, found by content.
    {"not-icon-png", R},
    {"not-icon-bmp", R},
    {"not-icon-gif", R},
    {"not-icon-jpeg", R},
    {"entry-offset", X},
    // ReadICONImage: "unexpected end-of-file", "insufficient image data".
    {"image-cut", X},
    {"image-missing", X},
    {"dib-bits", X},
    // ReadICONImage: rows that run from the top fail its allocation.
    {"dib-top-down", X},
    // ReadICONImage reads 16-bit pixels short ("insufficient image data").
    {"dib-bits-16", X},
};
static_assert(allCodesKnown(table), "every row of the table is a code of the check");

Verdict refined(const Finding& finding, const ImageFacts& image, const IconCheck& check, Verdict v) {
  std::string_view code = finding.code;
  // ReadICONImage reads a PNG-coded image's bytes to the end its entry
  // claims: past the file's end they are "insufficient image data".
  if (code == "entry-bytes") return std::uint64_t{image.offset} + image.claimedBytes > check.fileBytes ? X : R;
  // Only a bitmap of fewer than 32 bits has its mask read.
  if (code == "mask-missing") return image.depth == trueColourDepth ? R : X;
  // The 12-byte header is read as the 40-byte one; run lengths are not
  // decoded and leave the pixels short.
  if (code == "dib-header-size") return image.headerBytes == coreHeaderBytes ? X : R;
  if (code == "dib-compressed") return image.compression == rle8 || image.compression == rle4 ? X : R;
  // The PNG coder (coders/png.c, through libpng): a wrong CRC of the header
  // is fatal, of an ancillary chunk a warning, of the pixels' chunks none.
  if (code == "png-crc") {
    switch (image.badCrc) {
      case ImageFacts::BadCrc::header:
      case ImageFacts::BadCrc::otherCritical:
        return X;
      case ImageFacts::BadCrc::ancillary:
        return W;
      default:
        return R;
    }
  }
  return v;
}

}  // namespace

ReaderVerdict imagemagickVerdict(const IconCheck& check) {
  VerdictBuilder verdict(Reader::imagemagick);
  for (const Finding& finding : check.findings) {
    Verdict v = verdictOf(table, finding.code);
    if (const ImageFacts* image = imageOf(check, finding.image)) v = refined(finding, *image, check, v);
    verdict.raise(v, finding.code);
  }
  return verdict.take();
}

}  // namespace vardomel::icon::readers
