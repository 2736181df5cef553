// CHECK=ALL's reader verdicts against the five real readers themselves
// (bench/reader_agreement.py, the readers in bench/readers.py).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>

#include "icon/reader_verdicts.h"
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

// The lines of reader_agreement.py that name a reader whose installed
// version is not the one its answers were recorded from, with both
// versions: put first in a failure, since the new answers may be its cause.
std::string changedReaders(const std::string& output) {
  std::string lines;
  std::regex changed(R"((^|\n)([a-z-]+: installed [^\n]*, recorded [^\n]*))");
  for (auto it = std::sregex_iterator(output.begin(), output.end(), changed); it != std::sregex_iterator(); ++it)
    lines += (*it)[2].str() + "\n";
  return lines.empty() ? "" : "readers not of the recorded version:\n" + lines;
}

TEST(ReaderVerdicts, EveryFixtureAgreesWithTheRealReaders) {
  if (!haveReaders()) GTEST_SKIP() << "a real reader is missing";
  RunResult run = agreement(std::string("'") + SOURCE_DIR + "/tests/fixtures/defects' --require 100");
  EXPECT_EQ(run.status, 0) << changedReaders(run.output) << run.output;
  // Every (icon, reader) pair of the fixtures asked and predicted.
  EXPECT_TRUE(std::regex_search(run.output, std::regex(R"(\n  in all +([1-9][0-9]*)/\1 \(100\.0%\)\n)"))) << run.output;
}

// Thousands of variants of sound icons (tests/make_reader_cases.py), each
// reader's answers taken from tests/reader_answers/ where the installed
// reader is the recorded version and asked anew where it is not.
TEST(ReaderVerdicts, GeneratedIconsAgreeWithTheRealReaders) {
  if (!haveReaders()) GTEST_SKIP() << "a real reader is missing";
  // At least 99.5 % for each reader, and no disagreement but the known ones:
  // one more is a fault in a model.
  RunResult run = agreement(std::string("--generate 3000 --seed 1 --require-each-reader 99.5 --known '") + SOURCE_DIR +
                            "/tests/reader_answers/known-disagreements.tsv'");
  EXPECT_EQ(run.status, 0) << changedReaders(run.output) << run.output;
  // Every case asked and predicted, for each of the five readers.
  EXPECT_TRUE(std::regex_search(run.output, std::regex(R"(\n  in all +[0-9]+/15000 \()"))) << run.output;
}

