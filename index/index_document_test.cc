#include "index/index_document.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>

namespace vardomel {
namespace {

IndexedIcon icon(std::int32_t page, std::int32_t row, std::int32_t column, std::string shortName, std::string realName,
                 IconFinding finding) {
  IndexedIcon i;
  i.page = page;
  i.row = row;
  i.column = column;
  i.area = {10 * column, 20 * row, 10 * column + 32, 20 * row + 48};
  i.shortName = std::move(shortName);
  i.realName = realName;
  i.link = "icons/" + realName;
  i.found = finding != IconFinding::notRead;
  i.size = 1234567;
  i.modified = "2024-05-01 12:34:56";
  i.finding = finding;
  return i;
}

std::string document(const IndexContent& content) {
  std::string text;
  writeIndexDocument(content, [&](std::string_view piece) { text += piece; });
  return text;
}

IndexContent sample() {
  IndexContent content;
  content.pageBaseName = "VARDOM";
  content.pages = {{1, "VARDOM01.BMP"}, {2, "vardom02.bmp"}};
  content.icons = {
      icon(1, 1, 1, "FOLDER~1.ICO", "folder-closed.ico", IconFinding::sound),
      icon(1, 1, 2, "_SCRIP~1.ICO", "<script>alert(1)<\\script>.ico", IconFinding::defective),
      icon(2, 1, 1, "BUG.ICO", "bug.ico", IconFinding::repaired),
      icon(0, 0, 0, "ZED.ICO", "zed \"quoted\".ico", IconFinding::notRead),
  };
  content.counters = {3, 2, 1};
  return content;
}

TEST(IndexDocument, NamesTheIndexAfterThePageBase) {
  EXPECT_EQ(indexFileName("VARDOM"), "VARDOM.HTM");
  EXPECT_EQ(indexFileName("CATALO"), "CATALO.HTM");
  EXPECT_EQ(indexFileName("OUT/P"), "OUT/P.HTM");
}

TEST(IndexDocument, PagesAreaMapsTableAndCounts) {
  std::string text = document(sample());
  EXPECT_TRUE(text.starts_with("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"));
  EXPECT_TRUE(text.ends_with("</body>\n</html>\n"));
  for (const char* piece : {
           "<p id=\"counts\">3 Icons processed. 2 Icons Defective. 1 Icons Repaired.</p>",
           "<img src=\"VARDOM01.BMP\" width=\"640\" height=\"480\" alt=\"Page 1\" usemap=\"#map1\">",
           "<img src=\"vardom02.bmp\" width=\"640\" height=\"480\" alt=\"Page 2\" usemap=\"#map2\">",
           "<area id=\"area0\" shape=\"rect\" coords=\"10,20,42,68\" href=\"icons/folder-closed.ico\" "
           "title=\"folder-closed.ico\" alt=\"folder-closed.ico\">",
           "<area id=\"area1\" shape=\"rect\" coords=\"20,20,52,68\" "
           "href=\"icons/%3Cscript%3Ealert%281%29%3C%5Cscript%3E.ico\" "
           "title=\"&lt;script&gt;alert(1)&lt;\\script&gt;.ico\"",
           "<tbody><tr><th colspan=\"8\">Page 1: VARDOM01.BMP</th></tr>\n<tr data-area=\"area0\"><td "
           "class=\"number\">1</td><td class=\"number\">1</td><td class=\"number\">1</td><td "
           "class=\"name\">FOLDER~1.ICO</td><td class=\"name\"><a "
           "href=\"icons/folder-closed.ico\">folder-closed.ico</a></td><td "
           "class=\"number\">1,234,567</td><td>2024-05-01 "
           "12:34:56</td><td>sound</td></tr>",
           "<td>2024-05-01 12:34:56</td><td>defective</td>",
           "<tbody><tr><th colspan=\"8\">Page 2: vardom02.bmp</th></tr>\n<tr data-area=\"area2\">",
           "<td>repaired</td>",
           // The icon the run was stopped before: no cell, no area, no size.
           "<tbody><tr><th colspan=\"8\">Not drawn: the run was stopped</th></tr>\n<tr><td class=\"number\">-</td><td "
           "class=\"number\">-</td><td class=\"number\">-</td><td class=\"name\">ZED.ICO</td><td class=\"name\"><a "
           "href=\"icons/zed%20%22quoted%22.ico\">zed &quot;quoted&quot;.ico</a></td><td class=\"number\">-</td><td>-</"
           "td><td>not read</td></tr>",
       }) {
    EXPECT_NE(text.find(piece), std::string::npos) << piece;
  }
  // The second page's map holds the third icon only.
  std::size_t map2 = text.find("<map name=\"map2\">");
  ASSERT_NE(map2, std::string::npos);
  EXPECT_EQ(text.find("<area", map2), text.find("<area id=\"area2\"", map2));
  EXPECT_EQ(text.find("id=\"area3\""), std::string::npos);
}

TEST(IndexDocument, IconsWithoutALinkAreNamedAndTheIndexSaysWhy) {
  IndexContent content = sample();
  content.icons[0].link.reset();
  content.icons[3].link.reset();
  std::string text = document(content);
  const std::string sentence =
      "<p id=\"unlinked\">The icons' folder could not be linked from this index, since the system could not resolve "
      "its path (too long, gone or not searchable): the names below are not links.</p>\n";
  // Once, just below the counts.
  EXPECT_NE(text.find("1 Icons Repaired.</p>\n" + sentence + "<p><label"), std::string::npos);
  EXPECT_EQ(text.find(sentence), text.rfind(sentence));
  for (const char* piece : {
           "<area id=\"area0\" shape=\"rect\" coords=\"10,20,42,68\" title=\"folder-closed.ico\">\n",
           "<td class=\"name\">FOLDER~1.ICO</td><td class=\"name\">folder-closed.ico</td><td "
           "class=\"number\">1,234,567</td>",
           "<td class=\"name\">ZED.ICO</td><td class=\"name\">zed &quot;quoted&quot;.ico</td><td "
           "class=\"number\">-</td>",
           // The others keep theirs.
           "<area id=\"area2\" shape=\"rect\" coords=\"10,20,42,68\" href=\"icons/bug.ico\" title=\"bug.ico\" "
           "alt=\"bug.ico\">\n",
           "<td class=\"name\"><a href=\"icons/bug.ico\">bug.ico</a></td>",
       }) {
    EXPECT_NE(text.find(piece), std::string::npos) << piece;
  }
  std::size_t links = 0;
  for (std::size_t at = text.find("href="); at != std::string::npos; at = text.find("href=", at + 1)) ++links;
  EXPECT_EQ(links, 4u);
  // With every link there, not a word of it.
  EXPECT_EQ(document(sample()).find("unlinked"), std::string::npos);
}

TEST(IndexDocument, EveryTagIsTheDocumentsOwn) {
  // Counted by name: names from outside add none, whatever they hold.
  std::string text = document(sample());
  std::map<std::string, int> tags;
  std::regex tag("<(/?[A-Za-z!][A-Za-z0-9]*)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), tag); it != std::sregex_iterator(); ++it)
    ++tags[(*it)[1].str()];
  std::map<std::string, int> expected = {
      {"!DOCTYPE", 1},    {"html", 1},   {"/html", 1},  {"head", 1},   {"/head", 1},   {"meta", 2},
      {"title", 1},       {"/title", 1}, {"style", 1},  {"/style", 1}, {"body", 1},    {"/body", 1},
      {"h1", 1},          {"/h1", 1},    {"p", 2},      {"/p", 2},     {"label", 1},   {"/label", 1},
      {"input", 1},       {"h2", 2},     {"/h2", 2},    {"figure", 2}, {"/figure", 2}, {"div", 4},
      {"/div", 4},        {"img", 2},    {"map", 2},    {"/map", 2},   {"area", 3},    {"figcaption", 2},
      {"/figcaption", 2}, {"table", 1},  {"/table", 1}, {"thead", 1},  {"/thead", 1},  {"tbody", 3},
      {"/tbody", 3},      {"tr", 8},     {"/tr", 8},    {"th", 11},    {"/th", 11},    {"td", 32},
      {"/td", 32},        {"a", 4},      {"/a", 4},     {"script", 1}, {"/script", 1},
  };
  EXPECT_EQ(tags, expected);
}

TEST(IndexDocument, TheScriptTakesNoTextFromOutside) {
  std::string text = document(sample());
  std::size_t start = text.find("<script>");
  std::size_t end = text.find("</script>");
  ASSERT_NE(start, std::string::npos);
  EXPECT_EQ(text.substr(start + 8, end - start - 8), indexScript);
  EXPECT_NE(text.find("script-src '" + std::string(indexScriptHash) + "'"), std::string::npos);
  EXPECT_EQ(text.find("<script", start + 1), std::string::npos);
}

TEST(IndexDocument, IsHandedOutInPiecesOfAbout64KiB) {
  IndexContent content = sample();
  content.icons.clear();
  for (int i = 0; i < 2000; ++i)
    content.icons.push_back(icon(1, 1, 1, "A.ICO", "name-" + std::to_string(i) + ".ico", IconFinding::sound));
  std::string whole;
  int pieces = 0;
  writeIndexDocument(content, [&](std::string_view piece) {
    ++pieces;
    EXPECT_LE(piece.size(), std::size_t{70 * 1024});
    whole += piece;
  });
  EXPECT_GT(whole.size(), std::size_t{3 * 64 * 1024});
  EXPECT_EQ(pieces, static_cast<int>(whole.size() / (64 * 1024)) + 1);
  EXPECT_EQ(whole, document(content));
}

}  // namespace
}  // namespace vardomel
