// gdk-pixbuf 2.42.10 (Debian 12: libgdk-pixbuf-2.0-0 2.42.10+dfsg-1+deb12u4),
// asked as `GdkPixbuf.Pixbuf.new_from_file(path)`. Its icon loader,
// gdk-pixbuf/io-ico.c, ranks the entries, takes the first that is not
// compressed, and judges that one image; it never warns. Every rule below
// is of DecodeHeader unless it says otherwise.
#include <algorithm>
#include <climits>
#include <initializer_list>
#include <vector>

#include "icon/readers/model_support.h"
#include "icon/readers/models.h"

namespace vardomel::icon::readers {
namespace {

constexpr std::int64_t headerBytes = 40;  // INFOHEADER_SIZE
constexpr std::int64_t sideOfZero = 256;

// The depth the colour-count byte stands for: 0 as 32, up to 2 as 1, up
// to 16 as 4, else 8.
std::int64_t depthOfColours(std::uint8_t colours) {
  if (colours == 0) return 32;
  if (colours <= 2) return 1;
  if (colours <= 16) return 4;
  return 8;
}

std::int64_t side(std::uint8_t raw) { return raw == 0 ? sideOfZero : raw; }

// Why the loader stops at image `entry`: the first of `codes` the check
// gives, else that it found no bitmap to take.
std::string_view reasonOf(const IconCheck& check, std::int32_t entry, std::initializer_list<std::string_view> codes) {
  return firstFinding(check, entry, codes, noBitmapReason);
}

}  // namespace

ReaderVerdict gdkPixbufVerdict(const IconCheck& check) {
  VerdictBuilder verdict(Reader::gdkPixbuf);
  // The file's header: a first word of 0, a type of 1 or 2, and the whole
  // directory in the file, else "Invalid header in icon" or, at the end,
  // "ICO image was truncated or incomplete".
  for (std::string_view code : {"file-cut", "not-icon", "file-reserved"})
    if (check.has(code)) verdict.raise(X, code);
  // Other formats are for their own loaders, found by content.
  for (std::string_view code : {"not-icon-png", "not-icon-bmp", "not-icon-gif", "not-icon-jpeg"})
    if (check.has(code)) return verdict.take();
  if (verdict.now() == X) return verdict.take();

  // The entries in the order of compare_direntry_scores: width x height x
  // the colour count's depth, the largest first; g_list_insert_sorted puts
  // a later entry before an equal one. An offset past INT_MAX - 40 is
  // skipped, and with it (the loop's `continue` leaves Ptr where it is)
  // every later entry, read again from the same bytes.
  std::vector<const ImageFacts*> ranked;
  for (const ImageFacts& image : check.images) {
    if (image.offset > static_cast<std::uint32_t>(INT_MAX - headerBytes)) break;
    ranked.push_back(&image);
  }
  auto score = [](const ImageFacts* i) {
    return side(i->rawWidth) * side(i->rawHeight) * depthOfColours(i->rawColours);
  };
  std::stable_sort(ranked.begin(), ranked.end(), [&](const ImageFacts* a, const ImageFacts* b) {
    return score(a) > score(b) || (score(a) == score(b) && a->entry > b->entry);
  });

  // The first whose 40 header bytes are in the file and whose compression
  // word is 0 (a PNG's is its width: never 0). One whose header is past the
  // file's end waits for bytes that never come.
  const ImageFacts* chosen = nullptr;
  for (const ImageFacts* image : ranked) {
    if (!image->asBitmap.inFile) {
      verdict.raise(X, reasonOf(check, image->entry, {"image-missing", "image-cut", "entry-offset", "file-cut"}));
      return verdict.take();
    }
    if (image->asBitmap.compression != 0) continue;
    chosen = image;
    break;
  }
  if (!chosen) {
    // "Compressed icons are not supported", for whatever made each image
    // one it passes over.
    for (const Finding& finding : check.findings)
      if (finding.code == "dib-compressed" || finding.code == "png-only" || finding.code == "file-count-zero")
        verdict.raise(X, finding.code);
    if (verdict.now() != X) verdict.raise(X, noBitmapReason);
    return verdict.take();
  }

  const ImageFacts::AsBitmapHeader& header = chosen->asBitmap;
  std::int32_t n = chosen->entry;
  // The header's sides, the height halved for the mask, 0 as 256 and a
  // negative one as its size, against the entry's: "Invalid header in icon
  // (image size)".
  auto headerSide = [](std::int64_t value) { return value == 0 ? sideOfZero : (value < 0 ? -value : value); };
  std::int64_t width = headerSide(header.width);
  std::int64_t height = headerSide(header.height / 2);
  if (width != side(chosen->rawWidth) || height != side(chosen->rawHeight)) {
    verdict.raise(X, reasonOf(check, n,
                              {"entry-size", "entry-255", "dib-height", "dib-size", "dib-header-unknown",
                               "entry-offset", "dib-header-size"}));
    return verdict.take();
  }
  // The colour table: colours-used entries of 4 bytes, or the full table of
  // 1, 4 and 8 bits; a length past INT_MAX is "palette size", one past the
  // file's end truncated.
  std::uint16_t bits = header.bits;
  std::int64_t table = std::int64_t{static_cast<std::int32_t>(header.coloursUsed)} * 4;
  if (table == 0 && (bits == 1 || bits == 4 || bits == 8)) table = std::int64_t{4} << bits;
  std::int64_t headerEnd = std::int64_t{chosen->offset} + headerBytes + table;
  if (headerEnd < 0 || headerEnd > INT_MAX || headerEnd > static_cast<std::int64_t>(check.fileBytes)) {
    verdict.raise(X, reasonOf(check, n,
                              {"dib-colours-used", "image-cut", "dib-table-short", "entry-offset", "dib-header-size",
                               "dib-header-unknown"}));
    return verdict.take();
  }
  // "Unsupported icon type": a bit count it has no line reader for.
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    verdict.raise(X, reasonOf(check, n, {"dib-bits", "dib-header-size", "dib-header-unknown", "entry-offset"}));
    return verdict.take();
  }
  // Pixels and mask follow the 40 bytes and the table, whatever the
  // header's size; lines the file leaves out stay empty (load_increment).
  return verdict.take();
}

}  // namespace vardomel::icon::readers