// A reader whose installed version is not the recorded one (made so in a
// copy of the record, whose answer for sound-set.ico is also turned) is asked
// anew: the line that names it gives both versions, the answer that changed
// and the command that records the new ones. The predictions are the real
// readers' recorded answers, but for gdk-pixbuf's on sound-set.ico: when
// that one disagrees with the new answer, the failure names the reader too.
TEST(ReaderVerdicts, AReaderOfAnotherVersionIsAskedAnewAndNamed) {
  if (!haveReaders()) GTEST_SKIP() << "a real reader is missing";
  const std::string script = R"(set -e
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
cp -r "$SOURCE/tests/reader_answers" "$work/answers"
fixtures="$SOURCE/tests/fixtures/defects"
printf 'name\timage\tkind\tcode\tvalue\tdetail\trepair\n' > "$work/table.tsv"
for r in gdk-pixbuf chromium imagemagick icotool pillow; do
  awk -F '\t' -v r="$r" -v d="$fixtures" 'NR > 2 && $1 !~ /^c[0-9]+-/ { print d "/" $1 "\t0\treader\t" r "\t" $3 "\t\t-" }' \
    "$work/answers/$r.tsv" >> "$work/table.tsv"
done
sed -i "s|^\($fixtures/sound-set\.ico\t0\treader\tgdk-pixbuf\t\)reads|\1$SAYS|" "$work/table.tsv"
sed -i -e '1s/.*/# gdk-pixbuf 0-recorded/' -e 's/^\(sound-set\.ico\t[0-9a-f]*\t\)reads/\1refuses/' \
  "$work/answers/gdk-pixbuf.tsv"
/usr/bin/python3 "$SOURCE/bench/reader_agreement.py" "$fixtures" --answers "$work/answers" \
  --verdicts "$work/table.tsv" --require 100)";
  struct Case {
    const char* says;  // the prediction of gdk-pixbuf on sound-set.ico
    int status;
  };
  for (const Case& c : {Case{"reads", 0}, Case{"refuses", 1}}) {
    RunResult run = runScript(std::string("SOURCE='") + SOURCE_DIR + "' SAYS=" + c.says + "\n" + script);
    EXPECT_EQ(run.status, c.status) << c.says << "\n" << run.output;
    EXPECT_TRUE(std::regex_search(run.output,
                                  std::regex(R"((^|\n)answers: gdk-pixbuf [^:]+: 0 recorded, [1-9][0-9]* asked; )")))
        << run.output;
    std::regex named(R"(\ngdk-pixbuf: installed [^ ,]+, recorded 0-recorded; 1 answers changed: )"
                     R"(sound-set\.ico \(refuses -> reads\); record the new answers with: cd .* && )"
                     R"(/usr/bin/python3 bench/reader_agreement\.py --generate 3000 --seed 1 --record\n)");
    EXPECT_TRUE(std::regex_search(run.output, named)) << run.output;
    EXPECT_EQ(std::regex_search(run.output, std::regex(R"(\nreader_agreement\.py: gdk-pixbuf: installed )")),
              c.status != 0)
        << run.output;
  }
}

// Each model says which build it is of; the answers it is held to were
// recorded from that build (their first line: "# READER VERSION"), and the
// manual names it.
TEST(ReaderVerdicts, EachModelIsOfTheBuildItsAnswersCameFrom) {
  // The manual breaks its lines where a blank stands.
  std::string manual =
      std::regex_replace(readText(std::string(SOURCE_DIR) + "/docs/manual.md"), std::regex("\\s+"), " ");
  for (const icon::ReaderBuild& build : icon::readerBuilds()) {
    std::string named = "`" + std::string(build.package) + " " + std::string(build.version) + "`";
    EXPECT_NE(manual.find(named), std::string::npos) << named;
    std::string reader(icon::readerName(build.reader));
    std::ifstream answers(std::string(SOURCE_DIR) + "/tests/reader_answers/" + reader + ".tsv");
    std::string first;
    std::getline(answers, first);
    EXPECT_EQ(first, "# " + reader + " " + std::string(build.version)) << reader;
  }
}

TEST(ReaderVerdicts, DebianIconsAgreeWithTheRealReaders) {
  // CI fetches the packages (.ci/run) and names the folder.
  const char* real = std::getenv("VARDOMEL_REAL_ICONS");
  if (real == nullptr) {
    if (std::getenv("VARDOMEL_REQUIRE_DECODERS")) FAIL() << "VARDOMEL_REAL_ICONS is not set";
    GTEST_SKIP() << "no real icons (VARDOMEL_REAL_ICONS)";
  }
  if (!haveReaders()) GTEST_SKIP() << "a real reader is missing";
  RunResult run = agreement(std::string("'") + real + "' --recursive --require 100 --require-each");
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

// The same over the made icons: the readers asked before and after about
// every file the repair changed, none of them reading one worse.
TEST(ReaderVerdicts, RepairedMadeIconsReadAtLeastAsWell) {
  if (!haveReaders()) GTEST_SKIP() << "a real reader is missing";
  RunResult run = runScript(std::string("/usr/bin/python3 '") + SOURCE_DIR +
                            "/tests/check_repair_readers.py' --generate 3000 --seed 1 \"$VARDOMEL\" 2>&1");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(std::regex_search(run.output, std::regex(R"(\n([1-9][0-9]{2,}) repaired of 3000;)"))) << run.output;
}

}  // namespace
}  // namespace vardomel::testing
