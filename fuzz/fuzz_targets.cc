/*
 * Six bodies each take arbitrary bytes as one input, drive one part of the program with them and
 * state through require what must hold whatever the bytes are. A broken statement prints its text
 * and aborts, which is how a fuzzer or the replay test notices it. Five bodies build their objects
 * anew on each call; iconOntoPage keeps its page, folder and icon path in statics, so successive
 * inputs draw onto the same page. The folder's path is also known to require, which removes the
 * folder before it aborts.
 */
#include "fuzz/fuzz_targets.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/run_options.h"
#include "icon/header_check.h"
#include "icon/icon_check.h"
#include "icon/icon_decoder.h"
#include "icon/reader_verdicts.h"
#include "index/check_table.h"
#include "label/label_font.h"
#include "label/label_writer.h"
#include "listing/listing_reader.h"
#include "page/cell_dither.h"
#include "page/cell_render.h"
#include "page/grid_layout.h"
#include "page/icon_transfer.h"
#include "page/page_format.h"
#include "page/page_writer.h"
#include "platform/io/byte_file.h"
#include "platform/io/text_file.h"
#include "platform/names/file_open.h"
#include "platform/names/file_system.h"
#include "platform/names/short_name.h"

// A sanitizer's report ends the process without its exit handlers.
#if defined(__SANITIZE_ADDRESS__)
#define VARDOMEL_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// GCC defines __SANITIZE_ADDRESS__, while Clang answers through __has_feature. The call sits in a
// nested #if because a preprocessor without __has_feature could not parse it in the #elif itself.
#define VARDOMEL_SANITIZED 1
#endif
#endif
#ifndef VARDOMEL_SANITIZED
#define VARDOMEL_SANITIZED 0
#endif
#if VARDOMEL_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

