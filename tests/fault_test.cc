// Failures of the file system that ordinary use reaches, made real in a
// private mount namespace (a small tmpfs, a read-only bind mount), so that
// they hold for root too.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "app/driver.h"
#include "common/text.h"
#include "page/page_format.h"
#include "platform/io/file_access.h"
#include "platform/names/file_system.h"
#include "platform/process/console_output.h"
#include "platform/process/terminal.h"
#include "tests/failing_file_access.h"
#include "tests/forwarding_file_access.h"
#include "tests/test_support.h"

namespace vardomel::testing {
namespace {

struct Outcome {
  int status;
  std::string output;
  std::vector<std::string> filesLeft;  // in the working directory
};

// Runs `setup` (mounts) and then the program in $D/work inside a private
// mount namespace; $D is the scratch directory.
Outcome runWithMounts(const TempDir& d, const std::string& setup, const std::string& arguments) {
  writeText(d / "script", "set -e\nD='" + d.path() + "'\nmkdir -p \"$D/work\"\n" + setup +
                              "\ncd \"$D/work\"\nset +e\n\"$VARDOMEL\" " + arguments +
                              " > \"$D/out\" < /dev/null\necho $? > \"$D/status\"\nls -A > \"$D/files\"\n");
  RunResult script = runScript("unshare -m --propagation private bash '" + d.path() + "/script'");
  EXPECT_EQ(script.status, 0) << script.output;
  Outcome outcome{std::stoi(readText(d / "status")), readText(d / "out"), {}};
  std::string files = readText(d / "files");
  for (std::size_t start = 0, end; (end = files.find('\n', start)) != std::string::npos; start = end + 1)
    outcome.filesLeft.push_back(files.substr(start, end - start));
  return outcome;
}

std::string upper(const std::string& text) { return foldLetters(text); }

std::string head(const std::string& directory) {  // banner, directory line, listing message
  return bannerText() + crlf({""}) + consoleLine({"Vardomel - Using directory  ", directory}) +
         crlf({"", "Vardomel - Sorting Directory"});
}

class FaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!canUseMountNamespace()) GTEST_SKIP() << "needs root and a private mount namespace";
    ASSERT_EQ(::mkdir((d / "icons").c_str(), 0755), 0);
    writeFile(d / "icons/a.ico", acceptedIcon());
    writeFile(d / "icons/b.ico", acceptedIcon(true));
    iconsOption = upper(d.path() + "/icons/");
  }
  TempDir d;
  std::string iconsOption;
};

TEST_F(FaultTest, FullDiskWhilePagesAreWritten) {
  Outcome run = runWithMounts(d, "mount -t tmpfs -o size=64k tmpfs \"$D/work\"", "PATH=" + iconsOption);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, head(iconsOption) + crlf({"Vardomel - Building Bitmap VARDOM01.BMP"}) +
                            fatalReport("Disk full", "0003:0030"));
  EXPECT_EQ(run.filesLeft, (std::vector<std::string>{"VARDOM01.BMP", "icon~1.$$$"}));
  EXPECT_EQ(readFile(d / "icons/b.ico"), acceptedIcon(true));
}

TEST_F(FaultTest, FullDiskWhileTheListingIsWritten) {
  Outcome run = runWithMounts(
      d, "mount -t tmpfs -o size=16k tmpfs \"$D/work\"\ndd if=/dev/zero of=\"$D/work/fill\" bs=4k 2>/dev/null || true",
      "PATH=" + iconsOption);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, head(iconsOption) + fatalReport("Disk full", "0001:0030"));
  EXPECT_EQ(run.filesLeft, (std::vector<std::string>{"fill", "icon~1.$$$"}));
}

