/*
 * Runs inspectIcon on real files in a temporary folder and compares the outcome, the console line,
 * the counters and the file's bytes afterwards. inspectFile does one such run and gathers the
 * results in Inspected. The table test covers the outcomes one by one, and the others cover a
 * second visit to a repaired file and a file that does not exist.
 */
#include "icon/header_check.h"

#include <gtest/gtest.h>

#include "platform/names/file_open.h"
#include "platform/names/file_system.h"
#include "tests/test_support.h"

namespace vardomel {
namespace {

using testing::Bytes;

struct Inspected {
  InspectionOutcome outcome;
  RunCounters counters;
  std::string output;
  Bytes after;
};

// The counters come by value, so a caller's own stay as they were and the new totals come back in
// the result. The path to print is fixed, which keeps the expected output free of the temporary
// folder's name.
Inspected inspectFile(const std::string& path, bool repair, RunCounters counters = {}) {
  platform::FileSystem fs;
  Inspected result{};
  ConsoleWriter console([&](std::string_view b) { result.output += b; });
  using platform::ByteFile;
  using platform::FilePurpose;
  using platform::openByteFile;
  ByteFile file = openByteFile(fs, path, repair ? FilePurpose::iconToRepair : FilePurpose::icon, FailSegment::iconFile);
  result.outcome = inspectIcon(file, "C:\\ICONS\\A.ICO", repair, counters, console);
  // Closed before the file is read back, and the console flushed before its output is returned, so
  // that both are complete when compared.
  file.close();
  console.flush();
  result.counters = counters;
  if (testing::fileExists(path)) result.after = testing::readFile(path);
  return result;
}

// Positions count from 1: position 15 changes bytes[14], the first byte of the size word. Position
// 0 would wrap round and must not be passed.
Bytes changed(Bytes bytes, std::size_t position, std::uint8_t value) {
  bytes[position - 1] = value;
  return bytes;
}

TEST(IconInspector, OutcomesWithTheFileBeforeAndAfter) {
  const Bytes sound = testing::acceptedIcon(false);
  const Bytes defect = testing::acceptedIcon(true);
  Bytes longer = defect;
  longer.push_back(0);
  // This file ends inside the size word: the first byte is the defect's and the second is absent,
  // so the icon must still count as sound.
  Bytes fifteen(15, 0x00);
  fifteen[14] = 0xD8;
  Bytes shortDefect(defect.begin(), defect.begin() + 16);

  struct Case {
    const char* what;
    Bytes before;
    bool repair;
    InspectionOutcome outcome;
    const char* message;
  };
  // The compared header covers positions 1 to 12, the size word 15 and 16, and the info 17 to 64.
  // Changes at 11, 63 and 64 therefore prevent a repair, while those at 13, 14 and 65 fall outside
  // the comparison and do not.
  const Case cases[] = {
      {"sound", sound, true, InspectionOutcome::sound, ""},
      {"other size word", changed(sound, 15, 0x00), true, InspectionOutcome::sound, ""},
      {"defect, repairs off", defect, false, InspectionOutcome::reported,
       "     *** Warning ***   This Icon is Defective"},
      {"defect, repairs on", defect, true, InspectionOutcome::repaired, "     Defect Repaired"},
      {"767 bytes", longer, true, InspectionOutcome::notRepairable, "     Cannot be Repaired - Do not use it."},
      {"16 bytes", shortDefect, true, InspectionOutcome::notRepairable, "     Cannot be Repaired - Do not use it."},
      {"one colour plane", changed(defect, 11, 0x01), true, InspectionOutcome::notRepairable,
       "     Cannot be Repaired - Do not use it."},
      {"blue of colour 0", changed(defect, 63, 0x01), true, InspectionOutcome::notRepairable,
       "     Cannot be Repaired - Do not use it."},
      {"green of colour 0", changed(defect, 64, 0x01), true, InspectionOutcome::notRepairable,
       "     Cannot be Repaired - Do not use it."},
      {"red of colour 0", changed(defect, 65, 0x80), true, InspectionOutcome::repaired, "     Defect Repaired"},
      {"bits per pixel", changed(changed(defect, 13, 0x99), 14, 0x77), true, InspectionOutcome::repaired,
       "     Defect Repaired"},
      {"not repairable, repairs off", longer, false, InspectionOutcome::reported,
       "     *** Warning ***   This Icon is Defective"},
      {"15 bytes ending in D8", fifteen, true, InspectionOutcome::sound, ""},
      {"empty", Bytes{}, true, InspectionOutcome::sound, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    testing::writeFile(dir / "a.ico", c.before);
    Inspected result = inspectFile(dir / "a.ico", c.repair);
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.output, "C:\\ICONS\\A.ICO" + std::string(c.message) + "\r\n");
    bool defective = c.outcome != InspectionOutcome::sound;
    bool repaired = c.outcome == InspectionOutcome::repaired;
    EXPECT_EQ(result.counters.processed, 1);
    EXPECT_EQ(result.counters.defective, defective ? 1 : 0);
    EXPECT_EQ(result.counters.repaired, repaired ? 1 : 0);
    // Starts from the bytes written, so every outcome other than a repair must leave the file
    // exactly as it was.
    Bytes expected = c.before;
    if (repaired) expected[14] = 0xE8;  // the size word and nothing else
    EXPECT_EQ(result.after, expected);
  }
}

TEST(IconInspector, RepairedFileIsSoundNextTimeAndCountersAccumulate) {
  testing::TempDir dir;
  testing::writeFile(dir / "a.ico", testing::acceptedIcon(true));
  // Starting from 4, 2 and 1 shows that the counts are added to: one repaired icon makes them 5, 3
  // and 2.
  Inspected first = inspectFile(dir / "a.ico", true, {4, 2, 1});
  EXPECT_EQ(first.counters.processed, 5);
  EXPECT_EQ(first.counters.defective, 3);
  EXPECT_EQ(first.counters.repaired, 2);
  EXPECT_EQ(first.after, testing::acceptedIcon(false));
  EXPECT_EQ(inspectFile(dir / "a.ico", true).outcome, InspectionOutcome::sound);
}

TEST(IconInspector, MissingFileIsSoundAndNotCreated) {
  testing::TempDir dir;
  Inspected result = inspectFile(dir / "none.ico", true);
  EXPECT_EQ(result.outcome, InspectionOutcome::sound);
  // Both spellings are looked for, so that a file created under its name in capitals would be
  // noticed too, even though this run opens it for repair.
  EXPECT_FALSE(testing::fileExists(dir / "none.ico"));
  EXPECT_FALSE(testing::fileExists(dir / "NONE.ICO"));
}

}  // namespace
}  // namespace vardomel
