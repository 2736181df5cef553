#include "app/run_options.h"

#include <gtest/gtest.h>

#include "page/page_format.h"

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

TEST(CommandLine, RenderAllAndDither) {
  // DITHER=NO is found like SORT=NO, anywhere; dithering is on otherwise.
  struct Case {
    std::string line;
    bool renderAll, dither;
  };
  const Case cases[] = {
      {"", false, true},
      {"RENDER=ALL", true, true},
      {"RENDER=ALL DITHER=NO", true, false},
      {"DITHER=NONE RENDER=ALLX", true, false},
      {"NODITHER=NO", false, false},
      {"PATH=DITHER=NO", false, false},  // inside a value too
      {"DITHER=YES RENDER=ALL", true, true},
      {"DITHER=N RENDER=ALL", true, true},
      {"DITHER= NO", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    RunOptions options = parse(c.line).options;
    EXPECT_EQ(options.renderAll, c.renderAll);
    EXPECT_EQ(options.dither, c.dither);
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

TEST(ColourScheme, EveryNameTakesThePaletteColourItNames) {
  // Each name by the colour it means, as red, green, blue; the page's own
  // palette says which colour the chosen index shows. Unknown names are white.
  const std::pair<const char*, std::uint32_t> table[] = {
      {"WHITE", 0xFFFFFF},     {"YELLOW", 0xFFFF00},  {"L-MAGENTA", 0xFF00FF}, {"MAGENTA", 0xFF00FF},
      {"RED", 0xFF0000},       {"L-RED", 0xFF0000},   {"CYAN", 0x00FFFF},      {"L-CYAN", 0x00FFFF},
      {"GREEN", 0x00FF00},     {"L-GREEN", 0x00FF00}, {"BLUE", 0x0000FF},      {"L-BLUE", 0x0000FF},
      {"D-GRAY", 0x808080},    {"L-GRAY", 0xC0C0C0},  {"GRAY", 0xC0C0C0},      {"BROWN", 0x808000},
      {"D-MAGENTA", 0x800080}, {"D-RED", 0x800000},   {"D-CYAN", 0x008080},    {"D-GREEN", 0x008000},
      {"D-BLUE", 0x000080},    {"BLACK", 0x000000},   {"PINK", 0xFFFFFF},      {"", 0xFFFFFF},
      {"white", 0xFFFFFF},     {"BLACKX", 0xFFFFFF},  {"GREY", 0xFFFFFF},
  };
  constexpr int paletteOffset = 54;
  for (auto [name, rgb] : table) {
    SCOPED_TRACE(name);
    ColourScheme scheme = chooseColourScheme(name);
    int index = scheme.background & 0x0F;
    EXPECT_EQ(scheme.background >> 4, index);                                     // the same index in both nibbles
    const std::uint8_t* entry = page::header.data() + paletteOffset + 4 * index;  // blue, green, red
    EXPECT_EQ(std::uint32_t(entry[2]) << 16 | std::uint32_t(entry[1]) << 8 | entry[0], rgb);
  }
  // Through the command line, small letters are capitals by then.
  EXPECT_EQ(chooseColourScheme(parse(commandLineText({"color=d-gray"})).options.colourName).background, 0x77);
}

}  // namespace
}  // namespace vardomel
