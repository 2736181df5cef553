// CHECK=ALL as a user meets it: the lines under each icon, the report's
// counts, the table beside the pages, the exit status, and a run without
// the keyword exactly as before.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/test_support.h"

namespace vardomel::testing {
namespace {

std::string head() {
  return bannerText() + crlf({"", "Vardomel - Using directory  ICONS/", "", "Vardomel - Sorting Directory"});
}

class CheckAllTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::mkdir((d / "icons").c_str(), 0755), 0);
    writeFile(d / "icons/good.ico", acceptedIcon());
    writeFile(d / "icons/Bad.ico", acceptedIcon(true));
    writeFile(d / "icons/page.ico", readFile(std::string(SOURCE_DIR) + "/tests/fixtures/defects/not-icon.ico"));
  }
  TempDir d;
};

const std::string sizesNote =
    "     sizes-missing note in the file: sizes: no 16, 48, 256 (16, 32, 48 and 256 by convention)";

TEST_F(CheckAllTest, FindingsUnderEachIconAndTheCountsInTheReport) {
  RunResult run = runVardomel(d.path(), {"PATH=icons/", "CHECK=ALL"});
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.output,
            head() + crlf({"Vardomel - Building Bitmap VARDOM01.BMP"}) +
                consoleLine({"ICONS/BAD.ICO", "     *** Warning ***   This Icon is Defective"}) +
                crlf({"     entry-bytes error in image 1: bytes-in-resource: the file says 728, its bytes show 744",
                      sizesNote, "     Refused by icotool", "ICONS/GOOD.ICO", sizesNote, "ICONS/PAGE.ICO",
                      "     not-icon error in the file: format: the file says an icon file, its bytes show an HTML or "
                      "XML page",
                      "     Refused by gdk-pixbuf, chromium, imagemagick, icotool, pillow", "", " 3  Icons processed.",
                      " 1  Icons Defective."}) +
                "\a" +
                crlf({" **** Warning : You Have  1  Defective Icons ****", " 2  Icons with errors.",
                      " 0  Icons with warnings."}));
  std::string rows = readText(d / "VARDOM.TSV");
  std::string readsAll;
  for (const char* reader : {"gdk-pixbuf", "chromium", "imagemagick", "icotool", "pillow"})
    readsAll += std::string("icons/good.ico\t0\treader\t") + reader + "\treads\t\t-\n";
  EXPECT_EQ(rows,
            "name\timage\tkind\tcode\tvalue\tdetail\trepair\n"
            "icons/Bad.ico\t1\tfinding\tentry-bytes\terror\tbytes-in-resource: the file says 728, its bytes show "
            "744\tyes\n"
            "icons/Bad.ico\t0\tfinding\tsizes-missing\tnote\tsizes: no 16, 48, 256 (16, 32, 48 and 256 by "
            "convention)\tno\n"
            "icons/Bad.ico\t0\treader\tgdk-pixbuf\treads\t\t-\n"
            "icons/Bad.ico\t0\treader\tchromium\treads\t\t-\n"
            "icons/Bad.ico\t0\treader\timagemagick\treads\t\t-\n"
            "icons/Bad.ico\t0\treader\ticotool\trefuses\tentry-bytes\t-\n"
            "icons/Bad.ico\t0\treader\tpillow\treads\t\t-\n"
            "icons/good.ico\t0\tfinding\tsizes-missing\tnote\tsizes: no 16, 48, 256 (16, 32, 48 and 256 by "
            "convention)\tno\n" +
                readsAll +
                "icons/page.ico\t0\tfinding\tnot-icon\terror\tformat: the file says an icon file, its bytes show an "
                "HTML or XML page\tno\n"
                "icons/page.ico\t0\treader\tgdk-pixbuf\trefuses\tnot-icon\t-\n"
                "icons/page.ico\t0\treader\tchromium\trefuses\tnot-icon\t-\n"
                "icons/page.ico\t0\treader\timagemagick\trefuses\tnot-icon\t-\n"
                "icons/page.ico\t0\treader\ticotool\trefuses\tnot-icon\t-\n"
                "icons/page.ico\t0\treader\tpillow\trefuses\tnot-icon\t-\n");
  EXPECT_EQ(directoryNames(d.path()), (std::vector<std::string>{"VARDOM.TSV", "VARDOM01.BMP", "icons"}));
}

// The pages, the icons and every console line of the classic run stay as
// they were; only the check's own lines and the table come on top.
TEST_F(CheckAllTest, AddsLinesAndATableAndChangesNothingElse) {
  RunResult plain = runVardomel(d.path(), {"PATH=icons/", "REPAIR=YES"});
  Bytes plainPage = readFile(d / "VARDOM01.BMP");
  writeFile(d / "icons/Bad.ico", acceptedIcon(true));
  RunResult checked = runVardomel(d.path(), {"PATH=icons/", "REPAIR=YES", "CHECK=ALL", "BITMAP=CHECKED"});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(checked.status, 3);  // the page that is no icon
  EXPECT_EQ(readFile(d / "CHECKE01.BMP"), plainPage);
  EXPECT_EQ(readFile(d / "icons/Bad.ico"), acceptedIcon());  // repaired in its two bytes, as before
  std::string kept;
  std::size_t start = 0;
  for (std::size_t end; (end = checked.output.find("\r\n", start)) != std::string::npos; start = end + 2) {
    std::string line = checked.output.substr(start, end - start);
    // The check's lines: five blanks and a code or "Refused by".
    if (line.size() > 5 && line.starts_with("     ") && line[5] != ' ' && !line.starts_with("     Defect Repaired"))
      continue;
    if (line.find("Icons with") != std::string::npos) continue;
    if (line == "Vardomel - Building Bitmap CHECKE01.BMP") line = "Vardomel - Building Bitmap VARDOM01.BMP";
    kept += line + "\r\n";
  }
  EXPECT_EQ(kept, plain.output);
  // Repaired, the icon has no error left, and the table says the run's
  // result: only the page that is no icon has one.
  EXPECT_EQ(checked.output.find("entry-bytes"), std::string::npos);
  EXPECT_NE(checked.output.find(" 1  Icons with errors.\r\n"), std::string::npos);
  EXPECT_TRUE(fileExists(d / "CHECKE.TSV"));
  EXPECT_FALSE(fileExists(d / "VARDOM.TSV"));
}

TEST_F(CheckAllTest, NoErrorIsExitStatusZero) {
  ASSERT_EQ(::unlink((d / "icons/page.ico").c_str()), 0);
  ASSERT_EQ(::unlink((d / "icons/Bad.ico").c_str()), 0);
  RunResult run = runVardomel(d.path(), {"PATH=icons/", "CHECK=ALL"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find(crlf({" 1  Icons processed.", " 0  Icons with errors.", " 0  Icons with warnings."})),
            std::string::npos);
}

}  // namespace
}  // namespace vardomel::testing
