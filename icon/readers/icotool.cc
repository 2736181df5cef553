// icotool of icoutils 0.32.3 (Debian 12: icoutils 0.32.3-4), asked as
// `icotool -x -o DIR PATH`. It extracts every image of the file in turn
// (icotool/extract.c, extract_icons) and stops at the first it cannot;
// what it passes over with a message on standard error is a warning.
#include "icon/readers/model_support.h"
#include "icon/readers/models.h"

namespace vardomel::icon::readers {
namespace {

constexpr CodeVerdict table[] = {
    {"file-cut", X},
    {"not-icon", X},
    {"file-reserved", X},
    {"file-count-zero", X},
    // extract_icons reads icon files only, whatever else a file is.
    {"not-icon-png", X},
    {"not-icon-bmp", X},
    {"not-icon-gif", X},
    {"not-icon-jpeg", X},
    // extract_icons: "incorrect total size of bitmap", "offset ... is
    // invalid", "compressed image data not supported", "palette too large".
    {"entry-bytes", X},
    {"entry-offset", X},
    {"image-overlap", X},
    {"image-cut", X},
    {"image-missing", X},
    {"dib-header-unknown", X},
    {"dib-size", X},
    {"dib-height", X},
    {"dib-bits", X},
    {"dib-bits-16", X},
    {"dib-compressed", X},
    {"pixel-index", X},
    {"mask-missing", X},
    // extract_icons: said, then passed over.
    {"entry-reserved", W},
    {"gap-bytes", W},
    {"dib-header-size", W},
    {"dib-planes", W},
    {"dib-fields", W},
};
static_assert(allCodesKnown(table), "every row of the table is a code of the check");

Verdict refined(const Finding& finding, const ImageFacts& image, Verdict v) {
  std::string_view code = finding.code;
  // The 12-byte header is not one it reads.
  if (code == "dib-header-size" && image.headerBytes == coreHeaderBytes) return X;
  // Its PNG images go through libpng: a wrong CRC of the header is fatal,
  // of an ancillary chunk a warning.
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

ReaderVerdict icotoolVerdict(const IconCheck& check) {
  VerdictBuilder verdict(Reader::icotool);
  for (const Finding& finding : check.findings) {
    Verdict v = verdictOf(table, finding.code);
    if (const ImageFacts* image = imageOf(check, finding.image)) v = refined(finding, *image, v);
    verdict.raise(v, finding.code);
  }
  return verdict.take();
}

}  // namespace vardomel::icon::readers
