#include "label/label_geometry.h"

#include <gtest/gtest.h>

#include <string>

namespace vardomel {
namespace {

std::string text(const PictureRect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

TEST(CellGeometry, CellNumbersRunRowByRowFromTheTopLeft) {
  EXPECT_EQ(grid::cellsPerPage, 56);
  struct Case {
    std::int32_t k, column, gridRow;
  };
  for (const Case& c : {Case{0, 0, 7}, Case{7, 7, 7}, Case{8, 0, 6}, Case{55, 7, 1}}) {
    SCOPED_TRACE(c.k);
    EXPECT_EQ(grid::cellAt(c.k).column, c.column);
    EXPECT_EQ(grid::cellAt(c.k).gridRow, c.gridRow);
  }
}

TEST(CellGeometry, WorkedRectanglesOfCellsAndLabels) {
  // By hand from the grid: icon k's square at 2 * cellX, 479 - cellY; its
  // share 78 pixels wide and a grid row tall, 8 rows above the icon; the
  // label's top 40 rows under the icon's, 8 rows tall, 4 pixels a character
  // left of the icon's middle + 16.
  LabelFont font = LabelFont::build(0xFF);
  struct Case {
    std::string name;
    std::int32_t k;
    std::string share, icon, label, area;
  };
  const Case cases[] = {
      {"ICON", 0, "0,13,78,77", "26,21,58,53", "26,61,56,69", "0,13,78,77"},
      {"I", 1, "78,13,156,77", "104,21,136,53", "116,61,122,69", "78,13,156,77"},
      // Wide letters past the share's right: the area widens with the label.
      {"WWWWWWWW", 0, "0,13,78,77", "26,21,58,53", "10,61,90,69", "0,13,90,77"},
      {"%VWXY%VW", 55, "546,397,624,461", "572,405,604,437", "556,445,636,453", "546,397,636,461"},
      // Longer than the listing gives: clipped at the row's ends.
      {"ABCDEFGHABCD", 0, "0,13,78,77", "26,21,58,53", "0,61,90,69", "0,13,90,77"},
      {"WWWWWWWWWWWW", 7, "546,13,624,77", "572,21,604,53", "540,61,640,69", "540,13,640,77"},
      // No label at all: the share alone.
      {"", 20, "312,141,390,205", "338,149,370,181", "0,0,0,0", "312,141,390,205"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " in cell " + std::to_string(c.k));
    CellRects rects = cellRects(c.name, grid::cellAt(c.k), font);
    EXPECT_EQ(text(rects.share), c.share);
    EXPECT_EQ(text(rects.icon), c.icon);
    EXPECT_EQ(text(rects.label), c.label);
    EXPECT_EQ(text(rects.area), c.area);
  }
}

}  // namespace
}  // namespace vardomel
