// Draws the bundled sample icons: 32 x 32, 16-colour, 766-byte icon files
// whose colour table is the page palette, so that they keep their colours on
// a catalogue page. One of them, bug.ico, carries the known header defect.
//
//   make_sample_icons DIRECTORY
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int size = 32;
// Lies outside the palette's 0 to 15, so iconFile can tell it by its sign.
constexpr int transparent = -1;

// Palette indices in page order.
// A table laid out by hand.
// clang-format off
enum Colour {
  black, darkRed, darkGreen, brown, darkBlue, darkMagenta, darkCyan, darkGrey,
  lightGrey, red, green, yellow, blue, magenta, cyan, white
};
// clang-format on

constexpr std::uint8_t paletteRgb[16][3] = {
    {0x00, 0x00, 0x00}, {0x80, 0x00, 0x00}, {0x00, 0x80, 0x00}, {0x80, 0x80, 0x00},
    {0x00, 0x00, 0x80}, {0x80, 0x00, 0x80}, {0x00, 0x80, 0x80}, {0x80, 0x80, 0x80},
    {0xC0, 0xC0, 0xC0}, {0xFF, 0x00, 0x00}, {0x00, 0xFF, 0x00}, {0xFF, 0xFF, 0x00},
    {0x00, 0x00, 0xFF}, {0xFF, 0x00, 0xFF}, {0x00, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF},
};

struct Canvas {
  std::array<std::array<int, size>, size> px;  // [y][x], y = 0 at the top
  Canvas() {
    for (auto& row : px) row.fill(transparent);
  }
  void set(int x, int y, int c) {
    // Pixels off the canvas are dropped, so the shapes need no bounds checks of their own. Later
    // calls overwrite earlier ones, which makes the order of drawing matter.
    if (x >= 0 && x < size && y >= 0 && y < size) px[y][x] = c;
  }
  // Both corners are included, so equal corners give one pixel; a second corner left of or above
  // the first draws nothing.
  void rect(int x0, int y0, int x1, int y1, int c) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) set(x, y, c);
  }
  void frame(int x0, int y0, int x1, int y1, int c) {
    rect(x0, y0, x1, y0, c);
    rect(x0, y1, x1, y1, c);
    rect(x0, y0, x0, y1, c);
    rect(x1, y0, x1, y1, c);
  }
  void ellipse(double cx, double cy, double rx, double ry, int c) {
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        // Tests the pixel's centre, half a pixel in from its corner. A disc of radius 1 at (12,
        // 17) therefore covers four pixels, columns 11 to 12 and rows 16 to 17, each centre being
        // 0.5 away on both axes.
        double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
        if (dx * dx + dy * dy <= 1.0) set(x, y, c);
      }
  }
  void disc(double cx, double cy, double r, int c) { ellipse(cx, cy, r, r, c); }
  void line(int x0, int y0, int x1, int y1, int c, int thick = 1) {
    // One step for each pixel of the longer axis, so neither coordinate moves by more than one
    // pixel at a time and the line has no gaps.
    int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int i = 0; i <= steps; ++i) {
      // A line of one point has no steps; the test avoids 0 / 0 and draws that point.
      double t = steps == 0 ? 0 : double(i) / steps;
      int x = int(std::lround(x0 + t * (x1 - x0))), y = int(std::lround(y0 + t * (y1 - y0)));
      // Thickness grows to the right and down from the line, not evenly about it.
      rect(x, y, x + thick - 1, y + thick - 1, c);
    }
  }
  // Filled polygon by the even-odd rule at pixel centres.
  void polygon(const std::vector<std::pair<double, double>>& pts, int c) {
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        double px0 = x + 0.5, py0 = y + 0.5;
        bool inside = false;
        // j trails i by one and starts at the last point, so the edge that closes the polygon is
        // tested too.
        for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
          auto [xi, yi] = pts[i];
          auto [xj, yj] = pts[j];
          // Counts the edges crossed by a ray going right from the pixel's centre; an odd count
          // means inside. Comparing with > at both ends counts a shared corner once, and it rules
          // out level edges before the division by yj - yi.
          if ((yi > py0) != (yj > py0) && px0 < (xj - xi) * (py0 - yi) / (yj - yi) + xi) inside = !inside;
        }
        if (inside) set(x, y, c);
      }
  }
};

// One icon to write. `draw` gets a canvas that is still wholly transparent and paints from back to
// front.
struct Sample {
  const char* fileName;
  bool defective;
  std::function<void(Canvas&)> draw;
};

