// Whole runs of the program in scratch directories: console bytes, the
// files left on disk and the exit status of each way a run ends.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "page/page_format.h"
#include "tests/test_support.h"

namespace vardomel::testing {
namespace {

const std::string sorting = crlf({"", "Vardomel - Sorting Directory"});
const std::string reading = crlf({"", "Vardomel - Reading Directory"});
std::string building(const std::string& name) { return crlf({"Vardomel - Building Bitmap " + name}); }
void makeIcons(const std::string& dir, int count) {
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "i%03d.ico", i);
    writeFile(dir + "/" + name, acceptedIcon(false, std::uint8_t(i)));
  }
}

// The names of a directory in the order it yields them.
std::vector<std::string> directoryOrder(const std::string& path) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(path.c_str());
  while (dirent* entry = ::readdir(dir))
    if (entry->d_name[0] != '.') names.push_back(entry->d_name);
  ::closedir(dir);
  return names;
}

TEST(Run, ThreeIconsWithoutOptions) {
  TempDir dir;
  for (const char* name : {"c.ico", "a.ico", "B.ICO"}) writeFile(dir / name, acceptedIcon());
  RunResult run = runVardomel(dir.path(), {});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, bannerText() + sorting + building("VARDOM01.BMP") +
                            crlf({"A.ICO", "B.ICO", "C.ICO", "", " 3  Icons processed."}));
  EXPECT_EQ(directoryNames(dir.path()), (std::vector<std::string>{"B.ICO", "VARDOM01.BMP", "a.ico", "c.ico"}));
  EXPECT_EQ(readFile(dir / "VARDOM01.BMP").size(), std::size_t(page::fileBytes));
}

TEST(Run, UnsortedWithRepairsInAnotherDirectory) {
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "Icons").c_str(), 0755), 0);
  writeFile(dir / "Icons/a.ico", acceptedIcon());
  writeFile(dir / "Icons/b.ico", acceptedIcon(true));
  Bytes notRepairable = acceptedIcon(true);
  notRepairable.push_back(0);
  writeFile(dir / "Icons/c.ico", notRepairable);
  RunResult run = runVardomel(dir.path(), {"path=icons/", "sort=no", "repair=yes"});
  EXPECT_EQ(run.status, 0);
  std::string lines;
  for (const std::string& name : directoryOrder(dir / "Icons")) {
    std::string upper = name == "a.ico" ? "A" : name == "b.ico" ? "B" : "C";
    lines += "ICONS/" + upper + ".ICO";
    if (upper == "B") lines += "     Defect Repaired";
    if (upper == "C") lines += "     Cannot be Repaired - Do not use it.";
    lines += "\r\n";
  }
  EXPECT_EQ(run.output, bannerText() + crlf({"", "Vardomel - Using directory  ICONS/"}) + reading +
                            building("VARDOM01.BMP") + lines +
                            crlf({"", " 3  Icons processed.", " 2  Icons Defective.", " 1  Icons Repaired.",
                                  "\a **** Warning : You Have  1  Defective Icons ****"}));
  EXPECT_EQ(readFile(dir / "Icons/b.ico"), acceptedIcon(false));
  EXPECT_EQ(readFile(dir / "Icons/c.ico"), notRepairable);
  EXPECT_EQ(directoryNames(dir.path()), (std::vector<std::string>{"Icons", "VARDOM01.BMP"}));
}

TEST(Run, PageCountsFor0And56And57Icons) {
  for (int count : {0, 56, 57}) {
    SCOPED_TRACE(count);
    TempDir dir;
    makeIcons(dir.path(), count);
    RunResult run = runVardomel(dir.path(), {"BITMAP=CATALOGUE"});
    EXPECT_EQ(run.status, 0);
    std::string expected = bannerText() + sorting + building("CATALO01.BMP");
    for (int i = 0; i < count; ++i) {
      char line[32];
      std::snprintf(line, sizeof line, "I%03d.ICO\r\n", i);
      expected += line;
      if (i == 55) expected += building("CATALO02.BMP");
    }
    expected += crlf({"", " " + std::to_string(count) + "  Icons processed."});
    EXPECT_EQ(run.output, expected);
    int pages = count / 56 + 1;
    EXPECT_EQ(fileExists(dir / "CATALO02.BMP"), pages == 2);
    Bytes blank(page::header.begin(), page::header.end());
    blank.resize(page::fileBytes, 0xFF);
    if (count == 0) {
      EXPECT_EQ(readFile(dir / "CATALO01.BMP"), blank);
    }
    if (count == 56) {
      EXPECT_EQ(readFile(dir / "CATALO02.BMP"), blank);
    }
    if (count == 57) {
      // The 57th icon (pixels 0x38) stands in the top-left cell of page 2,
      // with its label; everything else is background.
      Bytes second = readFile(dir / "CATALO02.BMP");
      for (int row = 0; row < page::height; ++row) {
        for (int byte = 0; byte < page::rowBytes; ++byte) {
          std::uint8_t value = second[page::position(row, byte) - 1];
          bool icon = row >= 427 && row <= 458 && byte >= 13 && byte <= 28;
          // The label I056: 3 + 4 + 4 + 4 bytes from cellX + 8 - 2 x 4, file rows 411 to 418.
          bool label = row >= 411 && row <= 418 && byte >= 13 && byte < 13 + 15;
          if (icon) {
            ASSERT_EQ(value, 0x38) << row << " " << byte;
          } else if (!label) {
            ASSERT_EQ(value, 0xFF) << row << " " << byte;
          }
        }
      }
    }
  }
}

