// INDEX=HTML as a whole run: the keyword, what stays the same, where the
// index goes, a stop, its failures, the signals that interrupt it; and the
// index of a real folder in a real browser (check_index_browser.py).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <stdexcept>

#include "app/driver.h"
#include "platform/io/file_access.h"
#include "platform/names/file_system.h"
#include "platform/process/process.h"
#include "platform/process/terminal.h"
#include "tests/failing_file_access.h"
#include "tests/forwarding_file_access.h"
#include "tests/icon_builder.h"
#include "tests/signalling_file_access.h"
#include "tests/test_support.h"

namespace vardomel::testing {
namespace {

using Names = std::vector<std::string>;

void makeIcons(const TempDir& d) {
  ASSERT_EQ(::mkdir((d / "icons").c_str(), 0755), 0);
  writeFile(d / "icons/folder-closed.ico", acceptedIcon(true));
  writeFile(d / "icons/folder-open.ico", acceptedIcon(false, 0x34));
}

bool holds(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

// Links out of the index, to files: every href but a fragment's.
int fileLinks(const std::string& text) {
  int n = 0;
  for (std::size_t at = text.find("href=\""); at != std::string::npos; at = text.find("href=\"", at + 1))
    if (text[at + 6] != '#') ++n;
  return n;
}

int count(const std::string& text, const std::string& piece) {
  int n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

TEST(IndexHtml, TheKeywordWritesTheIndexAndChangesNothingElse) {
  TempDir d;
  makeIcons(d);
  RunResult plain = runVardomel(d.path(), {"PATH=icons/", "REPAIR=YES"});
  Bytes page = readFile(d / "VARDOM01.BMP");
  Names names = directoryNames(d.path());
  EXPECT_EQ(names, (Names{"VARDOM01.BMP", "icons"}));
  struct Case {
    std::string argument;
    bool writes;
  };
  for (const Case& c : {Case{"INDEX=HTML", true}, Case{"index=html", true}, Case{"XINDEX=HTMLS", true},
                        Case{"INDEX=HTM", false}, Case{"INDEX=", false}, Case{"INDEX", false}}) {
    SCOPED_TRACE(c.argument);
    ::unlink((d / "VARDOM.HTM").c_str());
    writeFile(d / "icons/folder-closed.ico", acceptedIcon(true));  // defective again
    RunResult run = runVardomel(d.path(), {"PATH=icons/", "REPAIR=YES", c.argument});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, plain.output);
    EXPECT_EQ(readFile(d / "VARDOM01.BMP"), page);
    Names expected = names;
    if (c.writes) expected.insert(expected.begin(), "VARDOM.HTM");
    EXPECT_EQ(directoryNames(d.path()), expected);
    if (!c.writes) continue;
    std::string index = readText(d / "VARDOM.HTM");
    EXPECT_TRUE(index.starts_with("<!DOCTYPE html>\n"));
    EXPECT_TRUE(holds(index, "<p id=\"counts\">2 Icons processed. 1 Icons Defective. 1 Icons Repaired.</p>"));
    EXPECT_TRUE(holds(index, "<img src=\"VARDOM01.BMP\" width=\"640\" height=\"480\""));
    EXPECT_TRUE(holds(index, "<a class=\"cell\" id=\"cell0\" href=\"#icon0\" title=\"folder-closed.ico\""));
    EXPECT_TRUE(holds(index,
                      "<td class=\"name\">FOLDER~2.ICO</td><td class=\"name\"><a "
                      "href=\"icons/folder-open.ico\">folder-open.<wbr>ico</a></td><td class=\"number\">766</td>"));
    EXPECT_TRUE(holds(index, "</td><td>repaired</td><td>the classic way</td></tr>"));
    EXPECT_TRUE(holds(index, "</td><td>sound</td><td>the classic way</td></tr>"));
    EXPECT_EQ(count(index, "<a class=\"cell\""), 2);
  }
}

TEST(IndexHtml, IsNamedFromThePageBaseAndLinksFromWhereItLies) {
  TempDir d;
  makeIcons(d);
  ASSERT_EQ(::mkdir((d / "out").c_str(), 0755), 0);
  RunResult run = runVardomel(d.path(), {"PATH=icons/", "BITMAP=out/p", "INDEX=HTML"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(directoryNames(d / "out"), (Names{"P.HTM", "P01.BMP"}));
  std::string index = readText(d / "out/P.HTM");
  EXPECT_TRUE(holds(index, "<img src=\"P01.BMP\""));
  EXPECT_TRUE(holds(index, "<a href=\"../icons/folder-open.ico\">folder-open.<wbr>ico</a>"));
  // An old index in other letters is replaced under its own name.
  writeText(d / "vardom.htm", "old");
  EXPECT_EQ(runVardomel(d.path(), {"PATH=icons/", "INDEX=HTML"}).status, 0);
  EXPECT_EQ(directoryNames(d.path()), (Names{"VARDOM01.BMP", "icons", "out", "vardom.htm"}));
  EXPECT_TRUE(readText(d / "vardom.htm").starts_with("<!DOCTYPE html>"));
}

TEST(IndexHtml, AfterAStopTheIconsNotDrawnAreListedAsNotRead) {
  TempDir d;
  makeIcons(d);
  writeText(d / "keys", "ky\n");  // a key before the first icon, and the answer
  RunResult run = runVardomel(d.path(), {"PATH=icons/", "INDEX=HTML"}, d / "keys");
  EXPECT_EQ(run.status, 0);
  std::string index = readText(d / "VARDOM.HTM");
  EXPECT_TRUE(holds(index, "<p id=\"counts\">0 Icons processed. 0 Icons Defective. 0 Icons Repaired.</p>"));
  EXPECT_TRUE(holds(index, "<img src=\"VARDOM01.BMP\""));
  EXPECT_EQ(count(index, "<a class=\"cell\""), 0);
  EXPECT_TRUE(holds(index,
                    "<tbody><tr><th colspan=\"10\">Not drawn: the run was stopped</th></tr>\n<tr id=\"icon0\"><td "
                    "class=\"pic\"></td><td class=\"number\">-</td><td class=\"number\">-</td><td "
                    "class=\"number\">-</td><td class=\"name\">FOLDER~1.ICO</td>"));
  EXPECT_EQ(count(index, "<td>not read</td><td>not drawn</td>"), 2);
}

// The size and time of an icon's row are those of the file its cell shows:
// found by its open, never by a later look at its name, which another hand
// may have given another file meanwhile; after a repair, of the file as the
// run left it; for a link out of the folder to no icon, of what it leads to.
TEST(IndexHtml, DescribesTheFileThatWasDrawn) {
  LocalZone zone("UTC");
  struct timespec drawnTime[2] = {{0, UTIME_OMIT}, {1000000000, 0}};  // 2001-09-09 01:46:40
  struct timespec laterTime[2] = {{0, UTIME_OMIT}, {1100000000, 0}};
  auto setTime = [](const std::string& path, const struct timespec* times) {
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
  };
  auto row = [](const std::string& index, const std::string& shortName) {
    std::size_t at = index.find("<td class=\"name\">" + shortName + "</td>");
    return at == std::string::npos ? std::string() : index.substr(at, index.find("</tr>", at) - at);
  };
  {
    SCOPED_TRACE("the name given another file while the icon is drawn");
    TempDir d;
    makeIcons(d);
    setTime(d / "icons/folder-open.ico", drawnTime);
    writeFile(d / "other.bin", Bytes(1234, 7));
    setTime(d / "other.bin", laterTime);
    ChangeDirectory here(d.path());
    class SwapWhileDrawn final : public ForwardingFileAccess {
     public:
      explicit SwapWhileDrawn(std::string other) : other_(std::move(other)) {}
      int openExisting(const std::string& path, int flags) override {
        int fd = host().openExisting(path, flags);
        if (path.ends_with("folder-open.ico")) icon_ = {fd, path};
        return fd;
      }
      ssize_t readAt(int fd, std::uint8_t* out, std::size_t count, std::int64_t offset) override {
        if (fd == icon_.first && !other_.empty()) {
          EXPECT_EQ(host().rename(other_, icon_.second), 0);
          other_.clear();
        }
        return host().readAt(fd, out, count, offset);
      }

     private:
      std::string other_;
      std::pair<int, std::string> icon_{-1, ""};
    } access(d / "other.bin");
    RunResult run = runInThisProcess(access, "PATH=ICONS/ INDEX=HTML");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(readFile(d / "icons/folder-open.ico").size(), 1234u);  // the swap happened
    std::string drawn = row(readText(d / "VARDOM.HTM"), "FOLDER~2.ICO");
    EXPECT_TRUE(holds(drawn, "<td class=\"number\">766</td><td>2001-09-09 01:46:40</td><td>sound</td>")) << drawn;
  }
  {
    SCOPED_TRACE("a repaired icon");
    TempDir d;
    makeIcons(d);
    setTime(d / "icons/folder-closed.ico", drawnTime);
    RunResult run = runVardomel(d.path(), {"PATH=icons/", "INDEX=HTML", "REPAIR=YES"});
    EXPECT_EQ(run.status, 0);
    struct stat info {};
    ASSERT_EQ(::stat((d / "icons/folder-closed.ico").c_str(), &info), 0);
    ASSERT_NE(info.st_mtim.tv_sec, drawnTime[1].tv_sec);
    char now[32];
    std::tm local{};
    ::gmtime_r(&info.st_mtim.tv_sec, &local);
    std::strftime(now, sizeof now, "%Y-%m-%d %H:%M:%S", &local);
    std::string repaired = row(readText(d / "VARDOM.HTM"), "FOLDER~1.ICO");
    EXPECT_TRUE(holds(repaired, "<td class=\"number\">766</td><td>" + std::string(now) + "</td><td>repaired</td>"))
        << repaired;
  }
  {
    SCOPED_TRACE("a link out of the folder to no icon");
    TempDir d;
    makeIcons(d);
    writeText(d / "secret.txt", "0123456789");
    setTime(d / "secret.txt", drawnTime);
    ASSERT_EQ(::symlink("../secret.txt", (d / "icons/out.ico").c_str()), 0);
    RunResult run = runVardomel(d.path(), {"PATH=icons/", "INDEX=HTML"});
    EXPECT_EQ(run.status, 0);
    std::string out = row(readText(d / "VARDOM.HTM"), "OUT.ICO");
    EXPECT_TRUE(holds(out, "<td class=\"number\">10</td><td>2001-09-09 01:46:40</td><td>sound</td>")) << out;
  }
}

TEST(IndexHtml, SaysHowEachCellWasDrawnAndWhatTheFullCheckFound) {
  TempDir d;
  ASSERT_EQ(::mkdir((d / "icons").c_str(), 0755), 0);
  auto pngIcon = [&](const std::string& name, icon::Rgba colour) {
    IconBytes bytes = ico({png(32, 32, [&](int, int) { return colour; })});
    writeFile(d / ("icons/" + name), Bytes(bytes.begin(), bytes.end()));
  };
  pngIcon("a-red.ico", {255, 0, 0, 255});
  pngIcon("b-clear.ico", {255, 0, 0, 0});
  pngIcon("c-white.ico", {255, 255, 255, 255});
  writeFile(d / "icons/d-junk.ico", Bytes(766, 0x55));
  RunResult plain = runVardomel(d.path(), {"PATH=icons/", "RENDER=ALL", "CHECK=ALL"});
  Bytes page = readFile(d / "VARDOM01.BMP");
  std::string table = readText(d / "VARDOM.TSV");
  RunResult run = runVardomel(d.path(), {"PATH=icons/", "RENDER=ALL", "CHECK=ALL", "INDEX=HTML"});
  // The index changes nothing else.
  EXPECT_EQ(run.status, plain.status);
  EXPECT_EQ(run.output, plain.output);
  EXPECT_EQ(readFile(d / "VARDOM01.BMP"), page);
  EXPECT_EQ(readText(d / "VARDOM.TSV"), table);
  std::string index = readText(d / "VARDOM.HTM");
  EXPECT_TRUE(holds(index, "<label for=\"filter\">Find an icon by name or finding code:</label>"));
  EXPECT_TRUE(holds(index, "<th>Drawn</th><th>Findings</th><th>Images</th>"));
  const std::regex drawn(">([a-d])-[a-z]+\\.<wbr>ico</a></td>.*?<td>(sound|defective)</td><td>([^<]*)</td>");
  std::map<std::string, std::string> drawings;
  for (auto it = std::sregex_iterator(index.begin(), index.end(), drawn); it != std::sregex_iterator(); ++it)
    drawings[(*it)[1]] = (*it)[3];
  EXPECT_EQ(drawings, (std::map<std::string, std::string>{
                          {"a", "drawn"},
                          {"b", "the classic way (no rule decodes it)"},  // wholly clear: passed over
                          {"c", "in the page colour only (invisible on this page)"},
                          {"d", "the classic way (no rule decodes it)"},
                      }));
  // Each icon's findings with their codes, as the table beside has them,
  // and every image its directory lists.
  std::size_t junk = index.find(">d-junk.<wbr>ico</a>");
  ASSERT_NE(junk, std::string::npos);
  std::string junkRow = index.substr(junk, index.find("</tr>", junk) - junk);
  ASSERT_TRUE(holds(table, "icons/d-junk.ico\t0\tfinding\tnot-icon\terror\t")) << table;
  EXPECT_TRUE(holds(junkRow,
                    "<td><ul class=\"found\"><li><code>not-icon</code> error in the file: format: the file says an "
                    "icon file, its bytes show another format</li></ul></td><td>none</td>"))
      << junkRow;
  std::size_t red = index.find(">a-red.<wbr>ico</a>");
  std::string redRow = index.substr(red, index.find("</tr>", red) - red);
  EXPECT_TRUE(holds(redRow, "<td><ul class=\"found\"><li>1: PNG, 32 x 32, 32 bits, ")) << redRow;
  EXPECT_EQ(count(index, "<code>"), count(table, "\tfinding\t"));
}

// Gives a file the modification time `seconds`; whether its file system kept
// it as given.
bool setModified(const std::string& path, long long seconds) {
  const timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
  struct stat info {};
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0 && ::stat(path.c_str(), &info) == 0 &&
         info.st_mtim.tv_sec == seconds;
}

constexpr long long beyondTheHostsYears = 72057594037927936;  // 2^56: no int holds its year
constexpr long long year10000 = 253402300800 - 19800;         // 10000-01-01 00:00:00 at UTC+5:30
constexpr long long ordinaryTime = 1700000000;                // 2023-11-15 03:43:20 at UTC+5:30

// A scratch folder whose file system keeps such times: TMPDIR's where it
// does, else the tmpfs of /dev/shm (ext4 clamps times to 1901..2446).
std::unique_ptr<TempDir> folderForAnyTime() {
  for (const std::string& under : {std::filesystem::temp_directory_path().string(), std::string("/dev/shm")}) {
    std::unique_ptr<TempDir> d;
    try {
      d = std::make_unique<TempDir>(under);
    } catch (const std::runtime_error&) {
      continue;
    }
    writeFile(*d / "probe", {});
    if (setModified(*d / "probe", beyondTheHostsYears) && setModified(*d / "probe", -beyondTheHostsYears)) {
      ::unlink((*d / "probe").c_str());
      return d;
    }
  }
  return nullptr;
}

TEST(IndexHtml, ATimeItCannotShowIsOutOfRangeAndTheRunIsAsEver) {
  std::unique_ptr<TempDir> d = folderForAnyTime();
  if (!d) {
    if (std::getenv("VARDOMEL_REQUIRE_TOOLS")) FAIL() << "no file system here keeps a time past the year 9999";
    GTEST_SKIP() << "no file system here keeps a time past the year 9999";
  }
  LocalZone zone("<+0530>-5:30");
  ASSERT_EQ(::mkdir((*d / "icons").c_str(), 0755), 0);
  const std::pair<std::string, long long> icons[] = {
      {"far.ico", beyondTheHostsYears}, {"late.ico", year10000}, {"near.ico", ordinaryTime}};
  for (const auto& [name, seconds] : icons) {
    writeFile(*d / ("icons/" + name), acceptedIcon());
    ASSERT_TRUE(setModified(*d / ("icons/" + name), seconds)) << name;
  }
  RunResult run = runVardomel(d->path(), {"PATH=icons/", "INDEX=HTML"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output,
            bannerText() + crlf({"", "Vardomel - Using directory  ICONS/", "", "Vardomel - Sorting Directory",
                                 "Vardomel - Building Bitmap VARDOM01.BMP", "ICONS/FAR.ICO", "ICONS/LATE.ICO",
                                 "ICONS/NEAR.ICO", "", " 3  Icons processed."}));
  std::string index = readText(*d / "VARDOM.HTM");
  EXPECT_TRUE(holds(index, ">far.<wbr>ico</a></td><td class=\"number\">766</td><td>out of range</td><td>sound</td>"));
  EXPECT_TRUE(holds(index, ">late.<wbr>ico</a></td><td class=\"number\">766</td><td>out of range</td><td>sound</td>"));
  EXPECT_TRUE(
      holds(index, ">near.<wbr>ico</a></td><td class=\"number\">766</td><td>2023-11-15 03:43:20</td><td>sound</td>"));

  // With every time an ordinary one, the console and the page are the same.
  Bytes page = readFile(*d / "VARDOM01.BMP");
  for (const auto& [name, seconds] : icons) ASSERT_TRUE(setModified(*d / ("icons/" + name), ordinaryTime));
  RunResult ordinary = runVardomel(d->path(), {"PATH=icons/", "INDEX=HTML"});
  EXPECT_EQ(ordinary.output, run.output);
  EXPECT_EQ(readFile(*d / "VARDOM01.BMP"), page);
  EXPECT_EQ(count(readText(*d / "VARDOM.HTM"), "<td>2023-11-15 03:43:20</td>"), 3);
}

TEST(IndexHtml, OnlyARegularFileIsReplacedAndNeverThroughALink) {
  // A link named as the index: the pages are made, the index is refused at
  // its open, and the link's target is untouched.
  TempDir d;
  makeIcons(d);
  writeText(d / "target", "kept");
  ASSERT_EQ(::symlink("target", (d / "VARDOM.HTM").c_str()), 0);
  RunResult run = runVardomel(d.path(), {"PATH=icons/", "INDEX=HTML"});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.output.ends_with(fatalReport("Path/File access error", "0003:0010"))) << run.output;
  EXPECT_EQ(readText(d / "target"), "kept");
  EXPECT_EQ(directoryNames(d.path()), (Names{"VARDOM.HTM", "VARDOM01.BMP", "icons", "target"}));
}

struct InProcess {
  int status;
  std::string output;
};

InProcess runInProcess(platform::FileAccess& access, const std::string& arguments) {
  int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  std::string output;
  ConsoleWriter writer([&](std::string_view bytes) { output += bytes; });
  platform::FileSystem fs(access);
  platform::Keyboard keyboard(input);
  int status = runVardomel(arguments, writer, fs, keyboard);
  ::close(input);
  return {status, output};
}

TEST(IndexHtml, AFailureToWriteItIsFatalAndLeavesTheOldIndex) {
  using Call = FailingFileAccess::Call;
  struct Case {
    Call call;
    std::string nameHolds;
    int errorNumber;
    std::string text;
    std::string address;
  };
  const Case cases[] = {
      {Call::createExclusive, ".HTM~", EACCES, "Permission denied", "0003:0070"},
      {Call::writeAt, ".HTM~", ENOSPC, "Disk full", "0003:0030"},
      {Call::close, ".HTM~", EIO, "Device I/O error", "0003:0050"},
      {Call::rename, "VARDOM.HTM", EROFS, "Permission denied", "0003:0070"},
      // A fatal error before the end writes no index at all.
      {Call::writeAt, ".BMP", ENOSPC, "Disk full", "0003:0030"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address + " " + c.nameHolds);
    TempDir d;
    makeIcons(d);
    writeText(d / "VARDOM.HTM", "old");
    ChangeDirectory here(d.path());
    FailingFileAccess access(c.call, c.nameHolds, c.errorNumber);
    InProcess run = runInProcess(access, "PATH=ICONS/ INDEX=HTML");
    EXPECT_TRUE(access.failed());
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.output.ends_with(fatalReport(c.text, c.address))) << run.output;
    EXPECT_EQ(readText(d / "VARDOM.HTM"), "old");
    Names left = directoryNames(d.path());
    std::erase_if(left, [](const std::string& name) { return name.starts_with("icon~"); });  // a fatal error's
    EXPECT_EQ(left, (Names{"VARDOM.HTM", "VARDOM01.BMP", "icons"}));
  }
}

TEST(IndexHtml, ASignalMidRunLeavesThePreviousIndex) {
  TempDir d;
  makeIcons(d);
  writeText(d / "VARDOM.HTM", "previous");
  InteractiveRun run(d.path(), {"PATH=icons/", "INDEX=HTML"}, "k");
  ASSERT_TRUE(run.waitFor("Exit Program ? (y/n) ? "));
  ::kill(run.pid(), SIGTERM);
  EXPECT_EQ(run.finish().signal, SIGTERM);
  EXPECT_EQ(readText(d / "VARDOM.HTM"), "previous");
  EXPECT_EQ(directoryNames(d.path()), (Names{"VARDOM.HTM", "VARDOM01.BMP", "icons"}));
}

TEST(IndexHtml, ASignalWhileItIsWrittenRemovesTheTemporaryIndex) {
  // In a child of the test, with the program's signal handling: SIGTERM
  // right after the first write of the new index.
  TempDir d;
  makeIcons(d);
  writeText(d / "VARDOM.HTM", "previous");
  int status = statusOfASignalledRun(d.path(), "PATH=ICONS/ INDEX=HTML");
  ASSERT_TRUE(status != -1 && WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(readText(d / "VARDOM.HTM"), "previous");
  EXPECT_EQ(directoryNames(d.path()), (Names{"VARDOM.HTM", "VARDOM01.BMP", "icons"}));
}

// Every href of the index that leads out of it, percent-decoding undone;
// links within it (fragments) are left out.
Names hrefsOf(const std::string& index) {
  static const std::regex href("href=\"([^\"#][^\"]*)\"");
  Names found;
  for (auto it = std::sregex_iterator(index.begin(), index.end(), href); it != std::sregex_iterator(); ++it) {
    std::string encoded = (*it)[1];
    std::string decoded;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
      if (encoded[i] == '%' && i + 2 < encoded.size()) {
        decoded += static_cast<char>(std::stoi(encoded.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        decoded += encoded[i];
      }
    }
    found.push_back(decoded);
  }
  return found;
}

TEST(IndexHtml, LinksLeadToTheIconsFromTheFolderAsTheUserReachedIt) {
  // home/u/work is a link to data/work, the icons in data/icons; out in the
  // work folder is a link to data/pages/deep. The shell's `cd` sets PWD to
  // the path typed; a browser given that path resolves each link lexically
  // from it, then the host follows the links it meets.
  TempDir d;
  for (const char* folder : {"data", "data/work", "data/icons", "data/pages", "data/pages/deep", "home", "home/u"})
    ASSERT_EQ(::mkdir((d / folder).c_str(), 0755), 0);
  writeFile(d / "data/icons/folder-closed.ico", acceptedIcon());
  writeFile(d / "data/icons/folder-open.ico", acceptedIcon(false, 0x34));
  ASSERT_EQ(::symlink("../../data/work", (d / "home/u/work").c_str()), 0);
  ASSERT_EQ(::symlink("../pages/deep", (d / "data/work/out").c_str()), 0);
  struct Case {
    std::string cd;   // the folder the shell goes to
    std::string pwd;  // PWD for the run instead of the shell's, when not empty
    std::string options;
    std::string openedAt;    // the index's path as the user opens it
    std::string closedLink;  // the first link exactly
  };
  const std::string icons = d / "data/icons/";
  const Case cases[] = {
      {"home/u/work", "", "PATH=../icons/", "home/u/work/VARDOM.HTM", "../../../data/icons/folder-closed.ico"},
      {"home/u/work", "", "PATH=../icons/ BITMAP=out/p", "home/u/work/out/P.HTM",
       "../../../../data/icons/folder-closed.ico"},
      {"home/u/work", "", "PATH=" + icons, "home/u/work/VARDOM.HTM", "../../../data/icons/folder-closed.ico"},
      {"home/u/work", "", "PATH=out/../../icons/", "home/u/work/VARDOM.HTM", "../../../data/icons/folder-closed.ico"},
      // A stale PWD, or one with `..`: the physical path, as `pwd -P` gives it.
      {"home/u/work", d.path(), "PATH=../icons/", "data/work/VARDOM.HTM", "../icons/folder-closed.ico"},
      {"home/u/work", d / "home/u/../u/work", "PATH=../icons/", "data/work/VARDOM.HTM", "../icons/folder-closed.ico"},
      // No link on the way: the bytes as ever.
      {"data/work", "", "PATH=../icons/", "data/work/VARDOM.HTM", "../icons/folder-closed.ico"},
      // The page folder a link: up from where the user opens it, not from
      // where it leads (../../../icons/).
      {"data/work", "", "PATH=../icons/ BITMAP=out/p", "data/work/out/P.HTM", "../../icons/folder-closed.ico"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cd + " " + c.pwd + " " + c.options);
    std::string pwd = c.pwd.empty() ? "" : "PWD='" + c.pwd + "' ";
    RunResult run = runScript("cd '" + (d / c.cd) + "' && " + pwd + "\"$VARDOMEL\" " + c.options +
                              " INDEX=HTML </dev/null >/dev/null");
    ASSERT_EQ(run.status, 0) << run.output;
    std::string opened = d / c.openedAt;
    std::string index = readText(opened);
    Names hrefs = hrefsOf(index);
    ASSERT_EQ(hrefs.size(), 2u);  // each icon's table row
    EXPECT_EQ(hrefs[0], c.closedLink);
    for (const std::string& link : hrefs) {
      SCOPED_TRACE(link);
      std::filesystem::path reached = (std::filesystem::path(opened).parent_path() / link).lexically_normal();
      std::filesystem::path name = std::filesystem::path(link).filename();
      ASSERT_TRUE(std::filesystem::exists(reached));
      EXPECT_TRUE(std::filesystem::equivalent(reached, d / ("data/icons/" + name.string())));
    }
    ::unlink(opened.c_str());
  }
}

TEST(IndexHtml, AnIconsFolderWithoutACanonicalPathIsNotLinked) {
  // link/.. is the host's dddd..., one deeper than the browser's: past
  // PATH_MAX the host gives no canonical path, so no way is sure.
  TempDir d;
  IconsOfEveryKind icons(d, 6);
  const std::string component(250, 'd');
  ASSERT_EQ(::symlink((component + "/" + component).c_str(), (d / "link").c_str()), 0);
  std::string path = "PATH=LINK/../";
  for (int i = 0; i < 35; ++i) path += std::string(component.size(), 'D') + "/";
  RunResult run = runVardomel(d.path(), {path + "X", "INDEX=HTML"});
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_TRUE(holds(run.output, " " + std::to_string(icons.listed()) + "  Icons processed."));
  const std::string unlinked =
      "Icons Repaired.</p>\n<p id=\"unlinked\">The icons' folder could not be linked from this index, since the "
      "system could not resolve its path (too long, gone or not searchable): the names below are not links.</p>\n"
      "<div id=\"find\">";
  std::string index = readText(d / "VARDOM.HTM");
  EXPECT_EQ(count(index, unlinked), 1);
  EXPECT_EQ(fileLinks(index), 0);
  EXPECT_EQ(count(index, "<a class=\"cell\""), icons.listed());
  EXPECT_TRUE(holds(index,
                    "<a class=\"cell\" id=\"cell0\" href=\"#icon0\" title=\"xx0.ico\" aria-label=\"xx0.ico\" "
                    "style=\"left:0%;top:2.7083%;width:12.1875%;height:13.3333%\"></a>\n"));
  EXPECT_TRUE(
      holds(index, "<td class=\"name\">X0.ICO</td><td class=\"name\">xx0.<wbr>ico</td><td class=\"number\">766</td>"));

  // A folder the host will not resolve (a component not searchable): the same.
  TempDir e;
  makeIcons(e);
  ChangeDirectory here(e.path());
  FailingFileAccess access(FailingFileAccess::Call::canonicalPath, "icons", EACCES);
  InProcess inProcess = runInProcess(access, "PATH=ICONS/ INDEX=HTML");
  EXPECT_TRUE(access.failed());
  EXPECT_EQ(inProcess.status, 0);
  index = readText(e / "VARDOM.HTM");
  EXPECT_EQ(count(index, unlinked), 1);
  EXPECT_EQ(fileLinks(index), 0);
  EXPECT_TRUE(holds(index, "<td class=\"name\">FOLDER~2.ICO</td><td class=\"name\">folder-open.<wbr>ico</td>"));
}

bool haveBrowser() {
  bool present = runScript(
                     "test -x /usr/bin/chromium && test -x /usr/bin/chromedriver && "
                     "/usr/bin/python3 -c 'import selenium, PIL'")
                     .status == 0;
  const char* required = std::getenv("VARDOMEL_REQUIRE_TOOLS");
  if (!present && required != nullptr && std::string(required) == "1")
    ADD_FAILURE() << "needs chromium, chromium-driver, python3-selenium and python3-pil";
  return present;
}

TEST(IndexHtml, ARealFolderInARealBrowser) {
  // The Debian icons CI fetches (VARDOMEL_REAL_ICONS), else the samples,
  // each with hostile names beside them; the screenshot stays in the build
  // folder.
  if (!haveBrowser()) GTEST_SKIP() << "chromium, chromium-driver, python3-selenium or python3-pil missing";
  const char* real = std::getenv("VARDOMEL_REAL_ICONS");
  std::string icons = real != nullptr ? real : std::string(SOURCE_DIR) + "/samples/icons";
  TempDir d;
  RunResult run =
      runScript(std::string("/usr/bin/python3 '") + SOURCE_DIR + "/tests/check_index_browser.py' '" + VARDOMEL_BINARY +
                "' '" + d.path() + "' '" + BINARY_DIR + "/index-browser' '" + icons + "'");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "ok\n");
}

}  // namespace
}  // namespace vardomel::testing