namespace vardomel::fuzz {
namespace {

// The icon-onto-page body's folder of its one page and its icon, removed at
// every end of the fuzzer: a normal exit, a broken invariant, a sanitizer's
// report.
std::string scratchFolder;

// Reached from require in any body, so the path may still be empty, and then there is nothing to
// remove. The error_code form keeps remove_all from throwing while the process is already ending,
// and a second call finds no folder and does nothing.
void removeScratchFolder() {
  if (scratchFolder.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(scratchFolder, ignored);
}

// Unlike assert, this also tests in builds with NDEBUG. The folder is removed here because abort
// runs no atexit handlers.
void require(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    removeScratchFolder();
    std::abort();
  }
}

// Empty parts are kept: n separators give n + 1 parts, so "a", NUL, NUL, "b" gives "a", "" and
// "b", and an empty input gives one empty part.
std::vector<std::string> split(const std::uint8_t* data, std::size_t size, std::string_view separators) {
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < size; ++i) {
    char c = static_cast<char>(data[i]);
    if (separators.find(c) != std::string_view::npos)
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

// A file holding `data`, in memory.
int memoryFile(const std::uint8_t* data, std::size_t size) {
  int fd = ::memfd_create("fuzz", 0);
  require(fd >= 0, "memfd_create");
  // A short write counts as a failure, since the body would then test other bytes than its input.
  // The write leaves the offset at the end, so it is set back to 0 for the reader to start at the
  // first byte.
  require(::write(fd, data, size) == static_cast<ssize_t>(size), "write");
  ::lseek(fd, 0, SEEK_SET);
  return fd;
}

// The scratch folder of iconOntoPage, with its page and icon: removed when
// the process ends, so that no replay or fuzzing run leaves it behind.

// A byte that would break a console line or a table row.
bool isControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

// Bytes from 0x80 up do not count, so UTF-8 text passes, and so would a C1 control written as two
// bytes; iconCheck looks for those separately.
bool hasControl(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return isControl(static_cast<unsigned char>(c)); });
}

// A name back from its table field, read as a reader of the table would:
// \t, \n, \\ and \xHH (capital digits), everything else as it stands;
// nothing when the field holds any other escape.
std::optional<std::string> unescapeField(std::string_view field) {
  constexpr std::string_view digits = "0123456789ABCDEF";
  constexpr std::size_t hexEscapeDigits = 2;
  std::string name;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\') {
      name += field[i];
      continue;
    }
    // Steps onto the character after the backslash; a backslash that ends the field is no escape.
    if (++i == field.size()) return std::nullopt;
    switch (field[i]) {
      case 't':
        name += '\t';
        break;
      case 'n':
        name += '\n';
        break;
      case '\\':
        name += '\\';
        break;
      case 'x': {
        // i stands on the x and is below the size, so the subtraction cannot wrap; both digits
        // must still follow.
        if (field.size() - i - 1 < hexEscapeDigits) return std::nullopt;
        std::size_t high = digits.find(field[i + 1]);
        std::size_t low = digits.find(field[i + 2]);
        if (high == std::string_view::npos || low == std::string_view::npos) return std::nullopt;
        // For \x1B the digits are 1 and 11, and 1 << 4 | 11 is 27, the escape byte.
        name += static_cast<char>(high << 4 | low);
        // Moves to the second digit; the loop's own step then goes past it.
        i += hexEscapeDigits;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return name;
}

}  // namespace

void commandLine(const std::uint8_t* data, std::size_t size) {
  // The length is given because a string_view made from the bare literal would end at the NUL and
  // hold no separator at all.
  std::vector<std::string> arguments = split(data, size, std::string_view("\0", 1));
  std::string text = commandLineText(arguments);
  std::string printed;
  ConsoleWriter console([&](std::string_view bytes) { printed += bytes; });
  RunOptions options = parseRunOptions(text, console);
  // The writer holds back a piece until its line ends. Without the flush, text printed with no
  // line end would never reach `printed`, and the check for ended lines would miss it.
  console.flush();
  require(options.pageBaseName.size() <= 6, "page base name of at most six characters");
  require(text.find_first_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos, "capitals only");
  require(printed.empty() || printed.substr(printed.size() - 2) == "\r\n", "lines ended");
  ColourScheme scheme = chooseColourScheme(options.colourName);
  require((scheme.background >> 4) == (scheme.background & 0x0F), "one index in both nibbles");
}

void listingItems(const std::uint8_t* data, std::size_t size) {
  platform::TextFileReader reader;
  reader.adopt(platform::hostFileAccess(), memoryFile(data, size));
  std::size_t reads = 0;
  while (!reader.atEnd()) {
    // Turns a reader that stands still into a report instead of an endless loop. For 3 bytes, 4
    // reads are let through and a fifth aborts.
    require(++reads <= size + 1, "every read takes at least one byte");
    std::string item = readListingItem(reader);
    try {
      if (std::optional<std::string> base = iconBaseName(item)) {
        require(base->find(' ') == std::string::npos, "no blank in a base name");
        require(base->size() < item.size(), "base name inside its item");
      }
    } catch (const FatalError& error) {
      // A FatalError is an accepted outcome for an item without a blank only. One thrown by the
      // read itself, outside the try, is not caught here.
      require(item.find(' ') == std::string::npos, "only an icon item without a blank is refused");
    }
  }
}

void shortNames(const std::uint8_t* data, std::size_t size) {
  std::set<std::string> unique;
  // A directory entry can hold neither a slash nor a NUL, so cutting at both leaves possible
  // names. The set drops repeats, as one directory cannot hold the same name twice.
  for (std::string& name : split(data, size, std::string_view("/\0", 2)))
    if (!name.empty() && name != "." && name != "..") unique.insert(std::move(name));
  std::vector<std::string> names(unique.begin(), unique.end());
  std::vector<std::string> assigned = platform::assignShortNames(names);
  require(assigned.size() == names.size(), "one short name per name");
  std::set<std::string> seen;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Hidden names are passed over before the uniqueness test, where two of them would clash with
    // their empty short names.
    if (platform::isHiddenName(names[i])) {
      require(assigned[i].empty(), "hidden names have none");
      continue;
    }
    require(platform::isValidShortName(assigned[i]), "a valid 8.3 name");
    require(seen.insert(assigned[i]).second, "short names are unique");
  }
  platform::DirectoryIndex index;
  index.rebuild(names);
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Together with the next check this means that no file's short name is another file's own
    // name: find gives one answer for a text, and it would have to be both files.
    require(index.find(names[i]) == names[i], "a name finds itself");
    if (!assigned[i].empty()) require(index.find(assigned[i]) == names[i], "a short name finds its file");
  }
}

