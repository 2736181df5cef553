#include "listing/listing_command.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/names/file_system.h"
#include "tests/test_support.h"

namespace vardomel {
namespace {

namespace t = vardomel::testing;

constexpr long long earlyDec23 = 1798000000;  // 2026-12-23, 04:26:40 UTC
constexpr const char* earlyDec23Stamp = "  12-23-26  4:26a";

// Local time is UTC for these tests; the zone the tests found comes back.
class ListingCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* zone = std::getenv("TZ")) previousZone_ = zone;
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
  void TearDown() override {
    if (previousZone_)
      ::setenv("TZ", previousZone_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
  // A file of `size` bytes modified at `when` (seconds since the epoch, UTC).
  void file(const std::string& name, std::size_t size, long long when = earlyDec23) {
    t::writeFile(dir / name, t::Bytes(size, 0));
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / name).c_str(), times, 0), 0);
  }
  std::string listing(const std::string& prefix, bool sorted) {
    platform::FileSystem fs;
    return makeListingText(fs, prefix, sorted);
  }
  t::TempDir dir;

 private:
  std::optional<std::string> previousZone_;
};

TEST_F(ListingCommandTest, FileLines) {
  std::tm when{};
  when.tm_year = 126, when.tm_mon = 11, when.tm_mday = 22, when.tm_hour = 12, when.tm_min = 43;
  long long seconds = ::timegm(&when);
  EXPECT_EQ(listingFileLine("BIRD.ICO", 766, seconds), "BIRD     ICO           766  12-22-26  12:43p");
  EXPECT_EQ(listingFileLine("ICONFILE.ICO", 1078, seconds - 12 * 3600 - 38 * 60),
            "ICONFILE ICO         1,078  12-22-26  12:05a");
  EXPECT_EQ(listingFileLine("A.ICO", 1234567, seconds - 3 * 3600), "A        ICO     1,234,567  12-22-26  9:43a");
  EXPECT_EQ(listingFileLine("X", 0, seconds + 11 * 3600), "X" + std::string(24, ' ') + "0  12-22-26  11:43p");
}

// Times at the edges of what the date can show, each in a zone: POSIX zone
// texts, so that no zone data is needed ("<+01>-1" is an hour east of UTC).
TEST_F(ListingCommandTest, ADateItCannotShowIsOutOfRange) {
  const std::string outOfRange = "  out of range";
  struct Case {
    const char* zone;
    long long seconds;
    std::string stamp;
  };
  const Case cases[] = {
      {"UTC", 0, "  01-01-70  12:00a"},
      {"EST5", 0, "  12-31-69  7:00p"},
      {"<+0530>-5:30", earlyDec23, "  12-23-26  9:56a"},
      {"UTC", 253402300799, "  12-31-99  11:59p"},  // 9999-12-31 23:59:59, the last second shown
      {"UTC", 253402300800, outOfRange},            // 10000-01-01
      {"<+01>-1", 253402300799, outOfRange},        // 10000-01-01 00:59:59 there
      {"<-01>1", 253402300800, "  12-31-99  11:00p"},
      {"UTC", -2208988801, "  12-31-99  11:59p"},   // 1899-12-31 23:59:59
      {"UTC", -3772526400, "  06-15-50  12:00p"},   // 1850-06-15 12:00:00
      {"UTC", -30610224001, "  12-31-99  11:59p"},  // 0999-12-31 23:59:59
      {"UTC", -62167219200, "  01-01-00  12:00a"},  // 0000-01-01, the first second shown
      {"UTC", -62167219201, outOfRange},            // the year before
      {"<-01>1", -62167219200 + 1800, outOfRange},  // still the year before there
      {"UTC", 36028797018963968, outOfRange},       // 2^55: a year past a billion
      {"UTC", 72057594037927936, outOfRange},       // 2^56: a year past what the host holds
      {"UTC", -72057594037927936, outOfRange},
      {"UTC", 135536077656134352, outOfRange},  // the host fails it, leaving the year 1997 behind
      {"UTC", LLONG_MAX, outOfRange},
      {"UTC", LLONG_MIN, outOfRange},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.seconds));
    ::setenv("TZ", c.zone, 1);
    ::tzset();
    // The columns before the date stay as they are.
    EXPECT_EQ(listingFileLine("BIRD.ICO", 1234567, c.seconds), "BIRD     ICO     1,234,567" + c.stamp);
  }
}