TEST_F(FaultTest, RepairOfAReadOnlyIcon) {
  Outcome run = runWithMounts(d, "mount --bind \"$D/icons\" \"$D/icons\"\nmount -o remount,bind,ro \"$D/icons\"",
                              "PATH=" + iconsOption + " REPAIR=YES");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, head(iconsOption) + crlf({"Vardomel - Building Bitmap VARDOM01.BMP", iconsOption + "A.ICO"}) +
                            fatalReport("Path/File access error", "0002:0030"));
  EXPECT_EQ(readFile(d / "icons/b.ico"), acceptedIcon(true));
  EXPECT_EQ(run.filesLeft, (std::vector<std::string>{"VARDOM01.BMP", "icon~1.$$$"}));
  // Without repairs the same icons are only reported, and the run ends normally.
  Outcome reported = runWithMounts(
      d, "rm -f \"$D/work/\"*\nmount --bind \"$D/icons\" \"$D/icons\"\nmount -o remount,bind,ro \"$D/icons\"",
      "PATH=" + iconsOption);
  EXPECT_EQ(reported.status, 0);
  EXPECT_NE(reported.output.find(consoleLine({iconsOption + "B.ICO", "     *** Warning ***   This Icon is Defective"})),
            std::string::npos);
}

// A repair in full of an icon on a read-only mount: opened for reading
// only, it is left alone and said so, and the run goes on to its end.
TEST_F(FaultTest, RepairInFullOfAReadOnlyIcon) {
  Outcome run = runWithMounts(d, "mount --bind \"$D/icons\" \"$D/icons\"\nmount -o remount,bind,ro \"$D/icons\"",
                              "PATH=" + iconsOption + " REPAIR=ALL");
  EXPECT_EQ(run.status, 3) << run.output;
  EXPECT_NE(run.output.find(crlf({"     Not repaired: it may not be written"})), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(crlf({" 0  Icons repaired in full.", " 1  Icons not repaired."})), std::string::npos)
      << run.output;
  EXPECT_EQ(readFile(d / "icons/b.ico"), acceptedIcon(true));
}

TEST_F(FaultTest, PageThatMayNotBeCreated) {
  Outcome run = runWithMounts(
      d, "mkdir \"$D/work/P\"\nmount --bind \"$D/work/P\" \"$D/work/P\"\nmount -o remount,bind,ro \"$D/work/P\"",
      "PATH=" + iconsOption + " BITMAP=p/x");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, head(iconsOption) + fatalReport("Permission denied", "0003:0070"));
  EXPECT_EQ(run.filesLeft, (std::vector<std::string>{"P", "icon~1.$$$"}));
}

TEST_F(FaultTest, RepairOfAReadOnlyFileAsAnOrdinaryUser) {
  // Root may write any file, so the program runs as nobody here.
  ASSERT_EQ(runScript("chmod 0444 '" + d.path() + "/icons/b.ico' && mkdir '" + d.path() +
                      "/work' && chown -R 65534:65534 '" + d.path() + "' && chmod 0755 '" + d.path() + "'")
                .status,
            0);
  RunResult run =
      runScript("cd '" + d.path() + "/work' && setpriv --reuid=65534 --regid=65534 --clear-groups \"$VARDOMEL\" PATH=" +
                iconsOption + " REPAIR=YES < /dev/null; echo \"status=$?\"");
  EXPECT_EQ(run.output, head(iconsOption) + crlf({"Vardomel - Building Bitmap VARDOM01.BMP", iconsOption + "A.ICO"}) +
                            fatalReport("Path/File access error", "0002:0030") + "status=1\n");
  EXPECT_EQ(readFile(d / "icons/b.ico"), acceptedIcon(true));
}

// Whole runs that need no mounts: what ordinary mistakes and other
// processes do to a run.
class DiskChangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::mkdir((d / "icons").c_str(), 0755), 0);
    writeFile(d / "icons/a.ico", acceptedIcon(false, 0x77));
    writeFile(d / "icons/b.ico", acceptedIcon(true, 0x66));
  }
  TempDir d;
};

const std::string question = "^C\r\nExit Program ? (y/n) ? \r\n";

