// CHECK=ALL as a user meets it: the lines under each icon, the report's
// counts, the table beside the pages, the exit status, and a run without
// the keyword exactly as before.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/process/process.h"
#include "tests/failing_file_access.h"
#include "tests/forwarding_file_access.h"
#include "tests/signalling_file_access.h"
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

namespace vardomel::testing {
namespace {

// REPAIR=ALL as a user meets it: what was mended said on its finding's line,
// why a file was left said under it, the report's counts, the table's repair
// column, and the icons' bytes.
TEST(RepairAll, MendsWhatTheBytesProveAndSaysTheRest) {
  TempDir d;
  ASSERT_EQ(::mkdir((d / "icons").c_str(), 0755), 0);
  writeFile(d / "icons/bad.ico", acceptedIcon(true));
  Bytes tangled = readFile(std::string(SOURCE_DIR) + "/tests/fixtures/defects/image-overlap.ico");
  tangled[6 + 3] = 0x77;  // a reserved byte to mend, in a file whose images overlap
  writeFile(d / "icons/tangled.ico", tangled);
  RunResult run = runVardomel(d.path(), {"PATH=icons/", "REPAIR=ALL"});
  EXPECT_EQ(run.status, 3);  // the overlap stays an error
  EXPECT_EQ(
      run.output,
      head() + crlf({"Vardomel - Building Bitmap VARDOM01.BMP"}) +
          consoleLine({"ICONS/BAD.ICO", "     *** Warning ***   This Icon is Defective"}) +
          crlf({"     entry-bytes error in image 1: bytes-in-resource: the file says 728, its bytes show 744 "
                "(repaired)",
                sizesNote, "ICONS/TANGLED.ICO",
                "     entry-reserved warning in image 1: reserved byte: 119, where 0 belongs",
                "     image-overlap error in image 3: image offset: 5318, inside image 2, where at least 5446 "
                "belongs",
                "     sizes-missing note in the file: sizes: no 256 (16, 32, 48 and 256 by convention)",
                "     Not repaired: image-overlap in image 3 is not settled by the bytes", "     Refused by icotool",
                "", " 2  Icons processed.", " 1  Icons Defective.", " 1  Icons Repaired.", " 1  Icons with errors.",
                " 1  Icons with warnings.", " 1  Icons repaired in full.", " 1  Icons not repaired."}));
  EXPECT_EQ(readFile(d / "icons/bad.ico"), acceptedIcon());
  EXPECT_EQ(readFile(d / "icons/tangled.ico"), tangled);
  std::string rows = readText(d / "VARDOM.TSV");
  EXPECT_NE(rows.find("icons/bad.ico\t1\tfinding\tentry-bytes\terror\tbytes-in-resource: the file says 728, its bytes "
                      "show 744\trepaired\n"),
            std::string::npos);
  EXPECT_NE(rows.find("icons/tangled.ico\t1\tfinding\tentry-reserved\twarning\treserved byte: 119, where 0 "
                      "belongs\tyes\n"),
            std::string::npos);
  // The readers' verdicts of the file as it is now: icotool reads the mended one.
  EXPECT_NE(rows.find("icons/bad.ico\t0\treader\ticotool\treads\t\t-\n"), std::string::npos);
  // A second run finds nothing left to mend.
  RunResult again = runVardomel(d.path(), {"PATH=icons/", "REPAIR=ALL"});
  EXPECT_NE(again.output.find(crlf({" 0  Icons repaired in full.", " 1  Icons not repaired."})), std::string::npos);
}

// A link out of the icon folder is read when it leads to an icon, but a
// repair never writes through it; a link that stays in the folder is
// repaired as its file is.
TEST(RepairAll, NeverWritesThroughALinkOutOfTheFolder) {
  TempDir d;
  ASSERT_EQ(::mkdir((d / "icons").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((d / "elsewhere").c_str(), 0755), 0);
  writeFile(d / "elsewhere/theirs.ico", acceptedIcon(true));
  writeFile(d / "icons/ours.bin", acceptedIcon(true));
  ASSERT_EQ(::symlink("../elsewhere/theirs.ico", (d / "icons/out.ico").c_str()), 0);
  ASSERT_EQ(::symlink("ours.bin", (d / "icons/in.ico").c_str()), 0);
  RunResult run = runVardomel(d.path(), {"PATH=icons/", "REPAIR=ALL"});
  EXPECT_EQ(readFile(d / "elsewhere/theirs.ico"), acceptedIcon(true));
  EXPECT_EQ(readFile(d / "icons/ours.bin"), acceptedIcon());
  EXPECT_NE(run.output.find(crlf({"     Not repaired: its name is a link out of the folder"})), std::string::npos)
      << run.output;
}

// REPAIR=YES without ALL is the classic repair and nothing more.
TEST(RepairAll, RepairYesAloneIsTheClassicRepair) {
  TempDir d;
  ASSERT_EQ(::mkdir((d / "icons").c_str(), 0755), 0);
  Bytes reserved = readFile(std::string(SOURCE_DIR) + "/tests/fixtures/defects/entry-reserved.ico");
  writeFile(d / "icons/r.ico", reserved);
  RunResult run = runVardomel(d.path(), {"PATH=icons/", "REPAIR=YES"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFile(d / "icons/r.ico"), reserved);
  EXPECT_EQ(run.output.find("repaired"), std::string::npos);
  EXPECT_FALSE(fileExists(d / "VARDOM.TSV"));
}

}  // namespace
}  // namespace vardomel::testing

namespace vardomel::testing {
namespace {

// The table is written as the run goes, into a temporary file beside the
// pages; a run that ends in a fatal error or by a signal leaves the old
// table (and index) as they were and no temporary file.
class TableOnTheWay : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::mkdir((d / "icons").c_str(), 0755), 0);
    for (int i = 0; i < 3; ++i) writeFile(d / ("icons/i" + std::to_string(i) + ".ico"), acceptedIcon(i == 1));
    writeText(d / "VARDOM.TSV", "the old table");
    writeText(d / "VARDOM.HTM", "the old index");
  }
  void expectTheOldFilesAlone() {
    EXPECT_EQ(readText(d / "VARDOM.TSV"), "the old table");
    EXPECT_EQ(readText(d / "VARDOM.HTM"), "the old index");
    EXPECT_EQ(directoryNames(d.path()),
              (std::vector<std::string>{"VARDOM.HTM", "VARDOM.TSV", "VARDOM01.BMP", "icons", "icon~1.$$$"}));
  }
  TempDir d;
};

TEST_F(TableOnTheWay, AFatalErrorLeavesTheOldTable) {
  ChangeDirectory here(d.path());
  // The page's first write after the header and its 480 rows: the first
  // icon's first line, once the table's temporary file holds its rows.
  FailingFileAccess access(FailingFileAccess::Call::writeAt, ".bmp", ENOSPC, 482);
  RunResult run = runInThisProcess(access, "PATH=ICONS/ CHECK=ALL INDEX=HTML");
  EXPECT_TRUE(access.failed());
  EXPECT_EQ(run.status, 1);
  expectTheOldFilesAlone();
}

// SIGTERM right after the first write of the new index, while the table's
// temporary file is open too: both go.

TEST_F(TableOnTheWay, ASignalRemovesItsTemporaryFile) {
  int status = statusOfASignalledRun(d.path(), "PATH=ICONS/ CHECK=ALL INDEX=HTML");
  ASSERT_TRUE(status != -1 && WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(readText(d / "VARDOM.TSV"), "the old table");
  EXPECT_EQ(readText(d / "VARDOM.HTM"), "the old index");
  // The signal deletes the listing too.
  EXPECT_EQ(directoryNames(d.path()), (std::vector<std::string>{"VARDOM.HTM", "VARDOM.TSV", "VARDOM01.BMP", "icons"}));
}

}  // namespace
}  // namespace vardomel::testing
