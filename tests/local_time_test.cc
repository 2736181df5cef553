// The date and time the listing and the index show, in real time zones with
// their half and three-quarter hours, daylight-saving changes and old
// offsets. The expected texts were worked out apart from the program, by
// Python's zoneinfo and by `date -d @SECONDS` (both agree on every row).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "common/text.h"
#include "listing/listing_command.h"
#include "platform/names/file_facts.h"
#include "platform/names/file_system.h"
#include "tests/test_support.h"

namespace vardomel::testing {
namespace {

const char* const stJohns = "America/St_Johns";      // -3:30, -2:30 in summer
const char* const kathmandu = "Asia/Kathmandu";      // +5:45 since 1986, +5:30 before
const char* const lordHowe = "Australia/Lord_Howe";  // +10:30, +11 in summer: a half-hour change

// Whether the host has the zone's data; without it the C library quietly
// takes the zone as UTC, which would make every row a wrong failure.
bool zoneKnown(const std::string& zone) {
  struct stat info {};
  return ::stat(("/usr/share/zoneinfo/" + zone).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The tests need the three zones' data; CI installs it (tzdata).
class LocalTime : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* zone : {stJohns, kathmandu, lordHowe}) {
      if (zoneKnown(zone)) continue;
      if (std::getenv("VARDOMEL_REQUIRE_TOOLS")) FAIL() << "no zone data for " << zone << " (tzdata)";
      GTEST_SKIP() << "no zone data for " << zone << ": apt-get install tzdata";
    }
  }
};

struct ZoneCase {
  const char* zone;
  long long seconds;
  const char* indexText;     // the index's "modified"
  const char* listingStamp;  // the listing's date and time
};

const ZoneCase zoneCases[] = {
    {stJohns, 1700000000, "2023-11-14 18:43:20", "11-14-23  6:43p"},
    // Summer time begins at 2:00: the hour after 1:59:59 is skipped.
    {stJohns, 1772947799, "2026-03-08 01:59:59", "03-08-26  1:59a"},
    {stJohns, 1772947800, "2026-03-08 03:00:00", "03-08-26  3:00a"},
    // And ends at 2:00 summer time: the hour from 1:00 comes twice.
    {stJohns, 1793507399, "2026-11-01 01:59:59", "11-01-26  1:59a"},
    {stJohns, 1793507400, "2026-11-01 01:00:00", "11-01-26  1:00a"},
    {stJohns, -1, "1969-12-31 20:29:59", "12-31-69  8:29p"},
    // 1930: the island's own offset then was -3:30:52.
    {stJohns, -1262304000, "1929-12-31 20:29:08", "12-31-29  8:29p"},
    {kathmandu, 1700000000, "2023-11-15 03:58:20", "11-15-23  3:58a"},
    {kathmandu, -1, "1970-01-01 05:29:59", "01-01-70  5:29a"},
    // The move from +5:30 to +5:45 skips a quarter of an hour at midnight.
    {kathmandu, 504901799, "1985-12-31 23:59:59", "12-31-85  11:59p"},
    {kathmandu, 504901800, "1986-01-01 00:15:00", "01-01-86  12:15a"},
    {lordHowe, 1700000000, "2023-11-15 09:13:20", "11-15-23  9:13a"},
    // Summer time ends at 2:00 by going back half an hour.
    {lordHowe, 1775314799, "2026-04-05 01:59:59", "04-05-26  1:59a"},
    {lordHowe, 1775314800, "2026-04-05 01:30:00", "04-05-26  1:30a"},
    {lordHowe, -1, "1970-01-01 09:59:59", "01-01-70  9:59a"},
};

TEST_F(LocalTime, TheListingAndTheIndexShowTheZonesOwnTime) {
  LocalZone zone("UTC");
  for (const ZoneCase& c : zoneCases) {
    SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.seconds));
    zone.change(c.zone);
    EXPECT_EQ(platform::modifiedText(c.seconds), c.indexText);
    EXPECT_EQ(listingFileLine("BIRD.ICO", 766, c.seconds),
              std::string("BIRD     ICO           766  ") + c.listingStamp);
  }
}

bool setModified(const std::string& path, long long seconds) {
  const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

// Files whose times are the table's rows in one zone, named in the table's order.
void filesOfZone(const TempDir& d, const char* zone) {
  int n = 0;
  for (const ZoneCase& c : zoneCases) {
    if (std::string(c.zone) != zone) continue;
    std::string name = d / ("icons/t" + std::to_string(n++) + ".ico");
    writeFile(name, acceptedIcon());
    ASSERT_TRUE(setModified(name, c.seconds)) << name;
  }
}

// The same times as files' times: the listing a run makes, and the index's
// rows after a whole run.
TEST_F(LocalTime, ARunShowsFileTimesInTheZone) {
  for (const char* zoneName : {stJohns, kathmandu, lordHowe}) {
    SCOPED_TRACE(zoneName);
    TempDir d;
    ASSERT_EQ(::mkdir((d / "icons").c_str(), 0755), 0);
    filesOfZone(d, zoneName);
    LocalZone zone(zoneName);
    ChangeDirectory here(d.path());
    platform::FileSystem fs;
    std::string listing = makeListingText(fs, "icons/", true);
    RunResult run = runVardomel(d.path(), {"PATH=icons/", "INDEX=HTML"});
    EXPECT_EQ(run.status, 0) << run.output;
    std::string index = readText(d / "VARDOM.HTM");
    int n = 0;
    for (const ZoneCase& c : zoneCases) {
      if (std::string(c.zone) != zoneName) continue;
      std::string name = "t" + std::to_string(n++);
      std::string base = foldLetters(name);
      EXPECT_NE(listing.find("\r\n" + base + std::string(9 - base.size(), ' ') + "ICO           766  " +
                             c.listingStamp + "\r\n"),
                std::string::npos)
          << name << "\n"
          << listing;
      EXPECT_NE(index.find(">" + name + ".<wbr>ico</a></td><td class=\"number\">766</td><td>" + c.indexText + "</td>"),
                std::string::npos)
          << name;
    }
  }
}

}  // namespace
}  // namespace vardomel::testing
