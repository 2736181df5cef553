// The command line: keyword options found anywhere in it, in capitals;
// nothing is ever rejected. And the page colour the options choose.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/run_records.h"
#include "console/console_writer.h"

namespace vardomel {

// The command line as the program sees it: the arguments joined by single
// blanks, leading blanks removed, letters a-z made capitals.
std::string commandLineText(const std::vector<std::string>& arguments);

// The value of a keyword such as "PATH=": from after its first occurrence to
// the next blank or the end. Absent: nullopt.
std::optional<std::string> keywordValue(std::string_view commandLine, std::string_view keyword);

// Reads the options from the command line text and prints the directory lines.
RunOptions parseRunOptions(std::string_view commandLine, ConsoleWriter& console);

ColourScheme chooseColourScheme(std::string_view colourName);

}  // namespace vardomel
