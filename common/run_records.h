// The long-lived records of one run: filled at start-up, read by the rest.
#pragma once

#include <cstdint>
#include <string>

namespace vardomel {

struct RunOptions {
  std::string iconDirectory;           // put directly in front of every file name
  std::string pageBaseName = "VARDOM"; // at most six characters
  bool sortListing = true;
  bool repairIcons = false;
  std::string colourName;
};

struct ColourScheme {
  std::uint8_t background = 0xFF;      // one palette index in both nibbles
  std::uint8_t highNibble = 0xF0;      // background AND 0xF0
  std::uint8_t lowNibble = 0x0F;       // background AND 0x0F
};

struct RunCounters {
  std::int32_t processed = 0;
  std::int32_t defective = 0;
  std::int32_t repaired = 0;
};

}  // namespace vardomel
