#include "platform/names/file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "listing/listing_command.h"
#include "platform/io/byte_file.h"
#include "platform/io/host_error.h"
#include "platform/names/file_open.h"
#include "tests/failing_file_access.h"
#include "tests/test_support.h"

namespace vardomel::platform {
namespace {

using vardomel::testing::Bytes;
namespace t = vardomel::testing;

TEST(HostName, Splitting) {
  struct Case {
    std::string name;
    bool absolute;
    std::vector<std::string> directories;
    std::string last;
  };
  const Case cases[] = {
      {"BIRD.ICO", false, {}, "BIRD.ICO"},
      {"C:\\ICONS\\BIRD.ICO", true, {"ICONS"}, "BIRD.ICO"},
      {"c:/icons/", true, {"icons"}, ""},
      {"A:", false, {}, ""},
      {"A:BIRD.ICO", false, {}, "BIRD.ICO"},
      {"/HOME//ME\\X", true, {"HOME", "ME"}, "X"},
      {"..\\UP", false, {".."}, "UP"},
      {"AB:CD", false, {}, "AB:CD"},  // only a leading drive is special
      {"1:X", false, {}, "1:X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostName parts = splitHostName(c.name);
    EXPECT_EQ(parts.absolute, c.absolute);
    EXPECT_EQ(parts.directories, c.directories);
    EXPECT_EQ(parts.last, c.last);
  }
}

TEST(NameLookup, ExactThenFoldedThenShortName) {
  t::TempDir dir;
  ASSERT_EQ(::mkdir((dir / "Icons").c_str(), 0755), 0);
  t::writeText(dir / "Icons/bird.ico", "lower");
  t::writeText(dir / "Icons/Bird.ico", "mixed");
  t::writeText(dir / "Icons/BIRD.ico", "upper-base");
  t::writeText(dir / "Icons/folder-closed.ico", "closed");
  t::writeText(dir / "Icons/folder-open.ico", "open");
  t::ChangeDirectory here(dir.path());
  FileSystem fs;
  struct Case {
    std::string name;
    std::string realName;
    bool exists;
  };
  const Case cases[] = {
      {"ICONS\\bird.ico", "bird.ico", true},  // exact
      {"ICONS\\BIRD.ICO", "BIRD.ico", true},  // folded: first in byte order
      {"icons/FOLDER~1.ICO", "folder-closed.ico", true},
      {"C:ICONS/FOLDER~2.ICO", "folder-open.ico", true},
      {"ICONS\\BIRD~1.ICO", "Bird.ico", true},  // loser of the fold keeps a short name
      {"ICONS\\NONE.ICO", "NONE.ICO", false},   // missing: as written
      {"./ICONS/../ICONS/BIRD.ICO", "BIRD.ico", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResolvedName resolved = fs.resolve(c.name, FailSegment::iconFile, FailStep::open);
    EXPECT_EQ(resolved.name, c.realName);
    EXPECT_EQ(resolved.exists, c.exists);
  }
  // An absolute name with drive and backslashes.
  std::string drive = "C:" + dir.path() + "\\ICONS\\FOLDER~1.ICO";
  ResolvedName resolved = fs.resolve(drive, FailSegment::iconFile, FailStep::open);
  EXPECT_EQ(t::readText(resolved.path()), "closed");

  try {
    fs.resolve("NOSUCH\\BIRD.ICO", FailSegment::iconFile, FailStep::open);
    FAIL() << "a missing directory";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.text, "Path not found");
  }
}

TEST(NameLookup, OneScanPerDirectoryWhateverTheLetterCase) {
  t::TempDir dir;
  for (int i = 0; i < 300; ++i) t::writeText(dir / ("icon" + std::to_string(i) + ".ico"), "x");
  // Made long ago, as far as the directory's time stamp tells.
  const timespec anHourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, dir.path().c_str(), anHourAgo, 0), 0);
  FileSystem fs;
  for (int i = 0; i < 300; ++i) {
    ByteFile file =
        openByteFile(fs, dir.path() + "/ICON" + std::to_string(i) + ".ICO", FilePurpose::icon, FailSegment::iconFile);
    EXPECT_EQ(file.length(), 1);
  }
  int directoriesOnTheWay = 0;
  for (char c : dir.path()) directoriesOnTheWay += c == '/';
  EXPECT_EQ(fs.scanCount(), directoriesOnTheWay + 1);
  // A page made by the run itself is known without a rescan, and so is the
  // missing name looked for after it.
  ByteFile made = openByteFile(fs, dir / "NEW.BMP", FilePurpose::page, FailSegment::pageFile);
  made.close();
  EXPECT_EQ(fs.resolve(dir / "new.bmp", FailSegment::pageFile, FailStep::open).name, "NEW.BMP");
  EXPECT_FALSE(fs.resolve(dir / "OTHER.BMP", FailSegment::pageFile, FailStep::open).exists);
  EXPECT_EQ(fs.scanCount(), directoriesOnTheWay + 1);
}

TEST(NameLookup, ADirectoryIsKnownByItsIdentityWhateverItsSpelling) {
  // 200 spellings of the current directory on the way to `sub`: one scan of
  // each of the two directories, and every icon found in the one index.
  t::TempDir dir;
  t::ChangeDirectory here(dir.path());
  ASSERT_EQ(::mkdir("sub", 0755), 0);
  for (int i = 0; i < 50; ++i) t::writeText("sub/icon" + std::to_string(i) + ".ico", "x");
  for (int i = 0; i < 500; ++i) t::writeText("other" + std::to_string(i), "");
  std::string prefix;
  for (int i = 0; i < 200; ++i) prefix += "SUB/../";
  prefix += "./sub/";
  FileSystem fs;
  std::string listing = makeListingText(fs, prefix, true);
  EXPECT_NE(listing.find("ICON49   ICO"), std::string::npos);
  for (int i = 0; i < 50; ++i) {
    ByteFile file =
        openByteFile(fs, prefix + "ICON" + std::to_string(i) + ".ICO", FilePurpose::icon, FailSegment::iconFile);
    EXPECT_EQ(file.length(), 1);
  }
  EXPECT_EQ(fs.scanCount(), 2);
  // Another spelling of the same directory shares the index too.
  EXPECT_TRUE(fs.resolve("SUB/ICON7.ICO", FailSegment::iconFile, FailStep::open).exists);
  EXPECT_EQ(fs.scanCount(), 2);
}

TEST(NameLookup, WhatTheLookUpKeepsIsBounded) {
  // 5,000 spellings of one folder, and a path through 100 folders: the
  // spellings and indexes kept stay within their bounds, and every name is
  // still found, without a rescan of the folder the icons are in.
  t::TempDir dir;
  t::ChangeDirectory here(dir.path());
  ASSERT_EQ(::mkdir("sub", 0755), 0);
  t::writeText("sub/a.ico", "x");
  std::string spellings;
  for (int i = 0; i < 5000; ++i) spellings += "SUB/../";
  FileSystem fs;
  EXPECT_TRUE(fs.resolve(spellings + "SUB/A.ICO", FailSegment::iconFile, FailStep::open).exists);
  EXPECT_LE(fs.spellingsHeld(), FileSystem::maxSpellings);
  EXPECT_EQ(fs.scanCount(), 2);
  std::string deep;
  for (int i = 0; i < 100; ++i) {
    deep += "d" + std::to_string(i) + "/";
    ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0);
  }
  t::writeText(deep + "b.ico", "x");
  EXPECT_TRUE(fs.resolve(deep + "B.ICO", FailSegment::iconFile, FailStep::open).exists);
  EXPECT_EQ(fs.indexesHeld(), FileSystem::maxIndexes);
  EXPECT_TRUE(fs.resolve("SUB/A.ICO", FailSegment::iconFile, FailStep::open).exists);
  EXPECT_TRUE(fs.resolve(deep + "B.ICO", FailSegment::iconFile, FailStep::open).exists);
  int scans = fs.scanCount();
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(fs.resolve(deep + "B.ICO", FailSegment::iconFile, FailStep::open).exists);
  EXPECT_EQ(fs.scanCount(), scans);
}

