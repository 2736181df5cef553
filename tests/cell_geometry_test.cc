// The cells' and labels' rectangles as the checkers' model has them
// (tests/page_geometry.py) against the program's own, and the index's areas
// against the pixels of a real run's page (tests/check_label_areas.py).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "label/label_geometry.h"
#include "tests/test_support.h"

namespace vardomel::testing {
namespace {

std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 0x0F];
  }
  return out.empty() ? "-" : out;
}

std::string text(const PictureRect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

bool havePillow() {
  bool present = runScript("/usr/bin/python3 -c 'import PIL'").status == 0;
  const char* required = std::getenv("VARDOMEL_REQUIRE_TOOLS");
  if (!present && required != nullptr && std::string(required) == "1") ADD_FAILURE() << "needs python3-pil";
  return present;
}

TEST(CellGeometry, TheCheckersModelGivesTheProgramsRectangles) {
  // Every cell with names of every width: none, narrow, wide, the longest
  // the listing gives, lower case, the fallback's codes, every printable
  // character, and longer than a row takes.
  std::string printable;
  for (int c = 32; c <= 127; ++c) printable += static_cast<char>(c);
  const std::vector<std::string> names = {"",
                                          "I",
                                          "W",
                                          "ICON",
                                          "WWWWWWWW",
                                          "%VWXY%VW",
                                          "FOLDER~1",
                                          "icon1~",
                                          std::string("\x00\x01\x82\xff", 4),
                                          "{}^_`-!",
                                          printable.substr(0, 48),
                                          printable.substr(48),
                                          std::string(30, 'M')};
  LabelFont font = LabelFont::build(0xFF);
  std::string input, expected;
  for (std::int32_t k = 0; k < grid::cellsPerPage; ++k)
    for (const std::string& name : names) {
      CellRects r = cellRects(name, grid::cellAt(k), font);
      std::string line = std::to_string(k) + " " + hex(name);
      input += line + "\n";
      expected += line + " " + text(r.share) + " " + text(r.icon) + " " + text(r.label) + " " + text(r.area) + "\n";
    }
  TempDir d;
  writeText(d / "cases", input);
  RunResult run =
      runScript(std::string("/usr/bin/python3 '") + SOURCE_DIR + "/tests/page_geometry.py' < '" + (d / "cases") + "'");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, expected);
}

TEST(CellGeometry, TheIndexAreasCoverTheDrawnIconsAndLabelsToThePixel) {
  if (!havePillow()) GTEST_SKIP() << "python3-pil missing";
  // Two grid rows: the longest labels in the outer columns (one wider than
  // its share, one reaching near the page's edge), short and narrow ones
  // between, a name the listing shortens with a tilde.
  const std::vector<std::string> names = {"awwwwwww", "b",        "ci", "dvxyd",   "e", "folder-closed",
                                          "g",        "wwwwwwww", "x",  "xi",      "y", "yi",
                                          "yy",       "z",        "zi", "zzzzzzzz"};
  TempDir d;
  ASSERT_EQ(::mkdir((d / "icons").c_str(), 0755), 0);
  for (const std::string& name : names) writeFile(d / ("icons/" + name + ".ico"), acceptedIcon());
  std::string folders;
  struct Run {
    std::string folder;
    std::vector<std::string> arguments;
  };
  for (const Run& run : {Run{"white", {}}, Run{"black", {"COLOR=BLACK"}}, Run{"own", {"RENDER=ALL", "COLOR=L-CYAN"}}}) {
    SCOPED_TRACE(run.folder);
    ASSERT_EQ(::mkdir((d / run.folder).c_str(), 0755), 0);
    std::vector<std::string> arguments = {"PATH=../icons/", "INDEX=HTML"};
    arguments.insert(arguments.end(), run.arguments.begin(), run.arguments.end());
    EXPECT_EQ(runVardomel(d / run.folder, arguments).status, 0);
    folders += " '" + (d / run.folder) + "'";
  }
  RunResult check =
      runScript(std::string("/usr/bin/python3 '") + SOURCE_DIR + "/tests/check_label_areas.py'" + folders);
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(check.output, "ok\n");
}

}  // namespace
}  // namespace vardomel::testing
