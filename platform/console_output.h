// Standard output as the console's sink. On a terminal every piece goes out
// at once, so that the run shows as it goes; into a file or a pipe pieces
// gather into blocks, written when a block is full, when the console is
// drained (before an answer is read, before the fatal report's wait, at
// every end of the run) and when a signal ends the run, so that no line is
// lost.
#pragma once

#include <string_view>

namespace vardomel::platform {

// Looks at what standard output is; until then, and on a terminal, nothing
// is gathered.
void startConsoleOutput();
void writeConsole(std::string_view bytes);
void drainConsole();

// For the handler of a signal that ends the run: async-signal-safe, and
// reporting nothing.
void drainConsoleOnSignal();

}  // namespace vardomel::platform
