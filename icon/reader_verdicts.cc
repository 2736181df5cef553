#include "icon/reader_verdicts.h"

#include <algorithm>

namespace vardomel::icon {
namespace {

constexpr std::size_t readerCount = allReaders.size();

// Which images of a file a reader looks at: every one, or only the one it
// takes for the picture.
enum class Scope : std::uint8_t { everyImage, chosenImage };

constexpr std::array<Scope, readerCount> scopes{
    Scope::chosenImage,  // gdk-pixbuf
    Scope::chosenImage,  // chromium
    Scope::everyImage,   // imagemagick
    Scope::everyImage,   // icotool
    Scope::chosenImage,  // pillow
};

constexpr Verdict R = Verdict::reads;
constexpr Verdict W = Verdict::warns;
constexpr Verdict X = Verdict::refuses;

// What each finding makes of each reader, in the order of allReaders:
// gdk-pixbuf, chromium, imagemagick, icotool, pillow. A finding of the
// whole file counts for every reader; one of an image only for the readers
// that look at that image. Measured against the readers themselves.
struct Effect {
  std::string_view code;
  std::array<Verdict, readerCount> verdicts;
};

constexpr Effect effects[] = {
    {"file-cut", {X, X, X, X, X}},        {"not-icon", {X, X, X, X, X}},
    {"not-icon-png", {R, R, R, X, R}},    {"file-reserved", {X, X, X, X, X}},
    {"file-type", {R, R, R, R, X}},       {"file-count-zero", {X, X, X, X, X}},
    {"entry-size", {X, X, R, W, W}},      {"entry-255", {R, R, R, R, R}},
    {"entry-bits", {R, R, R, R, R}},      {"entry-planes", {R, R, R, R, R}},
    {"entry-colours", {R, R, R, R, R}},   {"entry-bytes", {R, R, R, W, R}},
    {"entry-reserved", {R, R, R, W, R}},  {"entry-offset", {X, X, X, X, X}},
    {"image-overlap", {R, X, R, W, R}},   {"gap-bytes", {R, R, R, W, R}},
    {"trailing-bytes", {R, R, R, R, R}},  {"dib-header-unknown", {X, X, X, X, X}},
    {"dib-header-size", {R, R, R, W, R}}, {"dib-size", {X, X, X, X, X}},
    {"dib-height", {X, X, R, W, R}},      {"dib-bits", {X, X, X, X, X}},
    {"dib-compressed", {X, R, R, X, R}},  {"dib-planes", {R, R, R, W, R}},
    {"dib-fields", {R, R, R, R, R}},      {"dib-colours-used", {R, R, R, R, R}},
    {"dib-table-short", {R, R, R, R, R}}, {"pixel-index", {R, R, R, X, R}},
    {"table-alpha", {R, R, R, R, R}},     {"mask-missing", {R, R, R, W, R}},
    {"alpha-zero", {R, R, R, R, R}},      {"png-format", {R, R, R, R, R}},
    {"png-small", {R, R, R, R, R}},       {"png-crc", {X, X, X, X, X}},
    {"png-cut", {X, X, X, X, X}},         {"not-square", {R, R, R, R, R}},
    {"duplicate-image", {R, R, R, R, R}}, {"sizes-missing", {R, R, R, R, R}},
    {"link-out", {R, R, R, R, R}},
};

const Effect* effectOf(std::string_view code) {
  for (const Effect& effect : effects)
    if (effect.code == code) return &effect;
  return nullptr;
}

// The image a reader that takes one takes: the largest by the directory's
// sizes, then the deepest, the first on a tie. 0 when none.
std::int32_t chosenImage(const IconCheck& check) {
  const ImageFacts* chosen = nullptr;
  for (const ImageFacts& image : check.images) {
    auto area = [](const ImageFacts& i) { return std::int64_t{i.claimedWidth} * i.claimedHeight; };
    if (!chosen || area(image) > area(*chosen) ||
        (area(image) == area(*chosen) && image.claimedDepth > chosen->claimedDepth))
      chosen = &image;
  }
  return chosen ? chosen->entry : 0;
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
  std::int32_t chosen = chosenImage(check);
  std::vector<ReaderVerdict> verdicts;
  for (std::size_t r = 0; r < readerCount; ++r) {
    ReaderVerdict verdict{allReaders[r], Verdict::reads, {}};
    for (const Finding& finding : check.findings) {
      const Effect* effect = effectOf(finding.code);
      if (!effect) continue;
      bool seen = finding.image == 0 || scopes[r] == Scope::everyImage || finding.image == chosen;
      Verdict v = effect->verdicts[r];
      if (!seen || v == Verdict::reads) continue;
      if (v > verdict.verdict) {
        verdict.verdict = v;
        verdict.because.clear();
      }
      if (v == verdict.verdict &&
          std::find(verdict.because.begin(), verdict.because.end(), finding.code) == verdict.because.end())
        verdict.because.push_back(finding.code);
    }
    verdicts.push_back(std::move(verdict));
  }
  return verdicts;
}

}  // namespace vardomel::icon
