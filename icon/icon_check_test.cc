#include "icon/icon_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "icon/reader_verdicts.h"
#include "tests/test_support.h"

namespace vardomel::icon {
namespace {

using testing::acceptedIcon;
using testing::Bytes;

const std::string fixtures = std::string(SOURCE_DIR) + "/tests/fixtures/defects/";

std::set<std::string> codesOf(const IconCheck& check) {
  std::set<std::string> codes;
  for (const Finding& finding : check.findings) codes.insert(std::string(finding.code));
  return codes;
}

// Every fixture, each made from a sound icon by one named change, shows
// exactly the codes its generator lists.
TEST(IconCheck, EveryFixtureShowsItsCodes) {
  std::ifstream list(fixtures + "fixtures.tsv");
  ASSERT_TRUE(list) << "no fixture list";
  std::string line;
  std::getline(list, line);  // the header
  int seen = 0;
  while (std::getline(list, line)) {
    std::size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    std::string name = line.substr(0, tab);
    std::istringstream listed(line.substr(tab + 1));
    std::set<std::string> wanted{std::istream_iterator<std::string>(listed), {}};
    SCOPED_TRACE(name);
    EXPECT_EQ(codesOf(checkIcon(testing::readFile(fixtures + name))), wanted);
    ++seen;
  }
  EXPECT_GT(seen, 50);
}

// The classic defect is one case of the general one, said in full and
// mendable from the image's own bytes.
TEST(IconCheck, TheClassicDefectIsABytesInResourceThatLies) {
  IconCheck sound = checkIcon(acceptedIcon());
  EXPECT_EQ(codesOf(sound), (std::set<std::string>{"sizes-missing"}));
  IconCheck defective = checkIcon(acceptedIcon(true));
  ASSERT_EQ(defective.findings.size(), 2u);
  const Finding& finding = defective.findings[0];
  EXPECT_EQ(finding.code, "entry-bytes");
  EXPECT_EQ(finding.severity, Severity::error);
  EXPECT_EQ(finding.image, 1);
  EXPECT_TRUE(finding.repairable);
  EXPECT_EQ(finding.what(), "bytes-in-resource: the file says 728, its bytes show 744");
  EXPECT_EQ(defective.findings[1].what(), "sizes: no 16, 48, 256 (16, 32, 48 and 256 by convention)");
  ASSERT_EQ(defective.images.size(), 1u);
  EXPECT_EQ(defective.images[0].bytes, 744u);
}

// Cut anywhere, a file is read no further than it goes: each prefix of a
// many-image fixture is checked without reading past its end (the
// sanitizer build watches), and every cut inside the directory or an
// image says so.
TEST(IconCheck, EveryCutIsSaid) {
  Bytes full = testing::readFile(fixtures + "sound-full.ico");
  // Every seventh length, and every length near where an image starts.
  std::set<std::size_t> lengths;
  for (std::size_t length = 0; length < full.size(); length += 7) lengths.insert(length);
  for (const ImageFacts& image : checkIcon(full).images)
    for (std::size_t near = image.offset - 16; near < image.offset + 48; ++near) lengths.insert(near);
  for (std::size_t length : lengths) {
    SCOPED_TRACE(length);
    // A copy of its own, so that a read past its end is one past the heap
    // block, which the sanitizer build catches.
    Bytes prefix(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length));
    IconCheck check = checkIcon(prefix);
    std::set<std::string> codes = codesOf(check);
    bool cut = codes.count("file-cut") + codes.count("image-cut") + codes.count("image-missing") +
                   codes.count("mask-missing") + codes.count("png-cut") + codes.count("png-no-iend") >
               0;
    EXPECT_TRUE(cut);
    EXPECT_TRUE(check.hasSeverity(Severity::error) || codes.count("mask-missing") != 0);
  }
  // A bitmap header cut short is a missing image, never read as one: the
  // finding is the header's own, with its length and what the file holds
  // (another finding of the same code, on the entry, must not stand in).
  for (const ImageFacts& image : checkIcon(full).images) {
    if (image.coding != ImageFacts::Coding::bmp) continue;
    for (std::size_t length = image.offset; length < image.offset + image.headerBytes; ++length) {
      SCOPED_TRACE(length);
      Bytes prefix(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length));
      IconCheck check = checkIcon(prefix);
      EXPECT_EQ(codesOf(check).count("image-missing"), 1u);
      // At the file's end the image's offset is past it; within the
      // header, the header itself is short.
      const std::size_t held = length - image.offset;
      const std::string field = held == 0 ? "image offset" : "image header";
      const std::string claimed = held == 0  ? std::to_string(image.offset)
                                  : held < 4 ? "a bitmap header"
                                             : std::to_string(image.headerBytes) + " bytes";
      EXPECT_EQ(std::count_if(check.findings.begin(), check.findings.end(),
                              [&](const Finding& f) {
                                return f.code == "image-missing" && f.image == image.entry && f.field == field &&
                                       f.claimed == claimed &&
                                       f.actual == (held == 0 ? "past the end of the file (" + std::to_string(length) +
                                                                    " bytes)"
                                                              : std::to_string(held) + " bytes");
                              }),
                1);
    }
  }
  EXPECT_EQ(codesOf(checkIcon(full)), std::set<std::string>{});
}

