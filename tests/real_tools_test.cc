// Icons made by icoutils' icotool and by ImageMagick, catalogued, and the
// pages read back by Pillow and ImageMagick (the checks are in
// check_real_tool_icons.py).
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/test_support.h"

namespace vardomel::testing {
namespace {

TEST(RealTools, IconsOfIcotoolAndImageMagickKeepTheirIndices) {
  bool present =
      runScript("command -v icotool && test -x /usr/bin/convert && /usr/bin/python3 -c 'import PIL'").status == 0;
  if (!present) {
    if (std::getenv("VARDOMEL_REQUIRE_DECODERS")) FAIL() << "needs icoutils, imagemagick and python3-pil";
    GTEST_SKIP() << "icoutils, ImageMagick or Pillow missing";
  }
  TempDir dir;
  RunResult run = runScript(std::string("/usr/bin/python3 '") + SOURCE_DIR + "/tests/check_real_tool_icons.py' '" +
                            VARDOMEL_BINARY + "' '" + dir.path() + "'");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "ok\n");
}

}  // namespace
}  // namespace vardomel::testing