TEST(NameLookup, ADirectoryThatVanishesIsAMissingDirectory) {
  // The index still holds the icon's name; its directory has gone, by
  // rename or by deletion, or another of that name without it took its place.
  // Each change is made after the first icon is read, and the second looked for.
  auto secondIconAfter = [](const std::string& change) {
    t::TempDir dir;
    t::ChangeDirectory here(dir.path());
    EXPECT_EQ(::mkdir("icons", 0755), 0);
    t::writeText("icons/a.ico", "x");
    t::writeText("icons/b.ico", "x");
    FileSystem fs;
    EXPECT_EQ(openByteFile(fs, "ICONS/A.ICO", FilePurpose::icon, FailSegment::iconFile).length(), 1);
    EXPECT_EQ(t::runScript(change).status, 0);
    return openByteFile(fs, "ICONS/B.ICO", FilePurpose::icon, FailSegment::iconFile).length();
  };
  for (const char* change : {"mv icons moved", "rm -r icons", "mv icons moved && mkdir icons"}) {
    SCOPED_TRACE(change);
    try {
      secondIconAfter(change);
      ADD_FAILURE() << "opened";
    } catch (const FatalError& error) {
      EXPECT_EQ(error.text, "Path not found");
      EXPECT_EQ(error.segment, FailSegment::iconFile);
      EXPECT_EQ(error.step, FailStep::open);
    }
  }
  // A single icon gone from a directory that stays is an empty icon.
  EXPECT_EQ(secondIconAfter("rm icons/b.ico"), 0);
}

