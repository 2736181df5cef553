#include "index/check_table.h"

#include <gtest/gtest.h>

namespace vardomel {
namespace {

// Every byte that could end a field or a row, steer a terminal, or is no
// UTF-8, is written so that it comes back exactly; printable UTF-8 stays.
TEST(CheckTable, NamesAreFieldsThatComeBackExactly) {
  struct Case {
    std::string name;
    std::string field;
  };
  const Case cases[] = {
      {"plain.ico", "plain.ico"},
      {"tab\there.ico", "tab\\there.ico"},
      {"new\nline.ico", "new\\nline.ico"},
      {"back\\slash.ico", "back\\\\slash.ico"},
      {"cr\r.ico", "cr\\x0D.ico"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"del\x7F.ico", "del\\x7F.ico"},
      {"esc\x1B[31m.ico", "esc\\x1B[31m.ico"},
      {"caf\xC3\xA9.ico", "caf\xC3\xA9.ico"},    // é stays
      {"\xE2\x82\xAC", "\xE2\x82\xAC"},          // three bytes
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // four bytes
      {"c1\xC2\x85", "c1\\xC2\\x85"},            // NEL, a C1 control
      {"last C1 \xC2\x9F, first after \xC2\xA0", "last C1 \\xC2\\x9F, first after \xC2\xA0"},
      {"high\xE9\xFF.ico", "high\\xE9\\xFF.ico"},                // Latin-1 bytes
      {"\xC0\xAF", "\\xC0\\xAF"},                                // an overlong slash
      {"\xE0\x80\xAF", "\\xE0\\x80\\xAF"},                       // overlong, three bytes
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},                       // a surrogate
      {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},              // past U+10FFFF
      {"\xF5\x80\x80\x80", "\\xF5\\x80\\x80\\x80"},              // no such lead byte
      {"cut \xE2\x82", "cut \\xE2\\x82"},                        // cut short at the end
      {"line\xE2\x80\xA8sep", "line\\xE2\\x80\\xA8sep"},         // U+2028, where a line splits
      {"para\xE2\x80\xA9sep", "para\\xE2\\x80\\xA9sep"},         // U+2029
      {"\xE2\x80\xA7\xE2\x80\xAA", "\xE2\x80\xA7\xE2\x80\xAA"},  // their neighbours stay
      {"\"quoted\".ico", "\\x22quoted\\x22.ico"},                // a CSV reader's quote
      {"\xE2\x82"
       "a",
       "\\xE2\\x82a"},  // cut short before ASCII
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(tsvField(c.name), c.field);
  }
}

TEST(CheckTable, NamedAfterThePages) {
  EXPECT_EQ(checkTableName("VARDOM"), "VARDOM.TSV");
  EXPECT_EQ(checkTableName("PAGES/P"), "PAGES/P.TSV");
}

}  // namespace
}  // namespace vardomel