const std::vector<Sample>& samples() {
  // Built on the first call and kept, so the returned reference stays valid for the whole run.
  static const std::vector<Sample> all = {
      {"apple.ico", false,
       [](Canvas& c) {
         c.disc(16, 19, 11, red);
         c.disc(12, 15, 2, white);
         c.rect(15, 3, 16, 8, brown);
         c.ellipse(21, 6, 4, 2, green);
       }},
      {"ball.ico", false,
       [](Canvas& c) {
         c.disc(16, 16, 13, blue);
         // Columns 3 to 28 are just the disc's width in these rows, so the band ends at the ball's
         // edge.
         c.rect(3, 14, 28, 17, white);
         c.disc(11, 10, 3, cyan);
       }},
      {"bell.ico", false,
       [](Canvas& c) {
         c.polygon({{16, 3}, {24, 10}, {26, 24}, {6, 24}, {8, 10}}, yellow);
         c.rect(3, 24, 28, 26, brown);
         c.disc(16, 28, 3, brown);
       }},
      {"book.ico", false,
       [](Canvas& c) {
         c.rect(5, 4, 26, 28, darkRed);
         c.rect(8, 6, 24, 26, red);
         c.rect(11, 10, 21, 12, white);
         c.rect(5, 27, 26, 28, white);
       }},
      {"BUG.ICO", true,
       [](Canvas& c) {
         c.ellipse(16, 18, 8, 11, black);
         c.disc(16, 7, 4, darkGrey);
         c.line(16, 9, 16, 28, darkRed);
         // Three pairs of legs mirrored about the body: for y = 12, the left one runs from (3, 9)
         // down to (9, 12).
         for (int y : {12, 18, 24}) {
           c.line(3, y - 3, 9, y, black);
           c.line(22, y, 28, y - 3, black);
         }
         c.disc(12, 15, 2, red);
         c.disc(20, 21, 2, red);
       }},
      {"cloud.ico", false,
       [](Canvas& c) {
         c.disc(11, 18, 7, lightGrey);
         c.disc(19, 14, 8, lightGrey);
         c.disc(24, 20, 5, lightGrey);
         c.rect(6, 20, 27, 25, lightGrey);
         // Repaints the last row of the rectangle above as a darker lower edge.
         c.rect(6, 25, 27, 25, darkGrey);
       }},
      {"cup.ico", false,
       [](Canvas& c) {
         c.rect(6, 10, 21, 26, white);
         c.frame(6, 10, 21, 26, darkBlue);
         c.frame(22, 13, 27, 21, darkBlue);
         // Stays one pixel inside the frame, so the outline drawn before it is kept.
         c.rect(7, 11, 20, 13, brown);
         c.line(10, 3, 12, 8, lightGrey);
         c.line(16, 3, 18, 8, lightGrey);
       }},
      {"diamond.ico", false,
       [](Canvas& c) {
         c.polygon({{16, 2}, {29, 16}, {16, 30}, {3, 16}}, cyan);
         c.polygon({{16, 6}, {24, 16}, {16, 26}, {8, 16}}, darkCyan);
         c.polygon({{16, 10}, {20, 16}, {16, 22}, {12, 16}}, white);
       }},
      {"envelope.ico", false,
       [](Canvas& c) {
         c.rect(3, 8, 28, 25, white);
         c.frame(3, 8, 28, 25, darkGrey);
         c.line(3, 8, 15, 18, darkGrey);
         c.line(28, 8, 16, 18, darkGrey);
       }},
      {"flag.ico", false,
       [](Canvas& c) {
         c.rect(5, 3, 6, 30, brown);
         c.rect(7, 4, 26, 17, green);
         c.disc(16, 10, 4, yellow);
       }},
      {"folder-closed.ico", false,
       [](Canvas& c) {
         c.rect(3, 7, 13, 10, brown);
         c.rect(3, 10, 28, 26, yellow);
         c.frame(3, 10, 28, 26, brown);
       }},
      {"folder-open.ico", false,
       [](Canvas& c) {
         c.rect(3, 7, 13, 10, brown);
         c.rect(3, 10, 24, 26, brown);
         // Slanted to the right and drawn over the brown back, whose upper part stays visible
         // behind it.
         c.polygon({{8, 15}, {30, 15}, {25, 27}, {3, 27}}, yellow);
       }},
      {"heart.ico", false,
       [](Canvas& c) {
         c.disc(10, 11, 7, red);
         c.disc(22, 11, 7, red);
         c.polygon({{3.5, 13}, {28.5, 13}, {16, 28}}, red);
         c.disc(9, 9, 2, white);
       }},
      {"house.ico", false,
       [](Canvas& c) {
         c.polygon({{16, 2}, {30, 15}, {2, 15}}, darkRed);
         c.rect(6, 15, 25, 29, lightGrey);
         c.rect(13, 20, 18, 29, brown);
         c.rect(8, 17, 11, 20, cyan);
         c.rect(20, 17, 23, 20, cyan);
       }},
      {"key.ico", false,
       [](Canvas& c) {
         c.disc(9, 16, 7, yellow);
         // Transparent overwrites like any colour, so this cuts the hole in the key's bow.
         c.disc(9, 16, 3, transparent);
         c.rect(15, 15, 29, 17, yellow);
         c.rect(24, 18, 25, 22, yellow);
         c.rect(28, 18, 29, 21, yellow);
       }},
      {"leaf.ico", false,
       [](Canvas& c) {
         c.ellipse(16, 14, 9, 12, green);
         c.line(16, 4, 16, 30, darkGreen);
         c.line(16, 12, 22, 8, darkGreen);
         c.line(16, 18, 10, 13, darkGreen);
       }},
      {"Moon.ico", false,
       [](Canvas& c) {
         c.rect(0, 0, 31, 31, darkBlue);
         c.disc(15, 16, 11, yellow);
         // Cuts the crescent by painting over part of the yellow disc; the colour must match the
         // background's.
         c.disc(21, 12, 10, darkBlue);
         // The stars come last: the one at (27, 5) lies within the disc that cuts the crescent and
         // would vanish under it.
         c.set(26, 24, white);
         c.set(5, 4, white);
         c.set(27, 5, white);
       }},
      {"music.ico", false,
       [](Canvas& c) {
         c.ellipse(9, 25, 5, 4, darkMagenta);
         c.ellipse(23, 22, 5, 4, darkMagenta);
         c.rect(13, 5, 14, 25, darkMagenta);
         c.rect(27, 3, 28, 22, darkMagenta);
         c.polygon({{13, 5}, {29, 2}, {29, 7}, {13, 10}}, darkMagenta);
       }},
      {"pencil.ico", false,
       [](Canvas& c) {
         c.polygon({{22, 3}, {29, 10}, {11, 28}, {4, 21}}, yellow);
         c.polygon({{4, 21}, {11, 28}, {2, 30}}, lightGrey);
         c.line(2, 29, 3, 30, black, 2);
         // Covers the upper end of the yellow body, with which it shares the edge from (22, 3) to
         // (29, 10).
         c.polygon({{22, 3}, {29, 10}, {27, 12}, {20, 5}}, magenta);
       }},
      {"smiley.ico", false,
       [](Canvas& c) {
         c.disc(16, 16, 14, yellow);
         c.disc(11, 12, 2, black);
         c.disc(21, 12, 2, black);
         // A parabola that opens upward on screen, as y grows downward: y is 24 at x = 16 and 20
         // at both ends, where 4 - 49 / 12 rounds to 0.
         for (int x = 9; x <= 23; ++x) c.set(x, 20 + int(std::lround(4 - std::pow(x - 16, 2) / 12.0)), black);
       }},
      {"star.ico", false,
       [](Canvas& c) {
         std::vector<std::pair<double, double>> pts;
         for (int i = 0; i < 10; ++i) {
           // Outer points at radius 14 alternate with inner ones at 6, 36 degrees apart. The start
           // at -90 degrees is the top, since y grows downward: the first point is (16, 3).
           double r = i % 2 ? 6 : 14, a = -M_PI / 2 + i * M_PI / 5;
           pts.push_back({16 + r * std::cos(a), 17 + r * std::sin(a)});
         }
         c.polygon(pts, yellow);
       }},
      {"SUN.ICO", false,
       [](Canvas& c) {
         for (int i = 0; i < 8; ++i) {
           double a = i * M_PI / 4;
           // Rays run from radius 9 to 14, just outside the disc of radius 8. The one at 45
           // degrees goes from (22, 22) to (26, 26).
           c.line(16 + int(std::lround(9 * std::cos(a))), 16 + int(std::lround(9 * std::sin(a))),
                  16 + int(std::lround(14 * std::cos(a))), 16 + int(std::lround(14 * std::sin(a))), red, 2);
         }
         c.disc(16, 16, 8, yellow);
       }},
      {"traffic-light.ico", false,
       [](Canvas& c) {
         c.rect(10, 1, 21, 30, darkGrey);
         c.disc(16, 6, 4, red);
         c.disc(16, 16, 4, yellow);
         c.disc(16, 26, 4, green);
       }},
      {"tree.ico", false,
       [](Canvas& c) {
         c.polygon({{16, 1}, {27, 14}, {5, 14}}, darkGreen);
         c.polygon({{16, 7}, {29, 23}, {3, 23}}, darkGreen);
         c.rect(14, 23, 17, 30, brown);
         c.disc(12, 17, 1, red);
         c.disc(20, 11, 1, yellow);
       }},
      {"umbrella.ico", false,
       [](Canvas& c) {
         c.ellipse(16, 14, 14, 10, magenta);
         // Erases the ellipse from row 14 down, leaving a dome. The handle must follow, as most of
         // it lies in the erased rows.
         c.rect(0, 14, 31, 31, transparent);
         c.rect(15, 5, 16, 27, black);
         c.rect(12, 27, 16, 28, black);
         c.rect(11, 24, 12, 27, black);
       }},
  };
  return all;
}