void iconOntoPage(const std::uint8_t* data, std::size_t size) {
  // One page for the whole run; each input is one icon, its cell, colour and name.
  static platform::FileSystem fs;
  static ConsoleWriter console([](std::string_view) {});
  static PageWriter page(fs, console);
  static std::string iconPath;
  // An empty path marks the first input; folder, exit handlers and page are set up then and kept
  // for the later ones.
  if (iconPath.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "vardomel-fuzz-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so it needs a string it may change.
    // The path goes to scratchFolder only after success, so a failure here leaves nothing to
    // remove.
    require(::mkdtemp(pattern.data()) != nullptr, "mkdtemp");
    scratchFolder = pattern;
    // Registered after scratchFolder was constructed, so at exit it runs before that string is
    // destroyed.
    std::atexit(removeScratchFolder);
#if VARDOMEL_SANITIZED
    __sanitizer_set_death_callback(removeScratchFolder);
#endif
    iconPath = scratchFolder + "/I.ICO";
    page.begin(scratchFolder + "/P", 1, std::vector<std::uint8_t>(page::rowBytes, 0xFF));
  }
  // The first two bytes choose cell, colour and repair and also remain part of the icon file.
  // Missing bytes count as 0, so an empty input still runs through.
  std::uint8_t cell = size > 0 ? data[0] : 0;
  std::uint8_t colour = size > 1 ? data[1] : 0;
  // Takes up to 2 + cell % 13 bytes and then drops the first two, leaving 0 to 12 characters. With
  // cell 25 that is 14 bytes taken and 12 kept. The min in the next line keeps substr from
  // throwing on inputs shorter than two bytes.
  std::string name(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 2 + cell % 13));
  name = name.substr(std::min<std::size_t>(name.size(), 2));

  FILE* out = std::fopen(iconPath.c_str(), "wb");
  require(out != nullptr, "icon file");
  std::fwrite(data, 1, size, out);
  // Closing flushes the buffered bytes; the icon must be complete before it is opened again below.
  std::fclose(out);
  bool repair = (colour & 1) != 0;
  using platform::ByteFile;
  using platform::FilePurpose;
  using platform::openByteFile;
  ByteFile icon =
      openByteFile(fs, iconPath, repair ? FilePurpose::iconToRepair : FilePurpose::icon, FailSegment::iconFile);
  RunCounters counters;
  inspectIcon(icon, iconPath, repair, counters, console);
  // The counters are new for each input, so exactly one icon has been processed, and an icon
  // counted as repaired must also be counted as defective.
  require(counters.processed == 1 && counters.defective >= counters.repaired, "counters");
  // Multiplying by 17 puts the index in both nibbles: colour 0x31 gives 17 * 3 = 0x33, with its
  // lowest bit asking for repair.
  std::uint8_t background = static_cast<std::uint8_t>(17 * (colour >> 4));
  ColourScheme scheme{background};
  // Columns run from 0 to 7 and rows from 1 to 7: cell 200 gives column 0 and, from 25 % 7 = 4,
  // row 5.
  grid::Cell at{cell % 8, 1 + (cell / 8) % 7};
  drawIcon(icon, grid::cellX(at.column), grid::cellY(at.gridRow), scheme, page);
  LabelWriter().drawLabel(name, at, LabelFont::build(background), page);
  icon.close();
  // Opened separately from the page writer, so the length comes from the file system and not from
  // the writer's own state.
  ByteFile check = openByteFile(fs, scratchFolder + "/P01.BMP", FilePurpose::icon, FailSegment::pageFile);
  require(check.length() == page::fileBytes, "the page keeps its length");
}

