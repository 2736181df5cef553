// CHECK=ALL's reader verdicts against the five real readers themselves
// (bench/reader_agreement.py, the readers in bench/readers.py).
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "tests/test_support.h"

namespace vardomel::testing {
namespace {

bool required(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && std::string(value) == "1";
}

// gdk-pixbuf through python3-gi, Chromium through Selenium, ImageMagick's
// identify, icotool and Pillow; a missing one fails the test only when the
// tools are required, as in CI.
bool haveReaders() {
  bool present =
      runScript(
          "test -x /usr/bin/chromium && test -x /usr/bin/chromedriver && command -v identify && "
          "command -v icotool && /usr/bin/python3 -c 'import gi; gi.require_version(\"GdkPixbuf\", \"2.0\"); "
          "from gi.repository import GdkPixbuf; import PIL, selenium'")
          .status == 0;
  if (!present && (required("VARDOMEL_REQUIRE_DECODERS") || required("VARDOMEL_REQUIRE_TOOLS")))
    ADD_FAILURE() << "needs python3-gi, gir1.2-gdkpixbuf-2.0, chromium, chromium-driver, python3-selenium, "
                     "imagemagick, icoutils and python3-pil";
  return present;
}

RunResult agreement(const std::string& arguments) {
  return runScript(std::string("/usr/bin/python3 '") + SOURCE_DIR + "/bench/reader_agreement.py' " + arguments +
                   " --program \"$VARDOMEL\"");
}

TEST(ReaderVerdicts, EveryFixtureAgreesWithTheRealReaders) {
  if (!haveReaders()) GTEST_SKIP() << "a real reader is missing";
  RunResult run = agreement(std::string("'") + SOURCE_DIR + "/tests/fixtures/defects' --require 100");
  EXPECT_EQ(run.status, 0) << run.output;
  // Every (icon, reader) pair of the fixtures asked and predicted.
  EXPECT_TRUE(std::regex_search(run.output, std::regex(R"(\n  in all +([1-9][0-9]*)/\1 \(100\.0%\)\n)"))) << run.output;
}

TEST(ReaderVerdicts, DebianIconsAgreeWithTheRealReaders) {
  // CI fetches the packages (.ci/run) and names the folder.
  const char* real = std::getenv("VARDOMEL_REAL_ICONS");
  if (real == nullptr) {
    if (std::getenv("VARDOMEL_REQUIRE_DECODERS")) FAIL() << "VARDOMEL_REAL_ICONS is not set";
    GTEST_SKIP() << "no real icons (VARDOMEL_REAL_ICONS)";
  }
  if (!haveReaders()) GTEST_SKIP() << "a real reader is missing";
  RunResult run = agreement(std::string("'") + real + "' --recursive --require 99");
  EXPECT_EQ(run.status, 0) << run.output;
}

// REPAIR=ALL over every fixture, judged by the readers themselves: none
// reads a repaired file worse than before, all read it where the program
// says they now do, Pillow's colours stay, and every file not repaired is
// byte for byte as it was (tests/check_repair_readers.py).
TEST(ReaderVerdicts, RepairedFixturesReadAtLeastAsWell) {
  if (!haveReaders()) GTEST_SKIP() << "a real reader is missing";
  RunResult run = runScript(std::string("/usr/bin/python3 '") + SOURCE_DIR + "/tests/check_repair_readers.py' '" +
                            SOURCE_DIR + "/tests/fixtures/defects' \"$VARDOMEL\"");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(std::regex_search(run.output, std::regex(R"(\n([1-9][0-9]*) repaired of [0-9]+;)"))) << run.output;
}

}  // namespace
}  // namespace vardomel::testing
