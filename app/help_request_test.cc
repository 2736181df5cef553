/*
 * Checks which argument words count as a question about the program, and holds the usage text
 * against the option code: its lines must keep to their width, and the colours it lists must be
 * ones chooseColourScheme knows.
 */
#include "app/help_request.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/run_options.h"
#include "app/usage_text.h"

namespace vardomel {
namespace {

HelpRequest find(std::vector<std::string> words) {
  std::vector<char*> arguments;
  // The pointers lead into the strings of words, which is this function's own copy and lives until
  // the search has returned.
  for (std::string& word : words) arguments.push_back(word.data());
  return findHelpRequest(arguments);
}

TEST(HelpRequest, OnlyTheExactWordsAsk) {
  struct Case {
    std::vector<std::string> words;
    HelpRequest request;
  };
  const Case cases[] = {
      {{}, HelpRequest::none},
      {{"--help"}, HelpRequest::usage},
      {{"-h"}, HelpRequest::usage},
      {{"/?"}, HelpRequest::usage},
      {{"--version"}, HelpRequest::version},
      {{"PATH=icons/", "-h", "SORT=NO"}, HelpRequest::usage},
      {{"--version", "--help"}, HelpRequest::version},  // the first asking word decides
      {{"-h", "--version"}, HelpRequest::usage},
      // Everything else is a word of an ordinary run.
      {{"--HELP", "-H", "/??", "?", "/", "-help", "--help=", " --help", "--help ", "PATH=--help", "--versions", "-v",
        "-V", "--", "-", ""},
       HelpRequest::none},
      {{"--he", "lp"}, HelpRequest::none},
  };
  for (const Case& c : cases) {
    std::string shown;
    // The brackets make blanks and empty words visible in a failure message: " --help" shows as "[
    // --help]".
    for (const std::string& word : c.words) shown += "[" + word + "]";
    EXPECT_EQ(find(c.words), c.request) << shown;
  }
}

TEST(HelpRequest, UsageLinesFitAndNameEveryColour) {
  std::istringstream lines{std::string(usageText)};
  std::string colours;
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), 79u) << line;
    // The list may run over several lines: a line is added when the text gathered so far ends in a
    // comma, so the first line that ends otherwise closes it.
    if (line.starts_with("Colours:") || (!colours.empty() && colours.back() == ',')) colours += " " + line;
  }
  // Each name in the list gives a background of its own; WHITE is the default.
  std::istringstream names(colours.substr(colours.find(':') + 1));
  // If no "Colours:" line was found, npos + 1 wraps to 0, the empty text gives no names, and the
  // count at the end fails.
  int named = 0;
  for (std::string name; names >> name;) {
    if (name == "(default),") continue;
    if (!name.empty() && (name.back() == ',' || name.back() == ';')) name.pop_back();
    if (name == "any") break;
    ++named;
    SCOPED_TRACE(name);
    // An unknown name falls back to the default background, so a misspelt colour fails here; WHITE
    // is left out because its own background equals the default.
    if (name != "WHITE") {
      EXPECT_NE(chooseColourScheme(name).background, chooseColourScheme("").background);
    }
  }
  EXPECT_EQ(named, 22);
}

}  // namespace
}  // namespace vardomel
