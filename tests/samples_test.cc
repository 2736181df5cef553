// The bundled sample icons: the generator makes exactly the committed files,
// and a run over them gives pages that independent decoders read as the
// program meant them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "page/page_format.h"
#include "tests/test_support.h"

namespace vardomel::testing {
namespace {

const std::string samples = std::string(SOURCE_DIR) + "/samples/icons";

TEST(Samples, GeneratorMakesTheCommittedIcons) {
  TempDir dir;
  RunResult made = runScript(std::string("'") + SAMPLE_GENERATOR + "' '" + dir.path() + "'");
  ASSERT_EQ(made.status, 0) << made.output;
  std::vector<std::string> names = directoryNames(dir.path());
  EXPECT_EQ(names, directoryNames(samples));
  EXPECT_GE(names.size(), 20u);
  for (const std::string& name : names) {
    Bytes icon = readFile(dir / name);
    EXPECT_EQ(icon, readFile(samples + "/" + name)) << name;
    EXPECT_EQ(icon.size(), 766u);
  }
}

bool decodersRequired() { return std::getenv("VARDOMEL_REQUIRE_DECODERS") != nullptr; }

TEST(Samples, PagesReadByIndependentDecoders) {
  bool pillow = runScript("/usr/bin/python3 -c 'import PIL'").status == 0;
  bool magick = runScript("test -x /usr/bin/identify").status == 0;
  if (!(pillow && magick)) {
    if (decodersRequired()) FAIL() << "Pillow and ImageMagick are needed (python3-pil, imagemagick)";
    GTEST_SKIP() << "Pillow or ImageMagick missing";
  }
  TempDir dir;
  ASSERT_EQ(runScript("cp -r '" + samples + "' '" + dir.path() + "/icons'").status, 0);
  RunResult run = runVardomel(dir.path(), {"PATH=icons/", "COLOR=BLUE"});
  ASSERT_EQ(run.status, 0);
  // Sorted by short name: the two folders get their tails in byte order.
  std::string lines;
  for (const char* name :
       {"APPLE",  "BALL",     "BELL",     "BOOK",  "BUG",      "CLOUD", "CUP",     "DIAMOND", "ENVELOPE",
        "FLAG",   "FOLDER~1", "FOLDER~2", "HEART", "HOUSE",    "KEY",   "LEAF",    "MOON",    "MUSIC",
        "PENCIL", "SMILEY",   "STAR",     "SUN",   "TRAFFI~1", "TREE",  "UMBRELLA"})
    lines += std::string("ICONS/") + name + ".ICO" +
             (std::string(name) == "BUG" ? "     *** Warning ***   This Icon is Defective" : "") + "\r\n";
  EXPECT_EQ(run.output, bannerText() +
                            crlf({"", "Vardomel - Using directory  ICONS/", "", "Vardomel - Sorting Directory",
                                  "Vardomel - Building Bitmap VARDOM01.BMP"}) +
                            lines +
                            crlf({"", " 25  Icons processed.", " 1  Icons Defective.",
                                  "\a **** Warning : You Have  1  Defective Icons ****"}));

  // ImageMagick: size, depth and palette size.
  RunResult identify = runScript("/usr/bin/identify -format '%m %w %h %z %r' '" + dir.path() + "/VARDOM01.BMP'");
  EXPECT_EQ(identify.output, "BMP3 640 480 4 PseudoClass sRGB ") << identify.output;

  // Pillow: palette, and pixels of an icon and a label, in picture coordinates.
  // APPLE is the first icon (top-left cell: columns 26-57, lines 21-52); its
  // red (index 9) disc is opaque at its centre and the corner is transparent
  // index 0 over blue (index 12). The label's ink is black.
  std::string check = R"PY(
import sys
from PIL import Image
im = Image.open(sys.argv[1])
assert im.size == (640, 480), im.size
assert im.mode == 'P', im.mode
pal = im.getpalette()[:48]
expected = [0,0,0, 128,0,0, 0,128,0, 128,128,0, 0,0,128, 128,0,128, 0,128,128, 128,128,128,
            192,192,192, 255,0,0, 0,255,0, 255,255,0, 0,0,255, 255,0,255, 0,255,255, 255,255,255]
assert pal == expected, pal
rgb = im.convert('RGB')
def at(x, y): return rgb.getpixel((x, y))
assert at(26 + 16, 21 + 19) == (255, 0, 0), at(42, 40)
assert at(26, 21) == (0, 0, 255), at(26, 21)
assert at(0, 0) == (0, 0, 255)
# The label APPLE: 5 letters, from column 2*13+16-20 = 22, lines 61 to 68.
ink = [(x, y) for x in range(22, 22 + 40) for y in range(61, 69) if at(x, y) == (0, 0, 0)]
assert len(ink) > 60, len(ink)
assert all(at(x, 60) == (0, 0, 255) for x in range(0, 640))
print('ok')
)PY";
  writeText(dir / "check.py", check);
  RunResult checked = runScript("/usr/bin/python3 '" + dir.path() + "/check.py' '" + dir.path() + "/VARDOM01.BMP'");
  EXPECT_EQ(checked.output, "ok\n");
}

}  // namespace
}  // namespace vardomel::testing
