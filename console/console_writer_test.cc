#include "console/console_writer.h"

#include <gtest/gtest.h>

#include <climits>

#include "console/reports.h"

namespace vardomel {
namespace {

struct Captured {
  std::string bytes;
  ConsoleWriter console{[this](std::string_view b) { bytes += b; }};
  std::string take() {
    console.flush();
    return std::move(bytes);
  }
};

TEST(ConsoleWriter, PieceRule) {
  const std::string warning = "     *** Warning ***   This Icon is Defective";  // 45 characters
  struct Case {
    std::string first, second, expected;
  };
  const Case cases[] = {
      {std::string(35, 'P'), warning, std::string(35, 'P') + warning},           // fills to column 80
      {std::string(36, 'P'), warning, std::string(36, 'P') + "\r\n" + warning},  // one more moves it
      {std::string(60, 'P'), "     Defect Repaired", std::string(60, 'P') + "     Defect Repaired"},
      {std::string(61, 'P'), "     Defect Repaired", std::string(61, 'P') + "\r\n     Defect Repaired"},
      {"", std::string(100, 'L'), std::string(100, 'L')},  // at a line's start a piece is whole
      {std::string(100, 'L'), "X", std::string(100, 'L') + "\r\nX"},
  };
  for (const Case& c : cases) {
    Captured out;
    out.console.print(c.first);
    out.console.print(c.second);
    EXPECT_EQ(out.take(), c.expected) << c.first.size() << " + " << c.second.size();
  }
}

TEST(ConsoleWriter, CountsEndLineAndBell) {
  EXPECT_EQ(countPiece(0), " 0 ");
  EXPECT_EQ(countPiece(12), " 12 ");
  EXPECT_EQ(countPiece(-5), "-5 ");
  EXPECT_EQ(countPiece(INT_MIN), "-2147483648 ");
  Captured out;
  out.console.print(std::string(79, 'x'));
  out.console.bell();  // moves no column
  out.console.print("y");
  out.console.endLine();
  out.console.print("z");
  EXPECT_EQ(out.take(), std::string(79, 'x') + "\ay\r\nz");
}

TEST(RunReport, Lines) {
  struct Case {
    RunCounters counters;
    std::string expected;
  };
  const Case cases[] = {
      {{0, 0, 0}, "\r\n 0  Icons processed.\r\n"},
      {{5, 2, 0},
       "\r\n 5  Icons processed.\r\n 2  Icons Defective.\r\n\a **** Warning : You Have  2  Defective Icons ****\r\n"},
      {{5, 2, 2}, "\r\n 5  Icons processed.\r\n 2  Icons Defective.\r\n 2  Icons Repaired.\r\n"},
      {{12, 3, 1},
       "\r\n 12  Icons processed.\r\n 3  Icons Defective.\r\n 1  Icons Repaired.\r\n"
       "\a **** Warning : You Have  2  Defective Icons ****\r\n"},
  };
  for (const Case& c : cases) {
    Captured out;
    printRunReport(out.console, c.counters);
    EXPECT_EQ(out.take(), c.expected);
  }
}

TEST(FatalErrorReport, MainLine) {
  EXPECT_EQ(fatalErrorLine({"File not found", FailSegment::listing, FailStep::open}),
            "File not found in line No line number in module VARDOMEL at address 0001:0010");
  EXPECT_EQ(fatalErrorLine({"Disk full", FailSegment::pageFile, FailStep::write}),
            "Disk full in line No line number in module VARDOMEL at address 0003:0030");
}

}  // namespace
}  // namespace vardomel