TEST(Run, ExistingListingsAreLeftAloneAndTheNextNameIsUsed) {
  TempDir dir;
  makeIcons(dir.path(), 1);
  writeText(dir / "icon~1.$$$", "first");
  writeText(dir / "icon~2.$$$", "second");
  RunResult run = runVardomel(dir.path(), {});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readText(dir / "icon~1.$$$"), "first");
  EXPECT_EQ(readText(dir / "icon~2.$$$"), "second");
  EXPECT_FALSE(fileExists(dir / "icon~3.$$$"));  // used and deleted
  EXPECT_EQ(directoryNames(dir.path()).size(), 4u);
}

TEST(Run, ListedNameMissingUnderThePathIsReadAsEmptyNotCreated) {
  TempDir dir;
  writeFile(dir / "iconsbird.ico", acceptedIcon(true));
  RunResult run = runVardomel(dir.path(), {"PATH=icons", "REPAIR=YES"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find("\r\nICONSICONSB~1.ICO\r\n"), std::string::npos);
  EXPECT_EQ(directoryNames(dir.path()), (std::vector<std::string>{"VARDOM01.BMP", "iconsbird.ico"}));
  EXPECT_EQ(readFile(dir / "iconsbird.ico"), acceptedIcon(true));
  Bytes page = readFile(dir / "VARDOM01.BMP");
  for (int r = 0; r < 32; ++r)  // a black square
    EXPECT_EQ(Bytes(page.begin() + page::position(458 - r, 13) - 1, page.begin() + page::position(458 - r, 29) - 1),
              Bytes(16, 0x00));
}

TEST(Run, StopQuestionFromAFile) {
  TempDir dir;
  makeIcons(dir.path(), 3);
  // The first key is x, then the answer line y,n is refused and "yes" goes
  // on; the second key is k, and " y " stops before the second icon.
  writeText(dir / "keys", "xy,n\nyes\nk  y  \n");
  RunResult run = runVardomel(dir.path(), {}, dir / "keys");
  EXPECT_EQ(run.status, 0);
  const std::string question = "Exit Program ? (y/n) ? ";
  EXPECT_EQ(run.output, bannerText() + sorting + building("VARDOM01.BMP") + "^C\r\n" + question +
                            "\r\n\r\nRedo from start\r\n" + question + "\r\nI000.ICO\r\n^C\r\n" + question + "\r\n" +
                            crlf({"", " 1  Icons processed."}));
  EXPECT_EQ(directoryNames(dir.path()),
            (std::vector<std::string>{"VARDOM01.BMP", "i000.ico", "i001.ico", "i002.ico", "keys"}));
  Bytes page = readFile(dir / "VARDOM01.BMP");
  ASSERT_EQ(page.size(), std::size_t(page::fileBytes));
  EXPECT_EQ(page[page::position(458, 13) - 1], 0x00);  // the first icon is drawn
  EXPECT_EQ(page[page::position(458, 52) - 1], 0xFF);  // the second is not
}

TEST(Run, AnOverLongAnswerIsItsFirst4096BytesAndTheRestIsReadOn) {
  // The first answer is 4,096 bytes of a line that goes on: not y, so the
  // first icon is drawn. The rest of that line is read on: k is the second
  // key, and y stops before the second icon.
  TempDir dir;
  makeIcons(dir.path(), 3);
  writeText(dir / "keys", "k" + std::string(4096, 'y') + "ky\n");
  RunResult run = runVardomel(dir.path(), {}, dir / "keys");
  EXPECT_EQ(run.status, 0);
  const std::string question = "^C\r\nExit Program ? (y/n) ? \r\n";
  EXPECT_EQ(run.output, bannerText() + sorting + building("VARDOM01.BMP") + question + "I000.ICO\r\n" + question +
                            crlf({"", " 1  Icons processed."}));
}

TEST(Run, StandardInputAtItsEndNeverStopsTheRun) {
  TempDir dir;
  makeIcons(dir.path(), 3);
  writeText(dir / "one-key", "n");  // one key, an empty answer, then the end
  for (const std::string& input : {std::string("/dev/null"), dir / "one-key"}) {
    SCOPED_TRACE(input);
    RunResult run = runVardomel(dir.path(), {}, input);
    EXPECT_EQ(run.status, 0);
    std::string question = input == "/dev/null" ? "" : "^C\r\nExit Program ? (y/n) ? \r\n";
    EXPECT_EQ(run.output, bannerText() + sorting + building("VARDOM01.BMP") + question +
                              crlf({"I000.ICO", "I001.ICO", "I002.ICO", "", " 3  Icons processed."}));
    EXPECT_FALSE(fileExists(dir / "icon~1.$$$"));
  }
}

TEST(Run, IconsAreOpenedForWritingOnlyToRepair) {
  // Seen as a file watcher sees it: without repairs every icon is closed
  // without having been open for writing.
  for (bool repair : {false, true}) {
    SCOPED_TRACE(repair ? "REPAIR=YES" : "no repairs");
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "icons").c_str(), 0755), 0);
    writeFile(dir / "icons/a.ico", acceptedIcon());
    writeFile(dir / "icons/b.ico", acceptedIcon(true));
    int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, (dir / "icons").c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE), 0);
    std::vector<std::string> arguments{"PATH=icons/"};
    if (repair) arguments.push_back("REPAIR=YES");
    RunResult run = runVardomel(dir.path(), arguments);
    EXPECT_EQ(run.status, 0);
    std::map<std::string, std::string> closes;  // name: "w" or "r" per close
    alignas(inotify_event) char events[4096];
    for (ssize_t got; (got = ::read(watch, events, sizeof events)) > 0;) {
      for (char* at = events; at < events + got;) {
        auto* event = reinterpret_cast<inotify_event*>(at);
        if (event->len > 0) closes[event->name] += (event->mask & IN_CLOSE_WRITE) ? "w" : "r";
        at += sizeof(inotify_event) + event->len;
      }
    }
    ::close(watch);
    using Closes = std::map<std::string, std::string>;
    EXPECT_EQ(closes, repair ? (Closes{{"a.ico", "w"}, {"b.ico", "w"}}) : (Closes{{"a.ico", "r"}, {"b.ico", "r"}}));
    EXPECT_EQ(readFile(dir / "icons/b.ico"), acceptedIcon(!repair));
  }
}