TEST(NameLookup, ChangesAfterTheScanAreSeenOnAMiss) {
  t::TempDir dir;
  t::writeText(dir / "gone.ico", "x");
  FileSystem fs;
  EXPECT_TRUE(fs.resolve(dir / "GONE.ICO", FailSegment::iconFile, FailStep::open).exists);
  ASSERT_EQ(::unlink((dir / "gone.ico").c_str()), 0);
  t::writeText(dir / "late.ico", "late");
  EXPECT_EQ(fs.resolve(dir / "LATE.ICO", FailSegment::iconFile, FailStep::open).name, "late.ico");
  // A file the index still knew but that went away reads as empty.
  t::writeText(dir / "brief.ico", "x");
  EXPECT_TRUE(fs.resolve(dir / "BRIEF.ICO", FailSegment::iconFile, FailStep::open).exists);
  ASSERT_EQ(::unlink((dir / "brief.ico").c_str()), 0);
  ByteFile file = openByteFile(fs, dir / "BRIEF.ICO", FilePurpose::icon, FailSegment::iconFile);
  EXPECT_EQ(file.length(), 0);
  EXPECT_FALSE(t::fileExists(dir / "BRIEF.ICO"));
}

TEST(NameLookup, ADirectoryChangedTooCloseToTheScanIsLookedAtAgain) {
  // A file added after the scan whose directory keeps its old time stamp,
  // as on a file system with a coarse clock. A directory whose time stamp is
  // more than a second older than the scan is trusted, so the miss stands;
  // one changed within the second before the scan is not, so the miss looks
  // again. Whole seconds are compared: each case is tried until its scan
  // falls into the second its time stamp was counted from.
  struct Case {
    time_t secondsBefore;
    bool lookedAtAgain;
  };
  for (Case c : {Case{3600, false}, Case{2, false}, Case{1, true}, Case{0, true}}) {
    SCOPED_TRACE(std::to_string(c.secondsBefore) + " s before the scan");
    auto wholeSeconds = [] {
      timespec now{};
      ::clock_gettime(CLOCK_REALTIME, &now);
      return now.tv_sec;
    };
    bool tried = false;
    for (int attempt = 0; attempt < 10 && !tried; ++attempt) {
      t::TempDir dir;
      t::writeText(dir / "first.ico", "x");
      time_t before = wholeSeconds();
      const timespec stamp[2] = {{before - c.secondsBefore, 0}, {before - c.secondsBefore, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, dir.path().c_str(), stamp, 0), 0);
      FileSystem fs;
      EXPECT_FALSE(fs.resolve(dir / "LATE.ICO", FailSegment::iconFile, FailStep::open).exists);
      if (wholeSeconds() != before) continue;  // the scan may have seen the next second
      tried = true;
      t::writeText(dir / "late.ico", "late");
      ASSERT_EQ(::utimensat(AT_FDCWD, dir.path().c_str(), stamp, 0), 0);
      EXPECT_EQ(fs.resolve(dir / "LATE.ICO", FailSegment::iconFile, FailStep::open).exists, c.lookedAtAgain);
    }
    EXPECT_TRUE(tried);
  }
}

