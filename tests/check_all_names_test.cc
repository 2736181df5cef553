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
  // or that a sloppy escape would make equal to one another (a real tab and
  // a backslash before t); every one a copy of the same sound icon.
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
      " with  some blanks .ico",
      std::string(251, 'L') + ".ico",
      "UPPER.ICO",
      "Mixed.Ico",
  };
  TempDir d;
  ASSERT_EQ(::mkdir((d / "icons").c_str(), 0755), 0);
  for (const std::string& name : hostile) writeFile(d / ("icons/" + name), acceptedIcon());
  // Beside them, what is no icon of the folder and must have no row.
  writeFile(d / "icons/notes.txt", acceptedIcon());
  writeFile(d / "icons/copy.ico.bak", acceptedIcon());
  writeFile(d / "icons/.hidden.ico", acceptedIcon());
  ASSERT_EQ(::mkdir((d / "icons/folder.ico").c_str(), 0755), 0);
  ASSERT_EQ(directoryNames(d / "icons").size(), hostile.size() + 4);

  RunResult run = runVardomel(d.path(), {"PATH=icons/", "CHECK=ALL"});
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_TRUE(fileExists(d / "VARDOM.TSV"));
  RunResult check = runScript("cd '" + d.path() + "' && /usr/bin/python3 '" + SOURCE_DIR +
                              "/tests/check_tsv_names.py' icons VARDOM.TSV");
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(check.output, "ok\n");
}

}  // namespace
}  // namespace vardomel::testing
