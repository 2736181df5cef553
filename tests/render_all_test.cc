// RENDER=ALL over icons made by other people's tools and over real icons
// from Debian's packages, every cell checked against a model of the rules
// with Pillow's decoding (check_render_all.py); and the keyword itself.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "tests/test_support.h"

namespace vardomel::testing {
namespace {

bool haveDecoders() {
  bool present =
      runScript("command -v icotool && test -x /usr/bin/convert && /usr/bin/python3 -c 'import PIL'").status == 0;
  if (!present && std::getenv("VARDOMEL_REQUIRE_DECODERS")) ADD_FAILURE() << "needs icoutils, imagemagick, python3-pil";
  return present;
}

std::string checker() { return std::string("/usr/bin/python3 '") + SOURCE_DIR + "/tests/check_render_all.py' "; }

TEST(RenderAll, IconsOfPillowIcotoolAndImageMagickMatchTheModel) {
  if (!haveDecoders()) GTEST_SKIP() << "icoutils, ImageMagick or Pillow missing";
  TempDir dir;
  ASSERT_EQ(runScript(checker() + "--make-tool-icons '" + dir.path() + "/icons'").status, 0);
  ASSERT_EQ(::mkdir((dir / "work").c_str(), 0755), 0);
  RunResult run =
      runScript(checker() + "'" + VARDOMEL_BINARY + "' '" + dir.path() + "/work' '" + dir.path() + "/icons'");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "ok\n");
}

TEST(RenderAll, RealIconsFromDebianMatchTheModel) {
  // CI fetches the packages (.ci/run) and names the folder.
  const char* real = std::getenv("VARDOMEL_REAL_ICONS");
  if (real == nullptr) {
    if (std::getenv("VARDOMEL_REQUIRE_DECODERS")) FAIL() << "VARDOMEL_REAL_ICONS is not set";
    GTEST_SKIP() << "no real icons (VARDOMEL_REAL_ICONS)";
  }
  if (!haveDecoders()) GTEST_SKIP() << "Pillow missing";
  TempDir dir;
  RunResult run = runScript(checker() + "'" + VARDOMEL_BINARY + "' '" + dir.path() + "' '" + real + "'");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "ok\n");
}

TEST(RenderAll, TheKeywordAndWhatStaysTheSame) {
  // The console is the same with and without it; RENDER= needs a value that
  // begins with ALL, and small letters are capitals by then. The icon's own
  // table is all black, which only RENDER=ALL shows.
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "icons").c_str(), 0755), 0);
  writeFile(dir / "icons/a.ico", acceptedIcon(true));
  RunResult classic = runVardomel(dir.path(), {"PATH=icons/"});
  Bytes classicPage = readFile(dir / "VARDOM01.BMP");
  struct Case {
    std::string argument;
    bool renders;
  };
  for (const Case& c : {Case{"RENDER=ALL", true}, Case{"render=allx", true}, Case{"RENDER=AL", false},
                        Case{"RENDER=", false}, Case{"XRENDER=ALL", true}}) {
    SCOPED_TRACE(c.argument);
    RunResult run = runVardomel(dir.path(), {"PATH=icons/", c.argument});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, classic.output);
    Bytes page = readFile(dir / "VARDOM01.BMP");
    EXPECT_EQ(page == classicPage, !c.renders);
  }
}

}  // namespace
}  // namespace vardomel::testing
