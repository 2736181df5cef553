/*
 * Checks the listing code against small real files: how text splits into items, which items name
 * icons, and which listing name is chosen when others are in use. A table for parseStopAnswer,
 * which reads a typed answer, stands among them. The name tests work inside a temporary directory,
 * since the listing names carry no path.
 */
#include "listing/listing_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console/stop_question.h"
#include "platform/names/file_system.h"
#include "tests/test_support.h"

namespace vardomel {
namespace {

std::vector<std::string> itemsOf(const std::string& text) {
  testing::TempDir dir;
  testing::writeText(dir / "listing", text);
  platform::TextFileReader reader;
  reader.adopt(platform::hostFileAccess(), ::open((dir / "listing").c_str(), O_RDONLY | O_CLOEXEC));
  std::vector<std::string> items;
  while (!reader.atEnd()) items.push_back(readListingItem(reader));
  return items;
}

TEST(ListingItem, Reads) {
  using Items = std::vector<std::string>;
  // CR and LF have to go together: an LF left behind would count as more text and add an empty
  // item at the end.
  EXPECT_EQ(itemsOf("BIRD     ICO           766  12-22-26  12:43p\r\n"),
            Items{"BIRD     ICO           766  12-22-26  12:43p"});
  // A thousands comma splits a line in two.
  EXPECT_EQ(itemsOf("ICONFILE ICO         1,078  12-22-26  12:43p\r\nNEXT\r\n"),
            (Items{"ICONFILE ICO         1", "078  12-22-26  12:43p", "NEXT"}));
  // Leading blanks, tabs and line feeds go; trailing blanks go; tabs at the end stay.
  EXPECT_EQ(itemsOf("  \t\n\nA B   \r\nC\t\r\n"), (Items{"A B", "C\t"}));
  // A quoted item runs to the next quote, commas and line ends included.
  EXPECT_EQ(itemsOf("\"A, B\r\nC\" , D\r\nE"), (Items{"A, B\r\nC", "D", "E"}));
  EXPECT_EQ(itemsOf("\"open to the end"), (Items{"open to the end"}));
  EXPECT_EQ(itemsOf(",,X"), (Items{"", "", "X"}));
  EXPECT_EQ(itemsOf("LF only\nnext"), (Items{"LF only", "next"}));
}

TEST(ListingItem, IconBaseNames) {
  EXPECT_EQ(iconBaseName("ICONFILE ICO         1"), "ICONFILE");
  EXPECT_EQ(iconBaseName("BIRD     ICO           766  12-22-26  12:43p"), "BIRD");
  // Exactly 12 characters, the shortest item that can pass.
  EXPECT_EQ(iconBaseName("FOLDER~1 ICO"), "FOLDER~1");
  // This is what follows the comma of "1,078"; its characters 10 to 12 are "2-2".
  EXPECT_EQ(iconBaseName("078  12-22-26  12:43p"), std::nullopt);
  EXPECT_EQ(iconBaseName("BIRD     ico           766"), std::nullopt);  // small letters
  EXPECT_EQ(iconBaseName("BIRD     IC"), std::nullopt);                 // shorter than 12
  EXPECT_EQ(iconBaseName(" Directory of C:\\ICO"), std::nullopt);
  // EXPECT_THROW would check the type of the exception but not its text, hence the try block.
  try {
    iconBaseName("ABCDEFGHIICO");
    FAIL() << "an icon item without a blank";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.text, "Illegal function call");
  }
}

TEST(StopAnswer, Parsing) {
  // Outer blanks go and a trailing tab stays, as in readListingItem. Unlike there, a comma outside
  // quotes or text after the closing quote leaves no answer at all.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"y", "y"},
      {"  \t y  ", "y"},
      {"Y", "Y"},
      {"", ""},
      {"   ", ""},
      {"yes", "yes"},
      {"n", "n"},
      {"y\t", "y\t"},
      {"\"y\"", "y"},
      {"\"y, n\"", "y, n"},
      {"\"y\"  ", "y"},
      {"\"y", "y"},
      {"y,n", std::nullopt},
      {"\"y\"x", std::nullopt},
      {",", std::nullopt},
      {"a \"b\"", "a \"b\""},
  };
  for (const auto& [line, answer] : cases) EXPECT_EQ(parseStopAnswer(line), answer) << '[' << line << ']';
}

TEST(ListingName, FirstNameFreeInEveryForm) {
  testing::TempDir dir;
  testing::ChangeDirectory here(dir.path());
  {
    platform::FileSystem fs;
    EXPECT_EQ(findListingName(fs), "icon~1.$$$");
  }
  testing::writeText(dir / "icon~1.$$$", "old");
  testing::writeText(dir / "ICON~2.$$$", "old");  // any letter case
  ASSERT_EQ(::mkdir((dir / "icon~3.$$$").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("nowhere", (dir / "icon~4.$$$").c_str()), 0);  // a dangling link
  platform::FileSystem fs;
  EXPECT_EQ(findListingName(fs), "icon~5.$$$");
  EXPECT_EQ(testing::readText(dir / "icon~1.$$$"), "old");
  EXPECT_EQ(testing::readText(dir / "ICON~2.$$$"), "old");
}

}  // namespace
}  // namespace vardomel

namespace vardomel {
namespace {

TEST(ListingName, NameTakenMeanwhileGivesWayToTheNextFree) {
  testing::TempDir dir;
  testing::ChangeDirectory here(dir.path());
  testing::writeFile("a.ico", testing::acceptedIcon());
  platform::FileSystem fs;
  std::string chosen = findListingName(fs);
  ASSERT_EQ(chosen, "icon~1.$$$");
  // Takes the name between its choice and its use, so makeListing has to give it up and leave the
  // contents alone.
  testing::writeText("icon~1.$$$", "someone else's");
  // The link leads nowhere: a search that followed it would think the name free, and writing
  // through it would create "elsewhere".
  ASSERT_EQ(::symlink("elsewhere", "icon~2.$$$"), 0);
  std::string console;
  ConsoleWriter writer([&](std::string_view b) { console += b; });
  RunOptions options;
  MadeListing made = makeListing(options, chosen, writer, fs);
  EXPECT_EQ(made.name, "icon~3.$$$");
  ::close(made.fd);
  EXPECT_EQ(testing::readText("icon~1.$$$"), "someone else's");
  EXPECT_FALSE(testing::fileExists("elsewhere"));
  // "A" and eight blanks fill nine columns, which puts ICO in characters 10 to 12, where
  // iconBaseName looks for it.
  EXPECT_NE(testing::readText("icon~3.$$$").find("A        ICO           766"), std::string::npos);
  // The message appears once although the name changed, since makeListing prints it before its
  // retry loop.
  EXPECT_EQ(console, "\r\nVardomel - Sorting Directory\r\n");
}

}  // namespace
}  // namespace vardomel