void iconDecoder(const std::uint8_t* data, std::size_t size) {
  // An exact copy, so that AddressSanitizer sees any read past the file.
  std::vector<std::uint8_t> file(data, data + size);
  std::vector<icon::OfferedImage> offered = icon::offeredImages(file);
  for (const icon::OfferedImage& image : offered) {
    require(image.offset < file.size(), "an image inside the file");
    require(image.width >= icon::smallestSide && image.width <= icon::largestSide &&
                image.height >= icon::smallestSide && image.height <= icon::largestSide,
            "sides within bounds");
  }
  std::optional<icon::DecodedImage> decoded = icon::decodeIcon(file);
  // Refusing to decode is a valid outcome even when images were offered; only the reverse, a
  // decoded image with none offered, is an error.
  if (!decoded) return;
  require(!offered.empty(), "decoded only what was offered");
  require(
      decoded->pixels.size() == static_cast<std::size_t>(decoded->width) * static_cast<std::size_t>(decoded->height),
      "as many pixels as the sides say");
  std::uint8_t background = size > 0 ? data[0] & 0x0F : 0;
  CellIndices nearest = renderCell(*decoded, background, CellColours::nearest);
  CellIndices dithered = renderCell(*decoded, background, CellColours::dithered);
  TrueColourCell colours = trueColourCell(*decoded, background);
  bool inPageColours = true;
  for (std::size_t p = 0; p < cellSize; ++p) {
    require(nearest[p] < 16 && dithered[p] < 16, "palette indices");
    if (!colours.drawn[p]) {
      // Leaving the loop here also keeps undrawn pixels from deciding whether the cell is in page
      // colours.
      require(nearest[p] == background && dithered[p] == background, "transparent pixels are the background");
      continue;
    }
    for (int c = 0; c < channels; ++c)
      require(
          colours.colour[p][static_cast<std::size_t>(c)] >= 0 && colours.colour[p][static_cast<std::size_t>(c)] <= 255,
          "8-bit colours");
    // One drawn pixel that differs from its nearest palette entry clears the flag for the whole
    // cell.
    inPageColours = inPageColours && pagePalette[nearestPageColour(colours.colour[p])] == colours.colour[p];
  }
  // Exact colours leave no error to spread, so dithering must change nothing. A wholly transparent
  // cell comes here too, with both renderings all background.
  if (inPageColours) require(dithered == nearest, "a cell in page colours is drawn exactly");
}

