/*
 * Builds small indexes in memory, has writeIndexDocument turn them into HTML and compares the text
 * with exact fragments; no file or browser is involved. icon() makes one entry, sample() a run of
 * two pages and four icons, and document() joins the pieces handed out into one string. Most tests
 * take sample(), change the one property they are about and search the result. The expected
 * offsets, percentages and tag counts follow from the numbers in icon() and sample(), so a change
 * there has to be carried through to the tests.
 */
#include "index/index_document.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>

namespace vardomel {
namespace {

// Position, area and picture offset all derive from row and column, so a test can foretell them.
// Size and date are filled in even for notRead; only `found` tells the document to print "-" in
// their place.
IndexedIcon icon(std::int32_t page, std::int32_t row, std::int32_t column, std::string shortName, std::string realName,
                 IconFinding finding) {
  IndexedIcon i;
  i.page = page;
  i.row = row;
  i.column = column;
  // Row 1, column 1 gives left 10, top 20, right 42, bottom 68. On a 640 x 480 page that is left
  // 1.5625%, top 4.1667%, width 32/640 = 5% and height 48/480 = 10%, the style the page test
  // expects.
  i.area = {10 * column, 20 * row, 10 * column + 32, 20 * row + 48};
  // Deliberately not the area's corner: 12 and 24 against 10 and 20 in the first cell, so a
  // picture cut at the cell's corner instead of the icon's would fail the test.
  i.iconLeft = 12 * column;
  i.iconTop = 24 * row;
  i.shortName = std::move(shortName);
  // Copied, not moved like the short name, because the link below still reads it.
  i.realName = realName;
  i.link = "icons/" + realName;
  i.found = finding != IconFinding::notRead;
  i.size = 1234567;
  i.modified = "2024-05-01 12:34:56";
  i.finding = finding;
  return i;
}

// Each piece is appended within the callback, so its view need not stay valid after the call
// returns.
std::string document(const IndexContent& content) {
  std::string text;
  writeIndexDocument(content, [&](std::string_view piece) { text += piece; });
  return text;
}

// Three icons lie on pages; the fourth has page 0 and stands for one the run was stopped before.
// Two of the names carry markup and quotes, to show that text, attributes and links are each
// escaped in their own way.
IndexContent sample() {
  IndexContent content;
  content.pageBaseName = "VARDOM";
  // The second name is in lower case and does not follow from the base name, so the document has
  // to use fileName as given.
  content.pages = {{1, "VARDOM01.BMP"}, {2, "vardom02.bmp"}};
  content.icons = {
      icon(1, 1, 1, "FOLDER~1.ICO", "folder-closed.ico", IconFinding::sound),
      icon(1, 1, 2, "_SCRIP~1.ICO", "<script>alert(1)<\\script>.ico", IconFinding::defective),
      icon(2, 1, 1, "BUG.ICO", "bug.ico", IconFinding::repaired),
      icon(0, 0, 0, "ZED.ICO", "zed \"quoted\".ico", IconFinding::notRead),
  };
  // icon() leaves the drawing at its default, so each sample icon gets its own here.
  content.icons[0].drawing = IconDrawing::shown;
  content.icons[1].drawing = IconDrawing::undecoded;
  content.icons[2].drawing = IconDrawing::pageColourOnly;
  content.icons[3].drawing = IconDrawing::notDrawn;
  // Processed, defective and repaired, in that order. They differ from what the four icons would
  // add up to (one is defective, not two), so the counts line must come from the counters.
  content.counters = {3, 2, 1};
  return content;
}

TEST(IndexDocument, NamesTheIndexAfterThePageBase) {
  EXPECT_EQ(indexFileName("VARDOM"), "VARDOM.HTM");
  EXPECT_EQ(indexFileName("CATALO"), "CATALO.HTM");
  // A folder in the base stays in the result; only the extension is added.
  EXPECT_EQ(indexFileName("OUT/P"), "OUT/P.HTM");
}

TEST(IndexDocument, PagesCellsTableAndCounts) {
  std::string text = document(sample());
  EXPECT_TRUE(
      text.starts_with("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"));
  EXPECT_TRUE(text.ends_with("</body>\n</html>\n"));
  // Each piece is looked for on its own, so their order within the document is not checked here. A
  // failure prints the piece that was not found.
  for (const char* piece : {
           "<p id=\"counts\">3 Icons processed. 2 Icons Defective. 1 Icons Repaired.</p>",
           // The first page comes at once, the others as they are scrolled near.
           "<img src=\"VARDOM01.BMP\" width=\"640\" height=\"480\" alt=\"Page 1\">",
           "<img src=\"vardom02.bmp\" width=\"640\" height=\"480\" alt=\"Page 2\" loading=\"lazy\">",
           "<li><a href=\"#page1\">Page 1</a>: 2 icons</li>\n<li><a href=\"#page2\">Page 2</a>: 1 icon</li>",
           // A cell leads to its row, placed as a share of the picture.
           "<a class=\"cell\" id=\"cell0\" href=\"#icon0\" title=\"folder-closed.ico\" "
           "aria-label=\"folder-closed.ico\" "
           "style=\"left:1.5625%;top:4.1667%;width:5%;height:10%\"></a>",
           "<a class=\"cell\" id=\"cell1\" href=\"#icon1\" title=\"&lt;script&gt;alert(1)&lt;\\script&gt;.ico\" "
           "aria-label=\"&lt;script&gt;alert(1)&lt;\\script&gt;.ico\" style=\"left:3.125%;",
           // A row leads to its cell, with the icon cut from its page.
           "<tbody><tr><th colspan=\"10\">Page 1: VARDOM01.BMP</th></tr>\n<tr id=\"icon0\" data-cell=\"cell0\"><td "
           "class=\"pic\"><a class=\"pic\" href=\"#cell0\" title=\"Its cell on page 1\"><img src=\"VARDOM01.BMP\" "
           "width=\"32\" height=\"32\" alt=\"Its cell on page 1\" loading=\"lazy\" style=\"object-position:-12px "
           "-24px\"></a></td><td class=\"number\"><a href=\"#page1\">1</a></td><td class=\"number\">1</td><td "
           "class=\"number\">1</td><td class=\"name\">FOLDER~1.ICO</td><td class=\"name\"><a "
           "href=\"icons/folder-closed.ico\">folder-closed.<wbr>ico</a></td><td "
           "class=\"number\">1,234,567</td><td>2024-05-01 12:34:56</td><td>sound</td><td>drawn</td></tr>",
           "<td>2024-05-01 12:34:56</td><td>defective</td><td>the classic way (no rule decodes it)</td></tr>",
           "<tbody><tr><th colspan=\"10\">Page 2: vardom02.bmp</th></tr>\n<tr id=\"icon2\" data-cell=\"cell2\">",
           "<img src=\"vardom02.bmp\" width=\"32\" height=\"32\" alt=\"Its cell on page 2\"",
           "<td>repaired</td><td>in the page colour only (invisible on this page)</td></tr>",
           // The icon the run was stopped before: no cell, no picture, no size.
           "<tbody><tr><th colspan=\"10\">Not drawn: the run was stopped</th></tr>\n<tr id=\"icon3\"><td "
           "class=\"pic\"></td><td class=\"number\">-</td><td class=\"number\">-</td><td class=\"number\">-</td><td "
           "class=\"name\">ZED.ICO</td><td class=\"name\"><a href=\"icons/zed%20%22quoted%22.ico\">zed "
           "&quot;quoted&quot;.<wbr>ico</a></td><td class=\"number\">-</td><td>-</td><td>not read</td><td>not "
           "drawn</td></tr>",
       }) {
    EXPECT_NE(text.find(piece), std::string::npos) << piece;
  }
  // The second page holds the third icon only, and the others no cell.
  std::size_t page2 = text.find("<figure id=\"page2\">");
  // Stops the test here: searching on from npos would find nothing on either side below, and the
  // two would compare equal.
  ASSERT_NE(page2, std::string::npos);
  // The first cell after the start of page 2 must be cell2, so no cell of another icon comes
  // before it.
  EXPECT_EQ(text.find("<a class=\"cell\"", page2), text.find("<a class=\"cell\" id=\"cell2\"", page2));
  EXPECT_EQ(text.find("id=\"cell3\""), std::string::npos);
  // The first match lies 13 characters into the second page's attributes, the length of `alt="Page
  // 2" `. Pictures in the rows do not match, since a style follows their loading attribute instead
  // of the closing bracket.
  EXPECT_EQ(text.find("loading=\"lazy\">") - text.find("alt=\"Page 2\" loading=\"lazy\">"), 13u);
  // First and last match are the same, so there is exactly one.
  EXPECT_EQ(text.find("loading=\"lazy\">"), text.rfind("loading=\"lazy\">"));
  // Without CHECK=ALL nothing of it.
  EXPECT_EQ(text.find("Findings"), std::string::npos);
  EXPECT_EQ(text.find("finding code"), std::string::npos);
}

TEST(IndexDocument, SaysHowEachCellWasDrawn) {
  IndexContent content = sample();
  const std::pair<IconDrawing, std::string> drawings[] = {
      {IconDrawing::classic, "the classic way"},
      {IconDrawing::undecoded, "the classic way (no rule decodes it)"},
      {IconDrawing::shown, "drawn"},
      {IconDrawing::pageColourOnly, "in the page colour only (invisible on this page)"},
      {IconDrawing::notDrawn, "not drawn"},
  };
  for (const auto& [drawing, words] : drawings) {
    content.icons[0].drawing = drawing;
    // The first icon is the sample's only sound one, so a match can come from its row alone. The
    // closing tags after the words keep "the classic way" from matching the longer "the classic
    // way (no rule decodes it)".
    EXPECT_NE(document(content).find("<td>sound</td><td>" + words + "</td></tr>"), std::string::npos) << words;
  }
}

TEST(IndexDocument, WithTheFullCheckEveryFindingAndImage) {
  IndexContent content = sample();
  // Adds the Findings and Images columns, so the page headings span 12 columns instead of 10.
  content.counters.checkedInFull = true;
  // Image 2 is worded "in image 2", image 0 "in the file".
  content.icons[1].findings = {{"entry-bytes", "error", 2, "bytes-in-resource: 744 <said>, 1,000 in the file"},
                               {"no-32", "note", 0, "a 32 x 32 image"}};
  // The first image has its own header's values and prints "32 x 32, 4 bits, 744 bytes". The
  // second has zeros there, so the directory entry's values are printed after "said", and its
  // unknown size is left out.
  content.icons[1].images = {{1, "BMP", 32, 32, 4, 32, 32, 4, 744}, {2, "PNG", 0, 0, 0, 256, 256, 32, 0}};
  std::string text = document(content);
  for (const char* piece : {
           "<label for=\"filter\">Find an icon by name or finding code:</label>",
           "<th>Drawn</th><th>Findings</th><th>Images</th></tr></thead>",
           "<tbody><tr><th colspan=\"12\">Page 1: VARDOM01.BMP</th></tr>",
           "<td>defective</td><td>the classic way (no rule decodes it)</td><td><ul "
           "class=\"found\"><li><code>entry-bytes</code> error in image "
           "2: bytes-in-resource: 744 &lt;said&gt;, 1,000 in the file</li><li><code>no-32</code> note in the file: a "
           "32 x 32 image</li></ul></td><td><ul class=\"found\"><li>1: BMP, 32 x 32, 4 bits, 744 bytes</li><li>2: PNG, "
           "said 256 x 256, 32 bits</li></ul></td></tr>",
           // A file without findings says so, as does one without images.
           "<td>sound</td><td>drawn</td><td>none</td><td>none</td></tr>",
       }) {
    EXPECT_NE(text.find(piece), std::string::npos) << piece;
  }
}

TEST(IndexDocument, RealNamesBreakAfterDotsAndUnderscoresOnly) {
  IndexContent content = sample();
  // Holds both break characters beside a hyphen, a space, an ampersand and a hash, after which no
  // break may come. The break marks belong to the visible text; in a title they would show up as
  // part of the name.
  content.icons[0].realName = "a_b.c-d e&#.ico";
  std::string text = document(content);
  EXPECT_NE(text.find(">a_<wbr>b.<wbr>c-d e&amp;#.<wbr>ico</a>"), std::string::npos);
  // The cell's title is the name itself.
  EXPECT_NE(text.find("title=\"a_b.c-d e&amp;#.ico\""), std::string::npos);
}

TEST(IndexDocument, WithoutItsScriptTheIndexSaysTheTableListsEveryIcon) {
  // The note shows and the box is hidden until the script swaps them.
  std::string text = document(sample());
  EXPECT_NE(text.find("<div id=\"find\"><p id=\"nojs\">Finding an icon by name here needs JavaScript: the table "
                      "below lists every icon.</p>\n<div id=\"search\" hidden><label for=\"filter\">"),
            std::string::npos);
  // Looks at the script's source, without running it: both statements must be there, or the note
  // and the box would not change places.
  EXPECT_NE(indexScript.find("getElementById('nojs').hidden = true"), std::string_view::npos);
  EXPECT_NE(indexScript.find("getElementById('search').hidden = false"), std::string_view::npos);
}

TEST(IndexDocument, IconsWithoutALinkAreNamedAndTheIndexSaysWhy) {
  IndexContent content = sample();
  // One icon that was read and one that was not, so a missing link is seen to work the same for
  // both.
  content.icons[0].link.reset();
  content.icons[3].link.reset();
  std::string text = document(content);
  const std::string sentence =
      "<p id=\"unlinked\">The icons' folder could not be linked from this index, since the system could not resolve "
      "its path (too long, gone or not searchable): the names below are not links.</p>\n";
  // Once, just below the counts.
  EXPECT_NE(text.find("1 Icons Repaired.</p>\n" + sentence + "<div id=\"find\">"), std::string::npos);
  // First and last occurrence coincide: said once, though two icons lack a link.
  EXPECT_EQ(text.find(sentence), text.rfind(sentence));
  for (const char* piece : {
           "<a class=\"cell\" id=\"cell0\" href=\"#icon0\" title=\"folder-closed.ico\"",
           "<td class=\"name\">FOLDER~1.ICO</td><td class=\"name\">folder-closed.<wbr>ico</td><td "
           "class=\"number\">1,234,567</td>",
           "<td class=\"name\">ZED.ICO</td><td class=\"name\">zed &quot;quoted&quot;.<wbr>ico</td><td "
           "class=\"number\">-</td>",
           // The others keep theirs.
           "<td class=\"name\"><a href=\"icons/bug.ico\">bug.<wbr>ico</a></td>",
       }) {
    EXPECT_NE(text.find(piece), std::string::npos) << piece;
  }
  // Links out of the document: to the two icons left linked.
  std::size_t links = 0;
  // `href="` is six characters long, so at + 6 is the first character of the target; a `#` there
  // marks a jump within the document. Four icons less the two reset leave 2.
  for (std::size_t at = text.find("href=\""); at != std::string::npos; at = text.find("href=\"", at + 1))
    if (text[at + 6] != '#') ++links;
  EXPECT_EQ(links, 2u);
  // With every link there, not a word of it.
  EXPECT_EQ(document(sample()).find("unlinked"), std::string::npos);
}

TEST(IndexDocument, EveryTagIsTheDocumentsOwn) {
  // Counted by name: names from outside add none, whatever they hold.
  std::string text = document(sample());
  std::map<std::string, int> tags;
  // Matches a bracket followed by a letter, a slash or an exclamation mark, over the whole text,
  // the inline script included. An unescaped `<script>` in the second icon's name would raise that
  // count to 2.
  std::regex tag("<(/?[A-Za-z!][A-Za-z0-9]*)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), tag); it != std::sregex_iterator(); ++it)
    ++tags[(*it)[1].str()];
  // The counts follow from the sample: td is 4 icons x 10 columns = 40; th is 10 column heads + 3
  // group headings = 13; tr is 1 + 4 + 3 = 8; img is 2 pages + 3 cut pictures = 5; wbr is one dot
  // in each of 4 names. Another icon or column changes several of them at once.
  std::map<std::string, int> expected = {
      {"!DOCTYPE", 1}, {"html", 1},   {"/html", 1},  {"head", 1},   {"/head", 1}, {"meta", 3},       {"title", 1},
      {"/title", 1},   {"style", 1},  {"/style", 1}, {"body", 1},   {"/body", 1}, {"h1", 1},         {"/h1", 1},
      {"p", 4},        {"/p", 4},     {"label", 1},  {"/label", 1}, {"br", 1},    {"input", 1},      {"ol", 2},
      {"/ol", 2},      {"li", 2},     {"/li", 2},    {"h2", 2},     {"/h2", 2},   {"figure", 2},     {"/figure", 2},
      {"div", 4},      {"/div", 4},   {"img", 5},    {"a", 18},     {"/a", 18},   {"figcaption", 2}, {"/figcaption", 2},
      {"table", 1},    {"/table", 1}, {"thead", 1},  {"/thead", 1}, {"tbody", 3}, {"/tbody", 3},     {"tr", 8},
      {"/tr", 8},      {"th", 13},    {"/th", 13},   {"td", 40},    {"/td", 40},  {"wbr", 4},        {"script", 1},
      {"/script", 1},
  };
  EXPECT_EQ(tags, expected);
}

TEST(IndexDocument, TheScriptTakesNoTextFromOutside) {
  std::string text = document(sample());
  std::size_t start = text.find("<script>");
  std::size_t end = text.find("</script>");
  ASSERT_NE(start, std::string::npos);
  // Skips the 8 characters of the opening tag. The text must equal indexScript byte for byte,
  // since a browser checks an inline script's exact content against the policy's hash and refuses
  // it over a single changed space.
  EXPECT_EQ(text.substr(start + 8, end - start - 8), indexScript);
  EXPECT_NE(text.find("script-src '" + std::string(indexScriptHash) + "'"), std::string::npos);
  // Searched without the closing bracket, so a second script tag with attributes would be found
  // too.
  EXPECT_EQ(text.find("<script", start + 1), std::string::npos);
}

TEST(IndexDocument, IsHandedOutInPiecesOfAbout64KiB) {
  IndexContent content = sample();
  // Replaced by 2000 icons on one page, enough rows to fill several pieces.
  content.icons.clear();
  for (int i = 0; i < 2000; ++i)
    content.icons.push_back(icon(1, 1, 1, "A.ICO", "name-" + std::to_string(i) + ".ico", IconFinding::sound));
  std::string whole;
  int pieces = 0;
  writeIndexDocument(content, [&](std::string_view piece) {
    ++pieces;
    // Leaves 6 KiB above the nominal 64 for a piece that runs over.
    EXPECT_LE(piece.size(), std::size_t{70 * 1024});
    whole += piece;
  });
  // More than three pieces' worth, so the splitting is really put to use and the count below is at
  // least 4.
  EXPECT_GT(whole.size(), std::size_t{3 * 64 * 1024});
  // Full pieces plus one for the rest: 200,000 bytes / 65,536 gives 3, so 4 pieces.
  EXPECT_EQ(pieces, static_cast<int>(whole.size() / (64 * 1024)) + 1);
  // Joined in the order they came, the pieces give the same text as a second writing of the same
  // content.
  EXPECT_EQ(whole, document(content));
}

}  // namespace
}  // namespace vardomel
