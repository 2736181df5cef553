#include "app/run_options.h"

#include <gtest/gtest.h>

namespace vardomel {
namespace {

struct Parsed {
  RunOptions options;
  std::string output;
};

Parsed parse(const std::string& text) {
  Parsed parsed;
  ConsoleWriter console([&](std::string_view bytes) { parsed.output += bytes; });
  parsed.options = parseRunOptions(text, console);
  console.flush();
  return parsed;
}

TEST(CommandLine, ArgumentsAreJoinedByBlanksCapitalisedAndLeftTrimmed) {
  EXPECT_EQ(commandLineText({}), "");
  EXPECT_EQ(commandLineText({"path=c:\\icons\\", "color=white"}), "PATH=C:\\ICONS\\ COLOR=WHITE");
  EXPECT_EQ(commandLineText({"", "  sort=no", "x "}), "SORT=NO X ");
  // Only a-z change: other bytes, tabs included, stay as they are.
  EXPECT_EQ(commandLineText({"\xe4\tb"}), "\xe4\tB");
}

TEST(CommandLine, OptionsTable) {
  struct Case {
    std::string line;
    std::string iconDirectory;
    std::string pageBaseName;
    bool sortListing;
    bool repairIcons;
    std::string colourName;
  };
  const Case cases[] = {
      {"", "", "VARDOM", true, false, ""},
      {"PATH=C:\\ICONS\\", "C:\\ICONS\\", "VARDOM", true, false, ""},
      {"XPATH=A\\", "A\\", "VARDOM", true, false, ""},  // inside a longer word
      {"PATH=A: B DIR=C:\\X\\", "C:\\X\\", "VARDOM", true, false, ""},
      {"DIR=C:\\X\\ PATH=A:", "C:\\X\\", "VARDOM", true, false, ""},  // DIR= holds, wherever it stands
      {"PATH= SORT=NO", "", "VARDOM", false, false, ""},
      {"PATH=A,B\tC", "A,B\tC", "VARDOM", true, false, ""},  // only a blank ends a value
      {"PATH=X PATH=Y", "X", "VARDOM", true, false, ""},     // the first occurrence counts
      {"BITMAP=CATALOGUE", "", "CATALO", true, false, ""},
      {"BITMAP=C:\\OUT\\P", "", "C:\\OUT", true, false, ""},
      {"BITMAP=AB", "", "AB", true, false, ""},
      {"BITMAP=", "", "", true, false, ""},
      {"SORT=NONE", "", "VARDOM", false, false, ""},
      {"NOSORT=NO", "", "VARDOM", false, false, ""},
      {"SORT=YES", "", "VARDOM", true, false, ""},
      {"REPAIR=YESTERDAY", "", "VARDOM", true, true, ""},
      {"REPAIR=NO COLOUR=RED", "", "VARDOM", true, false, ""},
      {"COLOR=BLACK", "", "VARDOM", true, false, "BLACK"},
      {"PATH=COLOR=RED", "COLOR=RED", "VARDOM", true, false, "RED"},  // a keyword inside a value counts
      {"COLOR=", "", "VARDOM", true, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    RunOptions options = parse(c.line).options;
    EXPECT_EQ(options.iconDirectory, c.iconDirectory);
    EXPECT_EQ(options.pageBaseName, c.pageBaseName);
    EXPECT_EQ(options.sortListing, c.sortListing);
    EXPECT_EQ(options.repairIcons, c.repairIcons);
    EXPECT_EQ(options.colourName, c.colourName);
  }
}

TEST(CommandLine, DirectoryLinesArePrintedForPathThenDir) {
  EXPECT_EQ(parse("").output, "");
  EXPECT_EQ(parse("PATH=A: B DIR=C:\\X\\").output,
            "\r\nVardomel - Using directory  A:\r\n\r\nVardomel - Using directory  C:\\X\\\r\n");
  EXPECT_EQ(parse("PATH= ").output, "\r\nVardomel - Using directory  \r\n");
  // A value of more than 52 characters does not fit after the 28-character message.
  std::string long53(53, 'D');
  EXPECT_EQ(parse("PATH=" + long53).output, "\r\nVardomel - Using directory  \r\n" + long53 + "\r\n");
  std::string long52(52, 'D');
  EXPECT_EQ(parse("PATH=" + long52).output, "\r\nVardomel - Using directory  " + long52 + "\r\n");
}

TEST(ColourScheme, EveryNameAndTheFallback) {
  const std::pair<const char*, int> table[] = {
      {"WHITE", 0xFF},  {"YELLOW", 0xBB}, {"L-MAGENTA", 0xDD}, {"MAGENTA", 0xDD},   {"RED", 0x99},
      {"L-RED", 0x99},  {"CYAN", 0xEE},   {"L-CYAN", 0xEE},    {"GREEN", 0xAA},     {"L-GREEN", 0xAA},
      {"BLUE", 0xCC},   {"L-BLUE", 0xCC}, {"D-GRAY", 0x77},    {"L-GRAY", 0x88},    {"GRAY", 0x88},
      {"BROWN", 0x33},  {"D-MAGENTA", 0x55}, {"D-RED", 0x11},  {"D-CYAN", 0x66},    {"D-GREEN", 0x22},
      {"D-BLUE", 0x44}, {"BLACK", 0x00},  {"PINK", 0xFF},      {"", 0xFF},          {"white", 0xFF},
      {"BLACKX", 0xFF}, {"GREY", 0xFF},
  };
  for (auto [name, background] : table) {
    SCOPED_TRACE(name);
    ColourScheme scheme = chooseColourScheme(name);
    EXPECT_EQ(scheme.background, background);
    EXPECT_EQ(scheme.highNibble, background & 0xF0);
    EXPECT_EQ(scheme.lowNibble, background & 0x0F);
  }
  // Through the command line, small letters are capitals by then.
  EXPECT_EQ(chooseColourScheme(parse(commandLineText({"color=d-gray"})).options.colourName).background, 0x77);
}

}  // namespace
}  // namespace vardomel