struct Verdicts {
  std::string gdk, chromium, magick, icotool, pillow;
  bool operator==(const Verdicts&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Verdicts& v) {
  return out << v.gdk << " " << v.chromium << " " << v.magick << " " << v.icotool << " " << v.pillow;
}

Verdicts verdictsOf(const Bytes& file) {
  std::vector<ReaderVerdict> all = readerVerdicts(checkIcon(file));
  auto name = [&](std::size_t i) { return std::string(verdictName(all.at(i).verdict)); };
  return {name(0), name(1), name(2), name(3), name(4)};
}

// Which image a reader takes decides whether an image's defect reaches it:
// gdk-pixbuf takes the largest bitmap it can decode and refuses a file of
// PNG images only; Pillow the largest image; icotool and ImageMagick every
// one. (The whole table is measured against the readers by the agreement
// test; these are the choices.)
TEST(ReaderVerdicts, EachReaderJudgesTheImagesItTakes) {
  struct Case {
    std::string fixture;
    Verdicts verdicts;
    std::string gdkBecause;
  };
  const Case cases[] = {
      {"sound-full.ico", {"reads", "reads", "reads", "reads", "reads"}, ""},
      // The 48 x 48 bitmap compressed: gdk-pixbuf takes the 32 instead.
      {"dib-compressed.ico", {"reads", "reads", "reads", "refuses", "reads"}, ""},
      {"dib-compressed-2.ico", {"refuses", "reads", "refuses", "refuses", "reads"}, "dib-compressed"},
      {"png-only.ico", {"refuses", "reads", "reads", "reads", "reads"}, "png-only"},
      // 255 for 256 on the PNG, which Pillow takes and gdk-pixbuf never does.
      {"entry-255.ico", {"reads", "reads", "reads", "reads", "warns"}, ""},
      {"entry-size.ico", {"refuses", "reads", "reads", "reads", "warns"}, "entry-size"},
      {"image-cut.ico", {"reads", "reads", "refuses", "refuses", "refuses"}, ""},
      {"file-count-zero.ico", {"refuses", "refuses", "refuses", "refuses", "refuses"}, "file-count-zero"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    Bytes file = testing::readFile(fixtures + c.fixture);
    EXPECT_EQ(verdictsOf(file), c.verdicts);
    std::vector<ReaderVerdict> all = readerVerdicts(checkIcon(file));
    std::string because;
    for (std::string_view code : all[0].because) because += (because.empty() ? "" : " ") + std::string(code);
    EXPECT_EQ(because, c.gdkBecause);
  }
}

// A PNG file of one empty chunk of the given type, its CRC 0.
std::vector<std::uint8_t> pngOfOneChunk(std::string_view type) {
  std::vector<std::uint8_t> file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 0};
  file.insert(file.end(), type.begin(), type.end());
  file.insert(file.end(), {0, 0, 0, 0});
  return file;
}

const Finding* findingOf(const IconCheck& check, std::string_view code) {
  for (const Finding& finding : check.findings)
    if (finding.code == code) return &finding;
  return nullptr;
}

// A damaged PNG's chunk type may be any four bytes, and a finding's text
// goes into a console line as it is: a control byte there would end or steer
// the line, so the type is named in printable text.
TEST(IconCheck, ChunkTypesOfAnyBytesAreNamedInPrintableText) {
  struct Case {
    std::string type;
    std::string named;
  };
  const Case cases[] = {
      {"IEND", "IEND"},
      {std::string("I\n\0\\", 4), "I\\x0A\\x00\\x5C"},
      {"\t\r \x7F", "\\x09\\x0D\\x20\\x7F"},
      {std::string("\x89\xFF") + "a1", "\\x89\\xFFa1"},  // no ASCII, then a letter and a digit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    IconCheck check = checkIcon(pngOfOneChunk(c.type));
    const Finding* crc = findingOf(check, "png-crc");
    const Finding* cut = findingOf(check, "png-cut");
    ASSERT_NE(crc, nullptr);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(crc->field, "PNG chunk " + c.named);
    EXPECT_EQ(cut->actual, c.named);
  }
}

// A directory that lists one large image thousands of times is said to
// overlap, and its pixels are not read again for every entry: a hostile
// file costs the check about what its bytes are, not their square.
TEST(IconCheck, AnImageListedAgainAndAgainIsReadOnce) {
  constexpr std::size_t entries = 4000;
  constexpr std::uint32_t side = 1024;
  std::vector<std::uint8_t> file(6 + 16 * entries, 0);
  file[2] = 1;
  file[4] = entries & 0xFF;
  file[5] = entries >> 8;
  std::size_t image = file.size();
  std::vector<std::uint8_t> header(40, 0);
  auto put = [](std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  put(header, 0, 40);
  put(header, 4, side);
  put(header, 8, 2 * side);
  header[12] = 1;
  header[14] = 32;
  file.insert(file.end(), header.begin(), header.end());
  file.resize(file.size() + side * side * 4 + side * side / 8, 0);  // every alpha byte 0
  for (std::size_t i = 0; i < entries; ++i) {
    std::size_t at = 6 + 16 * i;
    put(file, at + 4, 1 | 32 << 16);
    put(file, at + 8, static_cast<std::uint32_t>(file.size() - image));
    put(file, at + 12, static_cast<std::uint32_t>(image));
  }
  IconCheck check = checkIcon(file);
  std::size_t overlaps = 0;
  std::size_t alphaLooks = 0;
  for (const Finding& finding : check.findings) {
    overlaps += finding.code == "image-overlap";
    alphaLooks += finding.code == "alpha-zero";
  }
  EXPECT_EQ(overlaps, entries - 1);
  EXPECT_GE(alphaLooks, 1u);
  EXPECT_LE(alphaLooks, 3u);
}

}  // namespace
}  // namespace vardomel::icon