void iconCheck(const std::uint8_t* data, std::size_t size) {
  // An exact copy, so that AddressSanitizer sees any read past the file.
  std::vector<std::uint8_t> file(data, data + size);
  icon::IconCheck check = icon::checkIcon(file);
  require(check.fileBytes == size, "the file's length");

  // One facts entry per directory entry read, numbered from 1, never more
  // than the header counts.
  constexpr std::size_t countAt = 4;
  // Reads the count from the raw bytes, low byte first, independently of checkIcon: 02 01 is 2 +
  // 256 = 258. A file too short to hold the count gives 0, and then no image may be reported.
  std::size_t headerCount = size >= countAt + 2 ? std::size_t{data[countAt]} | std::size_t{data[countAt + 1]} << 8 : 0;
  require(check.images.size() <= headerCount, "no more images than the directory lists");
  auto entries = static_cast<std::int32_t>(check.images.size());
  std::set<std::int32_t> numbers;
  for (const icon::ImageFacts& image : check.images) {
    require(image.entry >= 1 && image.entry <= entries, "an image's entry from 1 to the count");
    // Numbers within 1 to `entries`, none repeated and as many as there are entries, must use each
    // number exactly once.
    require(numbers.insert(image.entry).second, "one facts entry per directory entry");
    // Only bytes inside the file are read, so a known extent ends inside it.
    require(image.bytes == 0 || image.offset + image.bytes <= size, "an image's extent inside the file");
  }

  for (const icon::Finding& finding : check.findings) {
    require(icon::isFindingCode(finding.code), "a known code");
    // Compares with the enumerator taken as the last; one added after it needs this bound moved,
    // as do the similar tests of basis and verdict.
    require(finding.severity <= icon::Severity::note, "a known severity");
    require(finding.basis <= icon::Finding::Basis::convention, "a known basis");
    // Image 0 stands for the file as a whole, 1 and up for a directory entry.
    require(finding.image >= 0 && finding.image <= entries, "the file or one of its entries");
    std::string what = finding.what();
    // It goes into a console line and a table field as it is.
    require(!what.empty() && !hasControl(what), "a finding's text is one line without control bytes");
    // Repairing rewrites a directory entry from what its image's bytes
    // prove; a convention proves nothing.
    if (finding.repairable) {
      require(finding.image >= 1, "only an entry is repaired");
      require(finding.basis != icon::Finding::Basis::convention, "no convention is repaired");
    }
  }

  std::vector<icon::ReaderVerdict> verdicts = icon::readerVerdicts(check);
  require(verdicts.size() == icon::allReaders.size(), "one verdict per reader");
  for (std::size_t r = 0; r < verdicts.size(); ++r) {
    const icon::ReaderVerdict& verdict = verdicts[r];
    require(verdict.reader == icon::allReaders[r], "verdicts in the order of the readers");
    require(verdict.verdict <= icon::Verdict::refuses, "a known verdict");
    require(verdict.because.empty() == (verdict.verdict == icon::Verdict::reads), "a reason exactly when not read");
    std::set<std::string_view> reasons;
    for (std::string_view code : verdict.because) {
      require(reasons.insert(code).second, "each reason once");
      // Two reasons need no finding behind them: the missing bitmap, accepted from gdkPixbuf
      // alone, and a reader's own limit, accepted from any reader. Other codes must be among the
      // findings of this check.
      bool noBitmap = code == icon::noBitmapReason && verdict.reader == icon::Reader::gdkPixbuf;
      require(noBitmap || code == icon::readerLimitReason || check.has(code), "a reason is a finding's code");
    }
  }

  // A second run over the same bytes shows results that depend on uninitialised memory or on state
  // left by the first.
  icon::IconCheck again = icon::checkIcon(file);
  require(again.findings == check.findings && again.images == check.images, "the same findings every time");
  require(icon::readerVerdicts(again) == verdicts, "the same verdicts every time");

  // The same bytes as an icon's name in the table.
  std::string_view name(reinterpret_cast<const char*>(data), size);
  std::string field = tsvField(name);
  require(!hasControl(field), "a field without tab, line end or control byte");
  // In UTF-8 the C1 controls are C2 80 to C2 9F, so the byte after each C2 is tested: C2 85
  // aborts, C2 A9 passes.
  for (std::size_t at = field.find('\xC2'); at != std::string::npos; at = field.find('\xC2', at + 1))
    require(at + 1 == field.size() || static_cast<unsigned char>(field[at + 1]) < 0x80 ||
                static_cast<unsigned char>(field[at + 1]) > 0x9F,
            "no C1 control in a field");
  // A field with an unknown escape gives nullopt, which equals no name, so it fails here as well.
  // Holding for all names, this means that two different names never share a field.
  require(unescapeField(field) == name, "a field gives its name back exactly");
}

}  // namespace vardomel::fuzz
