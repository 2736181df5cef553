#include "index/html_text.h"

#include <gtest/gtest.h>

namespace vardomel::html {
namespace {

TEST(HtmlText, InvalidUtf8BecomesOneReplacementPerMaximalPart) {
  // As the WHATWG decoder (and Python's "replace") reads them.
  const std::string fffd = "\xEF\xBF\xBD";
  const std::pair<std::string, std::string> cases[] = {
      {"plain.ico", "plain.ico"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"\xC2\x80", "\xC2\x80"},                  // a C1 control, valid UTF-8, kept
      {"\xEF\xBF\xBF", "\xEF\xBF\xBF"},          // a noncharacter is still UTF-8
      {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},  // U+10FFFF
      {"\xFF", fffd},
      {"a\xFE"
       "b",
       "a" + fffd + "b"},
      {"\x80", fffd},                                   // a lone continuation byte
      {"\xC0\xAF", fffd + fffd},                        // an overlong '/': C0 never leads
      {"\xE0\x80\xAF", fffd + fffd + fffd},             // overlong: E0 wants A0 to BF next
      {"\xED\xA0\x80", fffd + fffd + fffd},             // a surrogate
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // past U+10FFFF
      {"\xE2\x82", fffd},                               // cut short at the end: one
      {"\xE2\x82x", fffd + "x"},                        // cut short by another byte
      {"\xF0\x9F\x98", fffd},
      {"\xF0\x9F\x98\xC3\xA9", fffd + "\xC3\xA9"},
      {"\xC3", fffd},
  };
  for (const auto& [bytes, text] : cases) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    EXPECT_EQ(validUtf8(bytes), text);
  }
}

TEST(HtmlText, EscapedHoldsNoMarkupNoQuoteAndNoControlCharacter) {
  const std::pair<std::string, std::string> cases[] = {
      {"a.ico", "a.ico"},
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"\"><img src=x onerror=alert(1)>", "&quot;&gt;&lt;img src=x onerror=alert(1)&gt;"},
      {"it's & that", "it&#39;s &amp; that"},
      {"&amp;", "&amp;amp;"},
      {"new\nline\r\ttab", "new&#10;line&#13;&#9;tab"},
      {std::string("\x01\x1B[2J\x7F", 6), "&#1;&#27;[2J&#127;"},
      {"bad\xFF", "bad\xEF\xBF\xBD"},
      {"javascript:alert(1)", "javascript:alert(1)"},  // only text: harmless outside a URL
  };
  for (const auto& [bytes, text] : cases) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    EXPECT_EQ(escaped(bytes), text);
  }
  // Every byte value: none of the characters that end a text or attribute
  // survives, and no control character.
  std::string all;
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  for (char c : escaped(all)) {
    EXPECT_TRUE(c != '<' && c != '>' && c != '"' && c != '\'');
    EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F);
  }
}

TEST(HtmlText, PercentEncodedKeepsOnlyUnreservedBytesAndSlashes) {
  const std::pair<std::string, std::string> cases[] = {
      {"icons/folder-open.ico", "icons/folder-open.ico"},
      {"../x/A_b~1.ICO", "../x/A_b~1.ICO"},
      {"javascript:alert(1)", "javascript%3Aalert%281%29"},
      {"#frag?q=1%41", "%23frag%3Fq%3D1%2541"},
      {"a b\\c\"<>'&", "a%20b%5Cc%22%3C%3E%27%26"},
      {"new\nline\x7F", "new%0Aline%7F"},
      {"caf\xC3\xA9\xFF", "caf%C3%A9%FF"},  // bytes, valid UTF-8 or not
  };
  for (const auto& [path, url] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(percentEncoded(path), url);
  }
}

}  // namespace
}  // namespace vardomel::html
