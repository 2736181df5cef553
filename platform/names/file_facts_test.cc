#include "platform/names/file_facts.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "platform/names/file_system.h"
#include "tests/test_support.h"

namespace vardomel::platform {
namespace {

namespace t = vardomel::testing;

TEST(FileFacts, RelativeWayBetweenCanonicalPaths) {
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"/a/b", "/a/b", ""},
      {"/a/b", "/a/b/icons", "icons/"},
      {"/a/b/pages", "/a/b/icons", "../icons/"},
      {"/a/b/c/d", "/a", "../../../"},
      {"/", "/usr/share", "usr/share/"},
      {"/a/bc", "/a/b", "../b/"},  // a common start of a name is no common directory
      {"/x", "/", "../"},
  };
  for (const auto& [from, to, way] : cases) {
    SCOPED_TRACE(from + " -> " + to);
    EXPECT_EQ(relativeWay(from, to), way);
  }
}

TEST(FileFacts, WayBetweenFollowsLinksAndDotDots) {
  // pages/ is a link to deep/er/: the way to icons/ is from where it leads.
  t::TempDir d;
  ASSERT_EQ(::mkdir((d / "icons").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((d / "deep").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((d / "deep/er").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("deep/er", (d / "pages").c_str()), 0);
  t::ChangeDirectory here(d.path());
  EXPECT_EQ(wayBetween("./pages", "./icons"), "../../icons/");
  EXPECT_EQ(wayBetween(".", "./deep/er/../../icons"), "icons/");
  EXPECT_EQ(wayBetween("./icons", "."), "../");
  // A directory that has gone: the way is the absolute path as written.
  std::string way = wayBetween(".", "./gone");
  EXPECT_TRUE(way.starts_with("/")) << way;
  EXPECT_TRUE(way.ends_with("/./gone/")) << way;
}

TEST(FileFacts, AnIconsRealNameSizeAndTime) {
  t::TempDir d;
  ASSERT_EQ(::mkdir((d / "icons").c_str(), 0755), 0);
  t::writeFile(d / "icons/folder-closed.ico", t::Bytes(1234, 1));
  t::writeFile(d / "icons/folder-open.ico", t::Bytes(766, 1));
  ASSERT_EQ(::symlink("folder-open.ico", (d / "icons/link.ico").c_str()), 0);
  ASSERT_EQ(::mkdir((d / "icons/dir.ico").c_str(), 0755), 0);
  struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (d / "icons/folder-closed.ico").c_str(), times, 0), 0);
  t::ChangeDirectory here(d.path());
  FileSystem fs;
  FileFacts closed = lookAtFile(fs, "ICONS/FOLDER~1.ICO", FailSegment::iconFile);
  EXPECT_EQ(closed.directory, "./icons");
  EXPECT_EQ(closed.name, "folder-closed.ico");
  EXPECT_TRUE(closed.found);
  EXPECT_EQ(closed.size, 1234);
  std::time_t when = 1700000000;
  std::tm local{};
  localtime_r(&when, &local);
  char expected[32];
  std::strftime(expected, sizeof expected, "%Y-%m-%d %H:%M:%S", &local);
  EXPECT_EQ(closed.modified, expected);
  EXPECT_EQ(lookAtFile(fs, "ICONS/FOLDER~2.ICO", FailSegment::iconFile).name, "folder-open.ico");
  // A link counts as what it leads to; a directory and a missing name hold no file.
  FileFacts link = lookAtFile(fs, "ICONS/LINK.ICO", FailSegment::iconFile);
  EXPECT_EQ(link.name, "link.ico");
  EXPECT_TRUE(link.found);
  EXPECT_EQ(link.size, 766);
  EXPECT_FALSE(lookAtFile(fs, "ICONS/DIR.ICO", FailSegment::iconFile).found);
  FileFacts missing = lookAtFile(fs, "ICONS/NONE.ICO", FailSegment::iconFile);
  EXPECT_FALSE(missing.found);
  EXPECT_EQ(missing.name, "NONE.ICO");
  EXPECT_EQ(missing.modified, "");
}

// The index's time at the edges of its four-digit year, each in a zone
// (POSIX zone texts: "<+01>-1" is an hour east of UTC).
TEST(FileFacts, ATimeTheIndexCannotShowIsOutOfRange) {
  struct Case {
    const char* zone;
    long long seconds;
    const char* text;
  };
  const Case cases[] = {
      {"UTC", 0, "1970-01-01 00:00:00"},
      {"EST5", 0, "1969-12-31 19:00:00"},
      {"<+0530>-5:30", 1700000000, "2023-11-15 03:43:20"},
      {"UTC", 253402300799, "9999-12-31 23:59:59"},  // the last second shown
      {"UTC", 253402300800, "out of range"},         // 10000-01-01
      {"<+01>-1", 253402300799, "out of range"},     // 10000-01-01 00:59:59 there
      {"<-01>1", 253402300800, "9999-12-31 23:00:00"},
      {"UTC", -2208988801, "1899-12-31 23:59:59"},
      {"UTC", -3772526400, "1850-06-15 12:00:00"},
      {"UTC", -30610224001, "0999-12-31 23:59:59"},  // four digits, also below 1000
      {"UTC", -62167219200, "0000-01-01 00:00:00"},  // the first second shown
      {"UTC", -62167219201, "out of range"},
      {"UTC", 36028797018963968, "out of range"},  // 2^55: a year past a billion
      {"UTC", 72057594037927936, "out of range"},  // 2^56: a year past what the host holds
      {"UTC", -72057594037927936, "out of range"},
      {"UTC", 135536077656134352, "out of range"},  // the host fails it, leaving the year 1997 behind
      {"UTC", LLONG_MAX, "out of range"},
      {"UTC", LLONG_MIN, "out of range"},
  };
  t::LocalZone zone("UTC");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.seconds));
    zone.change(c.zone);
    EXPECT_EQ(modifiedText(c.seconds), c.text);
  }
}

TEST(FileFacts, APageIsFoundByItsOwnNameOnly) {
  t::TempDir d;
  t::writeFile(d / "vardom01.bmp", {});
  t::writeFile(d / "photo-holiday-4.bmp", {});
  t::ChangeDirectory here(d.path());
  FileSystem fs;
  EXPECT_EQ(ownRealName(fs, "VARDOM01.BMP", FailSegment::pageFile), "vardom01.bmp");
  EXPECT_EQ(ownRealName(fs, "PHOTO-~1.BMP", FailSegment::pageFile), "PHOTO-~1.BMP");
  EXPECT_EQ(realDirectoryOf(fs, "VARDOM01.BMP", FailSegment::pageFile), ".");
}

}  // namespace
}  // namespace vardomel::platform
