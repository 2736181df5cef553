/*
 * Turns the arguments into one capitalised text and picks the options out of it by plain substring
 * search, so a keyword also counts inside a longer word or another option's value. Options that
 * are absent keep the defaults of RunOptions. The colour name is only stored while parsing;
 * chooseColourScheme later looks it up in the table here and falls back to the default background.
 */
#include "app/run_options.h"

#include <array>
#include <cstdint>

#include "common/text.h"

namespace vardomel {
namespace {

constexpr std::size_t pageBaseNameLimit = 6;
constexpr std::string_view directoryMessage = "Vardomel - Using directory  ";

// The background byte holds the same palette index in both halves, as 0x99 does for index 9, so a
// row filled with it shows a single colour.
struct NamedColour {
  std::string_view name;
  std::uint8_t background;
};

// In the order the names are tried; several names share a colour.
constexpr std::array<NamedColour, 22> colourTable{{
    {"WHITE", 0xFF},  {"YELLOW", 0xBB},  {"L-MAGENTA", 0xDD}, {"MAGENTA", 0xDD}, {"RED", 0x99},       {"L-RED", 0x99},
    {"CYAN", 0xEE},   {"L-CYAN", 0xEE},  {"GREEN", 0xAA},     {"L-GREEN", 0xAA}, {"BLUE", 0xCC},      {"L-BLUE", 0xCC},
    {"D-GRAY", 0x77}, {"L-GRAY", 0x88},  {"GRAY", 0x88},      {"BROWN", 0x33},   {"D-MAGENTA", 0x55}, {"D-RED", 0x11},
    {"D-CYAN", 0x66}, {"D-GREEN", 0x22}, {"D-BLUE", 0x44},    {"BLACK", 0x00},
}};

constexpr std::uint8_t defaultBackground = 0xFF;

void printDirectoryLine(ConsoleWriter& console, const std::string& value) {
  console.print("");
  console.endLine();
  console.print(directoryMessage);
  console.printName(value);
  console.endLine();
}

}  // namespace

std::string commandLineText(const std::vector<std::string>& arguments) {
  std::string joined;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) joined += ' ';
    joined += arguments[i];
  }
  std::size_t start = joined.find_first_not_of(' ');
  // Text of blanks alone, or none, gives npos, which substr would answer with std::out_of_range;
  // hence the empty string.
  std::string text = start == std::string::npos ? std::string() : joined.substr(start);
  return foldLetters(text);
}

// In "PATH=A: B" the keyword starts at 0, the blank is at 7 and the value starts at 5, so two
// characters, "A:", are returned. The result is a copy and does not depend on commandLine staying
// alive.
std::optional<std::string> keywordValue(std::string_view commandLine, std::string_view keyword) {
  std::size_t start = commandLine.find(keyword);
  if (start == std::string_view::npos) return std::nullopt;
  std::size_t end = commandLine.find(' ', start);
  if (end == std::string_view::npos) end = commandLine.size();
  std::size_t valueStart = start + keyword.size();
  // The blank is searched from the keyword itself, so it can never lie
  // inside it; the value is empty when the blank follows the "=".
  return std::string(commandLine.substr(valueStart, end > valueStart ? end - valueStart : 0));
}

RunOptions parseRunOptions(std::string_view commandLine, ConsoleWriter& console) {
  RunOptions options;
  // DIR= is read second and so replaces PATH=, even with an empty value: "PATH=A DIR=" leaves
  // iconDirectory empty. Each one present prints its own line.
  for (std::string_view keyword : {"PATH=", "DIR="}) {
    if (std::optional<std::string> value = keywordValue(commandLine, keyword)) {
      options.iconDirectory = *value;
      printDirectoryLine(console, *value);
    }
  }
  if (std::optional<std::string> value = keywordValue(commandLine, "BITMAP="))
    options.pageBaseName = value->substr(0, pageBaseNameLimit);
  if (commandLine.find("SORT=NO") != std::string_view::npos) options.sortListing = false;
  // Searched for anywhere, whereas REPAIR=ALL below is read only from the first "REPAIR=":
  // "REPAIR=YES REPAIR=ALL" sets repairIcons alone, and the reverse order sets both.
  if (commandLine.find("REPAIR=YES") != std::string_view::npos) options.repairIcons = true;
  if (std::optional<std::string> value = keywordValue(commandLine, "COLOR=")) options.colourName = *value;
  // Only the start of the value is compared, so "RENDER=ALLX" counts as ALL; INDEX= and CHECK= are
  // treated alike.
  if (std::optional<std::string> value = keywordValue(commandLine, "RENDER="))
    options.renderAll = value->starts_with("ALL");
  if (commandLine.find("DITHER=NO") != std::string_view::npos) options.dither = false;
  if (std::optional<std::string> value = keywordValue(commandLine, "INDEX="))
    options.indexHtml = value->starts_with("HTML");
  if (std::optional<std::string> value = keywordValue(commandLine, "CHECK="))
    options.checkAll = value->starts_with("ALL");
  if (std::optional<std::string> value = keywordValue(commandLine, "REPAIR="))
    options.repairAll = value->starts_with("ALL");
  // The full repair runs inside the full check, which the catalogue makes only when checkAll is
  // set; without this line REPAIR=ALL alone would repair nothing.
  if (options.repairAll) options.checkAll = true;
  return options;
}

ColourScheme chooseColourScheme(std::string_view colourName) {
  std::uint8_t background = defaultBackground;
  for (const NamedColour& colour : colourTable) {
    // An exact match, and the table is in capitals: "RED" gives 0x99, but "red" would give the
    // default 0xFF. Names from the command line have been capitalised by commandLineText.
    if (colour.name == colourName) {
      background = colour.background;
      break;
    }
  }
  return ColourScheme{background};
}

}  // namespace vardomel
