// Pillow 9.4.0 (Debian 12: python3-pil 9.4.0-1.1+deb12u1), asked as
// `Image.open(path).load()` with its warnings recorded. It reads one image,
// the one it ranks first, and says so when that image's own size is not
// the directory's.
#include <array>

#include "icon/readers/model_support.h"
#include "icon/readers/models.h"

namespace vardomel::icon::readers {
namespace {

// IcoImagePlugin.py, IcoFile.__init__: "color_depth" is the bit count, else
// log2 of the colour count, else 256.
std::int32_t rankDepth(const ImageFacts& image) {
  constexpr std::int32_t noCount = 256;
  if (image.claimedDepth != 0) return image.claimedDepth;
  if (image.rawColours == 0) return noCount;
  std::int32_t bits = 0;
  while ((1 << bits) < image.rawColours) ++bits;  // ceil(log(nb_color, 2))
  return bits == 0 ? noCount : bits;              // 0 is false, and gives way to 256
}

// IcoFile.__init__ sorts by colour depth, then (stably) by width x height,
// then reverses: the largest first, the deepest of those, the last of equals.
const ImageFacts* chosenImage(const IconCheck& check) {
  const ImageFacts* chosen = nullptr;
  auto area = [](const ImageFacts& i) { return std::int64_t{i.claimedWidth} * i.claimedHeight; };
  for (const ImageFacts& image : check.images)
    if (!chosen || area(image) > area(*chosen) ||
        (area(image) == area(*chosen) && rankDepth(image) >= rankDepth(*chosen)))
      chosen = &image;
  return chosen;
}

// CurImagePlugin.py, CurImageFile._open: the first entry, unless a later one
// is larger in both sides by the directory's own bytes.
const ImageFacts* chosenCursor(const IconCheck& check) {
  const ImageFacts* chosen = nullptr;
  for (const ImageFacts& image : check.images)
    if (!chosen || (image.rawWidth > chosen->rawWidth && image.rawHeight > chosen->rawHeight)) chosen = &image;
  return chosen;
}

constexpr CodeVerdict table[] = {
    // Image.open finds no plugin whose magic matches (IcoImagePlugin._accept
    // wants 00 00 01 00), or IcoFile finds no entry.
    {"file-cut", X},
    {"not-icon", X},
    {"file-reserved", X},
    {"file-count-zero", X},
    // Taken by its own plugin, by content.
    {"not-icon-png", R},
    {"not-icon-bmp", R},
    {"not-icon-gif", R},
    // IcoImageFile.load: "Image was not the expected size".
    {"entry-size", W},
    {"entry-255", W},
    {"dib-height", W},
    // IcoFile.frame seeks to the offset and reads a header there.
    {"entry-offset", X},
    {"image-missing", X},
    // BmpImagePlugin.py, BmpImageFile._bitmap: "Unsupported BMP header
    // type", "Unsupported BMP pixel depth"; a side of 0 leaves no tile.
    {"dib-header-unknown", X},
    {"dib-size", X},
    {"dib-bits", X},
    // ImageFile.load: "image file is truncated".
    {"image-cut", X},
    {"png-cut", X},
};
static_assert(allCodesKnown(table), "every row of the table is a code of the check");

constexpr std::array<std::uint32_t, 4> knownHeaders{40, 64, 108, 124};

// What decides beyond the table: a fact of the image.
Verdict refined(const Finding& finding, const ImageFacts& image, const IconCheck& check, Verdict v) {
  std::string_view code = finding.code;
  // BmpImageFile._bitmap takes the 12-byte header and 40, 64, 108 and 124.
  if (code == "dib-header-size")
    return image.headerBytes == coreHeaderBytes ||
                   std::find(knownHeaders.begin(), knownHeaders.end(), image.headerBytes) != knownHeaders.end()
               ? R
               : X;
  // BmpImageFile._bitmap decodes run lengths ("bmp_rle") and bit fields.
  if (code == "dib-compressed")
    return image.compression == rle8 || image.compression == rle4 || image.compression == bitFields ? R : X;
  // PngImagePlugin.py, ChunkStream.crc: every chunk before the pixels is
  // checked as Image.open reads it; IDAT and what follows are not.
  if (code == "png-crc") return image.badCrc == ImageFacts::BadCrc::imageData ? R : X;
  (void)check;
  return v;
}

}  // namespace

ReaderVerdict pillowVerdict(const IconCheck& check) {
  VerdictBuilder verdict(Reader::pillow);
  bool cursor = check.has("file-type");
  const ImageFacts* chosen = cursor ? chosenCursor(check) : chosenImage(check);
  for (const Finding& finding : check.findings) {
    if (finding.image != 0 && (!chosen || finding.image != chosen->entry)) continue;
    Verdict v = verdictOf(table, finding.code);
    if (finding.image != 0) v = refined(finding, *chosen, check, v);
    verdict.raise(v, finding.code);
  }
  if (!chosen) return verdict.take();
  if (cursor) {
    // CurImageFile._open reads a bitmap header only: a PNG is none.
    if (chosen->coding == ImageFacts::Coding::png) verdict.raise(X, "file-type");
    return verdict.take();
  }
  if (chosen->coding == ImageFacts::Coding::bmp && chosen->headerBits != 0 && chosen->depth != 0) {
    // IcoFile.frame: the mask is read from the end the entry's size gives,
    // the alpha of a 32-bit entry from the pixels; too few bytes there and
    // Image.frombuffer refuses.
    std::uint64_t end = std::uint64_t{chosen->offset} + chosen->claimedBytes;
    bool alphaFromPixels = chosen->claimedDepth == trueColourDepth;
    if (!alphaFromPixels && end > check.fileBytes)
      for (const Finding& finding : check.findings)
        if (finding.image == chosen->entry &&
            (finding.code == "entry-bytes" || finding.code == "mask-missing" || finding.code == "image-cut"))
          verdict.raise(X, finding.code);
  }
  return verdict.take();
}

}  // namespace vardomel::icon::readers
