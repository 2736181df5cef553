// Asking the program about itself: --help, -h, /? and --version print what
// the README shows, exit 0 and leave the directory as it was; any other
// command line is a catalogue run, byte for byte as without these words.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "common/version.h"
#include "tests/test_support.h"

namespace vardomel::testing {
namespace {

const std::string samples = std::string(SOURCE_DIR) + "/samples/icons";

// The README's text block that follows `lead`, without its fences.
std::string documentedBlock(const std::string& lead) {
  const std::string readme = readText(std::string(SOURCE_DIR) + "/README.md");
  const std::string open = "```text\n";
  std::size_t at = readme.find(lead);
  if (at == std::string::npos) return "(the README has no \"" + lead + "\")";
  std::size_t start = readme.find(open, at);
  std::size_t end = start == std::string::npos ? start : readme.find("\n```\n", start);
  if (end == std::string::npos) return "(no text block after \"" + lead + "\")";
  start += open.size();
  return readme.substr(start, end + 1 - start);
}

struct Entry {
  Bytes bytes;
  std::filesystem::file_time_type changed;
  bool operator==(const Entry&) const = default;
};

// Every name under `root`, with its bytes and time for files.
std::map<std::string, Entry> snapshot(const std::string& root) {
  std::map<std::string, Entry> entries;
  for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
    Entry entry;
    if (item.is_regular_file()) {
      entry.bytes = readFile(item.path());
      entry.changed = item.last_write_time();
    }
    entries[item.path().lexically_relative(root)] = entry;
  }
  return entries;
}

TEST(Help, EachAskingWordPrintsItsTextAndTouchesNothing) {
  const std::string usage = documentedBlock("`vardomel --help` (or `-h`, or `/?`) prints");
  const std::string versionText = documentedBlock("`vardomel --version` prints");
  ASSERT_EQ(versionText.substr(0, versionText.find('\n')), "vardomel " + std::string(version));

  TempDir empty;
  TempDir withIcons;
  ASSERT_EQ(runScript("cp -r '" + samples + "' '" + withIcons.path() + "/icons' && cp '" + samples + "'/*.ICO '" +
                      withIcons.path() + "'")
                .status,
            0);
  struct Case {
    std::vector<std::string> arguments;
    const std::string& expected;
  };
  const Case cases[] = {
      {{"--help"}, usage},
      {{"-h"}, usage},
      {{"/?"}, usage},
      {{"--version"}, versionText},
      // Anywhere on the line, with keywords around; the first asking word decides.
      {{"PATH=icons/", "REPAIR=YES", "-h"}, usage},
      {{"REPAIR=YES", "--version", "--help"}, versionText},
  };
  for (const TempDir* dir : {&empty, &withIcons}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(dir->path() + ": " + c.arguments.front());
      const std::map<std::string, Entry> before = snapshot(dir->path());
      RunResult run = runVardomel(dir->path(), c.arguments);
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.output, c.expected);
      EXPECT_EQ(snapshot(dir->path()), before);
    }
  }
}

TEST(Help, TypedAheadInputStaysUnread) {
  // Standard input is a file shared with the command that follows: it gets
  // every byte when the program took none.
  TempDir dir;
  writeText(dir / "input", "y\nrest\n");
  writeFile(dir / "a.ico", acceptedIcon());  // a run would take the "y" at its key test
  for (const char* word : {"--help", "-h", "/?", "--version"}) {
    SCOPED_TRACE(word);
    RunResult run = runScript("cd '" + dir.path() + "' && { \"$VARDOMEL\" '" + word + "' > /dev/null; cat; } < input");
    EXPECT_EQ(run.output, "y\nrest\n");
    EXPECT_EQ(directoryNames(dir.path()), (std::vector<std::string>{"a.ico", "input"}));
  }
}

TEST(Help, OtherWordsLeaveTheRunAsItWas) {
  // Near misses are ordinary words: the same console bytes and the same page
  // as the run without them.
  TempDir plain;
  TempDir nearMiss;
  for (const TempDir* dir : {&plain, &nearMiss})
    ASSERT_EQ(runScript("cp -r '" + samples + "' '" + dir->path() + "/icons'").status, 0);
  RunResult expected = runVardomel(plain.path(), {"PATH=icons/", "COLOR=CYAN"});
  ASSERT_EQ(expected.status, 0);
  ASSERT_NE(expected.output.find("\r\n 25  Icons processed.\r\n"), std::string::npos);
  RunResult run = runVardomel(nearMiss.path(), {"--HELP", "-H", "/??", "--help=", "x--version", "PATH=icons/",
                                                "COLOR=CYAN", "help", "-?", "--versio", "/h"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, expected.output);
  EXPECT_EQ(directoryNames(nearMiss.path()), directoryNames(plain.path()));
  EXPECT_EQ(readFile(nearMiss / "VARDOM01.BMP"), readFile(plain / "VARDOM01.BMP"));
}

}  // namespace
}  // namespace vardomel::testing
