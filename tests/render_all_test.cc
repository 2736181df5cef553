// RENDER=ALL over icons made by other people's tools and over real icons
// from Debian's packages, every cell checked against a model of the rules
// with Pillow's decoding (check_render_all.py), dithered and with DITHER=NO;
// and the keywords themselves.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "tests/icon_builder.h"
#include "tests/test_support.h"

namespace vardomel::testing {
namespace {

bool haveDecoders() {
  bool present =
      runScript("command -v icotool && test -x /usr/bin/convert && /usr/bin/python3 -c 'import PIL, numpy'").status ==
      0;
  if (!present && std::getenv("VARDOMEL_REQUIRE_DECODERS"))
    ADD_FAILURE() << "needs icoutils, imagemagick, python3-pil, python3-numpy";
  return present;
}

std::string checker() { return std::string("/usr/bin/python3 '") + SOURCE_DIR + "/tests/check_render_all.py' "; }

TEST(RenderAll, IconsOfPillowIcotoolAndImageMagickMatchTheModel) {
  if (!haveDecoders()) GTEST_SKIP() << "icoutils, ImageMagick, Pillow or numpy missing";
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
  if (!haveDecoders()) GTEST_SKIP() << "Pillow or numpy missing";
  TempDir dir;
  RunResult run = runScript(checker() + "'" + VARDOMEL_BINARY + "' '" + dir.path() + "' '" + real + "'");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "ok\n");
}

// A made folder that reaches every colour rule, one group of icons at a
// time: the real icons never reach the diffusion's bounds, the
// refinement's last pass, flat saturated cells or long blends.
class ColourConformance : public ::testing::TestWithParam<const char*> {};

TEST_P(ColourConformance, MatchesTheModel) {
  if (!haveDecoders()) GTEST_SKIP() << "Pillow or numpy missing";
  TempDir dir;
  ASSERT_EQ(runScript(std::string("/usr/bin/python3 '") + SOURCE_DIR + "/tests/make_colour_conformance.py' '" +
                      dir.path() + "/icons' " + GetParam())
                .status,
            0);
  ASSERT_EQ(::mkdir((dir / "work").c_str(), 0755), 0);
  RunResult run = runScript(checker() + "'" + VARDOMEL_BINARY + "' '" + dir.path() + "/work' '" + dir.path() +
                            "/icons/" + GetParam() + "'");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "ok\n");
}

INSTANTIATE_TEST_SUITE_P(Groups, ColourConformance,
                         ::testing::Values("flat", "alpha", "blends", "noise", "strokes", "saturated", "passes"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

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

TEST(RenderAll, DitherNoGivesNearestColoursAndNothingWithoutRenderAll) {
  // A grey between the page's greys, which dithering mixes from both, and a
  // corner in page colours, which stays.
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "icons").c_str(), 0755), 0);
  DibSpec image;
  image.colour = [](int x, int y) {
    return x < 8 && y < 8 ? icon::Rgba{255, 0, 0, 255} : icon::Rgba{160, 160, 160, 255};
  };
  IconBytes grey = ico({dib(image)});
  writeFile(dir / "icons/grey.ico", Bytes(grey.begin(), grey.end()));
  auto page = [&](const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {"PATH=icons/"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    RunResult run = runVardomel(dir.path(), all);
    EXPECT_EQ(run.status, 0);
    return readFile(dir / "VARDOM01.BMP");
  };
  // The cell's pixels (x, y from the top) of the page's first cell.
  auto pixel = [](const Bytes& bytes, int x, int y) {
    std::uint8_t b = bytes[static_cast<std::size_t>(118 + 320 * (458 - y) + 13 + x / 2)];
    return x % 2 == 0 ? b >> 4 : b & 15;
  };
  Bytes classic = page({});
  EXPECT_EQ(page({"DITHER=NO"}), classic);
  Bytes nearest = page({"RENDER=ALL", "dither=no"});
  Bytes dithered = page({"RENDER=ALL"});
  EXPECT_EQ(page({"RENDER=ALL", "DITHER=YES"}), dithered);
  int darkGreys = 0, lightGreys = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      bool red = x < 8 && y < 8;
      EXPECT_EQ(pixel(nearest, x, y), red ? 9 : 7) << x << "," << y;  // 160 ties: the lower index
      if (red) {
        EXPECT_EQ(pixel(dithered, x, y), 9) << x << "," << y;
      }
      darkGreys += !red && pixel(dithered, x, y) == 7;
      lightGreys += !red && pixel(dithered, x, y) == 8;
    }
  EXPECT_EQ(darkGreys + lightGreys, 1024 - 64);
  EXPECT_GT(lightGreys, 400);
  EXPECT_GT(darkGreys, 400);
}

}  // namespace
}  // namespace vardomel::testing
