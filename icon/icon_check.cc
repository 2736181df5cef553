/*
 * Checks an icon file held in memory and returns the findings together with the facts of each
 * listed image. The run first turns away empty files and other formats, then collects the offsets
 * of the entries, checks each entry and its image as PNG or bitmap, and last compares the images
 * with one another. The offsets must be complete before an image is checked, because an image's
 * end may show only by where another begins. The checks across images read what the single ones
 * stored. One budget, shared by all images, bounds the bytes read for pixels and CRCs.
 */
#include "icon/icon_check.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <tuple>

#include "icon/icon_layout.h"

namespace vardomel::icon {
namespace {

using namespace directory;  // the header and directory layout (icon_layout.h)
constexpr std::size_t fileHeaderBytes = headerBytes;
// An entry keeps a side in one byte, and 0 stands for sideOfZero, so an entry cannot list a larger
// side.
constexpr std::int32_t largestEntrySide = sideOfZero;
constexpr std::uint8_t dotNetReserved = 255;

// The bitmap's own header.
constexpr std::uint32_t coreHeaderBytes = 12;  // the old OS/2 form
constexpr std::uint32_t infoHeaderBytes = 40;
// The later forms: 52 and 56 (version 2 and 3, with their masks), 64 (the
// OS/2 2.x header), 108 and 124 (version 4 and 5).
constexpr std::array<std::uint32_t, 5> laterHeaderBytes{52, 56, 64, 108, 124};
// Byte offsets from the start of the bitmap's header. The later forms keep these fields in the
// same places, so one set serves them and the 40-byte form; the core form has 16-bit sides and
// needs the set of its own below.
constexpr std::size_t dibWidth = 4;
constexpr std::size_t dibHeight = 8;
constexpr std::size_t dibPlanes = 12;
constexpr std::size_t dibBitCount = 14;
constexpr std::size_t dibCompression = 16;
constexpr std::size_t dibXPelsPerMeter = 24;
constexpr std::size_t dibYPelsPerMeter = 28;
constexpr std::size_t dibColoursUsed = 32;
constexpr std::size_t dibColoursImportant = 36;
constexpr std::size_t coreWidth = 4;
constexpr std::size_t coreHeight = 6;
constexpr std::size_t corePlanes = 8;
constexpr std::size_t coreBitCount = 10;
constexpr std::array<std::int32_t, 6> dibBitCounts{1, 4, 8, 16, 24, 32};
constexpr std::int32_t highColourDepth = 16;
constexpr std::uint64_t largestTable = 256;
constexpr std::int32_t largestIndexedDepth = 8;
constexpr std::uint64_t tableEntryBytes = 4;
constexpr std::uint64_t coreTableEntryBytes = 3;
constexpr std::int32_t largestDibSide = 1 << 16;  // beyond, no reader takes it

// A PNG-coded image: the signature, then chunks of length, type, data, CRC.
constexpr std::size_t chunkFrameBytes = 12;
constexpr std::uint32_t ihdrBytes = 13;
constexpr std::uint32_t rgbaColourType = 6;
constexpr std::uint32_t pngBitDepth = 8;
// The colour types' samples a pixel; a palette pixel is one index.
constexpr std::array<std::uint32_t, 7> samplesOfColourType{1, 0, 3, 1, 2, 0, 4};
constexpr std::int32_t smallestPngSide = 256;
constexpr std::int32_t pngDepth = 32;
constexpr std::array<std::uint8_t, 3> utf8Mark{0xEF, 0xBB, 0xBF};
// Other picture formats that readers take by their content.
constexpr std::array<std::uint8_t, 2> bmpSignature{'B', 'M'};
constexpr std::array<std::uint8_t, 4> gifSignature{'G', 'I', 'F', '8'};
constexpr std::array<std::uint8_t, 3> jpegSignature{0xFF, 0xD8, 0xFF};

// 1,048,576 bytes granted on top of twice the file's size, so that even a tiny file has this much
// to spend in budget_.
constexpr std::uint64_t lookSlack = std::uint64_t{1} << 20;

// The sizes a complete icon holds.
constexpr std::array<std::int32_t, 4> completeSides{16, 32, 48, 256};

// The size test must come first, since std::equal reads as many bytes as `start` has. A file
// shorter than the signature does not match.
bool startsWith(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> start) {
  return bytes.size() >= start.size() && std::equal(start.begin(), start.end(), bytes.begin());
}

// The PNG chunk check value: CRC-32 of type and data.
std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
  // Built on the first call and kept for the later ones. Each entry is its index taken through
  // eight shift steps with the reflected polynomial: index 128 is shifted down to 1 in seven
  // steps, and the eighth makes it 0xEDB88320.
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < t.size(); ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  // PNG starts the register at all ones and inverts it at the end; without both steps no stored
  // CRC would match. An empty span gives 0.
  std::uint32_t c = 0xFFFFFFFFU;
  for (std::uint8_t byte : bytes) c = table[(c ^ byte) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFU;
}

// Takes unsigned values only. One that may be negative, such as a header's height, goes through
// std::to_string or sides() instead, or it would print as a huge number.
std::string number(std::uint64_t value) { return std::to_string(value); }

// A chunk's type in words. A sound PNG's are four letters, but a damaged
// one's may be any bytes, and a finding's text goes into a console line and
// a table field as it is: a byte that is not printable ASCII, or a
// backslash, is written \xHH.
std::string chunkTypeText(std::span<const std::uint8_t> type) {
  constexpr char hexDigits[] = "0123456789ABCDEF";
  constexpr std::uint8_t firstPrintable = 0x21;  // a blank would split the type
  constexpr std::uint8_t lastPrintable = 0x7E;
  std::string text;
  for (std::uint8_t byte : type) {
    // The backslash is escaped too, so that an escape cannot be confused with letters of the type:
    // the bytes 49 00 5C 54 give I\x00\x5CT.
    if (byte >= firstPrintable && byte <= lastPrintable && byte != '\\') {
      text += static_cast<char>(byte);
      continue;
    }
    text += "\\x";
    text += hexDigits[byte >> 4];
    text += hexDigits[byte & 0x0F];
  }
  return text;
}
std::string sides(std::int64_t width, std::int64_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

// A finding's code, held to findingCodes as the program compiles: a code
// missing from the list does not build.
class Code {
 public:
  // Implicit, so that each finding names its code as a plain literal.
  consteval Code(const char* code) : code_(code) {
    // A throw reached while a constant is being evaluated is a compile error, and a consteval
    // constructor runs only then, so no exception can arise here at run time.
    if (!isFindingCode(code_)) throw "a finding code missing from findingCodes";
  }
  constexpr std::string_view view() const { return code_; }

 private:
  // Views the literal itself, which lasts as long as the program, so the view stays good after the
  // Code object is gone.
  std::string_view code_;
};

// The state of one check. An object is good for a single run(), which moves the result out and
// does not reset the offsets or the budget. It holds a view of the file, so the caller's bytes
// must outlive it.
class Checker {
 public:
  explicit Checker(std::span<const std::uint8_t> file) : file_(file) {}

  IconCheck run() {
    result_.fileBytes = file_.size();
    if (file_.empty()) {
      add("file-cut", Severity::error, 0, "file size", "an icon file", "0 bytes");
      return std::move(result_);
    }
    // A bare PNG file is still walked by checkPng, as image 0 and with `listed` false. That leaves
    // out the comparison with an entry, the search for neighbouring images and the storing of its
    // facts, so findings are all it yields.
    if (startsWith(file_, pngSignature)) {
      add("not-icon-png", Severity::warning, 0, "format", "an icon file", "a PNG file");
      ImageFacts facts;
      facts.entry = 0;
      checkPng(facts, 0, false);
      return std::move(result_);
    }
    if (startsWith(file_, bmpSignature) && !iconHeaderAhead()) {
      add("not-icon-bmp", Severity::warning, 0, "format", "an icon file", "a BMP file");
      return std::move(result_);
    }
    if (startsWith(file_, gifSignature)) {
      add("not-icon-gif", Severity::warning, 0, "format", "an icon file", "a GIF file");
      return std::move(result_);
    }
    if (startsWith(file_, jpegSignature)) {
      add("not-icon-jpeg", Severity::warning, 0, "format", "an icon file", "a JPEG file");
      return std::move(result_);
    }
    // Placed after the signature tests, so that a file of just the four bytes GIF8 is named a GIF
    // rather than a cut icon. From here on the three header words can be read.
    if (file_.size() < fileHeaderBytes) {
      add("file-cut", Severity::error, 0, "file size", "a 6-byte file header", number(file_.size()) + " bytes");
      return std::move(result_);
    }
    std::uint32_t reserved = le16(file_, 0);
    std::uint32_t type = le16(file_, 2);
    std::size_t count = le16(file_, 4);
    if (type != iconType && type != cursorType) {
      add("not-icon", Severity::error, 0, "format", "an icon file",
          looksLikeMarkup() ? "an HTML or XML page" : "another format");
      return std::move(result_);
    }
    if (reserved != 0) addRule("file-reserved", Severity::error, 0, "reserved word", number(reserved), "0");
    // Has to be set before the entries are checked: it silences the checks of planes, bit count
    // and colour count, and the note on missing sizes. The check itself goes on, as a cursor's
    // directory is laid out like an icon's.
    cursor_ = type == cursorType;
    if (cursor_) addRule("file-type", Severity::error, 0, "type", "2 (a cursor)", "1 (an icon)");
    if (count == 0) {
      addRule("file-count-zero", Severity::error, 0, "image count", "0", "at least 1");
      return std::move(result_);
    }
    // The first offset an image may have. For three images it is 6 + 3 * 16 = 54.
    directoryEnd_ = fileHeaderBytes + count * entryBytes;
    std::size_t listed = count;
    if (directoryEnd_ > file_.size()) {
      // Only whole entries are read. A file of 50 bytes that claims three images has room for (50
      // - 6) / 16 = 2. The subtraction cannot wrap, as the file is known to hold its header, and
      // directoryEnd_ keeps the claimed end, 54.
      listed = (file_.size() - fileHeaderBytes) / entryBytes;
      add("file-cut", Severity::error, 0, "directory entries", number(count),
          "room for " + number(listed) + " in " + number(file_.size()) + " bytes");
    }
    // A pass of its own, because the image checks ask whether any image, a later one included,
    // starts at a given place.
    for (std::size_t i = 0; i < listed; ++i)
      offsets_.push_back(le32(file_, fileHeaderBytes + i * entryBytes + entryOffset));
    // Stores one ImageFacts for each listed entry, in entry order, even for an image that cannot
    // be read. The three checks that follow work on that list.
    for (std::size_t i = 0; i < listed; ++i) checkEntry(static_cast<std::int32_t>(i + 1));
    checkLayout(listed == count);
    checkPngOnly();
    checkConventions();
    return std::move(result_);
  }

 private:
  // what() builds a different sentence for each basis, so `claimed` and `actual` must be given in
  // the order the basis expects. The default sets what the file says against what its bytes show.
  void add(Code code, Severity severity, std::int32_t image, std::string field, std::string claimed, std::string actual,
           bool repairable = false, Finding::Basis basis = Finding::Basis::bytes) {
    result_.findings.push_back(
        {code.view(), severity, image, std::move(field), std::move(claimed), std::move(actual), repairable, basis});
  }
  // A value the format does not allow: what the file holds, and what belongs.
  void addRule(Code code, Severity severity, std::int32_t image, std::string field, std::string found,
               std::string wanted, bool repairable = false) {
    add(code, severity, image, std::move(field), std::move(found), std::move(wanted), repairable, Finding::Basis::rule);
  }
  // The wanted value comes before the found one here, the reverse of addRule, because what()
  // prints a convention's `claimed` as the custom.
  void addConvention(Code code, Severity severity, std::int32_t image, std::string field, std::string wanted,
                     std::string found) {
    add(code, severity, image, std::move(field), std::move(wanted), std::move(found), false,
        Finding::Basis::convention);
  }

  // "BM" is also a reserved word of 0x4D42: a BMP file's next bytes are its
  // size, never an icon's type of 1 or 2.
  bool iconHeaderAhead() const {
    if (file_.size() < fileHeaderBytes) return false;
    std::uint32_t type = le16(file_, typeOffset);
    return type == iconType || type == cursorType;
  }

  // A page of markup served under an icon's name: after blanks and a UTF-8
  // byte-order mark, a '<'.
  bool looksLikeMarkup() const {
    std::size_t start = startsWith(file_, utf8Mark) ? utf8Mark.size() : 0;
    while (start < file_.size() &&
           (file_[start] == ' ' || file_[start] == '\t' || file_[start] == '\n' || file_[start] == '\r'))
      ++start;
    return start < file_.size() && file_[start] == '<';
  }

  // Counts entries from 1, which leaves 0 in a finding to mean the file as a whole. It is called
  // for listed entries only, so the 16 bytes at `at` are inside the file. Each way out stores the
  // facts once, here or in the image check it hands over to.
  void checkEntry(std::int32_t number_) {
    std::size_t at = fileHeaderBytes + static_cast<std::size_t>(number_ - 1) * entryBytes;
    ImageFacts facts;
    facts.entry = number_;
    std::uint8_t width = file_[at + entryWidth];
    std::uint8_t height = file_[at + entryHeight];
    facts.rawWidth = width;
    facts.rawHeight = height;
    facts.rawColours = file_[at + entryColours];
    facts.claimedWidth = width == 0 ? sideOfZero : width;
    facts.claimedHeight = height == 0 ? sideOfZero : height;
    facts.claimedDepth = static_cast<std::int32_t>(le16(file_, at + entryBitCount));
    facts.claimedBytes = le32(file_, at + entryBytesInResource);
    facts.offset = le32(file_, at + entryOffset);
    readAsBitmapHeader(facts);
    std::uint8_t reserved = file_[at + entryReserved];
    if (reserved != 0)
      addRule("entry-reserved", Severity::warning, number_, "reserved byte",
              number(reserved) + (reserved == dotNetReserved ? " (as .NET writes it)" : ""), "0", true);
    // An image placed here would have the directory's own bytes read as its header. The limit is
    // the claimed end of the directory, also when the file is too short to hold it.
    if (facts.offset < directoryEnd_) {
      addRule("entry-offset", Severity::error, number_, "image offset", number(facts.offset) + ", inside the directory",
              "at least " + number(directoryEnd_));
      result_.images.push_back(facts);
      return;
    }
    if (facts.offset >= file_.size()) {
      add("image-missing", Severity::error, number_, "image offset", number(facts.offset),
          "past the end of the file (" + number(file_.size()) + " bytes)");
      result_.images.push_back(facts);
      return;
    }
    std::span<const std::uint8_t> rest = file_.subspan(facts.offset);
    // `rest` has at least one byte here. A file that ends after 89 50 4E was cut inside a PNG
    // signature; without this test those three bytes would be reported as a cut bitmap header, and
    // four to seven such bytes as a bitmap header of unknown size.
    if (rest.size() < pngSignature.size() && std::equal(rest.begin(), rest.end(), pngSignature.begin())) {
      add("image-missing", Severity::error, number_, "image", "a PNG signature",
          "its first " + number(rest.size()) + " bytes, then the end of the file");
      result_.images.push_back(facts);
      return;
    }
    // The image's own first bytes tell its coding; no entry field does. Both checks take a copy of
    // the facts, so what they fill in reaches the result only through the copy they store.
    if (startsWith(rest, pngSignature))
      checkPng(facts, facts.offset, true);
    else
      checkDib(facts, at);
  }

  // Records the 40 bytes at the offset as bitmap header fields whatever they are, even for a
  // PNG-coded image or an offset inside the directory, and adds no finding. The sum is taken in 64
  // bits, so that an offset near 4 GiB cannot wrap round to a small one and pass the test.
  void readAsBitmapHeader(ImageFacts& facts) const {
    if (std::uint64_t{facts.offset} + infoHeaderBytes > file_.size()) return;
    std::span<const std::uint8_t> header = file_.subspan(facts.offset, infoHeaderBytes);
    ImageFacts::AsBitmapHeader& as = facts.asBitmap;
    as.inFile = true;
    as.size = le32(header, 0);
    as.width = static_cast<std::int32_t>(le32(header, dibWidth));
    as.height = static_cast<std::int32_t>(le32(header, dibHeight));
    as.planes = static_cast<std::uint16_t>(le16(header, dibPlanes));
    as.bits = static_cast<std::uint16_t>(le16(header, dibBitCount));
    as.compression = le32(header, dibCompression);
    as.coloursUsed = le32(header, dibColoursUsed);
    as.xPelsPerMeter = le32(header, dibXPelsPerMeter);
    as.yPelsPerMeter = le32(header, dibYPelsPerMeter);
    as.coloursImportant = le32(header, dibColoursImportant);
  }

  // The entry's own fields against what the image showed.
  void checkEntryAgainstImage(const ImageFacts& facts, std::size_t at, bool sidesKnown) {
    std::int32_t n = facts.entry;
    if (sidesKnown && (facts.claimedWidth != facts.width || facts.claimedHeight != facts.height)) {
      // Marks the finding repairable only if the image's true sides fit in an entry. A 300 x 300
      // image has no right value to write there.
      bool provable = facts.width <= largestEntrySide && facts.height <= largestEntrySide;
      // A byte of 255 where 256 is meant is the milder finding, but only if nothing else is wrong.
      // An image of 256 x 256 listed as 255 x 255 gives entry-255; one of 256 x 32 listed as 255 x
      // 48 gives entry-size, since its height is wrong in its own right.
      bool written255 = (facts.width == sideOfZero && file_[at + entryWidth] == 255) ||
                        (facts.height == sideOfZero && file_[at + entryHeight] == 255);
      bool otherwiseEqual = (facts.claimedWidth == facts.width || (facts.width == sideOfZero && written255)) &&
                            (facts.claimedHeight == facts.height || (facts.height == sideOfZero && written255));
      if (written255 && otherwiseEqual)
        add("entry-255", Severity::warning, n, "width and height", sides(facts.claimedWidth, facts.claimedHeight),
            sides(facts.width, facts.height) + ", written 0 in an entry", true);
      else
        add("entry-size", Severity::error, n, "width and height", sides(facts.claimedWidth, facts.claimedHeight),
            sides(facts.width, facts.height) + (provable ? "" : ", more than an entry holds"), provable);
    }
    if (cursor_) return;  // a cursor's planes and bit count hold its hot spot
    std::uint32_t planes = le16(file_, at + entryPlanes);
    if (planes > 1) addRule("entry-planes", Severity::warning, n, "colour planes", number(planes), "0 or 1", true);
    if (facts.depth != 0 && facts.claimedDepth != facts.depth) {
      // A reader that takes alpha from the entry loses it from a 32-bit
      // bitmap listed as 0.
      bool losesAlpha = facts.depth == pngDepth && facts.coding == ImageFacts::Coding::bmp;
      // For a bitmap, 32 bits listed as 0 is a warning, 24 bits listed as 0 a note, and 24 bits
      // listed as 32 an error. A PNG-coded image gets a note for 0 and a warning for any other
      // wrong count.
      if (facts.claimedDepth == 0)
        add("entry-bits", losesAlpha ? Severity::warning : Severity::note, n, "bit count", "0",
            number(static_cast<std::uint64_t>(facts.depth)), true);
      else
        // A PNG-coded image's own header gives every reader its depth.
        add("entry-bits", facts.coding == ImageFacts::Coding::png ? Severity::warning : Severity::error, n, "bit count",
            number(static_cast<std::uint64_t>(facts.claimedDepth)), number(static_cast<std::uint64_t>(facts.depth)),
            true);
    }
  }

  void checkEntryColours(const ImageFacts& facts, std::size_t at, std::uint64_t coloursUsed) {
    if (cursor_ || facts.depth == 0) return;
    // Either the full table's count or the colours the header says it
    // uses; 0 from 8 bits on, which a byte cannot count.
    std::uint64_t full = facts.depth < largestIndexedDepth ? std::uint64_t{1} << facts.depth : 0;
    std::uint8_t colours = file_[at + entryColours];
    // At 4 bits `full` is 16: an entry may say 16, or 10 if the header says that 10 colours are
    // used. At 8 bits and above `full` is 0 and nothing else passes, whatever the header says.
    if (colours != full && (full == 0 || coloursUsed == 0 || colours != coloursUsed))
      add("entry-colours", Severity::note, facts.entry, "colour count", number(colours), number(full), true);
  }

  // An image whose end was not found has no true length to compare with, so the entry's claim is
  // then left unjudged.
  void checkEntryBytes(ImageFacts& facts, bool extentKnown) {
    if (!extentKnown) return;
    if (facts.claimedBytes != facts.bytes)
      add("entry-bytes", Severity::error, facts.entry, "bytes-in-resource", number(facts.claimedBytes),
          number(facts.bytes), true);
  }

  // Measures the parts in the order they lie in: header, colour table, pixels, mask. Each part's
  // place follows from the ones before it, so the walk stops at the first that cannot be measured.
  // Every return must store the facts first, and facts.bytes is filled in only near the end, once
  // the extent is worked out.
  void checkDib(ImageFacts facts, std::size_t at) {
    std::int32_t n = facts.entry;
    facts.coding = ImageFacts::Coding::bmp;
    std::span<const std::uint8_t> dib = file_.subspan(facts.offset);
    // The header's size word takes four bytes, and nothing can be told about the image without it.
    if (dib.size() < 4) {
      add("image-missing", Severity::error, n, "image header", "a bitmap header", number(dib.size()) + " bytes");
      result_.images.push_back(facts);
      return;
    }
    std::uint32_t headerBytes = le32(dib, 0);
    facts.headerBytes = headerBytes;
    bool core = headerBytes == coreHeaderBytes;
    bool later = std::find(laterHeaderBytes.begin(), laterHeaderBytes.end(), headerBytes) != laterHeaderBytes.end();
    if (!core && !later && headerBytes != infoHeaderBytes) {
      addRule("dib-header-unknown", Severity::error, n, "header size", number(headerBytes),
              "40, 52, 56, 64, 108, 124 or 12");
      result_.images.push_back(facts);
      return;
    }
    if (dib.size() < headerBytes) {
      add("image-missing", Severity::error, n, "image header", number(headerBytes) + " bytes",
          number(dib.size()) + " bytes");
      result_.images.push_back(facts);
      return;
    }
    if (core || later) addRule("dib-header-size", Severity::warning, n, "header size", number(headerBytes), "40");
    // The core header's sides are unsigned, the others' signed.
    std::int64_t width =
        core ? std::int64_t{le16(dib, coreWidth)} : std::int64_t{static_cast<std::int32_t>(le32(dib, dibWidth))};
    std::int64_t stored =
        core ? std::int64_t{le16(dib, coreHeight)} : std::int64_t{static_cast<std::int32_t>(le32(dib, dibHeight))};
    std::uint32_t planes = le16(dib, core ? corePlanes : dibPlanes);
    auto bits = static_cast<std::int32_t>(le16(dib, core ? coreBitCount : dibBitCount));
    facts.headerWidth = width;
    facts.headerHeight = stored;
    facts.headerBits = bits;
    facts.compression = core ? 0 : le32(dib, dibCompression);
    facts.coloursUsed = core ? 0 : le32(dib, dibColoursUsed);
    // A negative height is a bitmap whose rows run from the top: legal in a
    // BMP file, and some readers take it in an icon too.
    if (stored < 0 && width > 0) {
      facts.topDown = true;
      // The height is held in 64 bits, so even the lowest 32-bit value, -2,147,483,648, can be
      // turned round without overflow. It then fails the range test below.
      stored = -stored;
      addRule("dib-top-down", Severity::warning, n, "header height", std::to_string(facts.headerHeight),
              number(static_cast<std::uint64_t>(stored)) + ", rows from the bottom");
    }
    // These limits also guard the arithmetic further down: with sides of at most 65,536 the row
    // and extent products stay far inside 64 bits, and the casts to 32 bits lose nothing.
    if (width <= 0 || stored <= 0 || width > largestDibSide || stored > 2 * std::int64_t{largestDibSide}) {
      addRule("dib-size", Severity::error, n, "header width and height", sides(width, stored),
              "sides from 1 to 65,536");
      result_.images.push_back(facts);
      return;
    }
    // The stored height covers the image and its mask. One that is the
    // entry's own height, or odd, was written without the mask.
    std::int64_t height = stored / 2;
    // A smaller image under a larger entry has a height twice its own width,
    // and is read so.
    bool single = stored == facts.claimedHeight && width == facts.claimedWidth;
    // Under an entry of 32 x 32, a stored height of 64 is sound and gives 32 rows. One of 32 with
    // a width of 32 is `single`: it is reported and read as 32 rows. One of 32 with a width of 16
    // is read as a smaller image, 16 x 16. An odd 33 is reported and read as 16 rows.
    if (single || stored % 2 != 0) {
      addRule("dib-height", Severity::error, n, "header height", number(static_cast<std::uint64_t>(stored)),
              number(2 * static_cast<std::uint64_t>(facts.claimedHeight)) + " (the image and its mask)");
      if (single) height = stored;
    }
    facts.width = static_cast<std::int32_t>(width);
    // A stored height of 1 halves to 0, which elsewhere stands for sides that are not known, so at
    // least one row is kept.
    facts.height = static_cast<std::int32_t>(std::max<std::int64_t>(height, 1));
    if (planes != 1) addRule("dib-planes", Severity::warning, n, "header planes", number(planes), "1");
    // No row length can be worked out from such a bit count, so the walk ends here. The sides are
    // known by now, and the entry is still held to them.
    if (std::find(dibBitCounts.begin(), dibBitCounts.end(), bits) == dibBitCounts.end()) {
      addRule("dib-bits", Severity::error, n, "header bit count", number(static_cast<std::uint64_t>(bits)),
              "1, 4, 8, 16, 24 or 32");
      checkEntryAgainstImage(facts, at, true);
      result_.images.push_back(facts);
      return;
    }
    facts.depth = bits;
    if (bits == highColourDepth)
      addRule("dib-bits-16", Severity::warning, n, "header bit count", "16",
              "1, 4, 8, 24 or 32, which every reader takes");
    checkEntryAgainstImage(facts, at, true);
    std::uint32_t compression = core ? 0 : le32(dib, dibCompression);
    // The lengths worked out below are those of uncompressed rows, so the extent of such an image
    // is left unknown.
    if (compression != 0) {
      addRule("dib-compressed", Severity::warning, n, "compression", number(compression), "0 (none)");
      result_.images.push_back(facts);
      return;
    }
    if (!core &&
        (le32(dib, dibXPelsPerMeter) != 0 || le32(dib, dibYPelsPerMeter) != 0 || le32(dib, dibColoursImportant) != 0))
      addConvention("dib-fields", Severity::note, n, "resolution and important colours", "0", "not 0");
    // Depths above 8 need no table and get 0 here. If their header still says that colours are
    // used, tableEntries counts those, and the pixels are looked for after them.
    std::uint64_t fullTable = bits <= largestIndexedDepth ? std::uint64_t{1} << bits : 0;
    std::uint64_t coloursUsed = facts.coloursUsed;
    // The table the readers read: colours-used entries, at most 256, or the
    // full table of an indexed depth.
    std::uint64_t tableEntries = coloursUsed != 0 ? std::min(coloursUsed, largestTable) : fullTable;
    // At 4 bits the full table has 16 colours: 20 used is an error, 10 a warning, and 0 means the
    // full table. The number read stops at 256 however large the claim.
    if (bits <= largestIndexedDepth && coloursUsed > fullTable) {
      addRule("dib-colours-used", Severity::error, n, "colours used", number(coloursUsed),
              "at most " + number(fullTable) + " for " + number(static_cast<std::uint64_t>(bits)) + " bits");
    } else if (bits <= largestIndexedDepth && coloursUsed != 0 && coloursUsed < fullTable) {
      addConvention("dib-table-short", Severity::warning, n, "colours used", "a full table of " + number(fullTable),
                    number(coloursUsed));
    }
    checkEntryColours(facts, at, coloursUsed);
    auto w = static_cast<std::uint64_t>(facts.width);
    auto h = static_cast<std::uint64_t>(facts.height);
    // Rows are padded to whole groups of four bytes. At 17 pixels and 4 bits a row has 68 bits, so
    // (68 + 31) / 32 = 3 groups, or 12 bytes; its mask row has 17 bits and takes 4 bytes.
    std::uint64_t rowBytes = (w * static_cast<std::uint64_t>(bits) + 31) / 32 * 4;
    std::uint64_t maskRowBytes = (w + 31) / 32 * 4;
    // Offsets from the start of the image. For 32 x 32 at 4 bits with a 40-byte header: the table
    // takes 16 * 4 = 64 bytes, so the pixels start at 104; they take 16 * 32 = 512, so the mask
    // starts at 616; it takes 4 * 32 = 128, so the image ends at 744.
    std::uint64_t tableAt = headerBytes;
    std::uint64_t pixelsAt = tableAt + tableEntries * (core ? coreTableEntryBytes : tableEntryBytes);
    std::uint64_t maskAt = pixelsAt + rowBytes * h;
    std::uint64_t end = maskAt + maskRowBytes * h;
    // Must come before the table is looked at: isGreyRamp and the loop below index every entry
    // without a bounds test of their own.
    if (pixelsAt > dib.size()) {
      add("image-cut", Severity::error, n, "colour table", number(pixelsAt - tableAt) + " bytes",
          number(dib.size() - tableAt) + " bytes in the file");
      result_.images.push_back(facts);
      return;
    }
    facts.tableGreyRamp = bits <= largestIndexedDepth &&
                          isGreyRamp(dib.subspan(tableAt), tableEntries, core ? coreTableEntryBytes : tableEntryBytes);
    if (!core) {
      // A core table has three-byte entries with no reserved byte, so it is passed over. The first
      // byte that is not 0 settles the matter, which keeps this to one finding an image.
      for (std::uint64_t i = 0; i < tableEntries; ++i)
        if (dib[tableAt + i * tableEntryBytes + 3] != 0) {
          addConvention("table-alpha", Severity::note, n, "colour table's reserved bytes", "0",
                        "one of " + number(dib[tableAt + i * tableEntryBytes + 3]));
          break;
        }
    }
    // checkIndices and checkAlpha rely on this test, as they read every row without looking at the
    // end of the file.
    if (maskAt > dib.size()) {
      add("image-cut", Severity::error, n, "pixels", number(maskAt - pixelsAt) + " bytes",
          number(dib.size() - pixelsAt) + " bytes in the file");
      result_.images.push_back(facts);
      return;
    }
    // Pixels are looked at within a budget of the file's own size: images
    // that a hostile directory lays over one another are not read again and
    // again (they are said to overlap).
    if (spend(maskAt - pixelsAt)) {
      if (bits <= largestIndexedDepth) checkIndices(facts, dib.subspan(pixelsAt), rowBytes, tableEntries);
      if (bits == pngDepth) checkAlpha(facts, dib.subspan(pixelsAt), rowBytes);
    }
    // No mask, or part of one: the file ends first, or the entry's extent
    // is exactly the pixels and the next image starts where a mask would.
    bool cutByFile = end > dib.size();
    // Take the 744-byte image above at offset 22. If its entry claims 616 bytes and another image
    // starts at 638, inside the mask's range of 638 up to 766, the mask was left out, although the
    // file has bytes enough there.
    bool leftOut = facts.claimedBytes == maskAt && otherImageWithin(facts.offset + maskAt, facts.offset + end);
    if (cutByFile || leftOut) {
      add("mask-missing", bits == pngDepth ? Severity::warning : Severity::error, n, "mask",
          number(end - maskAt) + " bytes",
          number(leftOut ? 0 : dib.size() - maskAt) + (leftOut ? " bytes: the next image starts there" : " bytes"));
      // A mask left out still gives the image a true end, where its pixels stop. If the file ends
      // inside the mask there is no whole extent, and 0 tells checkLayout that it is unknown.
      facts.bytes = leftOut ? maskAt : 0;
      result_.images.push_back(facts);
      return;
    }
    facts.bytes = end;
    checkEntryBytes(facts, true);
    result_.images.push_back(facts);
  }

  // Finds the highest index in use and compares it once, so there is at most one finding an image.
  // With a table of 10 colours an index of 9 passes and 10 does not. The depth must be 1, 4 or 8,
  // or the division into a byte would not come out even.
  void checkIndices(const ImageFacts& facts, std::span<const std::uint8_t> pixels, std::uint64_t rowBytes,
                    std::uint64_t tableEntries) {
    auto bits = static_cast<std::uint32_t>(facts.depth);
    std::uint32_t perByte = 8 / bits;
    std::uint32_t mask = (1U << bits) - 1;
    std::uint64_t highest = 0;
    for (std::int32_t y = 0; y < facts.height; ++y) {
      std::span<const std::uint8_t> row =
          pixels.subspan(static_cast<std::size_t>(rowBytes * static_cast<std::uint64_t>(y)));
      for (std::int32_t x = 0; x < facts.width; ++x) {
        auto ux = static_cast<std::uint32_t>(x);
        // The leftmost pixel sits in the highest bits. At 4 bits the byte 0xA3 holds pixel 0 at
        // shift 4, index 10, and pixel 1 at shift 0, index 3.
        std::uint32_t shift = 8 - bits * (ux % perByte + 1);
        highest = std::max<std::uint64_t>(highest, (row[ux / perByte] >> shift) & mask);
      }
    }
    if (highest >= tableEntries)
      addRule("pixel-index", Severity::error, facts.entry, "pixel indices", "up to " + number(highest),
              "below " + number(tableEntries) + ", the table's length");
  }

  // Looks at the fourth byte of each pixel and stops at the first that is not 0, so an image that
  // uses its alpha usually costs little. Only an image with none is read to its end.
  void checkAlpha(const ImageFacts& facts, std::span<const std::uint8_t> pixels, std::uint64_t rowBytes) {
    for (std::int32_t y = 0; y < facts.height; ++y)
      for (std::int32_t x = 0; x < facts.width; ++x)
        if (pixels[static_cast<std::size_t>(rowBytes * static_cast<std::uint64_t>(y)) +
                   4 * static_cast<std::size_t>(x) + 3] != 0)
          return;
    add("alpha-zero", Severity::warning, facts.entry, "alpha", "32 bits with alpha",
        "every alpha byte 0, so that only the mask can show the image");
  }

  // Walks the stream chunk by chunk, with `at` standing on a chunk's length field at the top of
  // each round. A round moves it on by at least 12 bytes and not past the end, so the loop ends.
  // Only IEND gives the image a known length. The signature must have been matched by the caller.
  void checkPng(ImageFacts facts, std::size_t offset, bool listed) {
    std::int32_t n = facts.entry;
    facts.coding = ImageFacts::Coding::png;
    std::span<const std::uint8_t> png = file_.subspan(offset);
    std::size_t at = pngSignature.size();
    bool sawHeader = false;
    bool ended = false;
    bool sawPixels = false;
    bool cut = false;
    bool crcReported = false;
    while (!ended) {
      // A stream without IEND also ends where another image begins.
      if (at == png.size() || (listed && imageStartsAt(offset + at))) {
        add("png-no-iend", Severity::error, n, "PNG stream", "chunks to IEND",
            "no IEND after " + number(at) + " bytes");
        break;
      }
      if (png.size() - at < chunkFrameBytes) {
        // Cut in a chunk's frame: the pixels are whole when their chunks
        // came before, or all of this one's data is here.
        cut = true;
        // With 10 bytes left, two follow the length and type. An IDAT chunk of length 2 then has
        // all its data and lacks its CRC alone; one of length 5 does not have its data whole.
        std::size_t left = png.size() - at;
        constexpr std::size_t lengthAndType = 8;
        if (left < lengthAndType || std::string_view(reinterpret_cast<const char*>(&png[at + 4]), 4) != "IDAT")
          facts.pngPixelsWhole = sawPixels;
        else
          facts.pngPixelsWhole = be32(png, at) <= left - lengthAndType;
        add("png-cut", Severity::error, n, "PNG stream", "a whole chunk", "cut after " + number(at) + " bytes");
        break;
      }
      std::uint32_t length = be32(png, at);
      // Compared by subtraction, which the test above keeps from going below 0. A sum with a
      // length near 4 GiB could wrap where std::size_t has 32 bits, and the chunk would seem to
      // fit.
      if (length > png.size() - at - chunkFrameBytes) {
        // With 20 bytes left, 8 remain beyond the chunk's frame. An IDAT length of 10 does not
        // fit, but it is within 8 + 4 = 12, so the cut took only bytes of the CRC and the pixels
        // are whole.
        std::string_view cutType(reinterpret_cast<const char*>(&png[at + 4]), 4);
        cut = true;
        // Only its CRC cut off, a pixels' chunk's data is all here.
        facts.pngPixelsWhole = cutType != "IDAT" ? sawPixels : length <= png.size() - at - chunkFrameBytes + 4;
        add("png-cut", Severity::error, n, "PNG chunk", number(length) + " bytes",
            number(png.size() - at - chunkFrameBytes) + " bytes left");
        break;
      }
      std::span<const std::uint8_t> typeAndData = png.subspan(at + 4, std::size_t{length} + 4);
      std::uint32_t stored = be32(png, at + 8 + length);
      std::string_view type(reinterpret_cast<const char*>(typeAndData.data()), 4);
      // The order of the three tests bounds the work: after the first bad CRC no more are
      // computed, and a chunk the budget does not cover goes unchecked instead of being read.
      if (!crcReported && spend(typeAndData.size()) && crc32(typeAndData) != stored) {
        crcReported = true;
        facts.badCrc = crcKind(type);
        // A damaged IDAT chunk counts as the pixels themselves, not as something before them.
        facts.badCrcBeforePixels = !sawPixels && type != "IDAT";
        add("png-crc", Severity::error, n, "PNG chunk " + chunkTypeText(typeAndData.first(4)), "CRC " + number(stored),
            "CRC " + number(crc32(typeAndData)));
      }
      if (!sawHeader) {
        sawHeader = true;
        if (type != "IHDR" || length != ihdrBytes) {
          add("png-cut", Severity::error, n, "PNG header", "IHDR first", chunkTypeText(typeAndData.first(4)));
          break;
        }
        // IHDR's 13 bytes of data run from at + 8 to at + 20: width and height in four bytes each,
        // then bit depth, colour type, compression, filter and interlace in one each. The length
        // test above has to pass before they are read.
        facts.pngWidth = be32(png, at + 8);
        facts.pngHeight = be32(png, at + 12);
        // The stream's sides are unsigned 32-bit values, which the signed fields could not hold in
        // full. They are capped at 2^30 here, while pngWidth and pngHeight keep the values as
        // read.
        facts.width = static_cast<std::int32_t>(std::min<std::uint32_t>(facts.pngWidth, 1U << 30));
        facts.height = static_cast<std::int32_t>(std::min<std::uint32_t>(facts.pngHeight, 1U << 30));
        std::uint32_t depth = png[at + 16];
        std::uint32_t colourType = png[at + 17];
        facts.pngBitDepth = static_cast<std::uint8_t>(depth);
        facts.pngColourType = static_cast<std::uint8_t>(colourType);
        facts.pngInterlace = png[at + 20];
        std::string fault = ihdrFault(facts, png[at + 18], png[at + 19]);
        if (!fault.empty()) addRule("png-header", Severity::error, n, "PNG header", fault, "what PNG allows");
        // The depth of a pixel, as an entry's bit count gives it: a palette
        // image's is its bit depth.
        if (colourType < samplesOfColourType.size() && samplesOfColourType[colourType] != 0)
          facts.depth = static_cast<std::int32_t>(depth * samplesOfColourType[colourType]);
        // A header that PNG does not allow has been reported already, and is not also reported for
        // its format.
        if (fault.empty() && (depth != pngBitDepth || colourType != rgbaColourType))
          addRule("png-format", Severity::warning, n, "PNG format",
                  "bit depth " + number(depth) + ", colour type " + number(colourType), "8-bit RGBA (colour type 6)");
      }
      at += chunkFrameBytes + length;
      ended = type == "IEND";
      if (type == "IDAT") sawPixels = true;
    }
    // The two cut branches have set this for themselves. Every other way out of the loop has whole
    // chunks behind it, so it is enough that an IDAT was among them.
    if (!cut) facts.pngPixelsWhole = sawPixels;
    if (facts.width > 0 && (facts.width < smallestPngSide || facts.height < smallestPngSide))
      addConvention("png-small", Severity::warning, n, "PNG-coded image", "at least 256 x 256",
                    sides(facts.width, facts.height));
    // After IEND `at` stands just past that chunk's CRC, which makes it the length of the stream,
    // signature included.
    if (ended) facts.bytes = at;
    if (listed && sawHeader) {
      std::size_t entryAt = fileHeaderBytes + static_cast<std::size_t>(n - 1) * entryBytes;
      bool small = facts.width <= largestEntrySide && facts.height <= largestEntrySide;
      if (!small && facts.claimedWidth == sideOfZero && facts.claimedHeight == sideOfZero) {
        // Larger than an entry can say: 0 is the nearest it holds, and
        // readers that hold the entry to the image say so.
        add("entry-size", Severity::warning, n, "width and height", sides(facts.claimedWidth, facts.claimedHeight),
            sides(facts.width, facts.height) + ", more than an entry holds");
        // The sides were reported just above, so this call leaves them out and looks at the planes
        // and the bit count.
        ImageFacts seen = facts;
        seen.width = seen.height = sideOfZero;
        checkEntryAgainstImage(seen, entryAt, false);
      } else {
        checkEntryAgainstImage(facts, entryAt, true);
      }
      checkEntryBytes(facts, ended);
    }
    if (listed) result_.images.push_back(facts);
  }

  // Across images: overlaps, bytes between and after them.
  void checkLayout(bool wholeDirectory) {
    // A half-open range of file offsets: `to` is the first byte after the image, so two images
    // laid side by side share that number without overlapping.
    struct Extent {
      std::uint64_t from;
      std::uint64_t to;
      std::int32_t entry;
    };
    std::vector<Extent> extents;
    bool allKnown = wholeDirectory;
    for (const ImageFacts& image : result_.images) {
      // An image of unknown length cannot take part in the overlap test, and it rules out the
      // search for gaps as well.
      if (image.bytes == 0) {
        allKnown = false;
        continue;
      }
      extents.push_back({image.offset, image.offset + image.bytes, image.entry});
    }
    // Images may lie in the file in another order than their entries. Both loops below compare
    // each extent with what lies before it, so they need them by offset.
    std::sort(extents.begin(), extents.end(), [](const Extent& a, const Extent& b) { return a.from < b.from; });
    for (std::size_t i = 1; i < extents.size(); ++i)
      if (extents[i].from < extents[i - 1].to)
        addRule("image-overlap", Severity::error, extents[i].entry, "image offset",
                number(extents[i].from) + ", inside image " + number(static_cast<std::uint64_t>(extents[i - 1].entry)),
                "at least " + number(extents[i - 1].to));
    // If an extent is unknown, or entries were cut off, bytes that seem to belong to no image may
    // be part of one, so gaps and trailing bytes are not reported.
    if (!allKnown || extents.empty()) return;
    std::uint64_t end = directoryEnd_;
    for (const Extent& extent : extents) {
      if (extent.from > end)
        addRule("gap-bytes", Severity::warning, extent.entry, "image offset",
                number(extent.from) + ", " + number(extent.from - end) + " bytes after the last", number(end));
      // Keeps the furthest end so far. After an image from 54 to 800, one from 100 to 200 leaves
      // it at 800; taking 200 would report a gap that is not there.
      end = std::max(end, extent.to);
    }
    if (end < file_.size())
      addRule("trailing-bytes", Severity::warning, 0, "file size",
              number(file_.size()) + " bytes, " + number(file_.size() - end) + " after the last image", number(end));
  }

  // Readers without PNG in icons take no image of a file that holds only
  // PNG-coded ones.
  void checkPngOnly() {
    const std::vector<ImageFacts>& images = result_.images;
    // std::all_of is true for an empty list, so a directory without one whole entry would be
    // called PNG-only but for the first test.
    if (!images.empty() && std::all_of(images.begin(), images.end(),
                                       [](const ImageFacts& image) { return image.coding == ImageFacts::Coding::png; }))
      addConvention("png-only", Severity::warning, 0, "images", "one bitmap among them", "PNG-coded only");
  }

  // Must run after the entries are checked: it reads their facts, and it searches the findings
  // made so far before it speaks of missing sizes.
  void checkConventions() {
    const std::vector<ImageFacts>& images = result_.images;
    // The first image of each size and depth, found in one pass however
    // many the directory lists.
    std::map<std::tuple<std::int32_t, std::int32_t, std::int32_t>, std::int32_t> firstOfKind;
    for (const ImageFacts& image : images) {
      // Images without known sides or depth would meet under one key and be called duplicates of
      // each other.
      if (image.width == 0 || image.depth == 0) continue;
      if (image.width != image.height)
        addConvention("not-square", Severity::note, image.entry, "width and height", "square",
                      sides(image.width, image.height));
      // emplace leaves an element already there as it is, so `first` keeps the earliest entry of a
      // kind, and a third copy is reported against the first, not the second.
      auto [first, isNew] = firstOfKind.emplace(std::tuple(image.width, image.height, image.depth), image.entry);
      if (!isNew)
        addConvention("duplicate-image", Severity::warning, image.entry, "size and depth", "one image of each",
                      sides(image.width, image.height) + ", " + number(static_cast<std::uint64_t>(image.depth)) +
                          " bits, as image " + number(static_cast<std::uint64_t>(first->second)));
    }
    std::string missing;
    for (std::int32_t side : completeSides) {
      // Any depth and either coding will do for a size. A file with 16 x 16 and 32 x 32 images
      // ends up with \"48, 256\" missing.
      bool there = std::any_of(images.begin(), images.end(),
                               [&](const ImageFacts& image) { return image.width == side && image.height == side; });
      if (!there) missing += (missing.empty() ? "" : ", ") + std::to_string(side);
    }
    // Only of a file whose every image could be read as one.
    bool readWhole = std::none_of(result_.findings.begin(), result_.findings.end(), [](const Finding& f) {
      return f.code == "file-cut" || f.code == "image-cut" || f.code == "image-missing" || f.code == "entry-offset" ||
             f.code == "file-reserved";
    });
    if (!missing.empty() && !cursor_ && readWhole)
      addConvention("sizes-missing", Severity::note, 0, "sizes", "16, 32, 48 and 256", "no " + missing);
  }

  // Takes `bytes` from the budget of bytes looked at; false when it is spent.
  bool spend(std::uint64_t bytes) {
    // Grants all or nothing: a refusal leaves the budget untouched, so a smaller image later may
    // still be looked at. A file of 1,000 bytes starts with 2,000 + 1,048,576 = 1,050,576.
    if (bytes > budget_) return false;
    budget_ -= bytes;
    return true;
  }

  // Whether a table's colours are the grey levels of their indices, or
  // black and white for two.
  static bool isGreyRamp(std::span<const std::uint8_t> table, std::uint64_t entries, std::uint64_t entryBytes) {
    constexpr std::uint8_t white = 255;
    for (std::uint64_t i = 0; i < entries; ++i) {
      // In a table of 16, entry 5 must be 5, 5, 5; in a table of two, entry 1 must be 255, 255,
      // 255. All three bytes are held to one level, so their colour order does not matter. The
      // caller passes at most 256 entries, so the cast loses nothing.
      auto level = static_cast<std::uint8_t>(entries == 2 && i == 1 ? white : i);
      std::span<const std::uint8_t> colour = table.subspan(static_cast<std::size_t>(i * entryBytes), 3);
      if (colour[0] != level || colour[1] != level || colour[2] != level) return false;
    }
    return true;
  }

  // What IHDR holds that PNG does not allow; empty when nothing.
  static std::string ihdrFault(const ImageFacts& facts, std::uint8_t compression, std::uint8_t filter) {
    // The tests run from the sides to the interlace, and the first fault found is the only one
    // told.
    constexpr std::uint32_t largestSide = 0x7FFFFFFF;
    if (facts.pngWidth == 0 || facts.pngHeight == 0 || facts.pngWidth > largestSide || facts.pngHeight > largestSide)
      return "sides " + sides(facts.pngWidth, facts.pngHeight);
    // The bit depths of each colour type, as bits set: grey, -, RGB,
    // palette, grey and alpha, -, RGBA.
    constexpr std::array<std::uint32_t, 7> depthsOfColourType{
        0x1 | 0x2 | 0x8 | 0x80 | 0x8000, 0, 0x80 | 0x8000, 0x1 | 0x2 | 0x8 | 0x80, 0x80 | 0x8000, 0, 0x80 | 0x8000};
    std::uint32_t type = facts.pngColourType;
    std::uint32_t depth = facts.pngBitDepth;
    // Depth d is bit d - 1 of the set: 8 is 0x80 and 16 is 0x8000. RGB at depth 4 asks for 0x8,
    // which its set lacks, and is a fault. The range tests must stand first, as they keep the
    // index inside the array and the shift count valid for a depth of 0 or a large one.
    if (type >= depthsOfColourType.size() || depth == 0 || depth > 16 ||
        (depthsOfColourType[type] & (1U << (depth - 1))) == 0)
      return "bit depth " + number(depth) + " of colour type " + number(type);
    if (compression != 0 || filter != 0) return "compression " + number(compression) + ", filter " + number(filter);
    if (facts.pngInterlace > 1) return "interlace " + number(facts.pngInterlace);
    return {};
  }

  bool imageStartsAt(std::uint64_t offset) const {
    // The list holds the asking image's own offset too. The caller asks about places beyond its
    // signature, so an image does not find itself.
    return std::find(offsets_.begin(), offsets_.end(), offset) != offsets_.end();
  }

  static ImageFacts::BadCrc crcKind(std::string_view type) {
    using BadCrc = ImageFacts::BadCrc;
    if (type == "IHDR") return BadCrc::header;
    if (type == "IDAT") return BadCrc::imageData;
    // The fifth bit of the first letter: lower case for an ancillary chunk.
    constexpr char ancillaryBit = 0x20;
    // The t of tEXt is 0x74 and has the bit, so the chunk is ancillary; the P of PLTE is 0x50 and
    // lacks it, so the chunk is critical.
    return (type[0] & ancillaryBit) != 0 ? BadCrc::ancillary : BadCrc::otherCritical;
  }

  // Whether an entry's image starts in [from, to).
  bool otherImageWithin(std::uint64_t from, std::uint64_t to) const {
    return std::any_of(offsets_.begin(), offsets_.end(), [&](std::uint64_t at) { return at >= from && at < to; });
  }

  // Has to be declared before budget_, whose initial value is worked out from this view's size;
  // members are initialised in the order of their declaration.
  std::span<const std::uint8_t> file_;
  std::vector<std::uint64_t> offsets_;  // of every entry's image
  IconCheck result_;
  // Stands at the end of the file header until run() has read the image count, and has to be final
  // before the first entry is checked.
  std::size_t directoryEnd_ = fileHeaderBytes;
  // Twice the file and a little: what a file of images laid side by side
  // never spends.
  std::uint64_t budget_ = 2 * std::uint64_t{file_.size()} + lookSlack;
  bool cursor_ = false;
};

}  // namespace

std::string_view severityName(Severity severity) {
  switch (severity) {
    case Severity::error:
      return "error";
    case Severity::warning:
      return "warning";
    default:
      return "note";
  }
}

// Gives, for the three bases in turn: \"header planes: 2, where 1 belongs\", \"width and height:
// 32 x 16 (square by convention)\" and \"bytes-in-resource: the file says 616, its bytes show
// 744\".
std::string Finding::what() const {
  switch (basis) {
    case Finding::Basis::rule:
      return field + ": " + claimed + ", where " + actual + " belongs";
    case Finding::Basis::convention:
      return field + ": " + actual + " (" + claimed + " by convention)";
    default:
      return field + ": the file says " + claimed + ", its bytes show " + actual;
  }
}

bool IconCheck::has(std::string_view code) const {
  return std::any_of(findings.begin(), findings.end(), [&](const Finding& f) { return f.code == code; });
}

bool IconCheck::hasSeverity(Severity severity) const {
  return std::any_of(findings.begin(), findings.end(), [&](const Finding& f) { return f.severity == severity; });
}

// Makes a new Checker for each call, so that budget, offsets and findings start afresh.
IconCheck checkIcon(std::span<const std::uint8_t> file) { return Checker(file).run(); }

// False if any finding says that the file is another format, or that its header, an offset or an
// image's extent cannot be relied on. Wrong entry values alone, such as entry-bits or entry-bytes,
// leave it true, and so does a missing mask.
bool directoryHolds(const IconCheck& check) {
  constexpr std::string_view broken[] = {"file-cut",     "file-reserved", "file-type", "file-count-zero",
                                         "entry-offset", "image-missing", "image-cut", "image-overlap"};
  return std::none_of(check.findings.begin(), check.findings.end(), [&](const Finding& f) {
    // The prefix takes in not-icon itself and the codes for PNG, BMP, GIF and JPEG files, so a new
    // code for another format should begin the same way.
    return f.code.starts_with("not-icon") ||
           std::find(std::begin(broken), std::end(broken), f.code) != std::end(broken);
  });
}

}  // namespace vardomel::icon