TEST_F(DiskChangeTest, IconThatVanishesBeforeItIsOpened) {
  InteractiveRun run(d.path(), {"PATH=icons/"}, "k");
  ASSERT_TRUE(run.waitFor("Exit Program ? (y/n) ? "));
  ASSERT_EQ(::unlink((d / "icons/a.ico").c_str()), 0);
  run.type("n\n");
  RunResult result = run.finish();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, head("ICONS/") + crlf({"Vardomel - Building Bitmap VARDOM01.BMP"}) + question +
                               crlf({"ICONS/A.ICO", "ICONS/B.ICO     *** Warning ***   This Icon is Defective", "",
                                     " 2  Icons processed.", " 1  Icons Defective.",
                                     "\a **** Warning : You Have  1  Defective Icons ****"}));
  EXPECT_FALSE(fileExists(d / "icons/a.ico"));
  EXPECT_FALSE(fileExists(d / "icons/A.ICO"));
  Bytes page = readFile(d / "VARDOM01.BMP");
  EXPECT_EQ(page[page::position(458, 13) - 1], 0x00);  // drawn as an empty file: black
  EXPECT_EQ(page[page::position(458, 52) - 1], 0x66);
}

TEST_F(DiskChangeTest, ListingDeletedBySomeoneElse) {
  InteractiveRun run(d.path(), {"PATH=icons/"}, "k");
  ASSERT_TRUE(run.waitFor("Exit Program ? (y/n) ? "));
  ASSERT_EQ(::unlink((d / "icon~1.$$$").c_str()), 0);
  run.type("n\n");
  RunResult result = run.finish();
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, head("ICONS/") + crlf({"Vardomel - Building Bitmap VARDOM01.BMP"}) + question +
                               crlf({"ICONS/A.ICO", "ICONS/B.ICO     *** Warning ***   This Icon is Defective"}) +
                               fatalReport("File not found", "0001:0060"));
  EXPECT_EQ(directoryNames(d.path()), (std::vector<std::string>{"VARDOM01.BMP", "icons"}));
}

TEST_F(DiskChangeTest, MissingDirectoryInPathGivesAnEmptyCatalogue) {
  RunResult run = runVardomel(d.path(), {"PATH=NOSUCH/"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output,
            head("NOSUCH/") + crlf({"Vardomel - Building Bitmap VARDOM01.BMP", "", " 0  Icons processed."}));
}

TEST_F(DiskChangeTest, IconPathThatIsADirectory) {
  // PATH=icons lacks its slash: the listed ICONSX.ICO gives the path
  // ICONSICONSX.ICO, which here is a directory. It holds no file data, so it
  // is an empty icon, with repairs as without.
  writeFile(d / "iconsx.ico", acceptedIcon(true));
  ASSERT_EQ(::mkdir((d / "IconsIconsX.ico").c_str(), 0755), 0);
  for (const char* repair : {"REPAIR=NO", "REPAIR=YES"}) {
    SCOPED_TRACE(repair);
    RunResult run = runVardomel(d.path(), {"PATH=icons", repair});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, head("ICONS") + crlf({"Vardomel - Building Bitmap VARDOM01.BMP", "ICONSICONSX.ICO", "",
                                                " 1  Icons processed."}));
    EXPECT_EQ(readFile(d / "iconsx.ico"), acceptedIcon(true));
    EXPECT_EQ(readFile(d / "VARDOM01.BMP")[page::position(458, 13) - 1], 0x00);  // drawn as an empty file: black
  }
}

TEST_F(DiskChangeTest, IconFolderRenamedWhileTheRunWaits) {
  // The rest of the catalogue is gone with its folder: "Path not found",
  // never a run of empty icons with exit status 0.
  for (int i = 0; i < 100; ++i) writeFile(d / ("icons/c" + std::to_string(i) + ".ico"), acceptedIcon());
  InteractiveRun run(d.path(), {"PATH=icons/"}, "k");
  ASSERT_TRUE(run.waitFor("Exit Program ? (y/n) ? "));
  ASSERT_EQ(::rename((d / "icons").c_str(), (d / "moved").c_str()), 0);
  run.type("n\n");
  RunResult result = run.finish();
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, head("ICONS/") + crlf({"Vardomel - Building Bitmap VARDOM01.BMP"}) + question +
                               fatalReport("Path not found", "0002:0010"));
}

