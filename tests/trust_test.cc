// What an icon pack from a stranger and an ordinary shared folder can do to
// a run: links to secrets, folders that cannot be read, pages with other
// names, drop boxes, file systems without locks, a device swapped in for an
// icon to repair. Nothing may leak a file onto a page, lose another file's
// bytes, spin, or report success where it failed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>

#include "app/driver.h"
#include "common/text.h"
#include "listing/listing_reader.h"
#include "platform/names/file_system.h"
#include "platform/names/replaced_file.h"
#include "platform/process/terminal.h"
#include "tests/forwarding_file_access.h"
#include "tests/test_support.h"

namespace vardomel::testing {
namespace {

const std::string linkOutNotice = "     Not read: a link out of the folder to no icon";
const std::string unlockedNotice = "Vardomel - Page folder cannot be locked: another run may mix its pages";

std::string head(const std::string& directory) {  // banner, directory line, listing message
  return bannerText() + crlf({""}) + consoleLine({"Vardomel - Using directory  ", directory}) +
         crlf({"", "Vardomel - Sorting Directory"});
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

bool runAsRoot() { return ::geteuid() == 0; }

// The same names, once as links and once as the files the run may read
// through them: links that leave the folder for a file that is no icon file
// by the full check (a picture, a private file with an icon's first four
// bytes in front) are read as empty, and said so; every other one is read as
// before.
TEST(Trust, LinksOutOfTheFolderShowOnlyIcons) {
  TempDir d;
  for (const char* folder : {"linked", "linked/icons", "linked/icons/sub", "plain", "plain/icons", "elsewhere"})
    ASSERT_EQ(::mkdir((d / folder).c_str(), 0755), 0);
  Bytes key(766, 0);
  const std::string secret = "-----BEGIN OPENSSH PRIVATE KEY----- not for a page";
  std::copy(secret.begin(), secret.end(), key.begin());
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  png.resize(766, 0x5A);
  Bytes inside(766, 0x42);
  writeFile(d / "elsewhere/id_key", key);
  writeFile(d / "elsewhere/real.ico", acceptedIcon(false, 0x9C));
  writeFile(d / "elsewhere/picture.png", png);
  Bytes disguised = key;  // an icon file's first four bytes, then the key
  for (std::size_t i = 0; i < 4; ++i) disguised[i] = i == 2 ? 1 : 0;
  writeFile(d / "elsewhere/disguised", disguised);
  writeFile(d / "linked/icons/sub/inside.bin", inside);
  struct Case {
    std::string name;
    std::string target;  // the link's
    Bytes readThrough;   // what the plain folder holds under the name
    bool refused;
  };
  const Case cases[] = {
      {"env.ico", "/proc/self/environ", {}, true},  // says 0 bytes, gives the run's environment
      {"key.ico", "../../elsewhere/id_key", {}, true},
      {"local.ico", "sub/inside.bin", inside, false},  // stays in the folder
      {"hidden.ico", "../../elsewhere/disguised", {}, true},
      {"picture.ico", "../../elsewhere/picture.png", {}, true},
      {"theme.ico", "../../elsewhere/real.ico", acceptedIcon(false, 0x9C), false},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(::symlink(c.target.c_str(), (d / ("linked/icons/" + c.name)).c_str()), 0);
    writeFile(d / ("plain/icons/" + c.name), c.readThrough);
  }
  RunResult linked = runScript("cd '" + d.path() + "/linked' && SECRET_TOKEN=abc123 \"$VARDOMEL\" PATH=icons/");
  RunResult plain = runVardomel(d / "plain", {"PATH=icons/"});
  ASSERT_EQ(plain.status, 0);
  std::string expected = plain.output;
  for (const Case& c : cases) {
    if (!c.refused) continue;
    std::string line = "ICONS/" + foldLetters(c.name);
    expected = replaced(expected, crlf({line}), consoleLine({line, linkOutNotice}));
  }
  EXPECT_EQ(linked.output, expected);
  EXPECT_EQ(readFile(d / "linked/VARDOM01.BMP"), readFile(d / "plain/VARDOM01.BMP"));
  // Drawn in their own colours, too.
  ASSERT_EQ(runScript("cd '" + d.path() + "/linked' && \"$VARDOMEL\" PATH=icons/ RENDER=ALL").status, 0);
  ASSERT_EQ(runVardomel(d / "plain", {"PATH=icons/", "RENDER=ALL"}).status, 0);
  EXPECT_EQ(readFile(d / "linked/VARDOM01.BMP"), readFile(d / "plain/VARDOM01.BMP"));
}

// An icon read no further than its open said it was long, whatever it would
// give: a file that grows while it is read, a file of /proc.
TEST(Trust, AnIconIsReadOnlyUpToItsLengthAtTheOpen) {
  TempDir d;
  ASSERT_EQ(::mkdir((d / "icons").c_str(), 0755), 0);
  writeFile(d / "icons/a.ico", {});
  // A file access that makes the icon grow right after its open.
  class GrowingFileAccess final : public ForwardingFileAccess {
   public:
    explicit GrowingFileAccess(std::string icon) : icon_(std::move(icon)) {}
    int openExisting(const std::string& path, int flags) override {
      int fd = host().openExisting(path, flags);
      if (fd >= 0 && path.find(icon_) != std::string::npos) grown = fd;
      return fd;
    }
    int status(int fd, struct stat& info) override {
      int result = host().status(fd, info);
      if (fd == grown) writeFile("icons/" + icon_, acceptedIcon(true, 0xEE));
      return result;
    }
    int grown = -1;

   private:
    std::string icon_;
  };
  GrowingFileAccess access("a.ico");
  ChangeDirectory here(d.path());
  RunResult run = runInThisProcess(access, "PATH=ICONS/");
  EXPECT_EQ(run.status, 0);
  const std::string& output = run.output;
  ASSERT_GE(access.grown, 0);
  // Read as the empty file it was: sound, no warning of the defect it now has.
  EXPECT_NE(output.find(crlf({"ICONS/A.ICO", "", " 1  Icons processed."})), std::string::npos) << output;
}

// As nobody, since root reads every folder: one that may be searched but
// not read, and one whose names may be read but not looked at.
TEST(Trust, AFolderThatCannotBeReadEndsTheRunAndKeepsTheOldFiles) {
  if (!runAsRoot()) GTEST_SKIP() << "needs root to run as a second account";
  // The folder holds an icon, or only a link to one elsewhere: a link's
  // look through it is refused for the folder's sake, not the target's.
  for (const char* mode : {"0711", "0744"})
    for (bool onlyALink : {false, true}) {
      SCOPED_TRACE(std::string(mode) + (onlyALink ? " a link" : " a file"));
      TempDir d;
      ASSERT_EQ(::mkdir((d / "icons").c_str(), 0755), 0);
      ASSERT_EQ(::mkdir((d / "work").c_str(), 0755), 0);
      ASSERT_EQ(::mkdir((d / "elsewhere").c_str(), 0755), 0);
      writeFile(d / "elsewhere/a.ico", acceptedIcon());
      if (onlyALink)
        ASSERT_EQ(::symlink((d / "elsewhere/a.ico").c_str(), (d / "icons/a.ico").c_str()), 0);
      else
        writeFile(d / "icons/a.ico", acceptedIcon());
      writeText(d / "work/VARDOM01.BMP", "the old page");
      writeText(d / "work/VARDOM.HTM", "the old index");
      ASSERT_EQ(runScript("chown -R 65534:65534 '" + d.path() + "/work' && chmod " + mode + " '" + d.path() +
                          "/icons' && chmod 0755 '" + d.path() + "'")
                    .status,
                0);
      std::string icons = foldLetters(d.path() + "/icons/");
      RunResult run =
          runScript("cd '" + d.path() +
                    "/work' && setpriv --reuid=65534 --regid=65534 --clear-groups \"$VARDOMEL\" PATH=" + icons +
                    " INDEX=HTML < /dev/null; echo \"status=$?\"");
      EXPECT_EQ(run.output, head(icons) + fatalReport("Permission denied", "0001:0080") + "status=1\n");
      EXPECT_EQ(readText(d / "work/VARDOM01.BMP"), "the old page");
      EXPECT_EQ(readText(d / "work/VARDOM.HTM"), "the old index");
      EXPECT_EQ(directoryNames(d / "work"), (std::vector<std::string>{"VARDOM.HTM", "VARDOM01.BMP"}));
    }
}

TEST(Trust, PagesAndTheIndexNeverWriteIntoAnotherName) {
  TempDir d;
  for (const char* folder : {"work", "work/icons", "snapshot"}) ASSERT_EQ(::mkdir((d / folder).c_str(), 0755), 0);
  writeFile(d / "work/icons/a.ico", acceptedIcon());
  struct Case {
    std::string name;
    mode_t mode;
  };
  const Case cases[] = {{"VARDOM01.BMP", 0640}, {"VARDOM02.BMP", 0444}, {"VARDOM.HTM", 0600}};
  for (const Case& c : cases) {
    writeText(d / ("snapshot/" + c.name), "kept in the snapshot");
    ASSERT_EQ(::chmod((d / ("snapshot/" + c.name)).c_str(), c.mode), 0);
    ASSERT_EQ(::link((d / ("snapshot/" + c.name)).c_str(), (d / ("work/" + c.name)).c_str()), 0);
  }
  // A plain index written over keeps its permissions too.
  writeText(d / "work/OTHER.HTM", "an old index");
  ASSERT_EQ(::chmod((d / "work/OTHER.HTM").c_str(), 0444), 0);
  // 56 icons make a second page.
  for (int i = 1; i < 56; ++i) writeFile(d / ("work/icons/b" + std::to_string(i) + ".ico"), acceptedIcon());
  RunResult run = runVardomel(d / "work", {"PATH=icons/", "INDEX=HTML"});
  EXPECT_EQ(run.status, 0) << run.output;
  RunResult other = runVardomel(d / "work", {"PATH=icons/", "INDEX=HTML", "BITMAP=OTHER"});
  EXPECT_EQ(other.status, 0) << other.output;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readText(d / ("snapshot/" + c.name)), "kept in the snapshot");
    struct stat info {};
    ASSERT_EQ(::stat((d / ("work/" + c.name)).c_str(), &info), 0);
    EXPECT_EQ(info.st_nlink, 1u);
    EXPECT_EQ(info.st_mode & 07777, c.mode);
    EXPECT_NE(readText(d / ("work/" + c.name)), "kept in the snapshot");
  }
  EXPECT_EQ(readFile(d / "work/VARDOM01.BMP").size(), 153718u);
  struct stat info {};
  ASSERT_EQ(::stat((d / "work/OTHER.HTM").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0444u);
  EXPECT_EQ(directoryNames(d / "work"),
            (std::vector<std::string>{"OTHER.HTM", "OTHER01.BMP", "OTHER02.BMP", "VARDOM.HTM", "VARDOM01.BMP",
                                      "VARDOM02.BMP", "icons"}));
}

// A drop box: a folder anyone may write into but not read. The listing's
// free name is found there by asking for names, the pages cannot be locked,
// and the run says so and ends.
TEST(Trust, ACurrentFolderThatCannotBeReadStillGetsItsListing) {
  if (!runAsRoot()) GTEST_SKIP() << "needs root to run as a second account";
  TempDir d;
  ASSERT_EQ(::mkdir((d / "icons").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((d / "drop").c_str(), 0755), 0);
  writeFile(d / "icons/a.ico", acceptedIcon());
  writeFile(d / "icons/b.ico", acceptedIcon(true));
  writeText(d / "drop/icon~1.$$$", "someone else's");
  ASSERT_EQ(::chmod((d / "drop").c_str(), 01733), 0);
  ASSERT_EQ(::chmod(d.path().c_str(), 0755), 0);
  std::string icons = foldLetters(d.path() + "/icons/");
  RunResult run =
      runScript("cd '" + d.path() +
                "/drop' && timeout 60 setpriv --reuid=65534 --regid=65534 --clear-groups \"$VARDOMEL\" PATH=" + icons +
                " < /dev/null; echo \"status=$?\"");
  EXPECT_EQ(run.output, head(icons) + crlf({"Vardomel - Building Bitmap VARDOM01.BMP", unlockedNotice}) +
                            crlf({icons + "A.ICO"}) +
                            consoleLine({icons + "B.ICO", "     *** Warning ***   This Icon is Defective"}) +
                            crlf({"", " 2  Icons processed.", " 1  Icons Defective."}) + "\a" +
                            crlf({" **** Warning : You Have  1  Defective Icons ****"}) + "status=0\n");
  EXPECT_EQ(readText(d / "drop/icon~1.$$$"), "someone else's");
  EXPECT_EQ(directoryNames(d / "drop"), (std::vector<std::string>{"VARDOM01.BMP", "icon~1.$$$"}));
}

// A file system that refuses locks: the run says so once, under its first
// page's line, and goes on.
TEST(Trust, APageFolderWithoutLocksIsSaidOnce) {
  for (int errorNumber : {ENOLCK, EOPNOTSUPP}) {
    SCOPED_TRACE(errorNumber);
    TempDir d;
    ASSERT_EQ(::mkdir((d / "icons").c_str(), 0755), 0);
    for (int i = 0; i < 57; ++i) writeFile(d / ("icons/i" + std::to_string(i) + ".ico"), acceptedIcon());
    ChangeDirectory here(d.path());
    // Every lock refused, not only the first.
    class AlwaysRefused final : public ForwardingFileAccess {
     public:
      explicit AlwaysRefused(int why) : why_(why) {}
      int lockExclusive(int) override {
        ++asked;
        errno = why_;
        return -1;
      }
      int asked = 0;

     private:
      int why_;
    } refusing(errorNumber);
    RunResult run = runInThisProcess(refusing, "PATH=ICONS/ INDEX=HTML");
    EXPECT_EQ(run.status, 0);
    const std::string& output = run.output;
    EXPECT_EQ(refusing.asked, 1);
    std::string said = crlf({"Vardomel - Building Bitmap VARDOM01.BMP", unlockedNotice});
    std::size_t at = output.find(said);
    EXPECT_NE(at, std::string::npos) << output;
    EXPECT_EQ(output.find(unlockedNotice, at + said.size()), std::string::npos) << "said twice";
    EXPECT_NE(output.find(crlf({"Vardomel - Building Bitmap VARDOM02.BMP", "ICONS/I9.ICO"})), std::string::npos);
    EXPECT_TRUE(fileExists(d / "VARDOM.HTM"));
  }
}

// A device swapped in for an icon after the listing was made is never
// opened for writing: every open for writing is of a regular file.
TEST(Trust, AnIconToRepairIsLookedAtBeforeItsOpen) {
  TempDir d;
  ASSERT_EQ(::mkdir((d / "icons").c_str(), 0755), 0);
  writeFile(d / "icons/a.ico", acceptedIcon(true));
  writeFile(d / "icons/b.ico", acceptedIcon(true));
  class SwappingIn final : public ForwardingFileAccess {
   public:
    explicit SwappingIn(std::string icon) : icon_(std::move(icon)) {}
    int createExclusive(const std::string& path, int flags) override {
      // The first page is made after the listing: now the icon is a device.
      if (path.find("VARDOM01") != std::string::npos && !swapped) {
        swapped = ::unlink(icon_.c_str()) == 0 && ::symlink("/dev/null", icon_.c_str()) == 0;
      }
      return host().createExclusive(path, flags);
    }
    int openExisting(const std::string& path, int flags) override {
      struct stat info {};
      if ((flags & O_ACCMODE) != O_RDONLY && ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) &&
          !S_ISDIR(info.st_mode))
        openedForWriting.insert(path);
      return host().openExisting(path, flags);
    }
    bool swapped = false;
    std::set<std::string> openedForWriting;

   private:
    std::string icon_;
  } access(d / "icons/b.ico");
  ChangeDirectory here(d.path());
  RunResult run = runInThisProcess(access, "PATH=ICONS/ REPAIR=YES");
  EXPECT_EQ(run.status, 0);
  const std::string& output = run.output;
  ASSERT_TRUE(access.swapped);
  EXPECT_TRUE(access.openedForWriting.empty()) << *access.openedForWriting.begin();
  // Read as an empty icon: sound.
  EXPECT_NE(output.find(crlf({"ICONS/B.ICO", "", " 2  Icons processed."})), std::string::npos) << output;
}

// Neither repair writes through a link out of the folder, which may lead to
// any file the user can write; the classic repair says so on the icon's line.
TEST(Trust, NoRepairWritesThroughALinkOutOfTheFolder) {
  const std::vector<std::string> runs[] = {{"PATH=icons/", "REPAIR=YES"}, {"PATH=icons/", "REPAIR=ALL", "REPAIR=YES"}};
  for (const std::vector<std::string>& arguments : runs) {
    SCOPED_TRACE(arguments.back());
    TempDir d;
    ASSERT_EQ(::mkdir((d / "icons").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((d / "elsewhere").c_str(), 0755), 0);
    writeFile(d / "elsewhere/BUG.ICO", acceptedIcon(true));
    ASSERT_EQ(::symlink("../elsewhere/BUG.ICO", (d / "icons/bug.ico").c_str()), 0);
    RunResult run = runVardomel(d.path(), arguments);
    EXPECT_EQ(readFile(d / "elsewhere/BUG.ICO"), acceptedIcon(true));
    EXPECT_NE(run.output.find(consoleLine({"ICONS/BUG.ICO", "     Not repaired: a link out of the folder"})),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find(crlf({" 1  Icons Defective."})), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Icons Repaired"), std::string::npos) << run.output;
  }
}

// A hand at a repair in full: the icon opened for reading only (mode 0444
// for another user, an immutable file, a read-only mount, where the open
// for writing is refused), a file renamed over its name at the lock or
// after the write, another writer during the taking back. The icon is left
// as the other hand left it, the console says why, and the run goes on to
// the next icon.
TEST(Trust, ARepairInFullKeepsToTheFileItRead) {
  enum class Hand { readOnly, renamedAtLock, renamedAtFlush, writerAtTakingBack };
  class Meddling final : public ForwardingFileAccess {
   public:
    Meddling(Hand hand, std::string icon) : hand_(hand), icon_(std::move(icon)) {}
    int openExisting(const std::string& path, int flags) override {
      if (hand_ == Hand::readOnly && path.ends_with("icons/a.ico") && (flags & O_ACCMODE) != O_RDONLY) {
        errno = EACCES;
        return -1;
      }
      return host().openExisting(path, flags);
    }
    int lockExclusive(int fd) override {
      if (hand_ == Hand::renamedAtLock && isIcon(fd)) renameOver();
      return host().lockExclusive(fd);
    }
    int syncData(int fd) override {
      if (hand_ == Hand::renamedAtFlush && isIcon(fd)) renameOver();
      if (hand_ == Hand::writerAtTakingBack && isIcon(fd) && !done) {
        done = true;
        const std::uint8_t theirs = 0x77;  // neither the old byte nor the new
        host().writeAt(fd, &theirs, 1, 14);
        errno = EIO;
        return -1;
      }
      return host().syncData(fd);
    }
    bool done = false;

   private:
    bool isIcon(int fd) {
      struct stat info {};
      struct stat named {};
      return !done && host().status(fd, info) == 0 && ::stat(icon_.c_str(), &named) == 0 &&
             info.st_ino == named.st_ino && S_ISREG(info.st_mode);
    }
    void renameOver() {
      done = true;
      writeFile(icon_ + ".new", acceptedIcon(true, 0x66));
      ASSERT_EQ(::rename((icon_ + ".new").c_str(), icon_.c_str()), 0);
    }
    Hand hand_;
    std::string icon_;
  };
  struct Case {
    Hand hand;
    std::string said;
    Bytes left;  // what the name holds at the end
  };
  Bytes theirs = acceptedIcon(true);
  theirs[14] = 0x77;
  const Case cases[] = {
      {Hand::readOnly, "     Not repaired: it may not be written", acceptedIcon(true)},
      {Hand::renamedAtLock, "     Not repaired: it changed while being repaired", acceptedIcon(true, 0x66)},
      {Hand::renamedAtFlush, "     Not repaired: it changed while being repaired", acceptedIcon(true, 0x66)},
      {Hand::writerAtTakingBack,
       "     Not repaired: the flush to the disk failed: Device I/O error; another writer changed it meanwhile, "
       "and its bytes were kept",
       theirs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    TempDir d;
    ASSERT_EQ(::mkdir((d / "icons").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((d / "kept").c_str(), 0755), 0);
    writeFile(d / "icons/a.ico", acceptedIcon(true));
    writeFile(d / "icons/b.ico", acceptedIcon(true));
    // A second name keeps the file that loses "a.ico" in sight.
    ASSERT_EQ(::link((d / "icons/a.ico").c_str(), (d / "kept/a.ico").c_str()), 0);
    Meddling access(c.hand, d / "icons/a.ico");
    ChangeDirectory here(d.path());
    RunResult run = runInThisProcess(access, "PATH=ICONS/ REPAIR=ALL");
    EXPECT_TRUE(access.done || c.hand == Hand::readOnly);
    EXPECT_EQ(run.status, 3) << run.output;
    EXPECT_NE(run.output.find(crlf({c.said})), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(crlf({" 1  Icons repaired in full.", " 1  Icons not repaired."})), std::string::npos)
        << run.output;
    EXPECT_EQ(readFile(d / "icons/a.ico"), c.left);
    EXPECT_EQ(readFile(d / "kept/a.ico"), c.hand == Hand::writerAtTakingBack ? theirs : acceptedIcon(true));
    EXPECT_NE(readFile(d / "icons/b.ico"), acceptedIcon(true));  // the next icon is repaired
  }
}

// Every search for a free temporary name ends, also where every name is
// answered as taken.
TEST(Trust, EverySearchForAFreeNameHasABound) {
  TempDir d;
  ChangeDirectory here(d.path());
  class EveryNameTaken final : public ForwardingFileAccess {
   public:
    DIR* openDirectory(const std::string&) override {
      errno = EACCES;  // a folder that may not be read, so each name is asked for
      return nullptr;
    }
    int lookAt(const std::string& path, struct stat& info, bool followLink) override {
      if (path.find("~") != std::string::npos) return host().lookAt(".", info, followLink);
      return host().lookAt(path, info, followLink);
    }
    int createExclusive(const std::string& path, int flags) override {
      if (path.find("~") == std::string::npos) return host().createExclusive(path, flags);
      errno = EEXIST;
      return -1;
    }
  } access;
  platform::FileSystem fs(access);
  struct Case {
    std::string what;
    std::function<void()> search;
    FailSegment segment;
  };
  const Case cases[] = {
      {"the listing", [&] { findListingName(fs); }, FailSegment::listing},
      {"the index's temporary file",
       [&] {
         platform::replaceWholeFile(
             fs, "VARDOM.HTM", [](const platform::TextSink&) {}, FailSegment::pageFile);
       },
       FailSegment::pageFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.search();
      ADD_FAILURE() << "a name was found";
    } catch (const FatalError& failure) {
      EXPECT_EQ(failure.text, "Too many files");
      EXPECT_EQ(failure.segment, c.segment);
      EXPECT_EQ(failure.step, FailStep::create);
    }
  }
  EXPECT_FALSE(fileExists(d / "VARDOM.HTM"));
}

}  // namespace
}  // namespace vardomel::testing
