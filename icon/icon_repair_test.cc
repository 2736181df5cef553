#include "icon/icon_repair.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <set>

#include "icon/icon_decoder.h"
#include "platform/names/file_open.h"
#include "platform/names/file_system.h"
#include "tests/failing_file_access.h"
#include "tests/forwarding_file_access.h"
#include "tests/test_support.h"

namespace vardomel::icon {
namespace {

using testing::Bytes;

const std::string fixtures = std::string(SOURCE_DIR) + "/tests/fixtures/defects/";

std::vector<std::string> fixtureNames() {
  std::vector<std::string> names;
  std::ifstream list(fixtures + "fixtures.tsv");
  std::string line;
  std::getline(list, line);
  while (std::getline(list, line)) names.push_back(line.substr(0, line.find('\t')));
  return names;
}

bool anyRepairable(const IconCheck& check) {
  for (const Finding& finding : check.findings)
    if (finding.repairable) return true;
  return false;
}

std::size_t directoryEnd(const IconCheck& check) { return 6 + 16 * check.images.size(); }

// Repairs the file at `path` as the run does: opened for repairing, read
// whole, checked, repaired.
RepairOutcome repairFile(platform::FileAccess& access, const std::string& path) {
  platform::FileSystem fs(access);
  platform::ByteFile file =
      platform::openByteFile(fs, path, platform::FilePurpose::iconToRepair, FailSegment::iconFile);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.length()));
  if (!bytes.empty()) file.readAt(1, bytes.data(), static_cast<std::int32_t>(bytes.size()));
  return repairInFull(file, bytes, checkIcon(bytes));
}

// Every fixture: what can be mended is, and nothing else of the file
// changes; a file with anything the bytes do not settle is left byte for
// byte as it was.
TEST(IconRepair, EveryFixtureIsMendedOrLeftAsItWas) {
  int mended = 0;
  for (const std::string& name : fixtureNames()) {
    SCOPED_TRACE(name);
    testing::TempDir d;
    Bytes before = testing::readFile(fixtures + name);
    testing::writeFile(d / "i.ico", before);
    IconCheck check = checkIcon(before);
    RepairOutcome outcome = repairFile(platform::hostFileAccess(), d / "i.ico");
    Bytes after = testing::readFile(d / "i.ico");
    if (outcome.kind != RepairOutcome::Kind::repaired) {
      EXPECT_EQ(after, before);
      EXPECT_TRUE(!anyRepairable(check) || outcome.kind == RepairOutcome::Kind::notRepairable) << outcome.why;
      continue;
    }
    ++mended;
    IconCheck recheck = checkIcon(after);
    EXPECT_FALSE(anyRepairable(recheck));
    EXPECT_EQ(after.size(), before.size());
    // Only the directory: every byte after it is as it was, pixels too.
    std::size_t end = directoryEnd(check);
    EXPECT_TRUE(std::equal(after.begin() + static_cast<std::ptrdiff_t>(end), after.end(),
                           before.begin() + static_cast<std::ptrdiff_t>(end)));
    EXPECT_EQ(decodeEveryImage(after), decodeEveryImage(before));
    // Each finding left is one that was there.
    std::set<std::string> was;
    for (const Finding& f : check.findings) was.insert(std::string(f.code) + std::to_string(f.image));
    for (const Finding& f : recheck.findings) EXPECT_EQ(was.count(std::string(f.code) + std::to_string(f.image)), 1u);
  }
  EXPECT_GE(mended, 8);
}

// The classic 728-for-744 mended to exactly the bytes of a sound icon.
TEST(IconRepair, TheClassicDefectBecomesTheSoundIcon) {
  testing::TempDir d;
  testing::writeFile(d / "i.ico", testing::acceptedIcon(true));
  RepairOutcome outcome = repairFile(platform::hostFileAccess(), d / "i.ico");
  EXPECT_EQ(outcome.kind, RepairOutcome::Kind::repaired);
  ASSERT_EQ(outcome.mended.size(), 1u);
  EXPECT_EQ(outcome.mended[0], (FindingPlace{"entry-bytes", 1}));
  EXPECT_EQ(testing::readFile(d / "i.ico"), testing::acceptedIcon());
}