// The host, but a second process's hand is played between the listing's
// writing and its reading: another file is renamed over the listing's name
// once it is written, as soon as the run first reads or closes it.
class SwappingFileAccess final : public ForwardingFileAccess {
 public:
  explicit SwappingFileAccess(std::string decoy) : decoy_(std::move(decoy)) {}
  int openExisting(const std::string& path, int flags) override {
    if (path.find("icon~") != std::string::npos) ++listingOpens;
    return host().openExisting(path, flags);
  }
  int createExclusive(const std::string& path, int flags) override {
    int fd = host().createExclusive(path, flags);
    if (path.find("icon~") != std::string::npos) {
      listing_ = fd;
      listingName_ = path;
    }
    return fd;
  }
  ssize_t readAt(int fd, std::uint8_t* out, std::size_t count, std::int64_t offset) override {
    swapOnce(fd);
    return host().readAt(fd, out, count, offset);
  }
  int close(int fd) override {
    swapOnce(fd);
    return host().close(fd);
  }

  int listingOpens = 0;
  bool swapped = false;

 private:
  void swapOnce(int fd) {
    if (fd != listing_ || swapped) return;
    swapped = ::rename(decoy_.c_str(), listingName_.c_str()) == 0;
  }
  std::string decoy_;
  std::string listingName_;
  int listing_ = -1;
};

