// Asking the program about itself: an argument that is exactly --help, -h or
// /? (the classic platform's way to ask) prints the usage text, --version the
// version and licence. Such a run makes no listing, page or other file, and
// neither reads standard input nor touches the terminal.
#pragma once

#include <span>
#include <string_view>

namespace vardomel {

enum class HelpRequest { none, usage, version };

// The first argument that asks decides; the words are matched exactly, as
// typed, before the command line is made capitals.
HelpRequest findHelpRequest(std::span<char* const> arguments);

// Prints the text on standard output; gives the exit status: 0, or 1 when
// standard output cannot take it.
int printHelpText(HelpRequest request);

}  // namespace vardomel
