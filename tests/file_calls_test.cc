// What a whole run asks of the file system, counted call by call: what the
// open of a file learned is handed forward, never asked again, and every
// descriptor and directory stream the run was given is given back, on every
// way the run ends.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

#include "tests/counting_file_access.h"
#include "tests/failing_file_access.h"
#include "tests/test_support.h"

namespace vardomel::testing {
namespace {

// Two pages' worth: a full first page of 56 cells and six on the second,
// with the two links below.
constexpr int iconCount = 60;
constexpr int defectiveEvery = 3;  // icon-100, icon-103, ...: the classic defect

std::string iconName(int i) { return "icon-" + std::to_string(100 + i) + ".ico"; }
bool defective(int i) { return i % defectiveEvery == 0; }

void makeIconFolder(const TempDir& d) {
  ASSERT_EQ(::mkdir((d / "icons").c_str(), 0755), 0);
  for (int i = 0; i < iconCount; ++i) writeFile(d / ("icons/" + iconName(i)), acceptedIcon(defective(i)));
  // Links out of the folder: to an icon, read, and to a file that is no
  // icon, refused after its open.
  writeFile(d / "outside.ico", acceptedIcon());
  writeText(d / "secret.txt", "private");
  ASSERT_EQ(::symlink("../outside.ico", (d / "icons/link-to-icon.ico").c_str()), 0);
  ASSERT_EQ(::symlink("../secret.txt", (d / "icons/link-to-text.ico").c_str()), 0);
}

// PWD as a shell in the scratch folder has it, so that the index's way to
// the icons is found from it and asks the same of every host.
class ShellPwd {
 public:
  explicit ShellPwd(const std::string& path) {
    if (const char* was = std::getenv("PWD")) previous_ = was;
    ::setenv("PWD", path.c_str(), 1);
  }
  ~ShellPwd() {
    if (previous_)
      ::setenv("PWD", previous_->c_str(), 1);
    else
      ::unsetenv("PWD");
  }
  ShellPwd(const ShellPwd&) = delete;
  ShellPwd& operator=(const ShellPwd&) = delete;

 private:
  std::optional<std::string> previous_;
};

// Every icon is looked at once when the listing is made (its entry, for the
// listing's size and time) and once just after its open (its descriptor);
// the pages, made new, are never looked at. The index takes the icon's
// real name, size and time from its open and the page's name from the
// page's open, so INDEX=HTML adds no look at either. A repair looks at the
// icon's name before its open too (a device is never opened for writing),
// and once an icon was written, the index looks at its descriptor once more
// for the file as the run leaves it; REPAIR=ALL looks again before it
// writes and at the length of what it wrote, and at the icon's name before
// the write and after it (it must still lead to the open file). Each link out of the folder is
// resolved after its open (its descriptor's path, against the icons'
// folder, resolved once): three for the run. The index's way from the pages
// to the icons resolves two folders more (the icons' and the pages' own),
// once for the run, however many pages there are.
TEST(FileCalls, EachFactIsAskedOnceAndEveryDescriptorGivenBack) {
  struct Case {
    std::string options;
    int looksAtASoundIcon;
    int looksAtADefectiveIcon;
    int canonicalPaths;
  };
  const Case cases[] = {
      {"", 2, 2, 3},
      {"INDEX=HTML", 2, 2, 5},
      {"INDEX=HTML CHECK=ALL", 2, 2, 5},
      {"INDEX=HTML RENDER=ALL", 2, 2, 5},
      {"INDEX=HTML CHECK=ALL RENDER=ALL", 2, 2, 5},
      {"INDEX=HTML REPAIR=YES", 3, 4, 5},
      {"INDEX=HTML REPAIR=ALL", 3, 8, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    TempDir d;
    makeIconFolder(d);
    ChangeDirectory here(d.path());
    ShellPwd pwd(d.path());
    CountingFileAccess access;
    RunResult run = runInThisProcess(access, "PATH=ICONS/ " + c.options);
    ASSERT_NE(run.output.find("Building Bitmap VARDOM02.BMP"), std::string::npos) << run.output;
    ASSERT_NE(run.output.find(" 62  Icons processed."), std::string::npos) << run.output;
    for (int i = 0; i < iconCount; ++i)
      EXPECT_EQ(access.looksAt(iconName(i)), defective(i) ? c.looksAtADefectiveIcon : c.looksAtASoundIcon)
          << iconName(i);
    EXPECT_EQ(access.looksAt("VARDOM01.BMP"), 0);
    EXPECT_EQ(access.looksAt("VARDOM02.BMP"), 0);
    const CountingFileAccess::Counts& counts = access.counts();
    EXPECT_EQ(counts.canonicalPaths, c.canonicalPaths);
    EXPECT_EQ(counts.opens, counts.closes) << "a descriptor left open";
    EXPECT_EQ(counts.directoryOpens, counts.directoryCloses) << "a directory stream left open";
  }
}

// A run that ends on a fatal error gives back every descriptor too: on a
// page, on an icon while it is read or just after its open, on the index.
TEST(FileCalls, AFatalErrorMidwayLeavesNoDescriptorOpen) {
  using Call = FailingFileAccess::Call;
  struct Case {
    std::string options;
    Call call;
    std::string nameHolds;
    int errorNumber;
    int occurrence;
    std::string address;
  };
  const Case cases[] = {
      {"INDEX=HTML", Call::writeAt, "VARDOM02", ENOSPC, 1, "0003:0030"},
      {"INDEX=HTML RENDER=ALL", Call::readAt, ".ico", EIO, 40, "0002:0020"},
      {"INDEX=HTML CHECK=ALL", Call::status, ".ico", EIO, 30, "0002:0040"},
      {"INDEX=HTML REPAIR=ALL", Call::readAt, ".ico", EIO, 45, "0002:0020"},
      {"INDEX=HTML REPAIR=YES", Call::writeAt, ".ico", EROFS, 3, "0002:0030"},
      {"INDEX=HTML CHECK=ALL", Call::writeAt, ".HTM~", ENOSPC, 1, "0003:0030"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options + " " + c.nameHolds + " " + c.address);
    TempDir d;
    makeIconFolder(d);
    ChangeDirectory here(d.path());
    FailingFileAccess failing(c.call, c.nameHolds, c.errorNumber, c.occurrence);
    CountingFileAccess access(failing);
    RunResult run = runInThisProcess(access, "PATH=ICONS/ " + c.options);
    EXPECT_TRUE(failing.failed());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find(c.address), std::string::npos) << run.output;
    const CountingFileAccess::Counts& counts = access.counts();
    EXPECT_GT(counts.opens, 0);
    EXPECT_EQ(counts.opens, counts.closes) << "a descriptor left open";
    EXPECT_EQ(counts.directoryOpens, counts.directoryCloses) << "a directory stream left open";
  }
}

}  // namespace
}  // namespace vardomel::testing