TEST(ListingSwap, TheListingIsReadBackThroughTheFileThatWroteIt) {
  TempDir dir;
  writeFile(dir / "a.ico", acceptedIcon());
  writeFile(dir / "b.ico", acceptedIcon());
  writeText(dir / "decoy", " Volume in drive C has no label\r\nEVIL     ICO           766  12-22-26  12:43p\r\n");
  ChangeDirectory here(dir.path());
  SwappingFileAccess access("decoy");
  std::string output;
  ConsoleWriter writer([&](std::string_view bytes) { output += bytes; });
  platform::FileSystem fs(access);
  int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  platform::Keyboard keyboard(input);
  int status = runVardomel("", writer, fs, keyboard);
  ::close(input);
  EXPECT_TRUE(access.swapped);
  EXPECT_EQ(access.listingOpens, 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(output, bannerText() + crlf({"", "Vardomel - Sorting Directory", "Vardomel - Building Bitmap VARDOM01.BMP",
                                         "A.ICO", "B.ICO", "", " 2  Icons processed."}));
}

TEST(Descriptors, ARunGivesBackEveryDescriptorItOpened) {
  TempDir dir;
  IconsOfEveryKind icons(dir, 120);
  ChangeDirectory here(dir.path());
  for (const char* options : {"", "RENDER=ALL", "REPAIR=YES", "RENDER=ALL REPAIR=YES"}) {
    SCOPED_TRACE(options);
    int before = openDescriptors();
    std::string output;
    {
      ConsoleWriter writer([&](std::string_view bytes) { output += bytes; });
      platform::FileSystem fs;
      int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      platform::Keyboard keyboard(input);
      EXPECT_EQ(runVardomel(icons.pathOption() + " " + options, writer, fs, keyboard), 0);
      ::close(input);
    }
    EXPECT_NE(output.find("\r\n " + std::to_string(icons.listed()) + "  Icons processed.\r\n"), std::string::npos);
    EXPECT_EQ(openDescriptors(), before);
  }
}

// The fault tables' folder: the defective a.ico in the working folder and
// the sound icons/b.ico, and whatever `setup` adds.
void faultFolder(const TempDir& dir, const std::function<void(const TempDir&)>& setup = {}) {
  writeFile(dir / "a.ico", acceptedIcon(true));
  ASSERT_EQ(::mkdir((dir / "icons").c_str(), 0755), 0);
  writeFile(dir / "icons/b.ico", acceptedIcon());
  if (setup) setup(dir);
}

// A run in the working folder through `access`, its console written through
// it too (known as "console"); every descriptor it opened is given back.
RunResult runFailing(FailingFileAccess& access, const std::string& arguments) {
  int descriptors = openDescriptors();
  int console = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  access.know(console, "console");
  RunResult run;
  ConsoleWriter writer([&](std::string_view bytes) {
    platform::writeFully(access, console, platform::FileAccess::sequential, bytes, FailSegment::console);
    run.output += bytes;
  });
  {
    platform::FileSystem fs(access);
    platform::Keyboard keyboard(input);
    run.status = runVardomel(arguments, writer, fs, keyboard);
  }
  ::close(console);
  ::close(input);
  EXPECT_EQ(openDescriptors(), descriptors) << "a descriptor left open";
  return run;
}

// Every failure address the run can report, each made by failing one file
// call in-process: what no mount reaches (reads, lengths, closes, the
// console) included.
TEST(FaultTable, EveryStepReportsItsAddress) {
  using Call = FailingFileAccess::Call;
  struct Case {
    Call call;
    std::string nameHolds;
    int errorNumber;
    int occurrence;
    std::string arguments;
    std::string text;
    std::string address;
  };
  const Case cases[] = {
      {Call::createExclusive, "icon~", EACCES, 1, "", "Permission denied", "0001:0070"},
      {Call::writeAt, "icon~", ENOSPC, 1, "", "Disk full", "0001:0030"},
      {Call::readAt, "icon~", EIO, 1, "", "Device I/O error", "0001:0020"},
      {Call::close, "icon~", EIO, 1, "", "Device I/O error", "0001:0050"},  // at the run's end
      // A directory that fails while its entries are read: the current one
      // while the listing's free name is sought, the icons' while the
      // listing is made.
      {Call::readDirectory, "", EIO, 1, "", "Device I/O error", "0001:0010"},
      {Call::readDirectory, "icons", EIO, 1, "PATH=icons/", "Device I/O error", "0001:0080"},
      // A folder that is there but cannot be opened is no empty folder.
      {Call::openDirectory, "icons", EACCES, 1, "PATH=icons/", "Permission denied", "0001:0080"},
      {Call::openDirectory, "icons", EIO, 1, "PATH=icons/", "Device I/O error", "0001:0080"},
      {Call::remove, "icon~", ENOENT, 1, "", "File not found", "0001:0060"},
      {Call::openExisting, ".ico", EACCES, 1, "", "Permission denied", "0002:0010"},
      {Call::readAt, ".ico", EIO, 1, "", "Device I/O error", "0002:0020"},
      {Call::writeAt, ".ico", EROFS, 1, "REPAIR=YES", "Permission denied", "0002:0030"},
      {Call::status, ".ico", EIO, 1, "", "Device I/O error", "0002:0040"},
      {Call::close, ".ico", EIO, 1, "", "Device I/O error", "0002:0050"},
      {Call::openExisting, ".bmp", ENFILE, 1, "", "Too many files", "0003:0010"},
      {Call::status, ".bmp", EIO, 1, "", "Device I/O error", "0003:0040"},
      {Call::lockExclusive, "", EWOULDBLOCK, 1, "", "Permission denied", "0003:0010"},
      {Call::createExclusive, ".bmp", ENOSPC, 1, "", "Disk full", "0003:0070"},
      {Call::writeAt, ".bmp", EFBIG, 1, "", "Disk full", "0003:0030"},
      // The new index given the old one's permissions.
      {Call::changeMode, ".htm", EPERM, 1, "INDEX=HTML", "Permission denied", "0003:0070"},
      {Call::close, ".bmp", EIO, 1, "", "Device I/O error", "0003:0050"},
      {Call::writeAt, "console", EIO, 1, "", "", "0004:0030"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address + " " + c.text + " " + c.nameHolds);
    TempDir dir;
    faultFolder(dir);
    // The page open fails on a page that is there; the create on one that is not.
    if ((c.call == Call::openExisting || c.call == Call::status) && c.nameHolds == ".bmp")
      writeFile(dir / "VARDOM01.BMP", {});
    if (c.call == Call::changeMode) writeFile(dir / "VARDOM.HTM", {});
    ChangeDirectory here(dir.path());
    FailingFileAccess access(c.call, c.nameHolds, c.errorNumber, c.occurrence);
    RunResult run = runFailing(access, c.arguments);
    EXPECT_TRUE(access.failed());
    EXPECT_EQ(run.status, 1);
    if (c.text.empty()) continue;  // the console itself failed: nothing more can be said
    std::string report = fatalReport(c.text, c.address);
    ASSERT_GE(run.output.size(), report.size());
    EXPECT_EQ(run.output.substr(run.output.size() - report.size()), report) << run.output;
  }
}

// The looks and the other calls of the host-name layer, each failed once
// with the whole console it gives. Most cost nothing on the console: the run
// goes on as without them ("=": byte for byte the same run's console
// without the failure).
TEST(FaultTable, EveryLookThatFailsHasItsWholeConsole) {
  using Call = FailingFileAccess::Call;
  using Setup = std::function<void(const TempDir&)>;
  struct Case {
    Call call;
    std::string nameHolds;
    int errorNumber;
    int occurrence;
    std::string arguments;
    int status;
    std::string console;
    Setup setup;
    int times = 1;  // a failure that lasts: the calls after the first fail too
  };
  const std::string asWithout = "=";
  auto existing = [](std::string name) -> Setup { return [name](const TempDir& d) { writeFile(d / name, {}); }; };
  const Setup none;
  const Setup linkToB = [](const TempDir& d) { ASSERT_EQ(::symlink("b.ico", (d / "icons/in.ico").c_str()), 0); };
  const Case cases[] = {
      // Looks at a folder, at its time, at a name before its open, at a
      // file for the index: a failed one costs nothing on the console.
      {Call::lookAt, "icons", EIO, 1, "PATH=icons/", 0, asWithout, none},  // the folder's identity
      {Call::lookAt, ".", EIO, 2, "", 0, asWithout, none},                 // whether the folder changed
      {Call::lookAt, ".", EIO, 4, "", 0, asWithout, none},                 // its time after the listing's create
      {Call::lookAt, "vardomel-test", EIO, 1, "PATH=icons/ INDEX=HTML", 0, asWithout, none},  // PWD's folder
      {Call::lookAt, "vardom.htm", EIO, 1, "INDEX=HTML", 0, asWithout, existing("VARDOM.HTM")},
      {Call::lookAt, "vardom01.bmp", EIO, 1, "", 0, asWithout, existing("VARDOM01.BMP")},
      // Before an icon is opened for its repair: the open tells instead.
      {Call::lookAt, "a.ico", EIO, 1, "REPAIR=YES", 0,
       bannerText() + crlf({"", "Vardomel - Sorting Directory", "Vardomel - Building Bitmap VARDOM01.BMP",
                            "A.ICO     Defect Repaired", "", " 1  Icons processed.", " 1  Icons Defective.",
                            " 1  Icons Repaired."}),
       none},
      // A file gone between the folder's scan and its look is left out of
      // the listing; so is a link whose target went.
      {Call::lookAtEntry, "a.ico", ENOENT, 1, "", 0,
       bannerText() + crlf({"", "Vardomel - Sorting Directory", "Vardomel - Building Bitmap VARDOM01.BMP", "",
                            " 0  Icons processed."}),
       none},
      {Call::lookAtEntry, "in.ico", ENOENT, 1, "PATH=icons/", 0,
       head("icons/") + crlf({"Vardomel - Building Bitmap VARDOM01.BMP", "icons/B.ICO", "", " 1  Icons processed."}),
       linkToB},
      // Canonical paths: for the index's links, and whether a link stays in its folder.
      {Call::canonicalPath, "icons", EIO, 1, "PATH=icons/ INDEX=HTML", 0, asWithout, none},
      {Call::canonicalPath, "icons", EIO, 1, "PATH=icons/", 0, asWithout, linkToB},
      {Call::canonicalPath, "/proc/self/fd/", EIO, 1, "PATH=icons/", 0, asWithout, linkToB},
      // A page with a second name is replaced by a new file of its mode.
      {Call::changeMode, "vardom01.bmp", EIO, 1, "", 1,
       bannerText() + crlf({"", "Vardomel - Sorting Directory"}) + fatalReport("Device I/O error", "0003:0070"),
       [](const TempDir& d) {
         writeFile(d / "VARDOM01.BMP", {});
         ASSERT_EQ(::link((d / "VARDOM01.BMP").c_str(), (d / "other.bmp").c_str()), 0);
       }},
      // A repair in full whose flush fails is taken back.
      {Call::syncData, "a.ico", EIO, 1, "REPAIR=ALL", 3,
       bannerText() +
           crlf({"", "Vardomel - Sorting Directory", "Vardomel - Building Bitmap VARDOM01.BMP",
                 "A.ICO     *** Warning ***   This Icon is Defective",
                 "     entry-bytes error in image 1: bytes-in-resource: the file says 728, its bytes show 744",
                 "     sizes-missing note in the file: sizes: no 16, 48, 256 (16, 32, 48 and 256 by convention)",
                 "     Not repaired: the flush to the disk failed: Device I/O error", "     Refused by icotool", "",
                 " 1  Icons processed.", " 1  Icons Defective.", "\a **** Warning : You Have  1  Defective Icons ****",
                 " 1  Icons with errors.", " 0  Icons with warnings.", " 0  Icons repaired in full.",
                 " 1  Icons not repaired."}),
       none},
      // The listing's folder at its first scan: a later scan reads it.
      {Call::openDirectory, ".", EIO, 1, "", 0, asWithout, none},
      // The current folder on the way to the icons, at the scan for the
      // listing's free name and at the rescan after its miss: it is read
      // again when the icons' path is resolved. When it fails there too it
      // is no empty folder: the listing's error, before any page or index.
      {Call::openDirectory, ".", EIO, 1, "PATH=icons/ INDEX=HTML", 0, asWithout, none},
      {Call::openDirectory, ".", EIO, 2, "PATH=icons/ INDEX=HTML", 0, asWithout, none},
      {Call::openDirectory, ".", EIO, 1, "PATH=icons/ INDEX=HTML", 1,
       head("icons/") + fatalReport("Device I/O error", "0001:0080"), none, 2},
      // The icons' folder held open for the looks at its files, and one
      // look that fails for another reason than a file gone: never a
      // shorter listing.
      {Call::openExisting, "icons", EIO, 1, "PATH=icons/ INDEX=HTML", 1,
       head("icons/") + fatalReport("Device I/O error", "0001:0080"), none},
      {Call::lookAtEntry, "b.ico", EIO, 1, "PATH=icons/ INDEX=HTML", 1,
       head("icons/") + fatalReport("Device I/O error", "0001:0080"), none},
      {Call::lookAtEntry, "b.ico", EACCES, 1, "PATH=icons/ INDEX=HTML", 1,
       head("icons/") + fatalReport("Permission denied", "0001:0080"), none},
      {Call::lookAtEntry, "in.ico", EIO, 1, "PATH=icons/ INDEX=HTML", 1,
       head("icons/") + fatalReport("Device I/O error", "0001:0080"), linkToB},  // at the scan, through the link
      // A link that became a loop of links since the scan leads nowhere, as a dangling one does.
      {Call::lookAtEntry, "in.ico", ELOOP, 1, "PATH=icons/", 0,
       head("icons/") + crlf({"Vardomel - Building Bitmap VARDOM01.BMP", "icons/B.ICO", "", " 1  Icons processed."}),
       linkToB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.call)) + " " + c.nameHolds + " " + std::to_string(c.occurrence) +
                 " " + c.arguments);
    std::string expected = c.console;
    if (c.console == asWithout) {
      TempDir again;
      faultFolder(again, c.setup);
      ChangeDirectory there(again.path());
      RunResult unfailed = runInThisProcess(platform::hostFileAccess(), c.arguments);
      ASSERT_EQ(unfailed.status, c.status);
      expected = unfailed.output;
    }
    TempDir dir;
    faultFolder(dir, c.setup);
    std::vector<std::string> before = directoryNames(dir.path());
    ChangeDirectory here(dir.path());
    FailingFileAccess access(c.call, c.nameHolds, c.errorNumber, c.occurrence, c.times);
    RunResult run = runFailing(access, c.arguments);
    EXPECT_TRUE(access.failed());
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.output, expected);
    // No temporary file is left but the listing after a fatal error.
    std::vector<std::string> after = directoryNames(dir.path());
    for (const std::string& name : after)
      EXPECT_TRUE(name.find('~') == std::string::npos || (c.status == 1 && name == "icon~1.$$$")) << name;
    // A run that ends before its first page writes no page and no index.
    if (run.output.find("Building Bitmap") == std::string::npos) {
      std::erase(after, "icon~1.$$$");
      EXPECT_EQ(after, before);
    }
  }
}