TEST(LongPaths, APieceEndsBeforeTheHostsLimit) {
  // A path past PATH_MAX is opened a piece at a time; no piece may be
  // PATH_MAX bytes long, so a separator exactly PATH_MAX - 1 bytes after the
  // path's start cannot end the first piece: the one before it does.
  t::TempDir dir;
  std::string path = dir.path() + "/";
  std::vector<std::string> components;
  for (std::size_t left = PATH_MAX - path.size(); left > 0;) {
    std::size_t take = std::min<std::size_t>(left, NAME_MAX + 1);  // a name and its separator
    if (left - take == 1) --take;                                  // no name is empty
    components.emplace_back(take - 1, 'd');
    left -= take;
  }
  int at = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (const std::string& component : components) {
    ASSERT_EQ(::mkdirat(at, component.c_str(), 0755), 0);
    int next = ::openat(at, component.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(at);
    at = next;
    path += component + "/";
  }
  int file = ::openat(at, "f.ico", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(file, 0);
  ASSERT_EQ(::write(file, "x", 1), 1);
  ::close(file);
  ::close(at);
  path += "f.ico";
  ASSERT_EQ(path[PATH_MAX - 1], '/');
  int fd = openHostPath(path, O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0) << std::strerror(errno);
  if (fd >= 0) ::close(fd);
  struct stat info {};
  EXPECT_TRUE(statHostPath(path, info));
  EXPECT_EQ(info.st_size, 1);
  // Deeper than std::filesystem removes by whole paths.
  EXPECT_EQ(t::runScript("rm -rf '" + dir / components.front() + "'").status, 0);
}

TEST(NameLookup, AFileRenamedToAnotherCaseAfterTheScanIsStillRead) {
  // The index knows gone.ico; the open by that name fails, and the second
  // look finds the file under its new name.
  t::TempDir dir;
  t::writeText(dir / "moved.ico", "content");
  FileSystem fs;
  EXPECT_EQ(fs.resolve(dir / "MOVED.ICO", FailSegment::iconFile, FailStep::open).name, "moved.ico");
  ASSERT_EQ(::rename((dir / "moved.ico").c_str(), (dir / "Moved.Ico").c_str()), 0);
  ByteFile file = openByteFile(fs, dir / "MOVED.ICO", FilePurpose::icon, FailSegment::iconFile);
  EXPECT_EQ(file.length(), 7);
}

TEST(NameLookup, APageNameMadeMeanwhileInAnotherCaseIsFoundWithoutARescan) {
  // In a directory another process keeps changing, a missing page name costs
  // one pass over the names, not a new index; a name made meanwhile in other
  // letters is still found, the first in byte order of those that fold alike.
  t::TempDir dir;
  for (int i = 0; i < 100; ++i) t::writeText(dir / ("entry" + std::to_string(i)), "x");
  const timespec anHourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, dir.path().c_str(), anHourAgo, 0), 0);
  FileSystem fs;
  EXPECT_FALSE(fs.resolve(dir / "VARDOM01.BMP", FailSegment::pageFile, FailStep::open, Wanted::ownName).exists);
  int scans = fs.scanCount();
  EXPECT_EQ(fs.nameSeekCount(), 0);  // unchanged since the scan: the index's miss stands
  t::writeText(dir / "vardom02.bmp", "theirs");
  t::writeText(dir / "Vardom02.bmp", "theirs too");
  ResolvedName found = fs.resolve(dir / "VARDOM02.BMP", FailSegment::pageFile, FailStep::open, Wanted::ownName);
  EXPECT_TRUE(found.exists);
  EXPECT_EQ(found.name, "Vardom02.bmp");
  EXPECT_EQ(fs.scanCount(), scans);
  EXPECT_EQ(fs.nameSeekCount(), 1);
}

