#include "fuzz/fuzz_targets.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/run_options.h"
#include "icon/header_check.h"
#include "icon/icon_decoder.h"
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

namespace vardomel::fuzz {
namespace {

void require(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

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
  require(::write(fd, data, size) == static_cast<ssize_t>(size), "write");
  ::lseek(fd, 0, SEEK_SET);
  return fd;
}

// The scratch folder of iconOntoPage, with its page and icon: removed when
// the process ends, so that no replay or fuzzing run leaves it behind.
std::string scratchFolder;

void removeScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(scratchFolder, ignored);
}

}  // namespace

void commandLine(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> arguments = split(data, size, std::string_view("\0", 1));
  std::string text = commandLineText(arguments);
  std::string printed;
  ConsoleWriter console([&](std::string_view bytes) { printed += bytes; });
  RunOptions options = parseRunOptions(text, console);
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
    require(++reads <= size + 1, "every read takes at least one byte");
    std::string item = readListingItem(reader);
    try {
      if (std::optional<std::string> base = iconBaseName(item)) {
        require(base->find(' ') == std::string::npos, "no blank in a base name");
        require(base->size() < item.size(), "base name inside its item");
      }
    } catch (const FatalError& error) {
      require(item.find(' ') == std::string::npos, "only an icon item without a blank is refused");
    }
  }
}

void shortNames(const std::uint8_t* data, std::size_t size) {
  std::set<std::string> unique;
  for (std::string& name : split(data, size, std::string_view("/\0", 2)))
    if (!name.empty() && name != "." && name != "..") unique.insert(std::move(name));
  std::vector<std::string> names(unique.begin(), unique.end());
  std::vector<std::string> assigned = platform::assignShortNames(names);
  require(assigned.size() == names.size(), "one short name per name");
  std::set<std::string> seen;
  for (std::size_t i = 0; i < names.size(); ++i) {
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
  if (iconPath.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "vardomel-fuzz-XXXXXX").string();
    require(::mkdtemp(pattern.data()) != nullptr, "mkdtemp");
    scratchFolder = pattern;
    std::atexit(removeScratchFolder);
    iconPath = scratchFolder + "/I.ICO";
    page.begin(scratchFolder + "/P", 1, std::vector<std::uint8_t>(page::rowBytes, 0xFF));
  }
  std::uint8_t cell = size > 0 ? data[0] : 0;
  std::uint8_t colour = size > 1 ? data[1] : 0;
  std::string name(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 2 + cell % 13));
  name = name.substr(std::min<std::size_t>(name.size(), 2));

  FILE* out = std::fopen(iconPath.c_str(), "wb");
  require(out != nullptr, "icon file");
  std::fwrite(data, 1, size, out);
  std::fclose(out);
  bool repair = (colour & 1) != 0;
  using platform::ByteFile;
  using platform::FilePurpose;
  using platform::openByteFile;
  ByteFile icon =
      openByteFile(fs, iconPath, repair ? FilePurpose::iconToRepair : FilePurpose::icon, FailSegment::iconFile);
  RunCounters counters;
  inspectIcon(icon, iconPath, repair, counters, console);
  require(counters.processed == 1 && counters.defective >= counters.repaired, "counters");
  std::uint8_t background = static_cast<std::uint8_t>(17 * (colour >> 4));
  ColourScheme scheme{background};
  std::int32_t cellX = grid::cellX(cell % 8), cellY = grid::cellY(1 + (cell / 8) % 7);
  drawIcon(icon, cellX, cellY, scheme, page);
  LabelWriter().drawLabel(name, cellX, cellY, LabelFont::build(background), page);
  icon.close();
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
      require(nearest[p] == background && dithered[p] == background, "transparent pixels are the background");
      continue;
    }
    for (int c = 0; c < channels; ++c)
      require(
          colours.colour[p][static_cast<std::size_t>(c)] >= 0 && colours.colour[p][static_cast<std::size_t>(c)] <= 255,
          "8-bit colours");
    inPageColours = inPageColours && pagePalette[nearestIndex(colours.colour[p])] == colours.colour[p];
  }
  if (inPageColours) require(dithered == nearest, "a cell in page colours is drawn exactly");
}

}  // namespace vardomel::fuzz