// Low byte first, the byte order of icon files; put32 keeps to it by writing the low half first.
void put16(std::vector<std::uint8_t>& b, unsigned v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
void put32(std::vector<std::uint8_t>& b, unsigned v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

// Lays the file out in order: directory header and entry, bitmap header, colour table, pixels,
// mask. The sizes and offsets are constants worked out for 32 x 32 pixels at 4 bits, so a change
// of `size` or of the depth means working them out again.
std::vector<std::uint8_t> iconFile(const Canvas& canvas, bool defective) {
  std::vector<std::uint8_t> b;
  put16(b, 0);  // reserved
  put16(b, 1);  // icon
  put16(b, 1);  // one image
  b.push_back(size);
  b.push_back(size);
  b.push_back(16);  // colours
  b.push_back(0);
  put16(b, 0);                      // colour planes: 0 in this form
  put16(b, 4);                      // bits per pixel
  // 744 is the 40-byte bitmap header, 64 bytes of colour table, 512 of pixels and 128 of mask. The
  // defect changes this field alone; the data that follows is the same.
  put16(b, defective ? 728 : 744);  // image size, low word: 728 is the known defect
  put16(b, 0);
  // The image starts right after the 6-byte header and the single 16-byte entry.
  put32(b, 22);  // image offset
  put32(b, 40);
  put32(b, size);
  // The bitmap's height counts the colour rows and the mask rows together, hence twice the icon's.
  put32(b, 2 * size);
  put16(b, 1);
  put16(b, 4);
  put32(b, 0);
  // Pixels and mask without header or table: 32 rows of 16 bytes and 32 rows of 4.
  put32(b, 640);
  for (int i = 0; i < 4; ++i) put32(b, 0);
  for (const auto& rgb : paletteRgb) {
    // The colour table stores blue, green, red and a zero byte, the reverse of paletteRgb's order.
    b.push_back(rgb[2]);
    b.push_back(rgb[1]);
    b.push_back(rgb[0]);
    b.push_back(0);
  }
  // Transparent pixels are stored as index 0 with their mask bit set.
  for (int y = size - 1; y >= 0; --y)
    for (int x = 0; x < size; x += 2) {
      // Rows are stored from the bottom up, two pixels a byte with the left one in the high half:
      // red (9) beside white (15) gives 0x9F. A row takes 16 bytes, a multiple of four, so it
      // needs no padding.
      int left = canvas.px[y][x], right = canvas.px[y][x + 1];
      b.push_back(std::uint8_t(((left < 0 ? 0 : left) << 4) | (right < 0 ? 0 : right)));
    }
  for (int y = size - 1; y >= 0; --y)
    for (int x = 0; x < size; x += 8) {
      // The leftmost of eight pixels is the highest bit: if only the first and last are
      // transparent, the byte is 0x81. Four bytes a row again need no padding.
      std::uint8_t bits = 0;
      for (int i = 0; i < 8; ++i)
        if (canvas.px[y][x + i] < 0) bits |= std::uint8_t(0x80 >> i);
      b.push_back(bits);
    }
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  // A wrong call exits with 2, a failed write with 1, so a build script can tell them apart.
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample_icons DIRECTORY\n");
    return 2;
  }
  for (const Sample& sample : samples()) {
    // A new canvas for each icon, so nothing of the previous drawing shows through.
    Canvas canvas;
    sample.draw(canvas);
    std::vector<std::uint8_t> bytes = iconFile(canvas, sample.defective);
    std::string path = std::string(argv[1]) + "/" + sample.fileName;
    // The directory must exist already, as opening a stream does not create it. Existing files of
    // the same name are replaced.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Catches a failed open too, since writing to a failed stream leaves it failed. The run stops
    // at the first failure and keeps the icons written before it.
    if (!out) {
      std::fprintf(stderr, "make_sample_icons: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
