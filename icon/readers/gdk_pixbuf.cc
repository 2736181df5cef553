// gdk-pixbuf 2.42.10 (Debian 12: libgdk-pixbuf-2.0-0 2.42.10+dfsg-1+deb12u4),
// asked as `GdkPixbuf.Pixbuf.new_from_file(path)`. Its icon loader
// (gdk-pixbuf/io-ico.c) ranks the entries, takes the first it can decode,
// a bitmap only, and judges that one image; it never warns.
#include "icon/readers/model_support.h"
#include "icon/readers/models.h"

namespace vardomel::icon::readers {
namespace {

// io-ico.c, DecodeHeader: PNG-coded and compressed images are passed over
// ("Compressed icons are not supported"), and so are headers it cannot
// parse.
bool decodable(const ImageFacts& image) {
  return image.coding == ImageFacts::Coding::bmp && image.headerBytes != coreHeaderBytes && image.compression == 0 &&
         image.headerBytes != 0;
}

// io-ico.c, DecodeHeader: the entries sorted by compare_direntry_scores,
// largest width x height first (0 as 256), then the most colours; the list
// is built by insertion, so of equal entries the later comes first.
const ImageFacts* chosenImage(const IconCheck& check) {
  const ImageFacts* chosen = nullptr;
  auto area = [](const ImageFacts& i) { return std::int64_t{i.claimedWidth} * i.claimedHeight; };
  for (const ImageFacts& image : check.images) {
    if (!decodable(image)) continue;
    if (!chosen || area(image) > area(*chosen) ||
        (area(image) == area(*chosen) && image.claimedDepth >= chosen->claimedDepth))
      chosen = &image;
  }
  return chosen;
}

constexpr CodeVerdict table[] = {
    {"file-cut", X},
    {"not-icon", X},
    {"file-reserved", X},
    {"file-count-zero", X},
    // Taken by the loader of that format, found by content.
    {"not-icon-png", R},
    {"not-icon-bmp", R},
    {"not-icon-gif", R},
    // io-ico.c, DecodeHeader: no bitmap among the images.
    {"png-only", X},
    // io-ico.c, DecodeHeader: the entry's size against the header's.
    {"entry-size", X},
    {"entry-offset", X},
    {"image-missing", X},
    {"dib-size", X},
    {"dib-height", X},
    {"dib-bits", X},
};
static_assert(allCodesKnown(table), "every row of the table is a code of the check");

}  // namespace

ReaderVerdict gdkPixbufVerdict(const IconCheck& check) {
  VerdictBuilder verdict(Reader::gdkPixbuf);
  const ImageFacts* chosen = chosenImage(check);
  for (const Finding& finding : check.findings) {
    // With no image it can take, every image's fault is why.
    if (finding.image != 0 && chosen && finding.image != chosen->entry) continue;
    verdict.raise(verdictOf(table, finding.code), finding.code);
  }
  // No image it can take: the file is refused, for whatever made each
  // image one it cannot take.
  if (!chosen && !check.images.empty()) {
    for (const Finding& finding : check.findings)
      if (finding.code == "dib-compressed" || finding.code == "dib-header-size" || finding.code == "png-only")
        verdict.raise(X, finding.code);
    if (verdict.now() != X) verdict.raise(X, noBitmapReason);
  }
  return verdict.take();
}

}  // namespace vardomel::icon::readers
