// The full check of an icon file: every field of its header, of each
// directory entry and of each image's own header, the colour tables, the
// extents of pixels and masks, a PNG's chunks to IEND, and the conventions.
// Each defect is a finding with a stable code. Only bytes inside the file are
// read; PNG pixels are never inflated.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vardomel::icon {

// error: the bytes contradict each other or leave data out; warning: legal
// but known to trip readers; note: a convention.
enum class Severity : std::uint8_t { error, warning, note };

std::string_view severityName(Severity severity);

// Every code the check gives, by what it concerns: the file, a directory
// entry, a bitmap, a PNG-coded image, the images together, the conventions.
// The checker builds only with codes from this list, and so does the
// readers' table, so that whatever reads the findings can hold them to it.
inline constexpr std::array<std::string_view, 50> findingCodes{
    "file-cut",
    "not-icon-png",
    "not-icon-bmp",
    "not-icon-gif",
    "not-icon-jpeg",
    "not-icon",
    "file-reserved",
    "file-type",
    "file-count-zero",
    "entry-reserved",
    "entry-offset",
    "image-missing",
    "entry-255",
    "entry-size",
    "entry-planes",
    "entry-bits",
    "entry-colours",
    "entry-bytes",
    "dib-header-unknown",
    "dib-header-size",
    "dib-size",
    "dib-top-down",
    "dib-height",
    "dib-planes",
    "dib-bits",
    "dib-bits-16",
    "dib-compressed",
    "dib-fields",
    "dib-colours-used",
    "dib-table-short",
    "image-cut",
    "table-alpha",
    "mask-missing",
    "pixel-index",
    "alpha-zero",
    "png-no-iend",
    "png-cut",
    "png-header",
    "png-crc",
    "png-format",
    "png-small",
    "image-overlap",
    "gap-bytes",
    "trailing-bytes",
    "png-only",
    "not-square",
    "duplicate-image",
    "sizes-missing",
};

constexpr bool isFindingCode(std::string_view code) {
  return std::find(findingCodes.begin(), findingCodes.end(), code) != findingCodes.end();
}

struct Finding {
  std::string_view code;  // stable: "entry-bytes"
  Severity severity = Severity::error;
  std::int32_t image = 0;  // the directory entry's number from 1; 0 for the file
  std::string field;       // "bytes-in-resource"
  std::string claimed;     // what the file says
  std::string actual;      // what its bytes show
  // A directory field that the image's own bytes prove: rewriting it would
  // mend the finding.
  bool repairable = false;
  // What `actual` stands for: what the image's own bytes show (bytes), the
  // value the format allows (rule: `claimed` is what the file holds), or
  // what a convention wants (convention: `claimed` is the convention,
  // `actual` what the file has).
  enum class Basis : std::uint8_t { bytes, rule, convention };
  Basis basis = Basis::bytes;
  std::string what() const;  // field, claimed and actual in words
  friend bool operator==(const Finding&, const Finding&) = default;
};

// One image the directory lists, as its entry claims and as its own bytes
// show it.
struct ImageFacts {
  enum class Coding : std::uint8_t { unknown, bmp, png };
  std::int32_t entry = 0;  // from 1
  Coding coding = Coding::unknown;
  std::int32_t claimedWidth = 0;  // 0 in the entry counts as 256
  std::int32_t claimedHeight = 0;
  std::int32_t claimedDepth = 0;
  std::uint32_t claimedBytes = 0;
  std::uint8_t rawWidth = 0;  // the entry's own bytes
  std::uint8_t rawHeight = 0;
  std::uint8_t rawColours = 0;
  std::uint32_t offset = 0;
  std::uint32_t headerBytes = 0;  // a bitmap's header size
  std::uint32_t compression = 0;
  std::int64_t headerWidth = 0;  // as its header says, before any check
  std::int64_t headerHeight = 0;
  std::int32_t width = 0;  // from the image's own header; 0 where unknown
  std::int32_t height = 0;
  std::int32_t depth = 0;
  std::uint64_t bytes = 0;  // its real extent; 0 where unknown
  // What the readers' models look at beyond the sizes: a bitmap's header
  // bit count (also one the check does not take), colours-used and whether
  // its rows run from the top; a PNG's bit depth and colour type, and the
  // first chunk whose CRC is wrong.
  std::int32_t headerBits = 0;
  std::uint32_t coloursUsed = 0;
  bool topDown = false;
  std::uint8_t pngBitDepth = 0;
  std::uint8_t pngColourType = 0;
  std::uint32_t pngWidth = 0;  // as IHDR holds them
  std::uint32_t pngHeight = 0;
  std::uint8_t pngInterlace = 0;
  // Every byte of the pixels' chunks is in the stream: it may end early
  // after them.
  bool pngPixelsWhole = false;
  // A colour table of grey levels 0, 1, 2, ... (black and white for two
  // colours), which some readers take as a grey image.
  bool tableGreyRamp = false;
  enum class BadCrc : std::uint8_t { none, header, imageData, otherCritical, ancillary };
  BadCrc badCrc = BadCrc::none;
  bool badCrcBeforePixels = false;  // in a chunk before the first IDAT
  // The 40 bytes at the image's offset read as a bitmap's header, whatever
  // the image is and wherever it starts: readers that never look at the
  // header's size, or at what the bytes are, read them so.
  struct AsBitmapHeader {
    bool inFile = false;  // all 40 bytes within the file
    std::uint32_t size = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t planes = 0;
    std::uint16_t bits = 0;
    std::uint32_t compression = 0;
    std::uint32_t coloursUsed = 0;
    std::uint32_t xPelsPerMeter = 0;
    std::uint32_t yPelsPerMeter = 0;
    std::uint32_t coloursImportant = 0;
    friend bool operator==(const AsBitmapHeader&, const AsBitmapHeader&) = default;
  };
  AsBitmapHeader asBitmap;
  friend bool operator==(const ImageFacts&, const ImageFacts&) = default;
};

struct IconCheck {
  std::vector<Finding> findings;
  std::vector<ImageFacts> images;
  std::uint64_t fileBytes = 0;
  bool has(std::string_view code) const;
  bool hasSeverity(Severity severity) const;
};

IconCheck checkIcon(std::span<const std::uint8_t> file);

// Whether the check found an icon file whose directory holds: a header and
// entries whose every image lies inside the file, and no other format under
// the name (a lone PNG is a picture, not an icon file).
bool directoryHolds(const IconCheck& check);

}  // namespace vardomel::icon
