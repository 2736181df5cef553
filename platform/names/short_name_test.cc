/*
 * Checks the 8.3 rules one name at a time, then the names given to whole directories. The expected
 * lists follow the input order, not the byte order in which the names are handed out.
 */
#include "platform/names/short_name.h"

#include <gtest/gtest.h>

namespace vardomel::platform {
namespace {

TEST(ShortName, ValidNames) {
  for (const char* name : {"BIRD.ICO", "A", "ABCDEFGH.ABC", "!#$%&'()", "-@^_`{}~.~", "ICON~1.$$$"})
    EXPECT_TRUE(isValidShortName(name)) << name;
  // Lower case fails because the check expects folded letters: bird.ico is refused where BIRD.ICO
  // passes.
  for (const char* name : {"", ".ICO", "ABCDEFGHI.ICO", "A.ICON", "A.", "A.B.C", "A B.ICO", "bird.ico", "A+B", "A\xe9"})
    EXPECT_FALSE(isValidShortName(name)) << name;
}

TEST(ShortName, Assignment) {
  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> expected;
  };
  // In the second case folder-closed sorts before folder-open and so gets ~1, though it comes
  // second in the list.
  const Case cases[] = {
      {{"bird.ico"}, {"BIRD.ICO"}},
      {{"folder-open.ico", "folder-closed.ico"}, {"FOLDER~2.ICO", "FOLDER~1.ICO"}},
      {{"my icon.ico"}, {"MYICON~1.ICO"}},
      {{".hidden.ico", "x.ico"}, {"", "X.ICO"}},
      {{"bird.ico", "Bird.ico"}, {"BIRD~1.ICO", "BIRD.ICO"}},  // the first in byte order keeps it
      {{"caf\xc3\xa9.ico"}, {"CAF__~1.ICO"}},
      {{"caf\xc3\xa9s.ico"}, {"CAF__S~1.ICO"}},
      {{"a.b.c"}, {"AB~1.C"}},
      {{"..."}, {""}},
      {{"x..ico"}, {"X~1.ICO"}},
      {{" .ico"}, {"_~1.ICO"}},
      {{"picture.jpeg"}, {"PICTUR~1.JPE"}},
      {{"a+b.ico"}, {"A_B~1.ICO"}},
      {{"readme_long"}, {"README~1"}},
      {{"abc."}, {"ABC~1"}},
      // A tail skips short names that are already taken, by rule-1 names too.
      {{"longname.text", "LONGNA~1.TEX"}, {"LONGNA~2.TEX", "LONGNA~1.TEX"}},
      // A blank dropped from the base leaves a tail all the same.
      {{"ab cd.ico", "abcd.ico"}, {"ABCD~1.ICO", "ABCD.ICO"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names.front());
    EXPECT_EQ(assignShortNames(c.names), c.expected);
  }
}

TEST(ShortName, TailsGrowAndTheBaseShrinks) {
  std::vector<std::string> names;
  // All 120 share ICON-1 and ICO, hence one counter, and they sort as they are numbered: entry i
  // gets tail i + 1.
  for (int i = 0; i < 120; ++i) names.push_back("icon-" + std::to_string(1000 + i) + ".ico");
  std::vector<std::string> shortNames = assignShortNames(names);
  EXPECT_EQ(shortNames[0], "ICON-1~1.ICO");
  EXPECT_EQ(shortNames[8], "ICON-1~9.ICO");
  // Two digits leave room for five characters of the base, three digits for four.
  EXPECT_EQ(shortNames[9], "ICON-~10.ICO");
  EXPECT_EQ(shortNames[98], "ICON-~99.ICO");
  EXPECT_EQ(shortNames[99], "ICON~100.ICO");
  EXPECT_EQ(shortNames[119], "ICON~120.ICO");
}

}  // namespace
}  // namespace vardomel::platform