// The looks at what standard output and standard input are, through the
// seam: one that fails leaves the run byte for byte as it was. A console
// not known to be a file is written in pieces, as into a pipe; keys not
// known to come from a file are polled for first, which a file always
// passes. Each run is a child of the test, with its own standard output
// (a file) and the program's own console, and exits 100 when the chosen
// call was not failed.
TEST(FaultTable, ALookAtTheConsoleOrTheKeysThatFailsChangesNothing) {
  using Call = FailingFileAccess::Call;
  struct Case {
    std::string nameHolds;  // "console": standard output; "keys": the typed keys
    bool fails;
  };
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "icons").c_str(), 0755), 0);
  for (int i = 0; i < 60; ++i) writeFile(dir / ("icons/i" + std::to_string(i) + ".ico"), acceptedIcon(i % 2 == 0));
  writeText(dir / "keys", "kn\n");  // a key before the first icon, then going on
  ChangeDirectory here(dir.path());
  auto run = [&](const Case& c) {
    pid_t child = ::fork();
    if (child == 0) {
      int out = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      int keys = ::open((dir / "keys").c_str(), O_RDONLY | O_CLOEXEC);
      if (out < 0 || keys < 0 || ::dup2(out, STDOUT_FILENO) < 0) ::_exit(101);
      ::close(out);
      FailingFileAccess access(Call::status, c.fails ? c.nameHolds : "no file of this name", EIO);
      access.know(STDOUT_FILENO, "console");
      access.know(keys, "keys");
      platform::startConsoleOutput(access);
      platform::Keyboard keyboard(keys);
      keyboard.start(access);
      ConsoleWriter console(platform::writeConsole, platform::drainConsole);
      int status = 0;
      {
        platform::FileSystem fs(access);
        status = runVardomel("PATH=ICONS/", console, fs, keyboard);
      }
      platform::drainConsole();
      ::_exit(access.failed() == c.fails ? status : 100);
    }
    int status = -1;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    return std::pair(WEXITSTATUS(status), readText(dir / "out"));
  };
  auto [plainStatus, plainOutput] = run({"", false});
  EXPECT_EQ(plainStatus, 0);
  EXPECT_NE(plainOutput.find("Exit Program ? (y/n) ? "), std::string::npos) << plainOutput;
  EXPECT_NE(plainOutput.find(" 60  Icons processed."), std::string::npos) << plainOutput;
  for (const Case& c : {Case{"console", true}, Case{"keys", true}}) {
    SCOPED_TRACE(c.nameHolds);
    auto [status, output] = run(c);
    EXPECT_EQ(status, plainStatus);
    EXPECT_EQ(output, plainOutput);
  }
}

}  // namespace
}  // namespace vardomel::testing
