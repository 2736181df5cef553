#include "icon/reader_verdicts.h"

#include <algorithm>
#include <iterator>

namespace vardomel::icon {
namespace {

constexpr std::size_t readerCount = allReaders.size();

// Which images of a file a reader looks at: every one, or only the one it
// takes for the picture.
enum class Scope : std::uint8_t { everyImage, chosenImage };

constexpr std::array<Scope, readerCount> scopes{
    Scope::chosenImage,  // gdk-pixbuf
    Scope::everyImage,   // chromium
    Scope::everyImage,   // imagemagick
    Scope::everyImage,   // icotool
    Scope::chosenImage,  // pillow
};

constexpr Verdict R = Verdict::reads;
constexpr Verdict W = Verdict::warns;
constexpr Verdict X = Verdict::refuses;

// What each finding makes of each reader, in the order of allReaders:
// gdk-pixbuf, chromium, imagemagick, icotool, pillow, each asked as
// bench/readers.py asks it and measured over the defect fixtures and the
// Debian icons the tests use (bench/reader_matrix.tsv). A finding of the
// whole file counts for every reader; one of an image only for the readers
// that look at that image. Chromium answers with the directory's size even
// for an image it cannot draw, so it reads nearly everything.
struct Effect {
  std::string_view code;
  std::array<Verdict, readerCount> verdicts;
};

constexpr Effect effects[] = {
    // The file as a whole.
    {"file-cut", {X, X, X, X, X}},
    {"not-icon", {X, X, X, X, X}},
    {"not-icon-png", {R, R, R, X, R}},
    {"file-reserved", {X, X, X, X, X}},
    {"file-count-zero", {X, X, X, X, X}},
    {"png-only", {X, R, R, R, R}},         // gdk-pixbuf takes only bitmaps
    // Its images.
    {"entry-size", {X, R, R, R, W}},
    {"entry-255", {R, R, R, R, W}},
    {"entry-bytes", {R, R, R, X, R}},  // ImageMagick: see below
    {"entry-reserved", {R, R, R, W, R}},
    {"entry-offset", {X, X, X, X, X}},
    {"image-overlap", {R, R, R, X, R}},
    {"gap-bytes", {R, R, R, W, R}},
    {"image-cut", {R, R, X, X, X}},
    {"image-missing", {X, R, X, X, X}},
    {"dib-header-unknown", {R, R, R, X, R}},
    {"dib-header-size", {R, R, R, W, R}},  // the 12-byte form: see below
    {"dib-size", {X, R, R, X, X}},         // ImageMagick: see below
    {"dib-height", {X, R, R, X, W}},
    {"dib-bits", {X, R, X, X, X}},
    {"dib-compressed", {R, R, R, X, R}},  // by its kind: see below
    {"dib-planes", {R, R, R, W, R}},
    {"dib-fields", {R, R, R, W, R}},
    {"dib-colours-used", {R, R, X, X, R}},
    {"pixel-index", {R, R, R, X, R}},
    {"mask-missing", {R, R, R, X, R}},  // ImageMagick: see below
    {"png-cut", {R, R, R, R, X}},
};
// A code the check does not give would never match: a misspelt row is a
// fault the table could not show.
static_assert(std::all_of(std::begin(effects), std::end(effects),
                          [](const Effect& effect) { return isFindingCode(effect.code); }),
              "every row of the table is a code of the check");

const Effect* effectOf(std::string_view code) {
  for (const Effect& effect : effects)
    if (effect.code == code) return &effect;
  return nullptr;
}

const ImageFacts* imageOf(const IconCheck& check, std::int32_t entry) {
  // The check lists the entries' facts in their order, one each.
  auto at = static_cast<std::size_t>(entry) - 1;
  if (entry < 1 || at >= check.images.size() || check.images[at].entry != entry) return nullptr;
  return &check.images[at];
}

constexpr std::uint32_t rle8 = 1;
constexpr std::uint32_t rle4 = 2;
constexpr std::uint32_t bitFields = 3;
constexpr std::uint32_t coreHeaderBytes = 12;
constexpr std::int32_t trueColourDepth = 32;

// Where the table's one verdict per code is not enough: what decides is a
// fact of the image.
Verdict refined(Reader reader, const Finding& finding, const ImageFacts* image, const IconCheck& check, Verdict v) {
  if (!image) return v;
  std::string_view code = finding.code;
  if (code == "dib-header-size" && image->headerBytes == coreHeaderBytes)
    return reader == Reader::chromium || reader == Reader::pillow ? R : X;
  if (code == "dib-compressed") {
    bool runLength = image->compression == rle8 || image->compression == rle4;
    bool known = runLength || image->compression == bitFields;
    if (reader == Reader::imagemagick) return runLength ? X : R;
    if (reader == Reader::pillow) return known ? R : X;
  }
  if (reader == Reader::imagemagick) {
    // identify reads each image to the end its entry claims.
    if (code == "entry-bytes") return std::uint64_t{image->offset} + image->claimedBytes > check.fileBytes ? X : R;
    if (code == "mask-missing") return image->depth == trueColourDepth ? R : X;
  }
  return v;
}

// The image a reader that takes one takes. Pillow: the largest by the
// directory's sizes (0 as 256), then the deepest, the first on a tie.
// gdk-pixbuf: the same among the bitmaps it can decode (uncompressed, a
// header it knows), by the directory's own bytes; none when there is none,
// and then it refuses the file.
bool decodableByGdkPixbuf(const ImageFacts& image) {
  return image.coding == ImageFacts::Coding::bmp && image.headerBytes != coreHeaderBytes && image.compression == 0 &&
         image.headerBytes != 0;
}

std::int32_t chosenImage(const IconCheck& check, Reader reader) {
  const ImageFacts* chosen = nullptr;
  bool gdk = reader == Reader::gdkPixbuf;
  auto area = [&](const ImageFacts& i) {
    return gdk ? std::int64_t{i.rawWidth} * i.rawHeight : std::int64_t{i.claimedWidth} * i.claimedHeight;
  };
  for (const ImageFacts& image : check.images) {
    if (gdk && !decodableByGdkPixbuf(image)) continue;
    if (!chosen || area(image) > area(*chosen) ||
        (area(image) == area(*chosen) && image.claimedDepth > chosen->claimedDepth))
      chosen = &image;
  }
  return chosen ? chosen->entry : 0;
}

void raise(ReaderVerdict& verdict, Verdict v, std::string_view code) {
  if (v == Verdict::reads) return;
  if (v > verdict.verdict) {
    verdict.verdict = v;
    verdict.because.clear();
  }
  if (v == verdict.verdict && std::find(verdict.because.begin(), verdict.because.end(), code) == verdict.because.end())
    verdict.because.push_back(code);
}

}  // namespace

std::string_view readerName(Reader reader) {
  switch (reader) {
    case Reader::gdkPixbuf:
      return "gdk-pixbuf";
    case Reader::chromium:
      return "chromium";
    case Reader::imagemagick:
      return "imagemagick";
    case Reader::icotool:
      return "icotool";
    default:
      return "pillow";
  }
}

std::string_view verdictName(Verdict verdict) {
  switch (verdict) {
    case Verdict::reads:
      return "reads";
    case Verdict::warns:
      return "warns";
    default:
      return "refuses";
  }
}

std::vector<ReaderVerdict> readerVerdicts(const IconCheck& check) {
  std::vector<ReaderVerdict> verdicts;
  for (std::size_t r = 0; r < readerCount; ++r) {
    Reader reader = allReaders[r];
    ReaderVerdict verdict{reader, Verdict::reads, {}};
    std::int32_t chosen = chosenImage(check, reader);
    for (const Finding& finding : check.findings) {
      const Effect* effect = effectOf(finding.code);
      if (!effect) continue;
      // gdk-pixbuf, taking none, fails on every image in turn.
      bool seen = finding.image == 0 || scopes[r] == Scope::everyImage || finding.image == chosen ||
                  (reader == Reader::gdkPixbuf && chosen == 0);
      if (!seen) continue;
      raise(verdict, refined(reader, finding, imageOf(check, finding.image), check, effect->verdicts[r]), finding.code);
    }
    // gdk-pixbuf takes no image when it can decode none: it refuses the file,
    // for whatever made each image one it cannot take.
    if (reader == Reader::gdkPixbuf && chosen == 0 && !check.images.empty()) {
      for (const Finding& finding : check.findings)
        if (finding.code == "dib-compressed" || finding.code == "dib-header-size" || finding.code == "png-only")
          raise(verdict, X, finding.code);
      if (verdict.verdict != X) raise(verdict, X, noBitmapReason);
    }
    verdicts.push_back(std::move(verdict));
  }
  return verdicts;
}

}  // namespace vardomel::icon
