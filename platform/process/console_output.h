// Standard output as the console's sink. On a terminal every piece goes out
// at once, so that the run shows as it goes; into a file or a pipe pieces
// gather into blocks, written when a block is full, when what was gathered
// first is a quarter of a second old (looked at as each piece comes), when
// the console is drained (before an answer is read, before the fatal
// report's wait, at every end of the run) and when a signal ends the run, so
// that no line is lost and a pipe's reader sees the run progress.
//
// A stalled reader never makes the run deaf to signals: the program waits
// for a writable output with the ending signals open, and writes no more
// than the output takes at once.
#pragma once

#include <string_view>

#include "platform/io/file_access.h"

namespace vardomel::platform {

// Looks at what standard output is (its kind through `access`: a look that
// fails counts as no file, written in pieces); until then, and on a
// terminal, nothing is gathered.
void startConsoleOutput(FileAccess& access = hostFileAccess());
// A failure is thrown as the console's write error.
void writeConsole(std::string_view bytes);
void drainConsole();

// For the handler of a signal that ends the run: async-signal-safe, never
// waiting, reporting nothing. Writes what the output takes of what was
// gathered and not yet written.
void drainConsoleOnSignal();

// The one line said when standard output itself has failed, on standard
// error: "vardomel: cannot write to standard output: Disk full".
void sayStandardOutputFailed(std::string_view errorText);

}  // namespace vardomel::platform
