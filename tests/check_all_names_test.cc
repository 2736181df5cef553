// CHECK=ALL's table over a folder of hostile names, read back by Python's csv
// module (the checks are in check_tsv_names.py).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/test_support.h"

namespace vardomel::testing {
namespace {

TEST(CheckAll, TheTableNamesEveryHostileNameExactly) {
  // Names that would break a row, a field or a terminal, that are no UTF-8,
  // that a sloppy escape would make equal to one another (a real tab and a
  // backslash before t), that a spreadsheet would take for a formula, that a
  // line splitter breaks (U+2028, U+2029) or a quoting CSV reader would run
  // on past (a double quote); every one a copy of the same sound icon.
  const std::vector<std::string> hostile = {
      "<script>alert(1)<\\script>.ico",
      "\"><img src=x onerror=\"document.title='pwned'\">.ico",
      "it's & <b>bold<\\b>.ico",
      "javascript:alert(3).ico",
      "<svg onload=alert(4)>.ico",
      "' onmouseover='alert(5).ico",
      "new\nline.ico",
      "\nfirst.ico",
      "cr\rtab\t.ico",
      "tab\there.ico",
      "tab\\there.ico",
      "back\\\\slash\\x41.ico",
      "backA.ico",
      "ctl\x01\x1b[2J\x7f.ico",
      "bad\xff\xfe\xed\xa0\x80 \xc3.ico",
      "c1\xc2\x85-after.ico",
      "#frag?q=1%41&amp;.ico",
      "caf\xc3\xa9 \xe2\x82\xac.ico",
      "quote\"name,comma.ico",
      "\"opens a quote.ico",
      " with  some blanks .ico",
      "=HYPERLINK(\"http:example.com\",\"x\").ico",
      "+1+2.ico",
      "-2+3.ico",
      "@SUM(1).ico",
      "\t=tab first.ico",
      "\r=cr first.ico",
      "line\xe2\x80\xa8"
      "sep.ico",
      "para\xe2\x80\xa9"
      "sep.ico",
      "row\xe2\x80\xa8"
      "forged.ico\t0\treader\tpillow\treads\t\t-.ico",
      std::string(251, 'L') + ".ico",
      "UPPER.ICO",
      "Mixed.Ico",
  };
  // In a folder below, and in the current folder, where "./" is dropped.
  struct Case {
    std::string folder;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {{"icons", {"PATH=icons/", "CHECK=ALL"}}, {".", {"CHECK=ALL"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    TempDir d;
    if (c.folder != ".") {
      ASSERT_EQ(::mkdir((d / c.folder).c_str(), 0755), 0);
    }
    std::string in = c.folder + "/";
    for (const std::string& name : hostile) writeFile(d / (in + name), acceptedIcon());
    // Beside them, what is no icon of the folder and must have no row.
    writeFile(d / (in + "notes.txt"), acceptedIcon());
    writeFile(d / (in + "copy.ico.bak"), acceptedIcon());
    writeFile(d / (in + ".hidden.ico"), acceptedIcon());
    ASSERT_EQ(::mkdir((d / (in + "folder.ico")).c_str(), 0755), 0);
    ASSERT_EQ(directoryNames(d / c.folder).size(), hostile.size() + 4);

    RunResult run = runVardomel(d.path(), c.arguments);
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_TRUE(fileExists(d / "VARDOM.TSV"));
    RunResult check = runScript("cd '" + d.path() + "' && /usr/bin/python3 '" + SOURCE_DIR +
                                "/tests/check_tsv_names.py' " + c.folder + " VARDOM.TSV");
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.output, "ok\n");
  }
}

}  // namespace
}  // namespace vardomel::testing