// A host that fails a chosen step, or plays another's hand: the file ends
// as it was (or as the other hand left it), and the outcome says why.
TEST(IconRepair, AFailedStepTakesTheRepairBack) {
  using Call = testing::FailingFileAccess::Call;
  struct Case {
    std::string what;
    std::function<std::unique_ptr<platform::FileAccess>()> access;
    RepairOutcome::Kind kind;
    std::string why;
    bool otherHand = false;  // the file ends as another process left it
  };
  // Reads the file's pixels wrong after the repair's write: the proof fails.
  class LyingAfterTheWrite final : public testing::ForwardingFileAccess {
   public:
    ssize_t writeAt(int fd, const std::uint8_t* data, std::size_t count, std::int64_t offset) override {
      written = true;
      return host().writeAt(fd, data, count, offset);
    }
    ssize_t readAt(int fd, std::uint8_t* out, std::size_t count, std::int64_t offset) override {
      ssize_t got = host().readAt(fd, out, count, offset);
      if (written && got > 100 && lies-- > 0) out[got - 1] ^= 0xFF;  // a pixel of the last row, or the mask
      return got;
    }
    bool written = false;
    int lies = 1;
  };
  // Another process writes the file between the check and the repair.
  class TouchedBeforeTheRepair final : public testing::ForwardingFileAccess {
   public:
    explicit TouchedBeforeTheRepair(std::string path) : path_(std::move(path)) {}
    int lockExclusive(int fd) override {
      int appended = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      if (appended >= 0) {
        EXPECT_EQ(::write(appended, "x", 1), 1);
        ::close(appended);
      }
      return host().lockExclusive(fd);
    }

   private:
    std::string path_;
  };
  // Another process holds the file's lock.
  class LockedByAnother final : public testing::ForwardingFileAccess {
   public:
    int lockExclusive(int) override {
      errno = EWOULDBLOCK;
      return -1;
    }
  };
  testing::TempDir d;
  const std::string path = d / "i.ico";
  const Case cases[] = {
      {"the write fails", [] { return std::make_unique<testing::FailingFileAccess>(Call::writeAt, "i.ico", EIO); },
       RepairOutcome::Kind::takenBack, "the write failed: Device I/O error"},
      {"the write finds the disk full",
       [] { return std::make_unique<testing::FailingFileAccess>(Call::writeAt, "i.ico", ENOSPC); },
       RepairOutcome::Kind::takenBack, "the write failed: Disk full"},
      {"the flush fails", [] { return std::make_unique<testing::FailingFileAccess>(Call::syncData, "i.ico", EIO); },
       RepairOutcome::Kind::takenBack, "the flush to the disk failed: Device I/O error"},
      {"the proof fails", [] { return std::make_unique<LyingAfterTheWrite>(); }, RepairOutcome::Kind::takenBack,
       "an image decodes to other pixels afterwards"},
      {"changed since it was read", [&] { return std::make_unique<TouchedBeforeTheRepair>(path); },
       RepairOutcome::Kind::leftAlone, "it changed since it was read", true},
      {"locked by another", [] { return std::make_unique<LockedByAnother>(); }, RepairOutcome::Kind::leftAlone,
       "it cannot be locked, or another holds it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes before = testing::readFile(fixtures + "entry-reserved.ico");
    testing::writeFile(path, before);
    std::unique_ptr<platform::FileAccess> access = c.access();
    RepairOutcome outcome = repairFile(*access, path);
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(outcome.why, c.why);
    EXPECT_TRUE(outcome.mended.empty());
    Bytes after = testing::readFile(path);
    if (c.otherHand) before.push_back('x');
    EXPECT_EQ(after, before);
  }
}

// A file the bytes do not settle is never written, though it has findings
// that could be mended.
TEST(IconRepair, AnUnsettledFileIsLeftAlone) {
  Bytes file = testing::readFile(fixtures + "image-overlap.ico");
  file[6 + 3] = 0x77;  // a reserved byte to mend as well
  IconCheck check = checkIcon(file);
  ASSERT_TRUE(anyRepairable(check));
  RepairPlan plan = planRepair(check, file);
  EXPECT_FALSE(plan.repair);
  EXPECT_EQ(plan.why, "image-overlap in image 3 is not settled by the bytes");
}

}  // namespace
}  // namespace vardomel::icon
