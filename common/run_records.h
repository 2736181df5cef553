// The long-lived records of one run: filled at start-up, read by the rest.
#pragma once

#include <cstdint>
#include <string>

namespace vardomel {

struct RunOptions {
  std::string iconDirectory;            // put directly in front of every file name
  std::string pageBaseName = "VARDOM";  // at most six characters
  bool sortListing = true;
  bool repairIcons = false;
  bool renderAll = false;  // RENDER=ALL: every icon form in its own colours
  bool dither = true;      // within RENDER=ALL; DITHER=NO: each pixel the nearest colour
  bool indexHtml = false;  // INDEX=HTML: an HTML index of the pages beside them
  bool checkAll = false;   // CHECK=ALL: every defect of every icon, and the readers' verdicts
  bool repairAll = false;  // REPAIR=ALL: every directory field the images prove, mended; implies checkAll
  std::string colourName;
};

struct ColourScheme {
  std::uint8_t background = 0xFF;  // one palette index in both nibbles
  constexpr std::uint8_t highNibble() const { return background & 0xF0; }
  constexpr std::uint8_t lowNibble() const { return background & 0x0F; }
};

struct RunCounters {
  std::int32_t processed = 0;
  std::int32_t defective = 0;
  std::int32_t repaired = 0;
  // CHECK=ALL: the icons with an error among their findings, and those
  // with a warning.
  bool checkedInFull = false;
  std::int32_t withErrors = 0;
  std::int32_t withWarnings = 0;
  // REPAIR=ALL: the icons mended in full, and those with something to
  // mend that were left as they were.
  bool repairedInFull = false;
  std::int32_t mended = 0;
  std::int32_t notMended = 0;
};

}  // namespace vardomel