TEST_F(ListingCommandTest, SortedAndUnsortedListings) {
  file("zebra.ico", 766);
  file("Apple.ICO", 1078);
  file("folder-open.ico", 10);
  // DISK before DISK-1: the padded base's blank sorts before the '-',
  // though "DISK-1.ICO" comes before "DISK.ICO" as whole names.
  file("disk-1.ico", 1);
  file("disk.ico", 2);
  file("notes.txt", 5);
  file(".hidden.ico", 5);
  ASSERT_EQ(::mkdir((dir / "dir.ico").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo((dir / "pipe.ico").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("zebra.ico", (dir / "link.ico").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", (dir / "dangling.ico").c_str()), 0);

  std::string sorted = listing(dir.path() + "/", true);
  const std::string stamp = earlyDec23Stamp;
  EXPECT_EQ(sorted, t::crlf({
                        "",
                        "        6 file(s)          2,623 bytes",
                        " Directory of " + dir.path() + "/",
                        " Volume in drive C has no label",
                        "APPLE    ICO         1,078" + stamp,
                        "DISK     ICO             2" + stamp,
                        "DISK-1   ICO             1" + stamp,
                        "FOLDER~1 ICO            10" + stamp,
                        "LINK     ICO           766" + stamp,
                        "ZEBRA    ICO           766" + stamp,
                    }));
  std::string unsorted = listing(dir.path() + "/", false);
  EXPECT_EQ(unsorted.substr(0, unsorted.find("\r\n\r\n") + 4),
            t::crlf({" Volume in drive C has no label", " Directory of " + dir.path() + "/", ""}));
  EXPECT_NE(unsorted.find("        6 file(s)          2,623 bytes\r\n"), std::string::npos);
  EXPECT_EQ(unsorted.size(), sorted.size());
}

TEST_F(ListingCommandTest, StemDirectoryAndHeadings) {
  file("iconsbird.ico", 1);
  file("ICONSCAT.ICO", 2);
  file("other.ico", 3);
  t::ChangeDirectory here(dir.path());
  // No final separator: the prefix's rest is a stem in the current directory.
  std::string stem = listing("ICONS", true);
  EXPECT_NE(stem.find("ICONSB~1 ICO             1"), std::string::npos);
  EXPECT_NE(stem.find("ICONSCAT ICO             2"), std::string::npos);
  EXPECT_EQ(stem.find("OTHER"), std::string::npos);
  EXPECT_NE(listing("A:OTH", true).find("OTHER    ICO"), std::string::npos);

  const std::string notFound =
      t::crlf({"", " Directory of NOSUCH\\", " Volume in drive C has no label", "File not found"});
  EXPECT_EQ(listing("NOSUCH\\", true), notFound);
  ASSERT_EQ(::mkdir("empty", 0755), 0);
  EXPECT_EQ(listing("EMPTY/", false),
            t::crlf({" Volume in drive C has no label", " Directory of EMPTY/", "", "File not found"}));
  // Heading text that could read as items of its own is defused.
  EXPECT_EQ(listing("X,Y\"Z\x01\n/", false),
            t::crlf({" Volume in drive C has no label", " Directory of X_Y_Z__/", "", "File not found"}));
}

TEST_F(ListingCommandTest, ListingIsCreatedExclusivelyAndNeverThroughALink) {
  file("a.ico", 766);
  t::ChangeDirectory here(dir.path());
  platform::FileSystem fs;
  int fd = writeListing(fs, {"", true, "icon~1.$$$"});
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_NE(t::readText("icon~1.$$$").find("A        ICO           766"), std::string::npos);

  ASSERT_EQ(::symlink("target", "icon~2.$$$"), 0);
  EXPECT_EQ(writeListing(fs, {"", true, "icon~2.$$$"}), -1);
  EXPECT_FALSE(t::fileExists("target"));
}

}  // namespace
}  // namespace vardomel
