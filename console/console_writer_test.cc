#include "console/console_writer.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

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

TEST(ConsoleWriter, TextsHandedInPiecesReachTheSinkAsWhole) {
  // Each text of a script handed in two pieces, split at every place, gives
  // the sink the bytes the whole text gives (no piece reaches the line's
  // end): pending pieces go ahead of direct bytes, a bell stays where it
  // was rung, and control bytes of a name are shown whichever piece holds
  // them.
  enum Kind { print, printName, writeDirect, endLine, bell };
  struct Step {
    Kind kind;
    std::string text;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::string expected;
  };
  const Case cases[] = {
      {"an icon's line", {{print, "ICONS/"}, {printName, "BIRD.ICO"}, {endLine, ""}}, "ICONS/BIRD.ICO\r\n"},
      {"a name with control bytes",
       {{printName,
         "a\x01"
         "b\x1b[2J"},
        {endLine, ""}},
       "a_b_[2J\r\n"},
      {"a count line", {{print, " 12 "}, {print, " Icons processed."}, {endLine, ""}}, " 12  Icons processed.\r\n"},
      {"the question after a pending line",
       {{print, "^C"}, {endLine, ""}, {print, "ICONS/"}, {writeDirect, "Exit Program ? (y/n) ? "}},
       "^C\r\nICONS/Exit Program ? (y/n) ? "},
      {"a bell between pieces",
       {{print, " **** Warning : "}, {bell, ""}, {print, "You Have"}, {endLine, ""}},
       " **** Warning : \aYou Have\r\n"},
  };
  // The bytes of `steps` with the text of step `split` handed as two pieces
  // cut at `at` (no split when `split` is past the steps).
  auto bytesOf = [](const std::vector<Step>& steps, std::size_t split, std::size_t at) {
    std::string sunk;
    ConsoleWriter console([&sunk](std::string_view b) { sunk += b; });
    auto hand = [&console](Kind kind, std::string_view text) {
      if (kind == print) console.print(text);
      if (kind == printName) console.printName(text);
      if (kind == writeDirect) console.writeDirect(text);
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const Step& step = steps[i];
      if (step.kind == endLine) console.endLine();
      if (step.kind == bell) console.bell();
      if (i != split) {
        hand(step.kind, step.text);
        continue;
      }
      hand(step.kind, std::string_view(step.text).substr(0, at));
      hand(step.kind, std::string_view(step.text).substr(at));
    }
    console.flush();
    return sunk;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(bytesOf(c.steps, c.steps.size(), 0), c.expected);
    for (std::size_t split = 0; split < c.steps.size(); ++split)
      for (std::size_t at = 0; at <= c.steps[split].text.size(); ++at)
        EXPECT_EQ(bytesOf(c.steps, split, at), c.expected) << "step " << split << " split at " << at;
  }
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