TEST(ByteFile, APageNameThatTurnsIntoAPipeAfterTheLookIsRefused) {
  // The look finds a file; by the open, a pipe has taken its name. What was
  // opened is looked at once more, and refused before a byte is written.
  t::TempDir dir;
  t::writeText(dir / "P01.BMP", "");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
  t::FailingFileAccess access(t::FailingFileAccess::Call::remove, "nothing is removed", 0);
  access.beforeOpen = [&](const std::string& path) {
    if (path.ends_with("P01.BMP")) ::rename((dir / "pipe").c_str(), path.c_str());
  };
  FileSystem fs(access);
  try {
    openByteFile(fs, dir / "P01.BMP", FilePurpose::page, FailSegment::pageFile);
    ADD_FAILURE() << "opened";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.text, "Path/File access error");
    EXPECT_EQ(error.segment, FailSegment::pageFile);
    EXPECT_EQ(error.step, FailStep::open);
  }
  struct stat info {};
  ASSERT_EQ(::lstat((dir / "P01.BMP").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST(ByteFile, PositionedAccess) {
  t::TempDir dir;
  FileSystem fs;
  ByteFile file = openByteFile(fs, dir / "F.BIN", FilePurpose::page, FailSegment::pageFile);
  EXPECT_EQ(file.length(), 0);
  const std::uint8_t data[] = {1, 2, 3};
  file.writeAt(5, data, 3);  // past the end: lengthens, with zeros before
  EXPECT_EQ(file.length(), 7);
  std::uint8_t out[10];
  file.readAt(4, out, 6);
  EXPECT_EQ(Bytes(out, out + 6), (Bytes{0, 1, 2, 3, 0, 0}));
  file.writeAt(1, data, 2);  // never shortened
  EXPECT_EQ(file.length(), 7);
  file.close();
  EXPECT_EQ(t::readFile(dir / "F.BIN"), (Bytes{1, 2, 0, 0, 1, 2, 3}));
}

TEST(HostErrors, Texts) {
  const std::pair<int, const char*> table[] = {
      {ENOTDIR, "Path not found"},
      {ENAMETOOLONG, "Bad file name"},
      {EINVAL, "Bad file name"},
      {EILSEQ, "Bad file name"},
      {ENOSPC, "Disk full"},
      {EDQUOT, "Disk full"},
      {EFBIG, "Disk full"},
      {EBADF, "Path/File access error"},
      {EISDIR, "Path/File access error"},
      {EACCES, "Permission denied"},
      {EPERM, "Permission denied"},
      {EROFS, "Permission denied"},
      {ETXTBSY, "Permission denied"},
      {EBUSY, "Permission denied"},
      {EAGAIN, "Permission denied"},
      {EMFILE, "Too many files"},
      {ENFILE, "Too many files"},
      {ENXIO, "Disk not ready"},
      {ENODEV, "Disk not ready"},
      {EMEDIUMTYPE, "Disk-media error"},
      {ENOMEDIUM, "Disk-media error"},
      {ENOMEM, "Out of memory"},
      {EIO, "Device I/O error"},
      {EEXIST, "Device I/O error"},
  };
  for (auto [number, text] : table) EXPECT_STREQ(errorTextFor(number), text) << number;
  EXPECT_STREQ(errorTextFor(ENOENT, ErrorPlace::directoryPart), "Path not found");
  EXPECT_STREQ(errorTextFor(ENOENT, ErrorPlace::lastComponent), "File not found");
}

}  // namespace
}  // namespace vardomel::platform