TEST(Run, MissingDirectoryInBitmapIsAFatalError) {
  TempDir dir;
  makeIcons(dir.path(), 2);
  RunResult run = runVardomel(dir.path(), {"BITMAP=NODIR\\P"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, bannerText() + sorting + fatalReport("Path not found", "0003:0010"));
  // Nothing tidied up: the listing stays.
  EXPECT_EQ(directoryNames(dir.path()), (std::vector<std::string>{"i000.ico", "i001.ico", "icon~1.$$$"}));
}

TEST(Run, DirectoryLinesAndBlackPages) {
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
  writeFile(dir / "sub/i.ico", acceptedIcon(false, 0x00, 0xFF));  // all transparent, index 0
  RunResult run = runVardomel(dir.path(), {"path=nowhere/", "dir=sub/", "color=black"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, bannerText() +
                            crlf({"", "Vardomel - Using directory  NOWHERE/", "", "Vardomel - Using directory  SUB/"}) +
                            sorting + building("VARDOM01.BMP") + crlf({"SUB/I.ICO", "", " 1  Icons processed."}));
  Bytes page = readFile(dir / "VARDOM01.BMP");
  // Background 00 everywhere but the label I in white ink: 3 bytes of its
  // rows 0 and 7 (.####.) and 1 byte of rows 1 to 6 (..##..) are not 00.
  EXPECT_EQ(std::count(page.begin() + page::headerBytes, page.end(), 0x00), page::rowBytes * page::height - 12);
  EXPECT_EQ(page[page::position(418, 19) - 1], 0x0F);
  EXPECT_EQ(page[page::position(414, 20) - 1], 0xFF);
}

}  // namespace
}  // namespace vardomel::testing
