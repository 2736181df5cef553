// The host-name layer's less travelled paths in whole runs: a file system
// that gives no entry types, and a page folder that cannot be locked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <regex>
#include <string>

#include "listing/listing_command.h"
#include "platform/io/file_access.h"
#include "platform/names/file_system.h"
#include "tests/failing_file_access.h"
#include "tests/test_support.h"
#include "tests/unknown_type_file_access.h"

namespace vardomel::testing {
namespace {

constexpr long long fixedTime = 1700000000;

bool setModified(const std::string& path, long long seconds) {
  const timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
  return ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

// Icons among everything else a folder may hold under an icon's name: links
// to an icon, to a folder and to nothing, a folder, a fifo; and a folder
// that leads on to more icons.
void mixedFolder(const TempDir& d) {
  ASSERT_EQ(::mkdir((d / "icons").c_str(), 0755), 0);
  writeFile(d / "icons/a.ico", acceptedIcon(false, 0x77));
  writeFile(d / "icons/b.ico", acceptedIcon(true, 0x66));
  writeFile(d / "icons/Camel-Case Name.ICO", acceptedIcon(true, 0x55));
  writeFile(d / "icons/notes.txt", {});
  ASSERT_EQ(::symlink("a.ico", (d / "icons/link.ico").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere.ico", (d / "icons/dangling.ico").c_str()), 0);
  ASSERT_EQ(::mkdir((d / "icons/sub.ico").c_str(), 0755), 0);
  writeFile(d / "icons/sub.ico/c.ico", acceptedIcon(false, 0x44));
  ASSERT_EQ(::symlink("sub.ico", (d / "icons/folderlink.ico").c_str()), 0);
  ASSERT_EQ(::mkfifo((d / "icons/pipe.ico").c_str(), 0644), 0);
  // A name that folds like a file's: the file is the one that holds an icon.
  ASSERT_EQ(::mkdir((d / "icons/BIG.ICO").c_str(), 0755), 0);
  writeFile(d / "icons/big.ico", acceptedIcon(false, 0x33));
  ASSERT_EQ(::mkfifo((d / "icons/FIFO.ICO").c_str(), 0644), 0);
  writeFile(d / "icons/fifo.ico", acceptedIcon(false, 0x22));
  for (const char* name :
       {"a.ico", "b.ico", "big.ico", "fifo.ico", "Camel-Case Name.ICO", "notes.txt", "sub.ico/c.ico", "sub.ico"})
    ASSERT_TRUE(setModified(d / ("icons/" + std::string(name)), fixedTime)) << name;
}

// The index shows a repaired icon's time as the run left it: two runs a
// second apart differ there and nowhere else. Every other time is the
// fixture's own.
std::string withRepairTimesAlike(const std::string& index) {
  static const std::regex runTime("<td>(?!2023-11-14 22:13:20)\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d</td>");
  return std::regex_replace(index, runTime, "<td>(the run's time)</td>");
}

struct WholeRun {
  RunResult run;
  std::string listing;
  Bytes page;
  std::string index;
  Bytes repairedIcon;
};

WholeRun runOver(platform::FileAccess& access, const std::string& commandLine, const std::string& removed = "") {
  TempDir d;
  mixedFolder(d);
  if (!removed.empty()) {
    EXPECT_EQ(::unlink((d / removed).c_str()), 0);
  }
  ChangeDirectory here(d.path());
  WholeRun whole;
  {
    platform::FileSystem fs(access);
    whole.listing = makeListingText(fs, "icons/", true) + makeListingText(fs, "ICONS/SUB.ICO/", false);
  }
  whole.run = runInThisProcess(access, commandLine);
  whole.page = readFile(d / "VARDOM01.BMP");
  whole.index = withRepairTimesAlike(readText(d / "VARDOM.HTM"));
  whole.repairedIcon = readFile(d / "icons/b.ico");
  return whole;
}

// Some file systems give every directory entry as DT_UNKNOWN: each is then
// looked at, and the run is the same byte for byte as with the types given.
TEST(UnknownEntryTypes, ARunIsTheSameAsWithTheTypesGiven) {
  for (const char* options : {"PATH=ICONS/ INDEX=HTML REPAIR=YES", "PATH=ICONS/SUB.ICO/ INDEX=HTML SORT=NO"}) {
    SCOPED_TRACE(options);
    WholeRun typed = runOver(platform::hostFileAccess(), options);
    UnknownTypeFileAccess untyped;
    WholeRun looked = runOver(untyped, options);
    EXPECT_GT(untyped.typesHidden, 0);
    EXPECT_GT(untyped.entryLooks, 0);
    EXPECT_EQ(looked.run.status, typed.run.status);
    EXPECT_EQ(looked.run.output, typed.run.output);
    EXPECT_EQ(looked.listing, typed.listing);
    EXPECT_EQ(looked.page, typed.page);
    EXPECT_EQ(looked.index, typed.index);
    EXPECT_EQ(looked.repairedIcon, typed.repairedIcon);
  }
  // What the typed run is, so that the two cannot agree on nothing.
  WholeRun typed = runOver(platform::hostFileAccess(), "PATH=ICONS/ INDEX=HTML REPAIR=YES");
  EXPECT_EQ(typed.run.status, 0);
  EXPECT_EQ(typed.run.output,
            bannerText() +
                crlf({"", "Vardomel - Using directory  ICONS/", "", "Vardomel - Sorting Directory",
                      "Vardomel - Building Bitmap VARDOM01.BMP", "ICONS/A.ICO", "ICONS/B.ICO     Defect Repaired",
                      "ICONS/BIG~1.ICO", "ICONS/CAMEL-~1.ICO     Defect Repaired", "ICONS/FIFO~1.ICO", "ICONS/LINK.ICO",
                      "", " 6  Icons processed.", " 2  Icons Defective.", " 2  Icons Repaired."}));
  EXPECT_NE(typed.listing.find("        6 file(s)          4,596 bytes\r\n"), std::string::npos) << typed.listing;
  EXPECT_NE(typed.listing.find("        1 file(s)            766 bytes\r\n"), std::string::npos) << typed.listing;
  EXPECT_EQ(typed.repairedIcon, acceptedIcon(false, 0x66));
  // Only the two repaired icons show the run's own time.
  std::size_t runTimes = 0;
  for (std::size_t at = typed.index.find("(the run's time)"); at != std::string::npos;
       at = typed.index.find("(the run's time)", at + 1))
    ++runTimes;
  EXPECT_EQ(runTimes, 2U);
}

// An entry without its type that is gone by the time it is looked at is
// left out, as if the folder had been read after it went.
TEST(UnknownEntryTypes, AnEntryGoneBeforeItsLookIsLeftOut) {
  const std::string options = "PATH=ICONS/ INDEX=HTML REPAIR=YES";
  UnknownTypeFileAccess untyped;
  untyped.vanishing = "Camel-Case Name.ICO";
  WholeRun looked = runOver(untyped, options);
  WholeRun without = runOver(platform::hostFileAccess(), options, "icons/Camel-Case Name.ICO");
  EXPECT_EQ(looked.run.status, without.run.status);
  EXPECT_EQ(looked.run.output, without.run.output);
  EXPECT_EQ(looked.listing, without.listing);
  EXPECT_EQ(looked.page, without.page);
  EXPECT_EQ(looked.index, without.index);
  EXPECT_EQ(without.run.output.find("CAMEL"), std::string::npos) << without.run.output;
  EXPECT_NE(without.run.output.find(" 5  Icons processed."), std::string::npos) << without.run.output;
}

const std::string unlockedNotice = "Vardomel - Page folder cannot be locked: another run may mix its pages";

// A page folder whose lock cannot be had. Where the folder may not be read
// or the file system keeps no advisory locks, that is said once and the
// pages are written all the same; any other failure of the lock ends the
// run at the page's open, as a failure there would.
TEST(PageFolderLock, EachFailureOfTheLockHasItsOutcome) {
  using Call = FailingFileAccess::Call;
  struct Case {
    Call call;
    int errorNumber;
    const char* fatalText;  // none: the run goes on without the lock
  };
  const Case cases[] = {
      // The folder's open for the lock (the run's second open of a name with a dot).
      {Call::openExisting, EACCES, nullptr},
      {Call::openExisting, EPERM, "Permission denied"},
      {Call::openExisting, ENOENT, "Path not found"},
      {Call::openExisting, ENOTDIR, "Path not found"},
      {Call::openExisting, EMFILE, "Too many files"},
      {Call::openExisting, EIO, "Device I/O error"},
      // The lock itself.
      {Call::lockExclusive, ENOLCK, nullptr},
      {Call::lockExclusive, EOPNOTSUPP, nullptr},
      {Call::lockExclusive, ENOSYS, nullptr},
      {Call::lockExclusive, EINVAL, nullptr},
      {Call::lockExclusive, EWOULDBLOCK, "Permission denied"},  // another run holds it
      {Call::lockExclusive, EBADF, "Path/File access error"},
      {Call::lockExclusive, ENOMEM, "Out of memory"},
      {Call::lockExclusive, EIO, "Device I/O error"},
  };
  const std::string head =
      bannerText() + crlf({"", "Vardomel - Using directory  ICONS/", "", "Vardomel - Sorting Directory"});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.call == Call::lockExclusive ? "lock " : "open ") + std::to_string(c.errorNumber));
    TempDir d;
    ASSERT_EQ(::mkdir((d / "icons").c_str(), 0755), 0);
    for (int i = 0; i < 57; ++i) writeFile(d / ("icons/i" + std::to_string(i) + ".ico"), acceptedIcon());
    ChangeDirectory here(d.path());
    FailingFileAccess access(c.call, ".", c.errorNumber, c.call == Call::openExisting ? 2 : 1);
    RunResult run = runInThisProcess(access, "PATH=ICONS/ INDEX=HTML");
    EXPECT_TRUE(access.failed());
    if (c.fatalText != nullptr) {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.output, head + fatalReport(c.fatalText, "0003:0010"));
      EXPECT_EQ(directoryNames(d.path()), (std::vector<std::string>{"icons", "icon~1.$$$"}));
      continue;
    }
    // Byte for byte a locked run's console, with the notice under the first page's line only.
    std::string locked;
    {
      TempDir again;
      ASSERT_EQ(::mkdir((again / "icons").c_str(), 0755), 0);
      for (int i = 0; i < 57; ++i) writeFile(again / ("icons/i" + std::to_string(i) + ".ico"), acceptedIcon());
      ChangeDirectory there(again.path());
      locked = runInThisProcess(platform::hostFileAccess(), "PATH=ICONS/ INDEX=HTML").output;
    }
    const std::string firstPage = crlf({"Vardomel - Building Bitmap VARDOM01.BMP"});
    ASSERT_EQ(locked.substr(0, head.size() + firstPage.size()), head + firstPage);
    ASSERT_NE(locked.find(crlf({"Vardomel - Building Bitmap VARDOM02.BMP"})), std::string::npos);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, head + firstPage + crlf({unlockedNotice}) + locked.substr(head.size() + firstPage.size()));
    EXPECT_EQ(directoryNames(d.path()),
              (std::vector<std::string>{"VARDOM.HTM", "VARDOM01.BMP", "VARDOM02.BMP", "icons"}));
  }
}

}  // namespace
}  // namespace vardomel::testing
